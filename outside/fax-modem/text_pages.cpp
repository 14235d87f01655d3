#include "outside/fax-modem/text_pages.h"

#include "outside/imaging/raster/codec.h"
#include "outside/imaging/samples/sheet.h"

#include <optional>

namespace lumaris::faxmodem {

std::vector<std::vector<u8>> textPages(std::string_view text)
{
    constexpr samples::Type kType{samples::Face::Serif, 33}; // 12 points at 200 pels an inch
    constexpr int kMargin = 150;
    constexpr int kRight = kTextPageWords[0] - kMargin;
    constexpr int kBottom = kTextPageWords[3] - kMargin;

    std::vector<std::vector<u8>> pages;
    std::optional<samples::Sheet> sheet;
    int baseline = 0;
    const auto finishPage = [&] {
        const imaging::Raster page = sheet->take();
        pages.push_back(imaging::toTiffFile({&page, 1}, Compression::Group4, 200));
        sheet.reset();
    };
    do {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string line{text.substr(0, end)};
        for (char& c : line)
            if (static_cast<u8>(c) < 0x20 || static_cast<u8>(c) > 0x7E)
                c = ' ';
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!sheet) {
            sheet.emplace();
            baseline = kMargin + kType.size;
        }
        baseline = line.empty() ? baseline + kType.lineHeight()
                                : sheet->printWrapped(kMargin, kRight, baseline, line, kType);
        if (baseline > kBottom && !text.empty())
            finishPage();
    } while (!text.empty());
    if (sheet)
        finishPage();
    return pages;
}

} // namespace lumaris::faxmodem
