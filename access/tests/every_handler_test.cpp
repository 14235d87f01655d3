// What must hold for each of the three handlers, over the real object store.

#include "access/content_handler.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "tests/support/documents.h"
#include "tests/support/helper_process.h"

#include <random>

namespace lumaris::test {
namespace {

namespace faults = kernel::testing;

// The parameter is the class id that selects the handler, so each TEST_P below runs three times.
class EveryHandler : public StoreMachine, public ::testing::WithParamInterface<u8> {};

INSTANTIATE_TEST_SUITE_P(, EveryHandler, ::testing::Values(kModcaClass, kTiffClass, kIndexedModcaClass),
                         [](const auto& info) { return "Class" + std::to_string(info.param); });

/// Does the same to a document and to a plain vector of pages.
class RandomRun {
public:
    explicit RandomRun(u8 classId) : classId_(classId) {}

    // Begins with an empty document that is created and closed, so that a discard before the first
    // commit has a stored state to go back to. The loop ends at the first failure, as later steps
    // would mostly repeat the same mismatch.
    void run(int steps)
    {
        ASSERT_EQ(document_.create(classId_, kCloseAgain), Code::Ok);
        committedBytes_ = storedBytes(document_.hObj);
        ASSERT_EQ(document_.open(document_.hObj), Code::Ok);
        for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE(step);
            takeStep(below(20));
        }
        EXPECT_EQ(document_.readAll(), pages_);
    }

private:
    // limit must not be 0. A plain remainder is used because the standard fixes the engine's
    // output but not that of its distributions, so the sequence is the same with every library.
    u32 below(size_t limit) { return static_cast<u32>(random_() % limit); }

    void takeStep(u32 choice)
    {
        // Choices 0 to 7 insert, 8 to 11 replace, 12 to 15 remove and 16 to 19 end the session: 16
        // commits and 17 discards by reopening, 18 commits and 19 discards by closing. An empty
        // document only gets an insert, since below(0) would divide by zero.
        if (choice < 8 || pages_.empty())
            put(below(pages_.size() + 1), kInsertPage);
        else if (choice < 12)
            put(below(pages_.size()) + 1, kReplacePage);
        else if (choice < 16)
            remove(below(pages_.size()), below(3) + 1);
        else
            endSession(choice % 2 == 0 ? kCommitChanges : kDiscardChanges, choice < 18);

        // The draw may equal the size, and then no page is read; this also covers an empty
        // document.
        if (const u32 index = below(pages_.size() + 1); index < pages_.size()) {
            const auto page = document_.get(index + 1);
            EXPECT_TRUE(page && pelsOf(*page) == pages_[index]) << "page " << index + 1;
        }
    }

    void put(u32 number, u16 mode)
    {
        // Few sizes, so that a replacement is often just as long as the page that it replaces.
        constexpr imaging::RasterShape kShapes[]{
            {64, 48, 1}, {24, 11, 1}, {1000, 600, 1}, {30, 21, 4}, {301, 231, 8}};
        imaging::Raster pels = samplePels(below(1 << 30), kShapes[below(std::size(kShapes))]);
        if (pels.shape.bitsPerPel > 1 && below(2) == 0) {
            for (size_t entry = 0; entry < pels.shape.tableEntries(); ++entry)
                pels.table.push_back({u8(entry), u8(below(256)), u8(255 - entry)});
        }
        // Of the shapes above, only those 64 and 24 pels wide can be stored coded.
        const bool coded = pels.shape.bitsPerPel == 1 && pels.shape.width < 100 && below(2) == 0;
        EXPECT_EQ(document_.put(makePage(pels, coded ? Compression::ModifiedHuffman : Compression::None),
                                number, mode),
                  Code::Ok);
        // An insert's number is drawn from 0 upwards, and 0 has to be kAppendPage: begin() + 0 - 1
        // would lie before the vector.
        if (mode == kReplacePage)
            pages_[number - 1] = pels;
        else
            pages_.insert(number == kAppendPage ? pages_.end() : pages_.begin() + number - 1, pels);
    }

    void remove(u32 index, u32 count)
    {
        EXPECT_EQ(document_.remove(index + 1, count), Code::Ok);
        // The count may run past the last page, and the service then deletes just what is there.
        // With 5 pages, index 4 and count 3, both sides lose one page.
        pages_.erase(pages_.begin() + index, pages_.begin() + std::min<size_t>(index + count, pages_.size()));
    }

