/*
 * Turns pels into page records, puts those into stored class objects and reads them back as pels
 * for a test to compare. storeDocument and readDocument are the two ends of that path, and both
 * run through Document. Each service call of Document gets a status block that fresh() has just
 * cleared, and its handle and HOBJ are then taken from that block. Document's methods hand the
 * service's code back to the test, while set-up steps go through require, which throws.
 */
#include "tests/support/documents.h"

#include "access/normalized_page.h"
#include "base/environment/block.h"
#include "outside/imaging/image.h"
#include "platform/kernel/file.h"
#include "platform/kernel/scope.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace lumaris {

// GoogleTest finds this by argument-dependent lookup and prints a default sample as "64x48x1 #"
// and up to four digits. The hash is only a hint: different pels can share it, and the colour
// table is not part of it.
void imaging::PrintTo(const Raster& raster, std::ostream* out)
{
    *out << raster.shape.width << 'x' << raster.shape.height << 'x' << raster.shape.bitsPerPel << " #"
         << std::hash<std::string_view>{}(asText(raster.pels)) % 10000;
}

namespace test {
namespace {

template <typename Result>
void require(Result result, const char* what)
{
    // Only the zero value passes, so a code that merely warns throws as well.
    if (result != Result{})
        throw std::runtime_error{std::string{what} + " gave " + std::to_string(static_cast<u32>(result))};
}

} // namespace

void startDocumentMachine()
{
    static const kernel::Immortal<Process> server{startStoreMachine()};
}

imaging::Raster samplePels(u32 seed, imaging::RasterShape shape)
{
    auto raster = imaging::Raster::blank(shape);
    // The standard fixes the sequence of mt19937, so a seed gives the same pels on every host.
    std::mt19937 random{seed};
    std::generate(raster.pels.begin(), raster.pels.end(), [&] { return static_cast<u8>(random()); });
    return raster;
}

imaging::Raster markedPage(u32 width, u32 height, u32 seed)
{
    imaging::Raster pels = imaging::Raster::blank({width, height, 1});
    // A solid block in the top left corner grows by 7 rows with each seed, and a lattice whose
    // slope depends on the seed covers the rest. For 90 by 80 pels and seed 1 the block is x < 30,
    // y < 27, and (2, 1) is on the lattice because 10 + 3 = 13.
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            if ((x < width / 3 && y < height / 4 + seed * 7) || (x * 5 + y * (seed + 2)) % 13 == 0)
                pels.setPel(x, y, 1);
    return pels;
}

access::PageRecord makePage(const imaging::Raster& pels, Compression compression, u32 pelsPerInch)
{
    const imaging::RasterShape shape = pels.shape;
    // Sizes are fractions of an inch: 400 pels at 200 per inch give 2 * kUnitsPerInch over
    // kUnitsPerInch. Multiplying before dividing keeps the rounding loss below one unit.
    const RatioPair size{{shape.width * pages::kUnitsPerInch / pelsPerInch, pages::kUnitsPerInch},
                         {shape.height * pages::kUnitsPerInch / pelsPerInch, pages::kUnitsPerInch}};
    LmsStatus status;
    const NormPageAttrs attrs{.extents = size};
    require(LmcCreateNormPage(&attrs, &status), "LmcCreateNormPage");
    access::PageRecord page{status.valueAs<PageMemory>()};

    // The colour table is passed as a pointer to the first entry's blue byte. front() must not be
    // called on an empty table, hence the null.
    const NormImageDesc desc{.bitsPerPel = shape.bitsPerPel,
                             .rowBytes = static_cast<u32>(shape.rowBytes()),
                             .dataLength = static_cast<u32>(pels.pels.size()),
                             .width = shape.width,
                             .height = shape.height,
                             .resolution = {{pelsPerInch, 1}, {pelsPerInch, 1}},
                             .colourTable = pels.table.empty() ? nullptr : &pels.table.front().blue};
    // These fields have 16 bits, so neither side of the raster may exceed 65535 pels.
    const NormImageContent content{.pels = {static_cast<u16>(shape.width), static_cast<u16>(shape.height)}};
    const NormImageArea area{.sizes = size};
    require(LmcCreateNormImgSeg(page.get(), &desc, &content, &area, pels.pels.data(), &status),
            "LmcCreateNormImgSeg");
    // The segment above is made from the raw pels; any other compression is applied by setting the
    // pels once more.
    if (compression != Compression::None)
        require(ImgSetPels(firstImage(*page), std::make_shared<imaging::Raster>(pels), compression),
                "ImgSetPels");
    return page;
}

ImageHandle firstImage(const PageMemory& page)
{
    env::Block<ImageHandle> images;
    u16 count = 0;
    require(PgGetImage(page.page, images.out(), &count), "PgGetImage");
    // A page without images gives null, not an exception.
    return count != 0 ? images[0] : nullptr;
}

imaging::Raster pelsOf(const PageMemory& page)
{
    std::shared_ptr<const imaging::Raster> pels;
    require(ImgGetPels(firstImage(page), &pels), "ImgGetPels");
    // Returns a copy, so the raster does not depend on the page's lifetime.
    return *pels;
}

Document::Document(HOBJ stored, OpenMode mode)
{
    require(open(stored, mode), "LmsOpenClsObj");
}

Document::~Document()
{
    // A handle of 0 means that nothing is open. Discarding keeps a test that stops halfway from
    // committing half its changes.
    if (handle != 0)
        close(kDiscardChanges);
}

LmsStatus* Document::fresh()
{
    // Without this, a value left by the previous call could pass for a result of the next one.
    status = {};
    return &status;
}

Code Document::noteNewObject()
{
    // For a new object ulValue holds the HOBJ, whereas open and reopen find the page count there.
    hObj = static_cast<HOBJ>(status.ulValue);
    handle = status.usAux;
    return status.usReturnCode;
}

Code Document::create(u8 classId, u16 keepOpen)
{
    callSync(LmsCreateClsObj, fresh(), classId, nullptr, 0U, u8{0}, kDefaultStorageGroup, nullptr,
             AccessMode::Normal, kNoCancel, keepOpen);
    return noteNewObject();
}

Code Document::catalog(u8 classId, const FileBytes& bytes, u16 keepOpen)
{
    // The counter gives each call its own file: \INPUT1.DAT, then \INPUT2.DAT. The path has no
    // drive letter because the service takes the volume separately.
    static unsigned files = 0;
    const std::string path = "\\INPUT" + std::to_string(++files) + ".DAT";
    require(kernel::writeWholeFile("C:" + path, asText(bytes)), "writeWholeFile");
    cataloguedFile = path;

    const VolumeEntry volume = defaultVolume();
    // The unary plus makes the array a pointer before it is passed. The page count arrives through
    // the last argument, not through the status.
    callSync(LmsCatalogClsObj, fresh(), classId, +volume.szName, 0U, kDefaultStorageGroup, path.c_str(),
             nullptr, u16{1}, AccessMode::Normal, kNoCancel, keepOpen, &pageCount);
    return noteNewObject();
}

Code Document::open(HOBJ stored, OpenMode mode)
{
    callSync(LmsOpenClsObj, fresh(), stored, mode, AccessMode::Normal, kOpenShared, u16{0}, kNoCancel);
    hObj = stored;
    handle = status.usAux;
    pageCount = static_cast<u32>(status.ulValue);
    return status.usReturnCode;
}

Code Document::reopen(u16 closeMode, OpenMode mode)
{
    callSync(LmsReopenClsObj, fresh(), handle, mode, kOpenShared, closeMode);
    pageCount = static_cast<u32>(status.ulValue);
    return status.usReturnCode;
}

Code Document::close(u16 closeMode)
{
    const Code code = callSync(LmsCloseClsObj, fresh(), handle, closeMode);
    // After a failed close the handle stays, so the destructor tries again, this time discarding.
    if (isDone(code))
        handle = 0;
    return code;
}

access::PageRecord Document::get(u32 number, u16 direction)
{
    // Stays null unless the service supplies a page; readAll relies on that to end its loop.
    PageMemory* page = nullptr;
    callSync(LmsGetObjPage, fresh(), handle, &page, number, direction);
    return access::PageRecord{page};
}

Code Document::put(const access::PageRecord& page, u32 number, u16 putMode)
{
    // The service gets the address of a local copy of the pointer, and the caller's PageRecord
    // keeps holding the page.
    PageMemory* record = page.get();
    return callSync(LmsPutObjPage, fresh(), handle, &record, number, putMode, kKeepPage);
}

Code Document::remove(u32 first, u32 count)
{
    return callSync(LmsDeleteObjPage, fresh(), handle, first, count);
}

Pages Document::readAll()
{
    Pages pages;
    // Pages count from 1, so after two pages the next request is for number 3. NoSuchPage is the
    // normal end; another failure must throw, or it would look like a shorter document.
    while (const access::PageRecord page = get(static_cast<u32>(pages.size()) + 1))
        pages.push_back(pelsOf(*page));
    if (status.usReturnCode != Code::NoSuchPage)
        require(status.usReturnCode, "LmsGetObjPage");
    return pages;
}

HOBJ storeDocument(u8 classId, const Pages& pages)
{
    Document document;
    require(document.create(classId), "LmsCreateClsObj");
    for (const imaging::Raster& pels : pages)
        require(document.insert(pels), "LmsPutObjPage");
    // Only this close commits. If an earlier step throws, the destructor discards the changes.
    require(document.close(), "LmsCloseClsObj");
    return document.hObj;
}

Pages readDocument(HOBJ hObj)
{
    return Document{hObj, OpenMode::Read}.readAll();
}

HOBJ storeBytes(u8 classId, const FileBytes& bytes)
{
    return storeObject(asText(bytes), classId);
}

FileBytes storedBytes(HOBJ hObj)
{
    const std::string contents = objectContents(hObj);
    return {contents.begin(), contents.end()};
}

Code deleteDocument(HOBJ hObj)
{
    LmsStatus status;
    return callSync(LmsDeleteClsObj, &status, hObj);
}

} // namespace test
} // namespace lumaris
