// The coded-data library: the class profile, and packing documents into streams and back into trees.
#include "codeddata/library/packing.h"
#include "codeddata/utility/files.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/text.h"
#include "tests/support/base_machine.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

#include <unistd.h>

namespace lumaris::test {
namespace {

using coded::CdCode;
using coded::ClassEntry;
using coded::PackingKind;

// Each line of the table is paired with the verdict parseClassLine must give. Fields count by
// position: 1 name, 2 packing letter, 5 program, 6 parameters, 7 session type, 8 window state, 9
// position, 10 bitmap, 11 conversion module, 12 conversion. A new case must keep its run of commas
// exact, because one comma too few moves ":A" out of field 12.
TEST(ClassProfile, EachLineGivesItsEntryOrBreaksARule)
{
    struct Case {
        const char* line;
        bool accepted;
        std::function<void(const ClassEntry&)> check;
    };
    // Of the refused lines, NOPROG has neither a program nor a conversion, and LOWER and TWO show
    // that the packing field takes one capital letter. A name and a first pattern are required. A
    // position needs four whole numbers, and 65536 is one more than 16 bits can hold.
    const Case cases[] = {
        {"TEXT,F,*.TXT,*.*,,,,,,,,:A", true,
         [](const ClassEntry& e) {
             EXPECT_EQ(e.conversion, coded::Conversion::PlainText);
             EXPECT_FALSE(e.programGiven);
             // The parameter field of this line is empty, so "%1" is the default that the parser
             // fills in.
             EXPECT_EQ(e.parameters, "%1");
         }},
        {"PRINT,F,*.LST,*.*,,,,,,,,:P", true,
         [](const ClassEntry& e) { EXPECT_EQ(e.conversion, coded::Conversion::PrinterData); }},
        {"T2,F,*,*,,,,,,,,:ASCII:MORE", true,
         [](const ClassEntry& e) { EXPECT_EQ(e.conversion, coded::Conversion::PlainText); }},
        {"PIC,F,*.TIF,*.*,,,,,,,,QORNTIFF", true,
         [](const ClassEntry& e) {
             EXPECT_EQ(e.conversion, coded::Conversion::ContentClass);
             EXPECT_EQ(e.contentClassModule, "QORNTIFF");
         }},
        {"  \"A, B\" junk , S , *.* , *.* , CDSHOW , \"%1 %2\" , W , - , 1 2 300 400 , B.BMP , CONV ", true,
         [](const ClassEntry& e) {
             // Quotes protect the comma inside the name. The text between the closing quote and
             // the next comma is dropped, as are the blanks around a field.
             EXPECT_EQ(e.name, "A, B");
             EXPECT_EQ(e.packing, PackingKind::Tree);
             EXPECT_EQ(e.program, "CDSHOW");
             EXPECT_EQ(e.parameters, "%1 %2");
             // The session letter W is stored as 7 and the window sign "-" as 4.
             EXPECT_EQ(e.sessionType, 7);
             EXPECT_EQ(e.windowState, 4);
             EXPECT_TRUE(e.positionGiven);
             // Of the four position numbers "1 2 300 400", the third is the width and the fourth
             // the height.
             EXPECT_EQ(e.width, 300);
             EXPECT_EQ(e.height, 400);
             EXPECT_EQ(e.bitmap, "B.BMP");
             EXPECT_EQ(e.conversionModule, "CONV");
             // The line ends at field 11, which names a conversion module. That does not set the
             // conversion itself, which comes from field 12 and stays None when the field is
             // absent.
             EXPECT_EQ(e.conversion, coded::Conversion::None);
         }},
        {"LETTER,N,*.DOC,DOC;TXT,,%1", true,
         [](const ClassEntry& e) {
             EXPECT_EQ(e.packing, PackingKind::Name);
             // The program field is empty here, yet parameters alone are enough to make
             // programGiven true. In the TEXT line both are empty and it stays false.
             EXPECT_TRUE(e.programGiven);
         }},
        {"NOPROG,F,*.*,*.*,,,,,,,,", false, {}},
        {"LOWER,f,*.*,*.*,CDSHOW", false, {}},
        {"TWO,FN,*.*,*.*,CDSHOW", false, {}},
        {",F,*.*,*.*,CDSHOW", false, {}},
        {"NOPAT,F,,*.*,CDSHOW", false, {}},
        {"POS3,F,*,*,CDSHOW,,,,1 2 3", false, {}},
        {"POS4X,F,*,*,CDSHOW,,,,1 2 3 4X", false, {}},
        {"POSBIG,F,*,*,CDSHOW,,,,1 2 3 65536", false, {}},
        {"SESSION,F,*,*,CDSHOW,,X", false, {}},
        {"STATE,F,*,*,CDSHOW,,,X", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ClassEntry entry;
        ASSERT_EQ(coded::parseClassLine(c.line, entry), c.accepted);
        // Refused lines carry an empty std::function, and calling one throws
        // std::bad_function_call, so it is tested first.
        if (c.check)
            c.check(entry);
    }
    // The longest accepted name has 127 characters. That leaves room for a terminating zero in the
    // 128-byte class field at offset 416 of the stream header.
    ClassEntry entry;
    EXPECT_FALSE(coded::parseClassLine(std::string(128, 'N') + ",F,*,*,CDSHOW", entry)) << "name too long";
    EXPECT_TRUE(coded::parseClassLine(std::string(127, 'N') + ",F,*,*,CDSHOW", entry));
}

class Library : public BaseMachine {
protected:
    // findClass returns pointers into this list, and an unpacked document keeps one as its entry.
    // Reading another profile into the list while such a pointer is in use would leave it
    // dangling.
    coded::ClassList classes;

    // Writes the text under the default profile name and makes C: the current drive before
    // reading, since readProfile gets neither a name nor a search variable here and has to find
    // the file in the current directory. A failed ASSERT leaves only this helper, so the calling
    // test goes on after it.
    void useProfile(std::string_view text)
    {
        ASSERT_EQ(kernel::writeWholeFile("C:\\LM2CD.PRO", text), kernel::Error::None);
        ASSERT_EQ(kernel::setCurrentDrive('C'), kernel::Error::None);
        ASSERT_EQ(coded::readProfile({}, {}, classes).code, CdCode::Ok);
    }

    static void write(const std::string& path, std::string_view contents)
    {
        ASSERT_EQ(kernel::writeWholeFile(path, contents), kernel::Error::None) << path;
    }
};

// Covers where a profile is looked for and what the list holds afterwards. The order of the steps
// matters: the first call needs LM2CD.PRO to be absent and CDPATH to be unset.
TEST_F(Library, TheProfileIsFoundHereOrAlongThePathAndABadLineFreesTheList)
{
    ASSERT_EQ(kernel::makeDirectories("C:\\ELSEWHERE"), kernel::Error::None);
    ASSERT_EQ(kernel::setCurrentDrive('C'), kernel::Error::None);
    EXPECT_EQ(coded::readProfile({}, "CDPATH", classes).code, CdCode::ProfileNotFound);

    write("C:\\ELSEWHERE\\ONLY.PRO", "* comment\n\n   \r\n   * another\n");
    // The first directory does not exist, so finding ONLY.PRO also proves that the search goes on
    // past a missing directory.
    ASSERT_EQ(kernel::setMachineVariable("CDPATH", "C:\\NOWHERE;C:\\ELSEWHERE"), kernel::Error::None);
    EXPECT_EQ(coded::readProfile("ONLY.PRO", "CDPATH", classes).code, CdCode::Ok);
    // A profile of nothing but comments and blank lines is valid and gives an empty list. A blank
    // before the asterisk does not stop a line from being a comment.
    EXPECT_TRUE(classes.empty());

    write("C:\\LM2CD.PRO", "* classes\nA,F,*,*,CDSHOW\r\n\nB,F,*,*,,,,,,,,\nC,F,*,*,CDSHOW\n");
    const coded::ProfileFailure failure = coded::readProfile({}, "CDPATH", classes);
    EXPECT_EQ(failure.code, CdCode::ProfileLineBad);
    // The lines are the comment (1), A (2), the blank one (3) and B (4), which has neither program
    // nor conversion. A was already read by then, but the list still comes back empty, so a caller
    // cannot go on with half a profile.
    EXPECT_EQ(failure.line, 4U) << "comments and blank lines count";
    EXPECT_TRUE(classes.empty());

    write("C:\\LM2CD.PRO", "A,F,*,*,CDSHOW\r\nb,D,*,*,CDSHOW\n");
    ASSERT_EQ(coded::readProfile({}, "CDPATH", classes).code, CdCode::Ok);
    ASSERT_EQ(classes.size(), 2U);
    EXPECT_EQ(classes.front().program, "CDSHOW") << "the CR of a line end is no part of the field";
    // The profile spells the class "b" and the lookup asks for "B": class names match without
    // regard to case, unlike the packing letter.
    EXPECT_EQ(coded::findClass(classes, "B"), &classes.back());
    EXPECT_EQ(coded::findClass(classes, "C"), nullptr);
}

/// A stream in memory, written and read at offsets as an object or a file would be.
struct MemoryStream {
    std::vector<u8> bytes;

    // The returned function holds a pointer to this object, so the stream must outlive it and must
    // not be moved meanwhile. Writes may come in any order: a write past the end grows the vector,
    // and resize fills the gap with zeros. A default PackFailure means success and tests as false.
    coded::StreamWriter writer()
    {
        return [this](u64 offset, Bytes data) {
            if (bytes.size() < offset + data.size())
                bytes.resize(offset + data.size());
            std::memcpy(bytes.data() + offset, data.data(), data.size());
            return coded::PackFailure{};
        };
    }

    // A read delivers the whole request or fails without copying anything. The tests with
    // shortened streams depend on this, because a partial read would let the unpacker work on
    // bytes that are not there.
    coded::StreamReader reader() const
    {
        return [this](u64 offset, MutableBytes data) {
            if (offset + data.size() > bytes.size())
                return coded::PackFailure{CdCode::PackedFileNotRead, 232};
            std::memcpy(data.data(), bytes.data() + offset, data.size());
            return coded::PackFailure{};
        };
    }

    u16 u16At(size_t at) const { return static_cast<u16>(bytes[at] | bytes[at + 1] << 8); }
    // Numbers are stored low byte first. The upper half is widened to u32 before the shift, since
    // a u16 would be promoted to int and a value such as 0x8000 would not fit after moving 16
    // bits.
    u32 u32At(size_t at) const { return u16At(at) | static_cast<u32>(u16At(at + 2)) << 16; }
    // Reads a text field of fixed width and gives its contents without the zero padding, so a
    // field that is all zeros compares equal to "".
    std::string textAt(size_t at, size_t size) const
    {
        return std::string{fieldText({reinterpret_cast<const char*>(bytes.data() + at), size})};
    }
    // Changes a number in place and does not grow the vector, so the four bytes at the offset must
    // already exist.
    void putU32(size_t at, u32 value)
    {
        for (size_t i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<u8>(value >> (8 * i));
    }
};

// One class for each way of choosing members that the tests below use: a single file (F), files
// sharing a name (N), the files of a directory (D) and a whole tree (S). The numbers stored in the
// header for F and S are 0 and 4.
constexpr std::string_view kProfile = "ONE,F,*,*,CDSHOW\n"
                                      "LETTER,N,*.DOC,DOC;TXT,CDSHOW\n"
                                      "FLAT,D,*,*.*,CDSHOW\n"
                                      "TREE,S,*,*,CDSHOW\n";

// Both sets drop duplicates, so their sizes tell how many different kinds and conversions the
// profile uses. Removing the last class of a kind from the shipped profile fails here, as does
// adding a conversion without changing the count.
TEST_F(Library, TheShippedProfileHasAClassOfEveryKindAndEveryConversion)
{
    ASSERT_EQ(kernel::setMachineVariable("SHIPPED", kernel::dataDirectory()), kernel::Error::None);
    ASSERT_EQ(coded::readProfile({}, "SHIPPED", classes).code, CdCode::Ok);
    std::set<PackingKind> kinds;
    std::set<coded::Conversion> conversions;
    for (const ClassEntry& entry : classes) {
        kinds.insert(entry.packing);
        conversions.insert(entry.conversion);
        if (entry.conversion != coded::Conversion::ContentClass) {
            EXPECT_EQ(entry.program, "CDSHOW") << entry.name;
        }
    }
    EXPECT_EQ(kinds.size(), 5U);
    EXPECT_EQ(conversions.size(), 4U);
    EXPECT_EQ(coded::findClass(classes, "PICTURE")->contentClassModule, "QORNTIFF");
    EXPECT_EQ(coded::findClass(classes, "TEXT")->conversion, coded::Conversion::PlainText);
}

// Fixes the byte layout with the smallest file that has data. The header takes 1024 bytes and the
// entry 512, so the data starts at 1536. One byte is padded to a block of 256, which ends at 1792,
// and the closing block of 512 brings the stream to 2304.
TEST_F(Library, AOneByteFilePacksIntoHeaderEntryOnePaddedBlockAndTheClosingBlock)
{
    useProfile(kProfile);
    ASSERT_EQ(kernel::makeDirectories("C:\\A"), kernel::Error::None);
    write("C:\\A\\one.dat", "x");
    MemoryStream stream;
    coded::PackCounts counts;
    // The file and the class are given in small letters and are expected in capitals in the
    // stream.
    ASSERT_FALSE(coded::pack({classes, "C:\\A\\one.dat", "one", false, {}}, stream.writer(), counts));
    ASSERT_EQ(stream.bytes.size(), 2304U);
    EXPECT_EQ(counts.length, 2304U);
    EXPECT_EQ(counts.files, 1U);
    const u8 signature[] = {0xFF, 0x11, 0xEE, 0x22, 'L',  'M',  '2',  'C',
                            'O',  'D',  'A',  'T',  0x22, 0xEE, 0x11, 0xFF};
    EXPECT_EQ(std::memcmp(stream.bytes.data(), signature, sizeof(signature)), 0);
    // The format version. Unpacking refuses another value, as the "version 289" case shows.
    EXPECT_EQ(stream.u16At(16), 288);
    EXPECT_EQ(stream.textAt(32, 384), "ONE.DAT");
    EXPECT_EQ(stream.textAt(416, 128), "ONE");
    // The word at 544 is the by-reference flag, and the one at 546 is the packing kind of the
    // class.
    EXPECT_EQ(stream.u16At(544), 0);
    EXPECT_EQ(stream.u16At(546), 0);
    EXPECT_EQ(stream.textAt(576, 384), "C:\\A");
    // Offset of the first entry, which directly follows the header.
    EXPECT_EQ(stream.u32At(960), 1024U);
    EXPECT_EQ(stream.textAt(1024, 384), "ONE.DAT");
    EXPECT_EQ(stream.u32At(1024 + 396), 1U);
    // At 448 an entry holds the offset of its data and at 452 that of the next entry. A reader
    // follows the second one and need not work out the padding.
    EXPECT_EQ(stream.u32At(1024 + 448), 1536U);
    EXPECT_EQ(stream.u32At(1024 + 452), 1792U);
    EXPECT_EQ(stream.bytes[1536], 'x');
    // Tests the half-open range from "from" up to but not including "to", so that neighbouring
    // ranges can share a bound.
    const auto zero = [&](size_t from, size_t to) {
        return std::all_of(stream.bytes.begin() + from, stream.bytes.begin() + to,
                           [](u8 b) { return b == 0; });
    };
    EXPECT_TRUE(zero(18, 32) && zero(548, 576) && zero(964, 1024));
    EXPECT_TRUE(zero(1537, 1792)) << "the padding is zero";
    EXPECT_TRUE(zero(1792, 2304));

    coded::PackCounts estimate;
    ASSERT_FALSE(coded::estimateSize({classes, "C:\\A\\one.dat", "ONE", false, {}}, estimate));
    // The sum is 2561: one byte of data, 512 each for the file and its root directory, and 1536
    // for header and closing block. The packed stream has 2304, so the estimate is not the exact
    // length.
    EXPECT_EQ(estimate.length, 1U + 512 * 2 + 1536) << "the root counts and the padding does not";
}

// LETTER takes the files that share the name X and have an extension from DOC;TXT, so X.BAK stays
// out. The later calls show the code for each way in which packing can end early.
TEST_F(Library, KindsChooseTheirMembersAndAnEmptyDirectoryIsNoDocument)
{
    useProfile(kProfile);
    ASSERT_EQ(kernel::makeDirectories("C:\\A\\EMPTY"), kernel::Error::None);
    write("C:\\A\\X.DOC", "doc");
    write("C:\\A\\X.TXT", "text");
    write("C:\\A\\X.BAK", "other");
    MemoryStream stream;
    coded::PackCounts counts;
    ASSERT_FALSE(coded::pack({classes, "C:\\A\\X.DOC", "LETTER", false, {}}, stream.writer(), counts));
    EXPECT_EQ(counts.files, 2U);
    EXPECT_EQ(stream.textAt(576, 384), "C:\\A");
    EXPECT_EQ(stream.textAt(1024, 384), "X.DOC");
    // The first entry starts at 1024 and takes 512 bytes, and its three bytes of data fill one
    // block of 256. The second entry is therefore at 1792.
    EXPECT_EQ(stream.textAt(1024 + 512 + 256, 384), "X.TXT");

    MemoryStream empty;
    EXPECT_EQ(coded::pack({classes, "C:\\A\\EMPTY", "FLAT", false, {}}, empty.writer(), counts).code,
              CdCode::NoMember);
    // The stream has already been written when NoMember is returned, so a caller has to go by the
    // code and discard the 2048 bytes.
    EXPECT_EQ(empty.bytes.size(), 1024U + 512 + 512) << "header, its directory and the closing block";
    EXPECT_EQ(empty.textAt(1024, 384), "EMPTY");
    EXPECT_EQ(empty.u16At(1024 + 404) & kernel::kAttributeDirectory, kernel::kAttributeDirectory);

    EXPECT_EQ(coded::pack({classes, "C:\\A\\X.DOC", "NOSUCH", false, {}}, stream.writer(), counts).code,
              CdCode::UnknownClass);
    EXPECT_EQ(coded::pack({classes, "C:\\NOWHERE\\X", "FLAT", false, {}}, stream.writer(), counts).code,
              CdCode::WalkFailed);
    int calls = 0;
    // Any answer other than 0 from a progress routine would be a request to stop; this one gives
    // it just for BeforeMember. The generic parameter pack accepts the remaining arguments without
    // naming them.
    const coded::ProgressRoutine cancel = [&](coded::ProgressEvent event, auto...) {
        ++calls;
        return event == coded::ProgressEvent::BeforeMember ? 1 : 0;
    };
    EXPECT_EQ(coded::pack({classes, "C:\\A\\X.DOC", "LETTER", false, cancel}, stream.writer(), counts).code,
              CdCode::Cancelled);
    EXPECT_EQ(calls, 2);
}

// Names go into the stream in capitals, so a.txt and A.TXT would both become A.TXT and collide
// when unpacked. Packing refuses them instead.
TEST_F(Library, NamesThatDifferOnlyInCaseAreRefusedWhenPacking)
{
    useProfile(kProfile);
    ASSERT_EQ(kernel::makeDirectories("C:\\CASE"), kernel::Error::None);
    // The drives fold case, so only a tree that came from elsewhere holds both names: they are made on the
    // host.
    const std::string host = *kernel::hostPath("C:\\CASE");
    std::ofstream{host + "/a.txt"} << "1";
    std::ofstream{host + "/A.TXT"} << "2";
    // Makes sure that the host kept two separate files. On a host that folds case there would be
    // one, and the refusal below would not be tested.
    ASSERT_EQ((*kernel::listDirectory("C:\\CASE")).size(), 2U);
    MemoryStream stream;
    coded::PackCounts counts;
    EXPECT_EQ(coded::pack({classes, "C:\\CASE", "FLAT", false, {}}, stream.writer(), counts).code,
              CdCode::BadMemberName);
}

// Sizes and offsets in an entry have 32 bits. A size of 4294967296 does not fit at all. One byte
// less fits, but with the data starting at 1536 the end would be at 4294968831, which is again too
// large for the offset of the next entry.
TEST_F(Library, AMemberWhoseSizeOrPlaceNeedsMoreThan32BitsIsRefusedBeforeItsEntry)
{
    useProfile(kProfile);
    ASSERT_EQ(kernel::makeDirectories("C:\\BIG"), kernel::Error::None);
    // Sparse on the host, so that nothing of the size has to be written to be seen.
    const std::string host = *kernel::hostPath("C:\\BIG") + "/huge.bin";
    const struct {
        const char* what;
        off_t size;
    } cases[] = {
        {"4 GB", off_t{1} << 32},
        {"the size fits but its end does not", (off_t{1} << 32) - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream{host}.close();
        ASSERT_EQ(::truncate(host.c_str(), c.size), 0);
        // Nothing past the header may reach the stream: a wrapped entry would follow it.
        std::vector<u64> writes;
        // Accepts the header at offset 0 and refuses whatever follows. An entry written too early
        // would show up in the list of offsets and would also change the code to MemberNotWritten.
        const coded::StreamWriter writer = [&](u64 offset, Bytes) {
            writes.push_back(offset);
            return offset == 0 ? coded::PackFailure{} : coded::PackFailure{CdCode::MemberNotWritten, 0};
        };
        coded::PackCounts counts;
        EXPECT_EQ(coded::pack({classes, "C:\\BIG\\huge.bin", "ONE", false, {}}, writer, counts).code,
                  CdCode::NameTooLong);
        EXPECT_EQ(writes, std::vector<u64>{0});
    }
}

// Packs one tree before each test, so that the tests can read, copy or alter its stream. The tree
// holds a file at the top, one of many blocks, an empty one, a hidden one and a link.
class Tree : public Library {
protected:
    void SetUp() override
    {
        // The base class has to set up first, since the calls after it need the machine and its
        // drive C:.
        Library::SetUp();
        useProfile(kProfile);
        ASSERT_EQ(kernel::makeDirectories("C:\\SRC\\DOC\\SUB\\DEEP"), kernel::Error::None);
        ASSERT_EQ(kernel::makeDirectories("C:\\OUT"), kernel::Error::None);
        write("C:\\SRC\\DOC\\top.txt", "top");
        write("C:\\SRC\\DOC\\SUB\\big.bin", std::string(5000, 'b'));
        write("C:\\SRC\\DOC\\SUB\\empty", "");
        write("C:\\SRC\\DOC\\SUB\\DEEP\\hidden", "h");
        ASSERT_EQ(kernel::setFileAttributes("C:\\SRC\\DOC\\SUB\\DEEP\\hidden", kernel::kAttributeHidden),
                  kernel::Error::None);
        // The link points at the root of the host. Following it would pull the host's whole file
        // system into the stream.
        ASSERT_EQ(::symlink("/", (*kernel::hostPath("C:\\SRC\\DOC\\LINK")).c_str()), 0);
        ASSERT_EQ(kernel::setFileAttributes("C:\\SRC\\DOC\\SUB",
                                            kernel::kAttributeHidden | kernel::kAttributeArchive),
                  kernel::Error::None);
        const kernel::DateTime dates[] = {
            {1995, 3, 4, 10, 20, 30}, {2001, 12, 31, 23, 59, 58}, {1999, 6, 7, 8, 9, 10}};
        // Dates are set last, because creating a file changes the modification date of its
        // directory. The empty and the hidden file are not in this list and keep the dates of
        // their creation.
        for (const char* path : {"C:\\SRC\\DOC\\top.txt", "C:\\SRC\\DOC\\SUB\\big.bin",
                                 "C:\\SRC\\DOC\\SUB\\DEEP", "C:\\SRC\\DOC\\SUB", "C:\\SRC\\DOC"})
            ASSERT_EQ(kernel::setFileTimes(path, {dates[0], dates[1], dates[2]}), kernel::Error::None)
                << path;
        coded::PackCounts counts;
        ASSERT_FALSE(coded::pack({classes, "C:\\SRC\\DOC", "TREE", false, {}}, stream.writer(), counts));
        // The four files are top.txt, big.bin, empty and hidden. The three directories are DOC,
        // SUB and DEEP, so the root counts as one.
        EXPECT_EQ(counts.files, 4U) << "the link is passed over";
        EXPECT_EQ(counts.directories, 3U);
        EXPECT_EQ(counts.length, stream.bytes.size());
    }

    MemoryStream stream;
};

// Follows the chain of entries from 1024 by their next offsets. The files of a directory come
// before its subdirectories, and a directory comes before its contents, so an unpacker can create
// them in the order of the stream.
TEST_F(Tree, ATreeLaysOutItsEntriesInWalkOrder)
{
    struct Expected {
        const char* name;
        u32 size;
        u32 dataOffset;
        u32 next;
    };
    // An entry's data starts 512 bytes after the entry, and the next entry follows the padded
    // data. BIG.BIN at 2816 has its data at 3328; 5000 bytes need 20 blocks of 256, which is 5120,
    // so the next entry is at 8448. Directories and empty files have no data, and both offsets are
    // equal.
    const Expected layout[] = {
        {"DOC", 0, 1536, 1536},
        {"DOC\\TOP.TXT", 3, 2048, 2304},
        {"DOC\\SUB", 0, 2816, 2816},
        {"DOC\\SUB\\BIG.BIN", 5000, 3328, 3328 + 5120},
        {"DOC\\SUB\\EMPTY", 0, 8960, 8960},
        {"DOC\\SUB\\DEEP", 0, 9472, 9472},
        {"DOC\\SUB\\DEEP\\HIDDEN", 1, 9984, 10240},
    };
    EXPECT_EQ(stream.textAt(32, 384), "DOC");
    EXPECT_EQ(stream.textAt(576, 384), "C:\\SRC");
    u32 offset = 1024;
    for (const Expected& e : layout) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(stream.textAt(offset, 384), e.name);
        EXPECT_EQ(stream.u32At(offset + 396), e.size);
        EXPECT_EQ(stream.u32At(offset + 448), e.dataOffset);
        EXPECT_EQ(stream.u32At(offset + 452), e.next);
        offset = e.next;
    }
    EXPECT_EQ(stream.textAt(offset, 384), "") << "the closing block";
    EXPECT_EQ(stream.bytes.size(), offset + 512U);
    // 4 March 1995 10:20:30 as date and time words.
    EXPECT_EQ(stream.u16At(1024 + 384), (1995 - 1980) * 512 + 3 * 32 + 4);
    // The time word counts seconds in steps of two, so 30 is stored as 15 and an odd second could
    // not be kept.
    EXPECT_EQ(stream.u16At(1024 + 386), 10 * 2048 + 20 * 32 + 15);
    EXPECT_EQ(stream.u16At(2304 + 404),
              kernel::kAttributeDirectory | kernel::kAttributeHidden | kernel::kAttributeArchive);
}

// Compares the whole stream with one built by hand, which also catches stray bytes in places that
// the field tests do not read. SetUp leaves two files with the dates of their creation, so all
// seven members are dated here and the tree is packed again.
TEST_F(Tree, ATreeWithFixedDatesGivesTheGoldenStream)
{
    // Every member gets the same three dates, so that the whole stream is known.
    const kernel::DateTime dates[] = {
        {1995, 3, 4, 10, 20, 30}, {2001, 12, 31, 23, 59, 58}, {1999, 6, 7, 8, 9, 10}};
    const char* const all[] = {"C:\\SRC\\DOC\\top.txt",
                               "C:\\SRC\\DOC\\SUB\\big.bin",
                               "C:\\SRC\\DOC\\SUB\\empty",
                               "C:\\SRC\\DOC\\SUB\\DEEP\\hidden",
                               "C:\\SRC\\DOC\\SUB\\DEEP",
                               "C:\\SRC\\DOC\\SUB",
                               "C:\\SRC\\DOC"};
    for (const char* path : all)
        ASSERT_EQ(kernel::setFileTimes(path, {dates[0], dates[1], dates[2]}), kernel::Error::None) << path;
    MemoryStream packed;
    coded::PackCounts counts;
    ASSERT_FALSE(coded::pack({classes, "C:\\SRC\\DOC", "TREE", false, {}}, packed.writer(), counts));

    MemoryStream golden;
    // Starting from zeros makes every byte that is not set below a demand for zero. The size is
    // the closing block's offset, 10240, plus its 512 bytes.
    golden.bytes.assign(10'752, 0);
    const auto text = [&](size_t at, std::string_view value) {
        std::copy(value.begin(), value.end(), golden.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const auto word = [&](size_t at, u16 value) {
        golden.bytes[at] = static_cast<u8>(value);
        golden.bytes[at + 1] = static_cast<u8>(value >> 8);
    };
    text(0, "\xFF\x11\xEE\x22LM2CODAT\x22\xEE\x11\xFF");
    word(16, 288);
    text(32, "DOC");
    text(416, "TREE");
    word(546, 4);
    text(576, "C:\\SRC");
    golden.putU32(960, 1024);
    const struct {
        const char* name;
        const char* source;
        u32 size;
        u16 attributes;
        u32 at;
        u32 next;
        std::string contents;
    } entries[] = {
        {"DOC", all[6], 0, 0x10, 1024, 1536, ""},
        {"DOC\\TOP.TXT", all[0], 3, 0, 1536, 2304, "top"},
        {"DOC\\SUB", all[5], 0, 0x32, 2304, 2816, ""},
        {"DOC\\SUB\\BIG.BIN", all[1], 5000, 0, 2816, 8448, std::string(5000, 'b')},
        {"DOC\\SUB\\EMPTY", all[2], 0, 0, 8448, 8960, ""},
        {"DOC\\SUB\\DEEP", all[4], 0, 0x10, 8960, 9472, ""},
        {"DOC\\SUB\\DEEP\\HIDDEN", all[3], 1, 0x02, 9472, 10240, "h"},
    };
    // The date and time words of 4 March 1995 10:20:30, 31 December 2001 23:59:58 and 7 June 1999 08:09:10.
    const u16 words[] = {7780, 21135, 11167, 49021, 9927, 16677};
    for (const auto& e : entries) {
        text(e.at, e.name);
        // Six words from 384 on: date and time of creation, of last access and of last change, in
        // that order.
        for (size_t i = 0; i < 6; ++i)
            word(e.at + 384 + 2 * i, words[i]);
        golden.putU32(e.at + 396, e.size);
        // The allocated size depends on the host's file system, so it is asked of the source file
        // and not written down as a number.
        golden.putU32(e.at + 400, static_cast<u32>(kernel::fileStatus(e.source)->allocated));
        word(e.at + 404, e.attributes);
        golden.putU32(e.at + 448, e.at + 512);
        golden.putU32(e.at + 452, e.next);
        text(e.at + 512, e.contents);
    }
    ASSERT_EQ(packed.bytes.size(), golden.bytes.size());
    // The sizes are equal at this point, so reaching the end of one stream means that no byte
    // differs.
    const auto differs = std::ranges::mismatch(packed.bytes, golden.bytes);
    EXPECT_EQ(differs.in1, packed.bytes.end())
        << "first difference at byte " << (differs.in1 - packed.bytes.begin());
}

// Unpacks into a new directory below C:\OUT and compares the result with the source. The date
// checks on directories also fix an order: a directory must get its dates after its members are
// created, or creating them would replace its modification date.
TEST_F(Tree, ATreeComesBackWithItsNamesContentsDatesAndDirectoryAttributes)
{
    coded::UnpackedDocument document;
    ASSERT_FALSE(coded::unpack(classes, stream.reader(), "C:\\OUT", {}, document));
    EXPECT_EQ(document.baseDirectory, "C:\\OUT\\00000000.tmp");
    EXPECT_EQ(document.documentPath(), "C:\\OUT\\00000000.tmp\\DOC");
    EXPECT_FALSE(document.byReference);
    EXPECT_EQ(document.entry, coded::findClass(classes, "TREE"));
    const std::string base = document.documentPath();
    EXPECT_EQ(*kernel::readWholeFile(base + "\\TOP.TXT"), "top");
    EXPECT_EQ(*kernel::readWholeFile(base + "\\SUB\\BIG.BIN"), std::string(5000, 'b'));
    EXPECT_EQ(*kernel::readWholeFile(base + "\\SUB\\EMPTY"), "");
    EXPECT_EQ(*kernel::readWholeFile(base + "\\SUB\\DEEP\\HIDDEN"), "h");
    EXPECT_FALSE(kernel::pathExists(base + "\\LINK"));
    // The empty and the hidden file are left out because SetUp gave them no fixed dates. The last
    // name, "", stands for the document's own directory.
    for (const char* name : {"\\TOP.TXT", "\\SUB\\BIG.BIN", "\\SUB\\DEEP", "\\SUB", ""}) {
        SCOPED_TRACE(name);
        const auto status = kernel::fileStatus(base + name);
        ASSERT_TRUE(status);
        // The stream keeps whole seconds, and the weekday is the host's.
        const auto toSeconds = [](kernel::DateTime time) {
            time.hundredths = 0;
            time.weekday = 0;
            return time;
        };
        EXPECT_EQ(toSeconds(status->created), (kernel::DateTime{1995, 3, 4, 10, 20, 30}));
        EXPECT_EQ(toSeconds(status->accessed), (kernel::DateTime{2001, 12, 31, 23, 59, 58}));
        EXPECT_EQ(toSeconds(status->modified), (kernel::DateTime{1999, 6, 7, 8, 9, 10}));
    }
    EXPECT_EQ(kernel::fileStatus(base + "\\SUB")->attributes,
              kernel::kAttributeDirectory | kernel::kAttributeHidden | kernel::kAttributeArchive);

    coded::UnpackedDocument second;
    ASSERT_FALSE(coded::unpack(classes, stream.reader(), "C:\\OUT", {}, second));
    // The first document is still in place, so the next free number is taken.
    EXPECT_EQ(second.baseDirectory, "C:\\OUT\\00000001.tmp");
}

// With the flag set the stream carries entries but no data: 1024 for the header, seven entries and
// the closing block make 5120 bytes. Unpacking creates nothing in the target directory and reports
// ReferenceMissing as soon as a member is gone from its source.
TEST_F(Tree, AByReferenceStreamOnlyChecksThatEachMemberIsWhereItWas)
{
    MemoryStream reference;
    coded::PackCounts counts;
    ASSERT_FALSE(coded::pack({classes, "C:\\SRC\\DOC", "TREE", true, {}}, reference.writer(), counts));
    EXPECT_EQ(reference.u16At(544), 1);
    EXPECT_EQ(reference.u32At(1024 + 512 + 396), 3U) << "the real size";
    EXPECT_EQ(reference.bytes.size(), 1024U + 7 * 512 + 512) << "and no data";
    coded::UnpackedDocument document;
    ASSERT_FALSE(coded::unpack(classes, reference.reader(), "C:\\OUT", {}, document));
    EXPECT_TRUE(document.byReference);
    EXPECT_TRUE((*kernel::listDirectory("C:\\OUT")).empty());
    ASSERT_EQ(kernel::deleteFile("C:\\SRC\\DOC\\TOP.TXT"), kernel::Error::None);
    EXPECT_EQ(coded::unpack(classes, reference.reader(), "C:\\OUT", {}, document).code,
              CdCode::ReferenceMissing);
}

// Each case changes one thing in a valid stream and names the code it must give. The code alone is
// not enough: nothing may remain in C:\OUT, and the root of C: must look as before.
TEST_F(Tree, AHostileStreamGetsItsCodeAndLeavesNothingBehindOrOutside)
{
    const size_t first = 1024;
    const size_t second = 1536;
    struct Case {
        const char* what;
        std::function<void(MemoryStream&)> change;
        CdCode code;
    };
    // Builds a change that replaces a 384-byte name field. The field is cleared first, since the
    // rest of a longer old name would otherwise stay behind the new one. The text is kept as a
    // view, so it must be a literal or something else that outlives the table.
    const auto name = [](size_t at, std::string_view text) {
        return [at, text](MemoryStream& s) {
            std::fill(s.bytes.begin() + at, s.bytes.begin() + at + 384, 0);
            std::memcpy(s.bytes.data() + at, text.data(), text.size());
        };
    };
    // The entry at 1536 is DOC\TOP.TXT, with its three bytes of data at 2048, so a next offset of
    // 2049 falls inside them. The entries at 2304 and 2816 are the directory DOC\SUB and the file
    // BIG.BIN; renaming these gives the clashes with TOP.TXT at the end of the table.
    const Case cases[] = {
        {"parent", name(second, "DOC\\..\\..\\EVIL"), CdCode::BadMemberName},
        {"parent first", name(first, ".."), CdCode::BadMemberName},
        {"drive", name(second, "C:\\EVIL"), CdCode::BadMemberName},
        {"root", name(second, "\\EVIL"), CdCode::BadMemberName},
        {"slash root", name(second, "/tmp/EVIL"), CdCode::BadMemberName},
        {"document name", name(32, "..\\..\\EVIL"), CdCode::BadMemberName},
        {"document drive", name(32, "C:EVIL"), CdCode::BadMemberName},
        {"unterminated",
         [](MemoryStream& s) { std::fill(s.bytes.begin() + second, s.bytes.begin() + second + 384, 'N'); },
         CdCode::BadMemberName},
        {"next points back", [&](MemoryStream& s) { s.putU32(second + 452, first); }, CdCode::NotPacked},
        {"next at itself", [&](MemoryStream& s) { s.putU32(second + 452, second); }, CdCode::NotPacked},
        {"next inside the data", [&](MemoryStream& s) { s.putU32(second + 452, 2049); }, CdCode::NotPacked},
        {"data before the entry", [&](MemoryStream& s) { s.putU32(second + 448, 0); }, CdCode::NotPacked},
        {"by-reference flag 2", [](MemoryStream& s) { s.bytes[544] = 2; }, CdCode::NotPacked},
        {"first entry in the header", [](MemoryStream& s) { s.putU32(960, 512); }, CdCode::NotPacked},
        {"version 289", [](MemoryStream& s) { s.bytes[16] = 0x21; }, CdCode::NotPacked},
        {"signature", [](MemoryStream& s) { s.bytes[4] = 'X'; }, CdCode::NotPacked},
        {"other kind", [](MemoryStream& s) { s.bytes[546] = 3; }, CdCode::UnknownClass},
        {"size beyond the stream",
         [&](MemoryStream& s) {
             s.putU32(second + 396, 0x7FFF'FFFF);
             // With its old value, 2304, the next offset would lie inside the claimed data, and
             // the case would be about the chain of entries instead of a read past the end.
             s.putU32(second + 452, 0);
         },
         CdCode::PackedFileNotRead},
        {"twice the same file",
         [&](MemoryStream& s) { std::memcpy(s.bytes.data() + 2816, s.bytes.data() + second, 384); },
         CdCode::MemberExists},
        {"a file where a directory is",
         [&](MemoryStream& s) { std::memcpy(s.bytes.data() + 2304, s.bytes.data() + second, 384); },
         CdCode::MemberNotCreated},
        {"a file below a file", name(2816, "DOC\\TOP.TXT\\X"), CdCode::BadMemberName},
    };
    // Taken once before the cases, so anything a case leaves in the root shows up as a difference.
    const auto outside = *kernel::listDirectory("C:\\");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that changes do not add up.
        MemoryStream hostile = stream;
        c.change(hostile);
        coded::UnpackedDocument document;
        EXPECT_EQ(coded::unpack(classes, hostile.reader(), "C:\\OUT", {}, document).code, c.code);
        EXPECT_TRUE((*kernel::listDirectory("C:\\OUT")).empty());
        EXPECT_EQ(*kernel::listDirectory("C:\\"), outside);
        EXPECT_FALSE(kernel::pathExists("C:\\EVIL"));
    }
    // Cut anywhere, at every entry and inside the data, the stream ends with the read's failure.
    for (size_t length = 0; length < stream.bytes.size(); length += 256) {
        // The lengths run from 0 to 10496 in steps of 256. The last ones cut off all or half of
        // the closing block, so a stream with all its members but without a complete closing block
        // is refused too, and the members already unpacked are removed.
        SCOPED_TRACE(length);
        MemoryStream cut = stream;
        cut.bytes.resize(length);
        coded::UnpackedDocument document;
        EXPECT_EQ(coded::unpack(classes, cut.reader(), "C:\\OUT", {}, document).code,
                  CdCode::PackedFileNotRead);
        EXPECT_TRUE((*kernel::listDirectory("C:\\OUT")).empty());
    }
}

} // namespace
} // namespace lumaris::test