    void endSession(u16 closeMode, bool byReopen)
    {
        // The handler with an index keeps its changed pages over a reopen that does not commit.
        if (byReopen && (closeMode == kCommitChanges || classId_ != kIndexedModcaClass)) {
            EXPECT_EQ(document_.reopen(closeMode), Code::Ok);
        } else {
            EXPECT_EQ(document_.close(closeMode), Code::Ok);
            EXPECT_EQ(document_.open(document_.hObj), Code::Ok);
        }
        if (closeMode == kCommitChanges) {
            committedPages_ = pages_;
            committedBytes_ = storedBytes(document_.hObj);
        }
        // After a commit this changes nothing. After a discard it takes the model back to the last
        // commit, which the document must match in page count, pages and stored bytes.
        pages_ = committedPages_;
        EXPECT_EQ(document_.pageCount, pages_.size());
        EXPECT_TRUE(storedBytes(document_.hObj) == committedBytes_);
        EXPECT_EQ(document_.readAll(), pages_);
    }

    u8 classId_;
    // The fixed seed makes a failing step come back in the next run.
    std::mt19937 random_{1993};
    Document document_;
    Pages pages_;
    Pages committedPages_;
    FileBytes committedBytes_;
};

TEST_P(EveryHandler, ARandomRunMatchesAVectorOfPages)
{
    RandomRun{GetParam()}.run(400);
}

const imaging::RasterShape kLarge{800, 400, 1};

Pages originalPages()
{
    return {samplePels(1), samplePels(2, kLarge), samplePels(3)};
}

/// Changes of every kind. Those that succeed are made to `pages` too.
void edit(Document& document, Pages& pages)
{
    // If all four succeed, the samples 1, 2, 3 become 4, 1, 2, 3, then 5, 1, 2, 3, then 5, 1, 6,
    // 3, and at last 5, 6, 3. The indexes stay valid when some fail, because there are at least
    // three pages until the removal.
    if (document.insert(samplePels(4), 1) == Code::Ok)
        pages.insert(pages.begin(), samplePels(4));
    if (document.replace(samplePels(5, kLarge), 1) == Code::Ok)
        pages[0] = samplePels(5, kLarge);
    if (document.replace(samplePels(6), 3) == Code::Ok)
        pages[2] = samplePels(6);
    if (document.remove(2) == Code::Ok)
        pages.erase(pages.begin() + 1);
}

HELPER_PROCESS(editUntilKilled)
{
    kernel::attachToMachine();
    Document document{static_cast<HOBJ>(std::stoul(arguments.at(0)))};
    faults::injectFault({.action = faults::FaultAction::Die,
                         .atCall = static_cast<u32>(std::stoul(arguments.at(1))),
                         .process = kernel::currentProcessId()});
    Pages pages = originalPages();
    edit(document, pages);
    // Sent only once the commit is reported, so that the parent knows which state to expect. The
    // insert and close that follow let the kill strike after the commit, which must then survive.
    if (document.reopen(kCommitChanges) == Code::Ok)
        tellParent("committed");
    return document.insert(samplePels(7)) == Code::Ok && document.close() == Code::Ok ? 0 : 1;
}

TEST_P(EveryHandler, AWriterKilledAtAnyWriteLeavesTheLastCommitAndADeletableObject)
{
    const Pages edited{samplePels(5, kLarge), samplePels(6), samplePels(3)};
    for (u32 write = 1;; ++write) {
        SCOPED_TRACE(write);
        const HOBJ hObj = storeDocument(GetParam(), originalPages());
        auto writer = Process::helper("editUntilKilled", {std::to_string(hObj), std::to_string(write)});
        const bool committed = writer.readLine() == "committed";
        const int exitCode = writer.wait();
        // The write number rises until a run ends without reaching it. Stopping above 6 proves
        // that at least six writes were hit, so the test cannot pass with no fault injected.
        if (!faults::faultHappened()) {
            EXPECT_EQ(exitCode, 0);
            EXPECT_GT(write, 6U);
            return;
        }
        ASSERT_EQ(readDocument(hObj), committed ? edited : originalPages());
        // The deletion shows that the dead writer has left no open behind that would block the
        // object.
        ASSERT_EQ(deleteDocument(hObj), Code::Ok);
    }
}

/// Edits a document and commits it with each of its writes failing in turn. `commit` runs while the write
/// fails, `settle` after it, and each says whether it reported the changes as stored.
template <typename Commit, typename Settle>
void commitAfterEveryFailedWrite(u8 classId, Commit commit, Settle settle)
{
    for (const auto action : {faults::FaultAction::Fail, faults::FaultAction::DiskFull}) {
        bool happened = true;
        for (u32 write = 1; happened; ++write) {
            SCOPED_TRACE(write);
            Pages pages = originalPages();
            Document document{storeDocument(classId, pages)};
            // Injected after the document is stored and opened, so that write 1 is the first one
            // of the edits or the commit.
            faults::injectFault({.action = action, .atCall = write, .process = kernel::currentProcessId()});
            edit(document, pages);
            bool committed = commit(document, pages);
            happened = faults::faultHappened();
            faults::clearFault();

            // settle stands on the left so that it runs even when commit succeeded; the other
            // order would skip it.
            committed = settle(document) || committed;
            // pages holds just the edits that were reported as done, so a failed edit must leave
            // no trace in what is committed.
            ASSERT_EQ(readDocument(document.hObj), committed ? pages : originalPages());
        }
    }
}

TEST_P(EveryHandler, AfterAnyFailedWriteACommitStoresWhatWasReportedOrNothing)
{
    commitAfterEveryFailedWrite(
        GetParam(),
        [](Document& document, const Pages&) { return isDone(document.close()) || isDone(document.close()); },
        [](Document& document) {
            // One or two tries at closing must have ended the open, whatever the fault did.
            EXPECT_EQ(document.close(kDiscardChanges), Code::HandleNotOpen);
            return false;
        });
}

TEST_P(EveryHandler, AfterAnyFailedWriteACommittingReopenStoresWhatWasReportedOrNothing)
{
    commitAfterEveryFailedWrite(
        GetParam(),
        [](Document& document, const Pages& pages) {
            const bool reopened = isDone(document.reopen(kCommitChanges));
            if (reopened) {
                EXPECT_EQ(document.pageCount, pages.size());
            }
            return reopened;
        },
        // A reopen that is refused leaves the open as it was, or ends it.
        [](Document& document) {
            // A refused reopen may leave the changes in hand, and this close can still commit
            // them. The discard after it ends an open that is still there, so its own result does
            // not matter.
            const bool closed = isDone(document.close());
            document.close(kDiscardChanges);
            return closed;
        });
}

TEST_P(EveryHandler, AClientGoesOnAfterTheServerDiesAtAnyWriteOfItsCommit)
{
    Pages edited = originalPages();
    edited[0] = samplePels(5, kLarge);
    for (u32 write = 1;; ++write) {
        SCOPED_TRACE(write);
        const HOBJ hObj = storeDocument(GetParam(), originalPages());
        Document document{hObj};
        // Done before the fault is set, so that only the server's writes during the close are
        // counted.
        ASSERT_EQ(document.replace(edited[0], 1), Code::Ok);
        faults::injectFault(
            {.action = faults::FaultAction::Die, .atCall = write, .process = objectServerProcess()});
        const bool committed = document.close() == Code::Ok;
        const bool died = faults::faultHappened();
        faults::clearFault();
        if (died)
            restartServer();

        // The same process carries on: its open objects, its handler's tables and its pipe are sound.
        document.close(kDiscardChanges);
        const Pages stored = readDocument(hObj);
        // A close that failed does not tell what was stored: the server may have died after making
        // the commit but before answering. Either whole state is accepted then, but no mixture.
        EXPECT_TRUE(committed ? stored == edited : stored == edited || stored == originalPages());
        Document again{hObj};
        // Both accepted states have three pages, so page 3 exists in either.
        ASSERT_EQ(again.replace(samplePels(6), 3), Code::Ok);
        ASSERT_EQ(again.close(), Code::Ok);
        EXPECT_EQ(readDocument(hObj).back(), samplePels(6));
        EXPECT_EQ(readDocument(storeDocument(GetParam(), {samplePels(7)})), Pages{samplePels(7)});
        if (!died) {
            EXPECT_TRUE(committed);
            EXPECT_GT(write, 2U);
            return;
        }
    }
}

TEST_P(EveryHandler, ACommitThatTheServerCannotMakeEndsTheOpen)
{
    Document document{storeDocument(GetParam(), originalPages())};
    ASSERT_EQ(document.remove(1), Code::Ok);
    // A lasting fault does not stop after one write, so trying again within the commit cannot
    // help.
    faults::injectFault({.lasting = true, .pathPart = "OMS_DATA"});
    EXPECT_TRUE(isError(document.close()));
    faults::clearFault();

    EXPECT_EQ(document.close(), Code::HandleNotOpen);
    EXPECT_EQ(readDocument(document.hObj), originalPages());
    EXPECT_EQ(deleteDocument(document.hObj), Code::Ok);
}

TEST_P(EveryHandler, ADocumentThatIsUncataloguedCanBeCataloguedAgain)
{
    // Saved and then closed without a commit, as the viewer does it.
    Document document;
    ASSERT_EQ(document.create(GetParam()), Code::Ok);
    for (const imaging::Raster& pels : originalPages())
        ASSERT_EQ(document.insert(pels), Code::Ok);
    ASSERT_EQ(document.reopen(kCommitChanges), Code::Ok);
    ASSERT_EQ(document.close(kDiscardChanges), Code::Ok);

    char volume[kVolumeNameSize];
    u32 serial = 0;
    LmsStatus status;
    // The plus turns the array into a pointer before callSync deduces its argument types.
    ASSERT_EQ(callSync(LmsUncatClsObj, &status, document.hObj, +volume, &serial, kNoCancel), Code::Ok);
    const kernel::SegmentPtr<char> path{status.valueAs<char>()};
    EXPECT_EQ(deleteDocument(document.hObj), Code::BadObjectHandle);

    // The returned path has no drive, so one is put in front.
    const std::string file = kernel::readWholeFile("C:" + std::string{path.get()}).valueOr({});
    ASSERT_EQ(document.catalog(GetParam(), {file.begin(), file.end()}), Code::Ok);
    EXPECT_EQ(document.pageCount, 3U);
    EXPECT_EQ(document.readAll(), originalPages());
}

TEST_P(EveryHandler, AFileThatIsNoDocumentIsRefusedAndLeavesNothingOpen)
{
    // Ordered by class id, which starts at 1.
    const Code expected[]{Code::BadTrailer, Code::BadTiffHeader, Code::BadDocument};
    // An empty file and one cut inside the TIFF header are refused as such, not as a failed read.
    for (const FileBytes& junk : {FileBytes(200, 'M'), FileBytes{}, FileBytes{'I', 'I', '*'}}) {
        const HOBJ hObj = storeBytes(GetParam(), junk);
        Document document;
        EXPECT_EQ(document.open(hObj), expected[GetParam() - 1]) << junk.size() << " bytes";
        EXPECT_EQ(deleteDocument(hObj), Code::Ok);

        for (const u16 keepOpen : {kCloseAgain, kKeepOpen}) {
            const Code code = document.catalog(GetParam(), junk, keepOpen);
            EXPECT_TRUE(isError(code) && code != Code::SystemFailure)
                << junk.size() << " bytes: " << toNumber(code);
            EXPECT_EQ(document.status.ulValue, 0U);
            // Each refused catalog is taken to use up the next number after hObj, the first hObj +
            // 1 and the second hObj + 2. This needs kCloseAgain to be 0 and kKeepOpen to be 1.
            EXPECT_EQ(deleteDocument(hObj + 1 + keepOpen), Code::BadObjectHandle)
                << "the new object is gone again";
            // The file was the caller's before the catalog, and stays so.
            EXPECT_EQ(kernel::readWholeFile("C:" + document.cataloguedFile).valueOr("gone"), asText(junk))
                << junk.size() << " bytes, keep open " << keepOpen;
        }
    }
}

TEST_P(EveryHandler, DiscardingADocumentThatWasNeverCommittedLeavesNoBrokenOpen)
{
    Document document;
    ASSERT_EQ(document.create(GetParam()), Code::Ok);
    ASSERT_EQ(document.insert(samplePels(1)), Code::Ok);
    // Two outcomes are accepted: the reopen works and the object goes on taking pages, or it fails
    // and the status says that the object was closed. A failure that leaves the state of the open
    // unclear is not.
    if (document.reopen(kDiscardChanges) == Code::Ok) {
        // What stays open takes pages, and commits to a document that opens again with them.
        Pages pages = document.readAll();
        ASSERT_EQ(pages.size(), document.pageCount);
        ASSERT_EQ(document.insert(samplePels(2)), Code::Ok);
        pages.push_back(samplePels(2));
        ASSERT_EQ(document.close(kCommitChanges), Code::Ok);
        ASSERT_EQ(document.open(document.hObj), Code::Ok);
        EXPECT_EQ(document.readAll(), pages);
        EXPECT_EQ(document.close(kDiscardChanges), Code::Ok);
    } else {
        EXPECT_EQ(document.status.usAux, kObjectClosed);
    }
    EXPECT_EQ(deleteDocument(document.hObj), Code::Ok);
}

} // namespace
} // namespace lumaris::test
