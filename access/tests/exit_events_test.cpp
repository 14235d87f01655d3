// The handlers' trace: a routine that fails leaves by the exit event of the place where it failed,
// so that a trace alone tells which way out was taken.

#include "access/tests/modca_samples.h"
#include "base/utility/trace.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"
#include "platform/kernel/trace.h"

#include <algorithm>
#include <functional>

namespace lumaris::test {
namespace {

using ExitEvents = StoreMachine;

/// The events of the records written since the last call.
std::vector<u16> newEvents()
{
    constexpr size_t kEventColumn = 39;
    const std::string trace = kernel::readWholeFile(kernel::traceFilePath()).valueOr({});
    kernel::deleteFile(kernel::traceFilePath());
    std::vector<u16> events;
    for (const std::string_view line : splitText(trace, '\n')) {
        if (line.size() > kEventColumn)
            events.push_back(static_cast<u16>(std::stoul(std::string(line.substr(kEventColumn)))));
    }
    return events;
}

Code openStored(u8 classId, const FileBytes& bytes)
{
    return Document{}.open(storeBytes(classId, bytes));
}

Code getPage(HOBJ stored, u32 number)
{
    Document document{stored};
    document.get(number);
    return document.status.usReturnCode;
}

/// A page of 8 bits a pel with a colour table, which the TIFF handler stores as a colour map.
imaging::Raster palettePage()
{
    imaging::Raster pels = samplePels(1, {5, 3, 8});
    for (u32 entry = 0; entry < 256; ++entry)
        pels.table.push_back({.blue = u8(entry), .green = 7, .red = u8(255 - entry)});
    return pels;
}

Code putPage(u8 classId, const imaging::Raster& pels)
{
    Document document;
    const Code created = document.create(classId);
    return created == Code::Ok ? document.insert(pels) : created;
}

TEST_F(ExitEvents, AFailureLeavesByTheExitOfItsSiteAndASuccessByTheNormalOne)
{
    constexpr u32 kTraced = kTraceOn | kTraceInternal | static_cast<u32>(TraceClass::ObjectStore) |
                            static_cast<u32>(TraceClass::Tiff) | static_cast<u32>(TraceClass::ModcaIndex);
    const HOBJ tiff = storeDocument(kTiffClass, {samplePels(1)});
    const HOBJ palette = storeDocument(kTiffClass, {palettePage()});
    const HOBJ indexed = storeDocument(kIndexedModcaClass, {samplePels(1)});
    Document created;
    ASSERT_EQ(created.create(kIndexedModcaClass, kCloseAgain), Code::Ok);
    // The one index element names the page's offset in its last four bytes; pointing it into the
    // Begin Document damages the index.
    constexpr size_t kPageOffsetEnd = 29 + 8 + 21;
    FileBytes damaged = storedBytes(indexed);
    ASSERT_EQ(damaged[kPageOffsetEnd - 1], kPageOffsetEnd + 8);
    damaged[kPageOffsetEnd - 1] = 20;
    FileBytes pageBroken = storedBytes(indexed);
    pageBroken[kPageOffsetEnd + 8 + 2] = 0;
    const HOBJ brokenPage = storeBytes(kIndexedModcaClass, pageBroken);
    // The width of the first page lies in the value of the second entry of its block.
    const FileBytes tooWide = patched(storedBytes(tiff), 8 + 2 + 12 + 8, 0x10005);

    struct Case {
        const char* what;
        std::function<Code()> action;
        Code code;
        u16 normalExit;
        u16 expectedExit;
    };
    const Case cases[] = {
        {"tiff open", [&] { return Document{}.open(tiff); }, Code::Ok, 1886, 1886},
        {"tiff open, no header", [] { return openStored(kTiffClass, FileBytes(8, 0)); }, Code::BadTiffHeader,
         1886, 1889},
        {"tiff get, too wide", [&] { return getPage(storeBytes(kTiffClass, tooWide), 1); },
         Code::BadTiffWidth, 1895, 1898},
        {"tiff get", [&] { return getPage(tiff, 1); }, Code::Ok, 1895, 1895},
        // The helpers of a read and a store, which cannot fail, leave by their normal exits.
        {"tiff get, its default records", [&] { return getPage(tiff, 1); }, Code::Ok, 1974, 1974},
        {"tiff get, its strip freed", [&] { return getPage(tiff, 1); }, Code::Ok, 1973, 1973},
        {"tiff get, its colour map", [&] { return getPage(palette, 1); }, Code::Ok, 1945, 1945},
        {"tiff put, its block", [] { return putPage(kTiffClass, samplePels(2)); }, Code::Ok, 1958, 1958},
        {"tiff put, its colour map", [] { return putPage(kTiffClass, palettePage()); }, Code::Ok, 1934, 1934},
        {"index open", [&] { return Document{}.open(indexed); }, Code::Ok, 18625, 18625},
        {"index open, index damaged", [&] { return openStored(kIndexedModcaClass, damaged); },
         Code::BadDocument, 18625, 18623},
        {"index reading, index damaged", [&] { return openStored(kIndexedModcaClass, damaged); },
         Code::BadDocument, 18630, 18629},
        // The missing index is logged, but the pages are found all the same.
        {"index open, no index", [&] { return Document{}.open(created.hObj); }, Code::Ok, 18625, 18625},
        {"index get, page damaged", [&] { return getPage(brokenPage, 1); }, Code::BadPageData, 18864, 18862},
        {"index page building, page damaged", [&] { return getPage(brokenPage, 1); }, Code::BadPageData,
         18645, 18641},
        {"index get", [&] { return getPage(indexed, 1); }, Code::Ok, 18864, 18864},
        {"index page lookup", [&] { return getPage(indexed, 1); }, Code::Ok, 18681, 18681},
    };
    for (const Case& row : cases) {
        LmsLogTraceN(0, 0, nullptr, kTraced | kTraceSetMask);
        newEvents();
        EXPECT_EQ(row.action(), row.code) << row.what;
        const std::vector<u16> events = newEvents();
        EXPECT_EQ(std::count(events.begin(), events.end(), row.expectedExit), 1) << row.what;
        if (row.expectedExit != row.normalExit) {
            EXPECT_EQ(std::count(events.begin(), events.end(), row.normalExit), 0) << row.what;
        }
    }
}

TEST_F(ExitEvents, ACatalogLeavesByItsObjectItsHandleAndItsCode)
{
    constexpr u32 kTraced = kTraceOn | kTraceInternal | static_cast<u32>(TraceClass::ModcaTrailer);
    const FileBytes accepted = join({beginDocument(), pageBytes(1), endDocument()});
    const FileBytes refused = join({beginDocument(), pageBytes(1)});
    for (const FileBytes* file : {&accepted, &refused}) {
        LmsLogTraceN(0, 0, nullptr, kTraced | kTraceSetMask);
        newEvents();
        Document document;
        document.catalog(kModcaClass, *file);
        const std::vector<u16> events = newEvents();
        ASSERT_GE(events.size(), 3U);
        EXPECT_EQ(std::vector(events.end() - 3, events.end()), (std::vector<u16>{1688, 1668, 1669}))
            << (file == &accepted ? "accepted" : "refused");
    }
}

} // namespace
} // namespace lumaris::test
