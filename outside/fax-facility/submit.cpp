// LMXFSEND CLASS ATTRIBUTE VALUE DIAL NAME: submits the document of the class whose attribute has the value
// as a fax. Each page becomes a one-page image coded T.6 at 200 dpi in the outbound directory, with its
// document entry, and the fax's control block goes beside them; the fax enters the pending list, the
// sending lines are woken, and the entry id is printed. A page that holds anything but a single image, such
// as text or a note laid over a scan, is drawn as the viewer draws it.
// `lumaris fax send` checks the dial string and the name before it runs this.
#include "fax/line/control_block.h"
#include "fax/line/fax_files.h"
#include "outside/capture/stored_pages.h"
#include "outside/fax-facility/fax_store.h"
#include "outside/imaging/samples/samples.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/file.h"
#include "platform/kernel/process.h"
#include "platform/kernel/semaphore.h"

#include <cstdlib>
#include <iostream>

namespace lumaris::faxfacility {
namespace {

constexpr u32 kFaxDpi = 200;
constexpr u32 kMostPages = 99;
constexpr u16 kImageEncoding = 2;
/// The facility's sending lines wait on it.
constexpr std::string_view kWorkSemaphore = "\\SEM\\LMXFAX\\WORK";

int fail(const std::string& text)
{
    std::cerr << "lumaris: " << text << '\n';
    return kernel::kExitFailure;
}

/// The control block that heads the chain of the fax's document entries.
fax::FaxControlBlock headOf(const std::string& faxId, std::string_view dial, size_t pages)
{
    fax::FaxControlBlock block{};
    fax::setText(block.bytes, fax::fcb::kId, faxId);
    fax::setText(block.bytes, fax::fcb::kDialString, dial);
    fax::setWord(block.bytes, fax::fcb::kDocumentCount, static_cast<u16>(pages));
    fax::setText(block.bytes, fax::fcb::kFirstDocument, fax::documentNumber(1));
    fax::setText(block.bytes, fax::fcb::kFileDirectory, kOutboundDirectory);
    return block;
}

/// Writes the fax's documents under its id, one a page, and then its control block.
std::optional<std::string> writePages(const std::vector<capture::PrintPage>& pages, const std::string& faxId,
                                      std::string_view dial)
{
    for (u32 number = 1; number <= pages.size(); ++number) {
        const imaging::Raster pels = capture::bilevelPels(pages[number - 1], kFaxDpi);
        const std::vector<u8> tiff = samples::toTiff(std::span{&pels, 1}, Compression::Group4);
        const std::string file = faxId + fax::documentNumber(number) + ".TIF";
        fax::FaxDocEntry entry{};
        fax::setText(entry.bytes, fax::entry::kNumber, fax::documentNumber(number));
        fax::setText(entry.bytes, fax::entry::kNext, fax::documentNumber(number + 1));
        fax::setWord(entry.bytes, fax::entry::kEncoding, kImageEncoding);
        fax::setWord(entry.bytes, fax::entry::kWords[0], static_cast<u16>(pels.shape.width));
        fax::setWord(entry.bytes, fax::entry::kWords[1], kFaxDpi);
        fax::setWord(entry.bytes, fax::entry::kWords[2], kFaxDpi);
        fax::setWord(entry.bytes, fax::entry::kWords[3], static_cast<u16>(pels.shape.height));
        fax::setText(entry.bytes, fax::entry::kFileName, file);
        if (const kernel::Error error =
                kernel::writeWholeFile(fax::joinPath(kOutboundDirectory, file),
                                       {reinterpret_cast<const char*>(tiff.data()), tiff.size()});
            failed(error))
            return "cannot write " + file + ": " + std::string{kernel::describe(error)};
        if (fax::writeDocEntry(entry, kOutboundDirectory, faxId) != fax::FileCode::Ok)
            return "cannot write the entry of page " + std::to_string(number);
    }
    if (fax::writeControlBlock(headOf(faxId, dial, pages.size()), kOutboundDirectory) != fax::FileCode::Ok)
        return "cannot write the control block " + faxId + ".FCB";
    return std::nullopt;
}

/// The entry stays held while its files are written, so that no line takes a fax whose files are not whole
/// and a failed write leaves no entry behind. Answers the entry id.
std::variant<u16, std::string> submitPages(const std::vector<capture::PrintPage>& pages,
                                           const std::string& name, const std::string& dial)
{
    FaxStore store;
    (void)kernel::makeDirectories(kOutboundDirectory);
    const u16 id = store.hold(name, dial, static_cast<u16>(pages.size()), kernel::epochMilliseconds() / 1000);
    const std::string faxId = outboundId(id);
    if (auto failure = writePages(pages, faxId, dial)) {
        removeOutboundFiles(id);
        store.withdraw(id);
        return *std::move(failure);
    }
    store.release(id, kernel::epochMilliseconds() / 1000);
    return id;
}

int run(const kernel::Arguments& arguments)
{
    // Text pages are drawn with the window layer's fonts; this program shows no window, on any host.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (arguments.size() != 5)
        return fail("LMXFSEND takes CLASS ATTRIBUTE VALUE DIAL NAME; use \"lumaris fax send\".");
    const std::string& indexClass = arguments[0];
    const std::string& attribute = arguments[1];
    const std::string& value = arguments[2];
    const std::string& dial = arguments[3];
    const std::string& name = arguments[4];
    size_t matches = 0;
    const auto found = capture::documentWith(indexClass, {{attribute, value}}, &matches);
    if (const auto* failure = std::get_if<std::string>(&found))
        return fail(*failure + ".");
    if (matches > 1)
        return fail(std::to_string(matches) + " documents of " + indexClass + " have the " + attribute + " " +
                    value + "; fax one by its own key.");
    const auto read = capture::storedPages(std::get<HOBJ>(found), kFaxDpi);
    if (const auto* failure = std::get_if<std::string>(&read))
        return fail(*failure + ".");
    const auto& pages = std::get<std::vector<capture::PrintPage>>(read);
    if (pages.empty() || pages.size() > kMostPages)
        return fail("a fax has 1 to 99 pages; the document has " + std::to_string(pages.size()) + ".");
    try {
        const auto submitted = submitPages(pages, name, dial);
        if (const auto* failure = std::get_if<std::string>(&submitted))
            return fail(*failure + ".");
        if (auto work = kernel::NamedSemaphore::open(kWorkSemaphore))
            (void)work->clear();
        std::cout << std::get<u16>(submitted) << '\n';
    } catch (const sqlite::Error& error) {
        return fail(std::string{"the fax lists cannot be written: "} + error.what());
    }
    return kernel::kExitSuccess;
}

} // namespace
} // namespace lumaris::faxfacility

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::faxfacility::run);
}
