// The handlers' trace: a routine that fails leaves by the exit event of the place where it failed,
// so that a trace alone tells which way out was taken.

#include "access/tests/modca_samples.h"
#include "base/utility/trace.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "platform/kernel/trace.h"
#include "tests/support/helper_process.h"

#include <algorithm>
#include <functional>

namespace lumaris::test {
namespace {

namespace faults = kernel::testing;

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

/// A routine's events: its entry and the range of its exits.
struct Traced {
    u16 entry;
    u16 firstExit;
    u16 lastExit;
};

/// The events of `routines` among `events`, in the order they came.
std::vector<u16> eventsOf(const std::vector<u16>& events, std::initializer_list<Traced> routines)
{
    std::vector<u16> kept;
    for (const u16 event : events) {
        if (std::any_of(routines.begin(), routines.end(), [event](const Traced& routine) {
                return event == routine.entry || (event >= routine.firstExit && event <= routine.lastExit);
            }))
            kept.push_back(event);
    }
    return kept;
}

/// A step on an open document, with the events that its handler must write for it.
struct Step {
    const char* what;
    std::function<Code(Document&)> action;
    Code code;
    std::vector<u16> events;
};

/// Runs each step on `document` and compares the events of `routines` that it wrote.
void expectEvents(u32 traced, Document& document, std::initializer_list<Traced> routines,
                  std::initializer_list<Step> steps)
{
    for (const Step& step : steps) {
        LmsLogTraceN(0, 0, nullptr, kTraceOn | kTraceInternal | traced | kTraceSetMask);
        newEvents();
        EXPECT_EQ(step.action(document), step.code) << step.what;
        EXPECT_EQ(eventsOf(newEvents(), routines), step.events) << step.what;
    }
}

// The document list's own routines, which every entry on an open document goes through.
constexpr Traced kUnLockList{18075, 18654, 18655};
constexpr Traced kLockList{18076, 18656, 18657};
constexpr Traced kAddDocumentNode{18078, 18659, 18662};
constexpr Traced kGetDocumentNode{18079, 18663, 18666};
constexpr Traced kDeleteDocumentNode{18080, 18667, 18672};
constexpr Traced kGetPageNode{18082, 18678, 18681};
constexpr Traced kResetDocumentStatus{18084, 18686, 18688};
constexpr Traced kGetDocumentInfo{18085, 18689, 18691};

std::vector<u16> operator+(std::vector<u16> front, const std::vector<u16>& back)
{
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

/// What the list's lock writes around each look-up or change of the list.
const std::vector<u16> kHeld{kLockList.entry, kLockList.lastExit, kUnLockList.entry, kUnLockList.lastExit};
/// An open document found by its handle.
const std::vector<u16> kFound = std::vector<u16>{kGetDocumentNode.entry} + kHeld + std::vector<u16>{18666};

Code putNoPageObject(Document& document)
{
    access::PageRecord page = makePage(samplePels(4));
    page->rawPage = 1;
    return document.put(page);
}

/// Stores a page with the n-th write of this process failing for a full disk.
Code insertOnFullDisk(Document& document, u32 write)
{
    faults::injectFault(
        {.action = faults::FaultAction::DiskFull, .atCall = write, .process = kernel::currentProcessId()});
    const Code code = document.insert(samplePels(5));
    faults::clearFault();
    return code;
}

TEST_F(ExitEvents, TheDocumentIndexHandlerTracesEachRoutineOnTheWayTaken)
{
    constexpr u32 kTraced =
        static_cast<u32>(TraceClass::ObjectStore) | static_cast<u32>(TraceClass::ModcaIndex);
    const auto routines = {
        Traced{18061, 18620, 18625}, // ccOpenClassObject
        Traced{18006, 18520, 18526}, // ccReopenClassObject
        Traced{18044, 18600, 18605}, // ccCloseClassObject
        Traced{18111, 18820, 18833}, // ccPutObjectPage
        Traced{18131, 18860, 18864}, // ccGetObjectPage
        Traced{18121, 18840, 18846}, // ccCreateClassObject
        Traced{18086, 18692, 18706}, // Modca2PackObject
        Traced{18112, 18834, 18839}, // ModcaValidateData
        Traced{18112, 18892, 18901},
        Traced{18074, 18650, 18653}, // ModcaSeekAndWrite
        Traced{18091, 18717, 18720}, // WriteEDT
        Traced{18081, 18673, 18677}, // AddPageNode
        kGetPageNode,
        kUnLockList,
        kLockList,
        kAddDocumentNode,
        kGetDocumentNode,
        kDeleteDocumentNode,
        kResetDocumentStatus,
        kGetDocumentInfo,
    };
    using Events = std::vector<u16>;
    const Events info{18085, 18691};
    const Events validated{18112, 18901};
    const Events added = Events{kAddDocumentNode.entry} + kHeld + Events{18662};
    const Events deleted = Events{kDeleteDocumentNode.entry} + kHeld + Events{18672};

    Document stored;
    const HOBJ indexed = storeDocument(kIndexedModcaClass, {samplePels(1)});
    expectEvents(
        kTraced, stored, routines,
        {
            {"open", [&](Document& d) { return d.open(indexed); }, Code::Ok,
             Events{18061, 18084, 18688} + added + Events{18625}},
            {"put, no page object", putNoPageObject, Code::PageNotStorable,
             Events{18111} + kFound + Events{18827}},
            {"put, an image too long for its page",
             [](Document& d) {
                 return d.insert(samplePels(1, {8, 4551, 1}));
             },
             Code::ImageTooLarge, Events{18111} + kFound + Events{18112, 18895, 18828}},
            {"put, appended", [](Document& d) { return d.insert(samplePels(2)); }, Code::Ok,
             Events{18111} + kFound + validated + info + Events{18081, 18677, 18833}},
            {"reopen, discarding", [](Document& d) { return d.reopen(kDiscardChanges); }, Code::Ok,
             Events{18006} + kFound + info + Events{18084, 18688, 18526}},
            {"put, again", [](Document& d) { return d.insert(samplePels(3)); }, Code::Ok,
             Events{18111} + kFound + validated + info + Events{18081, 18677, 18833}},
            {"close, committing", [](Document& d) { return d.close(kCommitChanges); }, Code::Ok,
             // The pack writes the index and each of the three pages, and ends the document.
             Events{18044} + kFound + info +
                 Events{18086, 18074, 18653, 18074, 18653, 18074, 18653, 18074, 18653, 18091, 18720, 18706} +
                 deleted + Events{18605}},
        });

    // A new document kept open has each page written at once, in front of its End Document.
    Document created;
    expectEvents(kTraced, created, routines,
                 {
                     {"create", [](Document& d) { return d.create(kIndexedModcaClass); }, Code::Ok,
                      Events{18121} + added + Events{18846}},
                     {"put, the page's write failing", [](Document& d) { return insertOnFullDisk(d, 1); },
                      Code::NoSpace,
                      Events{18111} + kFound + validated + info + Events{18074, 18650, 18091, 18720, 18822}},
                     {"put, the End Document's write failing",
                      [](Document& d) { return insertOnFullDisk(d, 2); }, Code::NoSpace,
                      Events{18111} + kFound + validated + info +
                          Events{18074, 18653, 18091, 18717, 18091, 18720, 18823}},
                 });
}

/// Stores a page whose link from the page before, the third write of the store, is torn by a full disk
/// that lasts, so that the link cannot be put back either.
Code insertTearingItsLink(Document& document)
{
    faults::injectFault({.action = faults::FaultAction::DiskFull,
                         .atCall = 3,
                         .lasting = true,
                         .process = kernel::currentProcessId()});
    const Code code = document.insert(samplePels(6));
    faults::clearFault();
    return code;
}

HELPER_PROCESS(openOnce)
{
    kernel::attachToMachine();
    return Document{}.open(static_cast<HOBJ>(std::stoul(arguments.at(0)))) == Code::Ok ? 0 : 1;
}

TEST_F(ExitEvents, TheTiffHandlerTracesEachRoutineOnTheWayTaken)
{
    constexpr u32 kTraced = static_cast<u32>(TraceClass::Tiff);
    const auto routines = {
        Traced{1386, 1886, 1894},                           // ccOpenClassObject
        Traced{1395, 1895, 1903},                           // ccGetObjectPage
        Traced{1407, 1408, 1408},                           // ccPutObjectPage
        Traced{1407, 1908, 1919}, Traced{1364, 1864, 1867}, // ccCloseClassObject
        Traced{1478, 1353, 1353},                           // UpdateObject
        Traced{1478, 1978, 1982}, Traced{1448, 1953, 1954}, // ReadObject
        Traced{1448, 1970, 1970},
    };
    using Events = std::vector<u16>;
    const Events read{1448, 1970};
    const HOBJ tiff = storeDocument(kTiffClass, {samplePels(1)});
    const FileBytes one = storedBytes(tiff);
    // The header's offset of the first page, pointing at the last byte, of which two are read.
    const FileBytes cutShort = patched(one, 4, static_cast<u32>(one.size() - 1));
    const FileBytes cutOff = patched(one, 4, static_cast<u32>(one.size() + 1000));
    // The width of the first page lies in the value of the second entry of its block.
    const FileBytes tooWide = patched(one, 8 + 2 + 12 + 8, 0x10005);

    Document document;
    expectEvents(kTraced, document, routines,
                 {
                     // The header, then the first page's entry count and its link.
                     {"open", [&](Document& d) { return d.open(tiff); }, Code::Ok,
                      Events{1386} + read + read + read + Events{1886}},
                     {"get", [](Document& d) { return d.get(1) ? Code::Ok : d.status.usReturnCode; },
                      Code::Ok, Events{1395} + read + Events{1895}},
                     {"put", [](Document& d) { return d.insert(samplePels(2)); }, Code::Ok,
                      Events{1407, 1478, 1353, 1408}},
                     {"put, its link torn for good", insertTearingItsLink, Code::SystemFailure,
                      Events{1407, 1478, 1978, 1916}},
                     {"close, committing a broken chain", [](Document& d) { return d.close(kCommitChanges); },
                      Code::CommitAbandoned, Events{1364, 1867}},
                     {"open, an entry count cut short",
                      [&](Document& d) { return d.open(storeBytes(kTiffClass, cutShort)); },
                      Code::SystemFailure, Events{1386} + read + Events{1448, 1954, 1890}},
                     {"open, an entry count past the end",
                      [&](Document& d) { return d.open(storeBytes(kTiffClass, cutOff)); },
                      Code::SystemFailure, Events{1386} + read + Events{1448, 1953, 1890}},
                 });
    EXPECT_EQ(getPage(storeBytes(kTiffClass, tooWide), 1), Code::BadTiffWidth);

    // The start-up of a process that loads the handler.
    LmsLogTraceN(0, 0, nullptr, kTraceOn | kTraceInternal | kTraced | kTraceSetMask);
    newEvents();
    EXPECT_EQ(Process::helper("openOnce", {std::to_string(tiff)}).wait(), 0);
    EXPECT_EQ(eventsOf(newEvents(), {Traced{1381, 1881, 1883}, Traced{1382, 1884, 1885}}),
              (Events{1381, 1382, 1884, 1881}));
}

} // namespace
} // namespace lumaris::test
