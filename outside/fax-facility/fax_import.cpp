#include "outside/fax-facility/fax_import.h"

#include "fax/line/control_block.h"
#include "fax/line/fax_files.h"
#include "outside/fax-facility/fax_store.h"
#include "outside/imaging/raster/tiff_stream.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"

#include <algorithm>
#include <optional>

namespace lumaris::faxfacility {
namespace {

/// The list of a failed import's pages, beside the fax's control block.
constexpr std::string_view kPageListType = ".IMP";
/// What the import says of the item it made.
constexpr std::string_view kItemType = ".ITM";

std::string inboundPath(std::string_view name)
{
    return fax::joinPath(kInboundDirectory, name);
}

/// Copies one page's tags and coded strips as they are.
bool copyPage(TIFF* from, TIFF* to)
{
    u32 width = 0;
    u32 length = 0;
    u32 rowsPerStrip = 0;
    u16 compression = 0;
    u16 photometric = 0;
    u16 fillOrder = 1;
    float xResolution = 200;
    float yResolution = 200;
    u16 unit = RESUNIT_INCH;
    if (TIFFGetField(from, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(from, TIFFTAG_IMAGELENGTH, &length) != 1 ||
        TIFFGetField(from, TIFFTAG_COMPRESSION, &compression) != 1)
        return false;
    TIFFGetFieldDefaulted(from, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetFieldDefaulted(from, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(from, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetField(from, TIFFTAG_XRESOLUTION, &xResolution);
    TIFFGetField(from, TIFFTAG_YRESOLUTION, &yResolution);
    TIFFGetFieldDefaulted(from, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFSetField(to, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(to, TIFFTAG_IMAGELENGTH, length);
    TIFFSetField(to, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(to, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(to, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(to, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(to, TIFFTAG_FILLORDER, fillOrder);
    TIFFSetField(to, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(to, TIFFTAG_XRESOLUTION, xResolution);
    TIFFSetField(to, TIFFTAG_YRESOLUTION, yResolution);
    TIFFSetField(to, TIFFTAG_RESOLUTIONUNIT, unit);
    const tstrip_t strips = TIFFNumberOfStrips(from);
    for (tstrip_t strip = 0; strip < strips; ++strip) {
        const tmsize_t size = TIFFRawStripSize(from, strip);
        if (size <= 0)
            return false;
        std::vector<u8> data(static_cast<size_t>(size));
        if (TIFFReadRawStrip(from, strip, data.data(), size) != size ||
            TIFFWriteRawStrip(to, strip, data.data(), size) != size)
            return false;
    }
    return TIFFWriteDirectory(to) == 1;
}

bool run(std::string_view program, const kernel::Arguments& arguments,
         const kernel::LaunchOptions& options = {})
{
    auto child = kernel::ChildProcess::start(program, arguments, options);
    if (!child)
        return false;
    const auto status = child->wait();
    return status && status->succeeded();
}

/// Imports the document as an item awaiting indexing and answers the item's id, which the import writes
/// on its standard output; nothing when the import failed.
std::optional<std::string> importDocument(std::string_view id, const std::string& document)
{
    const std::string workbasket = kernel::Profile::settings().readText(kFacilitySettings, "WORKBASKET");
    kernel::Arguments import{document, "MODCA"};
    if (!workbasket.empty())
        import.push_back("-W" + workbasket);
    const std::string output = inboundPath(std::string{id} + std::string{kItemType});
    const bool imported = run("LM2IMPRT", import, {.outputFile = output});
    std::string item = kernel::readWholeFile(output).valueOr("");
    (void)kernel::deleteFile(output);
    if (!imported)
        return std::nullopt;
    item.erase(std::min(item.find_first_of("\r\n"), item.size()));
    return item;
}

/// The control block goes first: a deletion cut short then leaves only files without one, which the next
/// start removes, and never a fax that looks unimported while pages of it are already gone. Should the
/// block stay, the page list and the entries go before the pages, so that what is left imports nothing.
void deleteFax(std::string_view id)
{
    (void)kernel::deleteFile(inboundPath(std::string{id} + ".FCB"));
    std::vector<std::string> names;
    for (const std::string& name : kernel::listDirectory(kInboundDirectory).valueOr({}))
        if (name.starts_with(id))
            names.push_back(name);
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& name) { return !name.ends_with(".MMR"); });
    for (const std::string& name : names)
        (void)kernel::deleteFile(inboundPath(name));
}

/// The caller's station id, the time and the status, from a control block file that may be damaged.
struct Header {
    std::string caller;
    u16 status = 0;
    i64 time = 0;
};

Header headerOf(std::string_view id)
{
    Header header;
    const std::string bytes = kernel::readWholeFile(inboundPath(std::string{id} + ".FCB")).valueOr("");
    if (bytes.size() != fax::kControlBlockSize)
        return header;
    fax::FaxControlBlock block{};
    std::copy(bytes.begin(), bytes.end(), block.bytes);
    header.caller = fax::textAt(block.bytes, fax::fcb::kPeerStation);
    header.status = fax::wordAt(block.bytes, fax::fcb::kPrimary);
    header.time = fax::longAt(block.bytes, fax::fcb::kStartTime);
    return header;
}

} // namespace

bool listPages(std::string_view id, const std::vector<std::string>& pageFiles)
{
    std::string list;
    for (const std::string& file : pageFiles)
        list += file + "\n";
    return kernel::writeWholeFile(inboundPath(std::string{id} + std::string{kPageListType}), list) ==
           kernel::Error::None;
}

std::vector<std::string> wholePagesOf(std::string_view id)
{
    std::vector<std::string> pages;
    const std::string list =
        kernel::readWholeFile(inboundPath(std::string{id} + std::string{kPageListType})).valueOr("");
    if (!list.empty()) {
        for (size_t at = 0; at < list.size();) {
            const size_t end = std::min(list.find('\n', at), list.size());
            if (end > at)
                pages.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return pages;
    }
    // Only a document that arrived whole has an entry. Its name says which, since a write of the entry
    // that was cut short may have left it damaged.
    for (const std::string& name : kernel::listDirectory(kInboundDirectory).valueOr({}))
        if (name.starts_with(id) && name.ends_with(".FCX") && name.size() == id.size() + 6)
            pages.push_back(name.substr(0, name.size() - 4) + ".MMR");
    std::sort(pages.begin(), pages.end());
    return pages;
}

std::vector<u8> joinPages(const std::vector<std::vector<u8>>& pages)
{
    imaging::TiffStream joined;
    if (joined.handle() == nullptr)
        return {};
    for (const std::vector<u8>& page : pages) {
        const imaging::TiffStream from{page};
        if (from.handle() == nullptr || !copyPage(from.handle(), joined.handle()))
            return {};
    }
    return joined.finish();
}

bool importReceived(std::string_view id, const std::vector<std::string>& pageFiles, std::string_view caller,
                    u16 status, i64 time)
{
    bool imported = pageFiles.empty();
    std::string item;
    if (!pageFiles.empty()) {
        std::vector<std::vector<u8>> pages;
        for (const std::string& file : pageFiles) {
            const std::string bytes = kernel::readWholeFile(inboundPath(file)).valueOr("");
            pages.emplace_back(bytes.begin(), bytes.end());
        }
        const std::vector<u8> joined = joinPages(pages);
        const std::string tiff = inboundPath(std::string{id} + ".TIF");
        const std::string document = inboundPath(std::string{id} + ".MOD");
        if (!joined.empty() && kernel::writeWholeFile(tiff, asText(joined)) == kernel::Error::None &&
            run("CMDPROC", {"CONVIMG", tiff, document, "MO:DCA-P", "OFF"})) {
            const auto made = importDocument(id, document);
            imported = made.has_value();
            item = made.value_or("");
        }
        (void)kernel::deleteFile(tiff);
        (void)kernel::deleteFile(document);
    }
    if (!imported) {
        (void)listPages(id, pageFiles);
        return false;
    }
    try {
        FaxStore store;
        store.recordReceived({.time = time,
                              .caller = std::string{caller},
                              .pages = static_cast<u16>(pageFiles.size()),
                              .status = status,
                              .item = item});
    } catch (const sqlite::Error&) {
        // The fax is an item already; a second import at the next start would only repeat it.
    }
    deleteFax(id);
    return true;
}

void importLeftovers()
{
    std::vector<std::string> faxes;
    for (const std::string& name : kernel::listDirectory(kInboundDirectory).valueOr({}))
        if (name.ends_with(".FCB"))
            faxes.push_back(name.substr(0, name.size() - 4));
    for (const std::string& id : faxes) {
        const Header header = headerOf(id);
        (void)importReceived(id, wholePagesOf(id), header.caller, header.status, header.time);
    }
    // A fax's control block is written before any of its other files, so what has none is what a cut
    // deletion left of a fax that was dealt with.
    for (const std::string& name : kernel::listDirectory(kInboundDirectory).valueOr({}))
        if (!kernel::pathExists(inboundPath(name.substr(0, fax::kIdLength) + ".FCB")))
            (void)kernel::deleteFile(inboundPath(name));
}

} // namespace lumaris::faxfacility
