/*
 * Cleans the bytes of a text file, converts them to UTF-8 and cuts them into sheets at form feeds,
 * into lines at LF and into pages by line count. Lines are measured in cells, one view per
 * character, which point into the cleaned text; that text must therefore outlive the wrapping.
 */
#include "outside/imaging/text-conversion/pagination.h"

#include "outside/imaging/parts/page_builder.h"
#include "outside/imaging/utf8.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/text.h"

namespace lumaris::imaging {
namespace {

constexpr char kEndOfText = '\x1A';
constexpr char kDelete = '\x7F';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kTabWidth = 8;

// The cast matters where char is signed: bytes from 0x80 up would be negative there and count as
// controls. CR is dropped, which turns CR LF into LF.
bool isDropped(char byte)
{
    const bool control = static_cast<u8>(byte) < ' ' || byte == kDelete;
    return control && byte != '\n' && byte != '\f' && byte != '\t';
}

std::string printableUtf8(std::string_view file)
{
    std::string text{file.substr(0, file.find(kEndOfText))};
    std::erase_if(text, isDropped);
    if (!kernel::isValidUtf8(text))
        return kernel::CodePage::current().toUtf8(text);
    return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

// A terminator at the very end starts no further piece.
std::vector<std::string_view> terminatedPieces(std::string_view text, char terminator)
{
    // Only one empty piece is removed, so "a\n\n" still gives "a" and a blank line.
    std::vector<std::string_view> pieces = splitText(text, terminator);
    if (!pieces.empty() && pieces.back().empty())
        pieces.pop_back();
    return pieces;
}

std::vector<std::string_view> cellsOf(std::string_view line)
{
    std::vector<std::string_view> cells;
    for (const std::string_view character : charactersOf(line)) {
        // A tab always adds at least one blank: after 3 cells it adds 5, after 8 it adds 8.
        if (character == "\t")
            cells.insert(cells.end(), kTabWidth - cells.size() % kTabWidth, " ");
        else
            cells.push_back(character);
    }
    while (!cells.empty() && cells.back() == " ")
        cells.pop_back();
    return cells;
}

// Wraps at the last blank that leaves a full word on the line, or else where the line is full.
void appendWrapped(PageOfLines& lines, std::span<const std::string_view> cells)
{
    do {
        size_t length = cells.size();
        size_t skipped = 0;
        // The cell just past the limit is tested too, so a word that ends at the limit stays. With
        // a limit of 10, "alpha beta gamma" gives "alpha beta", skips the blank at 10 and goes on
        // with "gamma".
        if (length > kColumnsPerLine) {
            length = kColumnsPerLine;
            while (length > 0 && cells[length] != " ")
                --length;
            skipped = length > 0 ? 1 : 0;
            length = length > 0 ? length : kColumnsPerLine;
        }
        std::string& line = lines.emplace_back();
        for (const std::string_view cell : cells.first(length))
            line += cell;
        cells = cells.subspan(length + skipped);
    } while (!cells.empty());
}

} // namespace

std::vector<PageOfLines> paginate(std::string_view file)
{
    std::string text = printableUtf8(file);
    // Many programs end the line on which they wrote the last form feed.
    if (text.ends_with("\f\n"))
        text.pop_back();

    std::vector<PageOfLines> pages;
    for (const std::string_view sheet : terminatedPieces(text, '\f')) {
        PageOfLines lines;
        for (const std::string_view line : terminatedPieces(sheet, '\n'))
            appendWrapped(lines, cellsOf(line));
        // Each sheet opens a page even when it has no lines, so two form feeds in a row leave a
        // blank page.
        pages.emplace_back();
        for (std::string& line : lines) {
            // A page is added only when another line needs it, so a sheet that just fills its page
            // adds no blank one.
            if (pages.back().size() == kLinesPerPage)
                pages.emplace_back();
            pages.back().push_back(std::move(line));
        }
    }
    if (pages.empty())
        pages.emplace_back();
    return pages;
}

} // namespace lumaris::imaging
