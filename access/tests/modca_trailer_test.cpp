// The stored form of QORNMODC's documents, and its commit.

#include "access/content_handler.h"
#include "access/tests/modca_samples.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/testing.h"

namespace lumaris::test {
namespace {

namespace faults = kernel::testing;

using ModcaTrailer = StoreMachine;

/// The words of a trailer that change.
struct Trailer {
    u32 dataEnd, pages, fields, deadBytes;
    u16 repack, edtPending;

    bool operator==(const Trailer&) const = default;
};

// Reads from the last 64 bytes, so the file must have at least that many. Offsets 6, 10, 26 and 30
// hold 32-bit words, 34 and 36 hold 16-bit ones; the other bytes of the trailer take no part in a
// comparison.
Trailer trailerOf(const FileBytes& file)
{
    const auto at = [&](size_t offset) { return ByteReader{Bytes{file}.last(64).subspan(offset)}; };
    return {at(6).readU32(),  at(10).readU32(), at(26).readU32(),
            at(30).readU32(), at(34).readU16(), at(36).readU16()};
}

// Cuts the file at the trailer's dataEnd, so that document data can be compared without the tables
// and the trailer behind it.
FileBytes dataOf(HOBJ hObj)
{
    const FileBytes file = storedBytes(hObj);
    return slice(file, 0, trailerOf(file).dataEnd);
}

std::string tempDirectory()
{
    std::string path;
    LmsStatus status;
    readConfigText(kMachineSettings, kTempPathKey, 200, path, &status);
    return path;
}

// A null path takes the setting away, after which a close that has to pack answers NoTempPath. A
// failed assertion here returns from this helper only; the calling test goes on.
void setTempPath(const char* path)
{
    LmsStatus status;
    ASSERT_EQ(callSync(LmsWriteConfigString, &status, kMachineSettings, kTempPathKey.application,
                       kTempPathKey.key, path),
              Code::Ok);
}

TEST_F(ModcaTrailer, AnEmptyDocumentIsExactToTheByte)
{
    Document document;
    ASSERT_EQ(document.create(kModcaClass, kCloseAgain), Code::Ok);
    // Two field entries of 16 bytes each: a zero word, the offset, the length, and the page that
    // the field follows. The first covers 45 bytes from 0 and the second 8 bytes from 45.
    const FileBytes tables{0, 0, 0, 0, 0,  0, 0, 0, 45, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 45, 0, 0, 0, 8,  0, 0, 0, 0, 0, 0, 0};
    // The first 30 of the trailer's 64 bytes. Byte 6 is the data end, 45 + 8 = 53. With no page
    // entries between them, the field table starts at 53 as well, which byte 22 holds, and byte 26
    // counts the two fields.
    const FileBytes counts{1, 0, 0, 0, 0, 0, 53, 0,  0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, 0,  53, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(storedBytes(document.hObj), join({beginDocument(), endDocument(), tables, counts, FileBytes(20),
                                                textBytes("ZQVERTLAK58"), FileBytes(3)}));

    ASSERT_EQ(document.create(kModcaClass), Code::Ok);
    ASSERT_EQ(document.reopen(kCommitChanges), Code::Ok);
    // 45 bytes of data, one field entry of 16 and the trailer of 64 make 125. After a commit that
    // leaves the document open, its end field is not yet in the data, and edtPending is 1 instead.
    EXPECT_EQ(storedBytes(document.hObj).size(), 125U);
    EXPECT_EQ(trailerOf(storedBytes(document.hObj)), (Trailer{45, 0, 1, 0, 0, 1}));
}

TEST_F(ModcaTrailer, OnlyChangesThatLeaveTheOrderOrDeadBytesNeedAPack)
{
    const FileBytes page = pageBytes(1);
    const auto length = static_cast<u32>(page.size());
    const std::string directory = tempDirectory();
    // Without a temporary path a pack cannot run, so a close that answers Ok shows that it needed
    // none.
    setTempPath(nullptr);

    Document document{storeDocument(kModcaClass, {samplePels(1), samplePels(2)})};
    ASSERT_EQ(document.replace(samplePels(3), 2), Code::Ok);
    ASSERT_EQ(document.close(), Code::Ok);
    const FileBytes file = storedBytes(document.hObj);
    EXPECT_EQ(trailerOf(file), (Trailer{53 + 2 * length, 2, 2, 0, 0, 0}));
    // A page entry has 14 bytes, with the offset at 4, the length at 8 and flags at 12. The first
    // page lies at 45, right behind the begin field.
    const FileBytes entry = patched(patched(FileBytes(14), 4, 45), 8, length);
    EXPECT_EQ(slice(file, 53 + 2 * length, 12), slice(entry, 0, 12));
    EXPECT_EQ(file[53 + 2 * length + 12], 16) << "stored as a new page";
    EXPECT_EQ(file[53 + 2 * length + 14 + 12], 1) << "replaced";

    ASSERT_EQ(document.open(document.hObj), Code::Ok);
    ASSERT_EQ(document.remove(2), Code::Ok);
    // Both ways to commit fail here, yet the handle stays open with the deletion still in it. That
    // is why the same document can be closed once there is a path again.
    EXPECT_EQ(document.close(), Code::NoTempPath);
    EXPECT_EQ(document.reopen(kCommitChanges), Code::NoTempPath);
    setTempPath((directory + ';').c_str());
    ASSERT_EQ(document.close(), Code::Ok);
    // The dead bytes are the removed page's data and its 14-byte table entry. The trailer still
    // gives their number after the pack.
    EXPECT_EQ(trailerOf(storedBytes(document.hObj)), (Trailer{53 + length, 1, 2, length + 14, 0, 0}));
    EXPECT_EQ(kernel::listDirectory(directory)->size(), 0U);
}

TEST_F(ModcaTrailer, FieldsOutsideThePagesKeepTheirPlaces)
{
    Document document;
    ASSERT_EQ(document.catalog(kModcaClass,
                               join({beginDocument(), note("first"), pageBytes(1), note("a"), pageBytes(2),
                                     note("b"), pageBytes(3), note("last"), endDocument(), FileBytes(20)})),
              Code::Ok);
    // The pages go from 1 2 3 to 1 3, then 1 4 3, 5 4 3 and 5 4 3 6. Note b loses the page it
    // followed and stands behind note a, ahead of the page inserted next. The appended page still
    // goes before the last note.
    ASSERT_EQ(document.remove(2), Code::Ok);
    ASSERT_EQ(document.insert(samplePels(4), 2), Code::Ok);
    ASSERT_EQ(document.replace(samplePels(5, {640, 48, 1}), 1), Code::Ok);
    ASSERT_EQ(document.insert(samplePels(6)), Code::Ok);
    ASSERT_EQ(document.close(), Code::Ok);
    EXPECT_EQ(dataOf(document.hObj),
              join({beginDocument(), note("first"), pageBytes(5, {640, 48, 1}), note("a"), note("b"),
                    pageBytes(4), pageBytes(3), pageBytes(6), note("last"), endDocument()}));
}

TEST_F(ModcaTrailer, APackThatFailsEarlyLeavesANewDocumentFitForASecondClose)
{
    Document document;
    ASSERT_EQ(document.create(kModcaClass), Code::Ok);
    ASSERT_EQ(document.insert(samplePels(2)), Code::Ok);
    // This page is written behind the other but comes first in the document, so the close has to
    // pack.
    ASSERT_EQ(document.insert(samplePels(1), 1), Code::Ok);
    // The path part picks out the pack's temporary files, which have names like MODC0001.001, so
    // the fault strikes the copy and not the stored object.
    faults::injectFault({.action = faults::FaultAction::DiskFull, .atCall = 3, .pathPart = "MODC"});
    EXPECT_EQ(document.close(), Code::NoSpace);
    ASSERT_EQ(document.close(), Code::Ok);
    EXPECT_EQ(dataOf(document.hObj), join({beginDocument(), pageBytes(1), pageBytes(2), endDocument()}));
}

TEST_F(ModcaTrailer, AnOpenThatAFailedWriteHasSpoiledIsNeverCommitted)
{
    Document document{storeDocument(kModcaClass, {samplePels(1)})};
    faults::injectFault({.action = faults::FaultAction::DiskFull, .process = kernel::currentProcessId()});
    EXPECT_EQ(document.insert(samplePels(2)), Code::UpdateNoSpace);
    EXPECT_EQ(document.reopen(kCommitChanges), Code::CommitAbandoned);
    // The refused commit has also closed the object, so the handle is of no more use and the test
    // must open it again.
    EXPECT_EQ(document.status.usAux, kObjectClosed);

    ASSERT_EQ(document.open(document.hObj), Code::Ok);
    ASSERT_EQ(document.remove(1), Code::Ok);
    ASSERT_EQ(document.close(2), Code::Ok) << "only mode 1 commits";
    // The one page shows two things: the failed insert left nothing behind, and the close with
    // mode 2 dropped the deletion.
    EXPECT_EQ(readDocument(document.hObj), Pages{samplePels(1)});
}

TEST_F(ModcaTrailer, AReaderMayReopenForUpdateWithACommit)
{
    Document document{storeDocument(kModcaClass, {samplePels(1)}), OpenMode::Read};
    ASSERT_EQ(document.reopen(kCommitChanges), Code::Ok);
    EXPECT_EQ(document.remove(1), Code::Ok);
}

TEST_F(ModcaTrailer, TablesThatDoNotFitTheObjectAreRefused)
{
    const FileBytes good = storedBytes(storeDocument(kModcaClass, {samplePels(1)}));
    // Offset 50 is where the trailer's text starts. 0x80000001 entries of 14 bytes come to 14
    // modulo 2^32, just as one entry does. Cutting off the first byte makes the object one byte
    // shorter than its tables say, and 63 bytes cannot hold a trailer.
    const size_t trailer = good.size() - 64;
    const size_t toc = trailerOf(good).dataEnd;
    // A page count that is right again once the table's size has wrapped in 32 bits.
    for (const FileBytes& file : {patched(good, trailer + 50, 0), patched(good, trailer + 10, 0x80000001),
                                  patched(good, trailer + 22, 0), patched(good, trailer + 26, 0),
                                  slice(good, 1, good.size() - 1), FileBytes(63)})
        EXPECT_EQ(Document{}.open(storeBytes(kModcaClass, file)), Code::BadTrailer);

    // These spoil the first page entry. An offset of 0xFFFFFFF0 wraps in 32 bits once a length of
    // 16 or more is added, and a length equal to the whole object runs past its end, since the
    // page starts at 45.
    for (const FileBytes& file : {patched(good, toc + 4, 0xFFFFFFF0), patched(good, toc + 8, good.size())}) {
        Document document{storeBytes(kModcaClass, file)};
        EXPECT_FALSE(document.get(1));
        EXPECT_EQ(document.status.usReturnCode, Code::BadTrailer);
    }
    // A field that follows a page that does not exist would be lost by a pack.
    EXPECT_EQ(Document{storeBytes(kModcaClass, patched(good, trailer - 4, 2))}.remove(1), Code::BadTrailer);
}

TEST_F(ModcaTrailer, AFailedUncatalogLeavesTheObjectAndNoCopy)
{
    const HOBJ hObj = storeBytes(kModcaClass, FileBytes(100));
    char volume[kVolumeNameSize] = "untouched";
    u32 serial = 0;
    LmsStatus status;
    EXPECT_EQ(callSync(LmsUncatClsObj, &status, hObj, +volume, &serial, kNoCancel), Code::BadTrailer);
    EXPECT_STREQ(volume, "untouched");
    // The next handle would belong to a copy made on the way, so an unknown handle shows that none
    // was left behind.
    EXPECT_EQ(deleteDocument(hObj + 1), Code::BadObjectHandle);
    EXPECT_EQ(deleteDocument(hObj), Code::Ok);
}

TEST_F(ModcaTrailer, TheFirstUserClearsAwayOldTemporaryFiles)
{
    const std::string directory = tempDirectory() + '\\';
    for (const char* name : {"MODC0001.001", "MODC0002.001", "OTHER.TMP"})
        ASSERT_EQ(kernel::writeWholeFile(directory + name, "x"), kernel::Error::None);
    // A read-only file must go as well, while a file whose name does not follow the pattern must
    // stay.
    kernel::setReadOnly(directory + "MODC0001.001", true);

    storeDocument(kModcaClass, {});
    EXPECT_EQ(*kernel::listDirectory(directory), std::vector<std::string>{"OTHER.TMP"});
}

} // namespace
} // namespace lumaris::test
