// The coded-data library's entries: messages of a status block, and documents stored in packed files.
#include "codeddata/library/entries.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "store/catalog.h"
#include "tests/support/base_machine.h"
#include "tests/support/helper_process.h"
#include "tests/support/store_machine.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace lumaris::test {
namespace {

using coded::CdCode;
using coded::CdStatus;

// Makes a status block by hand, as a failed entry would leave it. What is not set here stays zero.
// The insert is copied up to its NUL whatever its length, so it must fit insert1.
CdStatus statusOf(CdCode code, u16 subsystem, u16 returnCode, const char* insert = "")
{
    CdStatus status{};
    status.code = toNumber(code);
    status.subsystem = subsystem;
    status.returnCode = returnCode;
    std::strcpy(status.insert1, insert);
    return status;
}

// The buffer starts out full of 0x7F, so a NUL found in it was written by the call. Were there
// none, the whole buffer would come back and the comparison in the test would fail.
std::string message(CdStatus status, u16 prefix, u16 length = 512)
{
    std::string buffer(length, '\x7F');
    EXPECT_EQ(coded::CDGETMESSAGE(status, prefix, buffer.data(), length), 0);
    return buffer.substr(0, buffer.find('\0'));
}

// Gives a test a small tree in C:\SRC\DOC, with five bytes in A.TXT and four in SUB\B.TXT, an
// empty C:\OUT to unpack into, and a loaded profile. TREE packs a whole tree and FLAT a directory.
// Later sizes and counts are worked out from these files, so a change here changes them too.
class Entries : public BaseMachine {
protected:
    void SetUp() override
    {
        BaseMachine::SetUp();
        ASSERT_EQ(kernel::makeDirectories("C:\\SRC\\DOC\\SUB"), kernel::Error::None);
        ASSERT_EQ(kernel::makeDirectories("C:\\OUT"), kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile("C:\\SRC\\DOC\\A.TXT", "alpha"), kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile("C:\\SRC\\DOC\\SUB\\B.TXT", "beta"), kernel::Error::None);
        // The bitmap is the tenth field, hence the run of commas before TREE.BMP. The FLAT line
        // stops after its program and leaves the other fields empty.
        ASSERT_EQ(
            kernel::writeWholeFile("C:\\LM2CD.PRO", "TREE,S,*,*,CDSHOW,,,,,TREE.BMP\nFLAT,D,*,*.*,CDSHOW\n"),
            kernel::Error::None);
        // The drive and directory come before CDINIT because it is called without a name, and the
        // profile is then looked for in the current directory first.
        ASSERT_EQ(kernel::setCurrentDrive('C'), kernel::Error::None);
        ASSERT_EQ(kernel::setCurrentDirectory("C:\\"), kernel::Error::None);
        ASSERT_EQ(coded::CDINIT(nullptr, nullptr, &classes, status), 0);
    }

    // Ends the list that SetUp loaded. A test that needs another profile keeps that list in a
    // variable of its own and ends it itself.
    void TearDown() override { EXPECT_EQ(coded::CDTERM(classes, status), 0); }

    CdStatus status{};
    coded::CdClassList* classes = nullptr;
};

TEST_F(Entries, AMessageHasItsPrefixItsInsertsAndTheFailingLayer)
{
    // The texts are taken from the message module and not repeated here, so a text can be reworded
    // without a change to the test.
    std::string text101;
    const auto module = kernel::Module::load("LM2CDMSG");
    ASSERT_TRUE(module);
    text101 = std::string{*module->text(101)};
    const std::string text108{*module->text(108)};
    const std::string any{*module->text(1)};
    struct Case {
        CdStatus status;
        u16 prefix;
        std::string expected;
    };
    // The subsystem picks the tag: 1 gives OS, 2 SH, 3 LMS and 4 OIM, followed by the return code
    // in five digits. With the return code 0 the tag stands alone, and subsystems 0 and 9 add
    // nothing. Prefix 1 puts CDS and the code in front. Code 999 has no text, so it takes text 1
    // but keeps its own number.
    const Case cases[] = {
        {statusOf(CdCode::ProfileNotFound, 1, 2), 1, "CDS00101: " + text101 + " (OS00002)"},
        {statusOf(CdCode::ProfileNotFound, 3, 0), 1, "CDS00101: " + text101 + " (LMS)"},
        {statusOf(CdCode::ProfileNotFound, 4, 17), 0, text101 + " (OIM00017)"},
        {statusOf(CdCode::ProfileNotFound, 9, 17), 0, text101},
        {statusOf(CdCode::ProfileLineBad, 0, 0, "12"), 0, kernel::fillInserts(text108, {"12", ""})},
        {statusOf(static_cast<CdCode>(999), 2, 5), 1, "CDS00999: " + any + " (SH00005)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(message(c.status, c.prefix), c.expected);
    }
    // Without a %1 in the text, filling it in would change nothing, and the case with insert 12
    // above would prove nothing.
    EXPECT_NE(text108.find("%1"), std::string::npos);
    EXPECT_EQ(message(statusOf(CdCode::ProfileNotFound, 1, 2), 1, 10), "CDS00101:") << "cut, with its NUL";
    // A length of 0 leaves no room even for the NUL, so the byte must stay as it is, and the call
    // still answers 0.
    char untouched = 'x';
    EXPECT_EQ(coded::CDGETMESSAGE(status, 1, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x');

    // Another module may stand in for the texts; one that does not load leaves them.
    ASSERT_EQ(kernel::setMachineVariable("LM2CDS-RESNAME", "LM2EFPRC"), kernel::Error::None);
    // The text now comes from the other module, but the block's insert is filled in as before.
    EXPECT_EQ(message(statusOf(CdCode::NoMemory, 0, 0, "X"), 0),
              kernel::fillInserts(*kernel::Module::load("LM2EFPRC")->text(10), {"X", ""}));
    kernel::Module resources;
    ASSERT_EQ(coded::CDGETRESOURCEHANDLE(&resources, status), 0);
    EXPECT_EQ(resources, *kernel::Module::load("LM2EFPRC"));
    ASSERT_EQ(kernel::setMachineVariable("LM2CDS-RESNAME", "NOSUCHRS"), kernel::Error::None);
    EXPECT_EQ(message(statusOf(CdCode::ProfileNotFound, 0, 0), 0), text101);
    ASSERT_EQ(coded::CDGETRESOURCEHANDLE(&resources, status), 0);
    EXPECT_EQ(resources, *module);
}

TEST_F(Entries, AProfileThatBreaksARuleGivesItsLineAndNoList)
{
    // The third line is bad because of its small s: packing letters are matched in their case. The
    // comment line counts, so the insert is 3 and not 2.
    ASSERT_EQ(kernel::writeWholeFile("C:\\BAD.PRO", "* one\nTREE,S,*,*,CDSHOW\nBAD,s,*,*,CDSHOW\n"),
              kernel::Error::None);
    // Starts as a value that is not null and is not followed, so the null expected below must have
    // been set by the failed call.
    coded::CdClassList* bad = reinterpret_cast<coded::CdClassList*>(1);
    EXPECT_EQ(coded::CDINIT("BAD.PRO", nullptr, &bad, status), toNumber(CdCode::ProfileLineBad));
    EXPECT_EQ(bad, nullptr);
    EXPECT_STREQ(status.insert1, "3");
    EXPECT_EQ(coded::CDINIT("NONE.PRO", nullptr, &bad, status), toNumber(CdCode::ProfileNotFound));
    EXPECT_EQ(status.subsystem, 1);
}

TEST_F(Entries, ADocumentStoredInAFileComesBackBelowANewDirectoryThatRemovingDeletes)
{
    u32 directories = 0, files = 0, length = 0, estimate = 0, bytes = 0;
    // The class is given as "tree" although the profile says TREE, since class names are compared
    // without regard to case.
    ASSERT_EQ(coded::CDGETOBJECTSIZE(classes, "C:\\SRC\\DOC", "tree", 0, &estimate, &bytes, nullptr, nullptr,
                                     status),
              0);
    // Five bytes of "alpha" and four of "beta".
    EXPECT_EQ(bytes, 9U);
    ASSERT_EQ(coded::CDFILECREATEOBJECT(classes, "C:\\DOC.PCK", "C:\\SRC\\DOC", "tree", 0, nullptr, nullptr,
                                        &directories, &files, &length, status),
              0);
    // DOC itself counts as a directory beside SUB.
    EXPECT_EQ(directories, 2U);
    EXPECT_EQ(files, 2U);
    // A header of 1024, an entry of 512 for each of DOC, A.TXT, SUB and B.TXT, the data of the two
    // files filled up to 256 each, and a closing block of 512, which makes 4096.
    EXPECT_EQ(length, 1024U + 4 * 512 + 2 * 256 + 512);
    // The estimate leaves the padding out, so the data counts as its 9 bytes and the sum is 3593.
    EXPECT_EQ(estimate, 1024U + 4 * 512 + 9 + 512);
    EXPECT_EQ(kernel::fileStatus("C:\\DOC.PCK")->size, length);

    // A file that is already there must not be written over. A missing directory, tried next, has
    // a code of its own.
    EXPECT_EQ(coded::CDFILECREATEOBJECT(classes, "C:\\DOC.PCK", "C:\\SRC\\DOC", "TREE", 0, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, status),
              toNumber(CdCode::OutputExists));
    EXPECT_EQ(status.subsystem, 1);
    EXPECT_EQ(coded::CDFILECREATEOBJECT(classes, "C:\\NODIR\\DOC.PCK", "C:\\SRC\\DOC", "TREE", 0, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, status),
              toNumber(CdCode::OutputPathBad));
    ASSERT_EQ(kernel::makeDirectories("C:\\EMPTY"), kernel::Error::None);
    EXPECT_EQ(coded::CDFILECREATEOBJECT(classes, "C:\\EMPTY.PCK", "C:\\EMPTY", "FLAT", 0, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, status),
              toNumber(CdCode::NoMember));
    EXPECT_FALSE(kernel::pathExists("C:\\EMPTY.PCK")) << "a failed pack leaves no file";
    // Event 2 is BeforeMember, so the pack is stopped before its first member is written. An
    // answer other than 0 cancels.
    const auto cancel = [](u16 event, void*, const char*, const kernel::FileStatus*, u32, u32, u32) -> u16 {
        return event == 2 ? 1 : 0;
    };
    EXPECT_EQ(coded::CDFILECREATEOBJECT(classes, "C:\\CANCEL.PCK", "C:\\SRC\\DOC", "TREE", 0, cancel, nullptr,
                                        nullptr, nullptr, nullptr, status),
              toNumber(CdCode::Cancelled));
    EXPECT_FALSE(kernel::pathExists("C:\\CANCEL.PCK"));

    coded::CdTemp* temp = nullptr;
    ASSERT_EQ(coded::CDFILECREATETEMP(classes, "C:\\DOC.PCK", "C:\\OUT", nullptr, &temp, status), 0);
    const std::string document = temp->document.documentPath();
    EXPECT_EQ(*kernel::readWholeFile(document + "\\A.TXT"), "alpha");
    EXPECT_EQ(*kernel::readWholeFile(document + "\\SUB\\B.TXT"), "beta");
    const char* bitmap = nullptr;
    // The profile names TREE.BMP, but the file does not exist yet, and the answer is the code that
    // also serves for a program that cannot be started. Once the file lies in the current
    // directory, its full path comes back.
    EXPECT_EQ(coded::CDGETCLASSBITMAP(temp, &bitmap, status), toNumber(CdCode::ProgramNotStarted));
    ASSERT_EQ(kernel::writeWholeFile("C:\\TREE.BMP", "BM"), kernel::Error::None);
    ASSERT_EQ(coded::CDGETCLASSBITMAP(temp, &bitmap, status), 0);
    EXPECT_STREQ(bitmap, "C:\\TREE.BMP");
    ASSERT_EQ(coded::CDREMOVETEMP(temp, status), 0);
    // The new directory must be gone as well, not just the files in it.
    EXPECT_TRUE((*kernel::listDirectory("C:\\OUT")).empty());

    EXPECT_EQ(coded::CDFILECREATETEMP(classes, "C:\\NONE.PCK", "C:\\OUT", nullptr, &temp, status),
              toNumber(CdCode::PackedFileNotFound));
    // Of the 4096 bytes, 1800 keep the header and the first entry, which end at 1536, and break
    // off in what follows. The unpacking therefore fails after it has begun, and the check below
    // shows that it clears up behind itself.
    ASSERT_EQ(kernel::writeWholeFile("C:\\SHORT.PCK", kernel::readWholeFile("C:\\DOC.PCK")->substr(0, 1800)),
              kernel::Error::None);
    EXPECT_EQ(coded::CDFILECREATETEMP(classes, "C:\\SHORT.PCK", "C:\\OUT", nullptr, &temp, status),
              toNumber(CdCode::PackedFileNotRead));
    EXPECT_EQ(status.returnCode, 232);
    EXPECT_TRUE((*kernel::listDirectory("C:\\OUT")).empty());
}

TEST_F(Entries, TheClassProgramGetsEachInsertAsOneArgument)
{
    // The blank in the name matters: if %1 were put into the command as it stands, the path would
    // fall apart into two arguments.
    ASSERT_EQ(kernel::makeDirectories("C:\\SRC\\MY DOC"), kernel::Error::None);
    ASSERT_EQ(kernel::writeWholeFile("C:\\SRC\\MY DOC\\A", "a"), kernel::Error::None);
    // SHOW leaves the program empty and gives parameters alone, a command that makes the directory
    // SEEN inside the document. PATH gives its program with a directory and NONE gives one that
    // does not exist; neither is expected to start.
    ASSERT_EQ(kernel::writeWholeFile("C:\\SHOW.PRO",
                                     "SHOW,S,*,*,,/C MD %1\\SEEN\nPATH,S,*,*,C:\\BIN\\CDSHOW\n"
                                     "NONE,S,*,*,NOSUCHPG\n"),
              kernel::Error::None);
    coded::CdClassList* shows = nullptr;
    ASSERT_EQ(coded::CDINIT("SHOW.PRO", nullptr, &shows, status), 0);
    for (const char* name : {"SHOW", "PATH", "NONE"}) {
        SCOPED_TRACE(name);
        const std::string packed = std::string{"C:\\"} + name + ".PCK";
        ASSERT_EQ(coded::CDFILECREATEOBJECT(shows, packed.c_str(), "C:\\SRC\\MY DOC", name, 0, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, status),
                  0);
        coded::CdTemp* temp = nullptr;
        ASSERT_EQ(coded::CDFILECREATETEMP(shows, packed.c_str(), "C:\\OUT", nullptr, &temp, status), 0);
        // Ending a program before one was started must do no harm, as a caller may clear up
        // without knowing how far it came.
        EXPECT_EQ(coded::CDTERMCLASSPROG(temp, status), 0) << "nothing started yet";
        const u16 started = coded::CDEXECCLASSPROG(temp, status);
        if (std::string_view{name} == "SHOW") {
            ASSERT_EQ(started, 0);
            EXPECT_NE(temp->processId, 0U);
            // Without this wait the look for SEEN could come before the program has made it.
            ASSERT_TRUE(temp->program->wait());
            EXPECT_TRUE(kernel::pathExists(temp->document.documentPath() + "\\SEEN"));
        } else {
            EXPECT_EQ(started, toNumber(CdCode::ProgramNotStarted));
            EXPECT_EQ(temp->processId, 0U);
        }
        // Answers 0 in all three rounds: for the program that has already ended by itself and for
        // the two that did not start.
        EXPECT_EQ(coded::CDTERMCLASSPROG(temp, status), 0);
        ASSERT_EQ(coded::CDREMOVETEMP(temp, status), 0);
    }
    EXPECT_EQ(coded::CDTERM(shows, status), 0);
}

/// Runs `call` with one of this process's standard streams put on a host pipe, and gives the pipe's other
/// end.
template <typename Call>
void withStandardStream(int stream, int pipeEnd, Call call)
{
    // Keeps the real stream under another number so that it can be put back after the call. A
    // failed ASSERT here leaves just this function, and the test that called it goes on.
    const int saved = ::dup(stream);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(pipeEnd, stream), stream);
    // A fatal check inside `call` returns from `call` alone, so the stream is still put back
    // below.
    call();
    ASSERT_EQ(::dup2(saved, stream), stream);
    ::close(saved);
}

TEST_F(Entries, AStreamThroughStandardOutputAndInputGivesTheSameTree)
{
    // The stream carries each entry's access time, which the first reading of a new tree moves on; once read,
    // the tree keeps its times, so both packings below see the same ones.
    ASSERT_EQ(coded::CDFILECREATEOBJECT(classes, "C:\\FIRST.PCK", "C:\\SRC\\DOC", "TREE", 0, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, status),
              0);
    ASSERT_EQ(coded::CDFILECREATEOBJECT(classes, "C:\\DOC.PCK", "C:\\SRC\\DOC", "TREE", 0, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, status),
              0);
    const std::string expected = *kernel::readWholeFile("C:\\DOC.PCK");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    u32 length = 0;
    // Nobody reads the pipe until the call is over, so the whole stream of 4096 bytes has to fit
    // into the pipe's buffer. A much larger tree would make the call wait for ever. The null file
    // name is what selects standard output.
    withStandardStream(STDOUT_FILENO, out[1], [&] {
        EXPECT_EQ(coded::CDFILECREATEOBJECT(classes, nullptr, "C:\\SRC\\DOC", "TREE", 0, nullptr, nullptr,
                                            nullptr, nullptr, &length, status),
                  0);
    });
    ::close(out[1]);
    // Room for one byte more than expected, so that a stream that is too long shows as a
    // difference. A failed read gives -1, which is taken as 0 bytes.
    std::string piped(expected.size() + 1, '\0');
    piped.resize(static_cast<size_t>(std::max<ssize_t>(0, ::read(out[0], piped.data(), piped.size()))));
    ::close(out[0]);
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(piped, expected) << "the same bytes as into a file";

    // The whole stream must unpack; one cut at 1800 bytes must fail with the same code as the
    // short file in the test above, and leave nothing behind.
    for (const size_t cut : {expected.size(), size_t{1800}}) {
        SCOPED_TRACE(cut);
        int in[2];
        ASSERT_EQ(::pipe(in), 0);
        // The bytes are in the pipe and its writing end is closed before the call, so a reader
        // that wants more than there is meets the end of the stream and does not wait.
        ASSERT_EQ(::write(in[1], expected.data(), cut), static_cast<ssize_t>(cut));
        ::close(in[1]);
        coded::CdTemp* temp = nullptr;
        // Carried out of the call so that it is checked once standard input is back in its place.
        u16 code = 0;
        withStandardStream(STDIN_FILENO, in[0], [&] {
            code = coded::CDFILECREATETEMP(classes, nullptr, "C:\\OUT", nullptr, &temp, status);
        });
        ::close(in[0]);
        if (cut == expected.size()) {
            ASSERT_EQ(code, 0);
            EXPECT_EQ(*kernel::readWholeFile(temp->document.documentPath() + "\\SUB\\B.TXT"), "beta");
            ASSERT_EQ(coded::CDREMOVETEMP(temp, status), 0);
        } else {
            EXPECT_EQ(code, toNumber(CdCode::PackedFileNotRead));
        }
        EXPECT_TRUE((*kernel::listDirectory("C:\\OUT")).empty());
    }
}

TEST_F(Entries, EndingTheClassProgramEndsOneThatWaitsAndWaitsForIt)
{
    ASSERT_EQ(kernel::writeWholeFile("C:\\WAIT.PRO", "WAIT,S,*,*,kernel-probe,keys\n"), kernel::Error::None);
    coded::CdClassList* waiting = nullptr;
    ASSERT_EQ(coded::CDINIT("WAIT.PRO", nullptr, &waiting, status), 0);
    ASSERT_EQ(coded::CDFILECREATEOBJECT(waiting, "C:\\WAIT.PCK", "C:\\SRC\\DOC", "WAIT", 0, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, status),
              0);
    coded::CdTemp* temp = nullptr;
    ASSERT_EQ(coded::CDFILECREATETEMP(waiting, "C:\\WAIT.PCK", "C:\\OUT", nullptr, &temp, status), 0);
    // The program waits for input on a pipe that nobody writes to, so only an end request stops it.
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    // The program takes over standard input when it is started, so the pipe need be in place just
    // for this call.
    withStandardStream(STDIN_FILENO, in[0], [&] { EXPECT_EQ(coded::CDEXECCLASSPROG(temp, status), 0); });
    ::close(in[0]);
    // Kept apart, because ending the program sets processId back to 0.
    const kernel::ProcessId program = temp->processId;
    ASSERT_NE(program, 0U);
    EXPECT_TRUE(kernel::isProcessAlive(program));
    // The pipe's writing end is still open here. If it were closed first, the program would see
    // the end of its input and might stop by itself, and the test would prove nothing.
    EXPECT_EQ(coded::CDTERMCLASSPROG(temp, status), 0);
    EXPECT_FALSE(kernel::isProcessAlive(program)) << "ended, and waited for";
    EXPECT_EQ(temp->processId, 0U);
    ::close(in[1]);
    ASSERT_EQ(coded::CDREMOVETEMP(temp, status), 0);
    EXPECT_EQ(coded::CDTERM(waiting, status), 0);
}

TEST_F(Entries, RemovingAByReferenceDocumentDeletesNothing)
{
    // The 1 after the class name asks for a document by reference. The stream then says where the
    // document lies, and the unpacked document is C:\SRC\DOC itself, so removing it must leave the
    // files alone.
    ASSERT_EQ(coded::CDFILECREATEOBJECT(classes, "C:\\REF.PCK", "C:\\SRC\\DOC", "TREE", 1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, status),
              0);
    coded::CdTemp* temp = nullptr;
    ASSERT_EQ(coded::CDFILECREATETEMP(classes, "C:\\REF.PCK", "C:\\OUT", nullptr, &temp, status), 0);
    EXPECT_TRUE(temp->document.byReference);
    ASSERT_EQ(coded::CDREMOVETEMP(temp, status), 0);
    EXPECT_EQ(*kernel::readWholeFile("C:\\SRC\\DOC\\A.TXT"), "alpha");
}

} // namespace
} // namespace lumaris::test

namespace lumaris::test {
namespace {

/// Stores the tree once the parent has planned its fault, and says which object it made.
HELPER_PROCESS(storeTree)
{
    // Joins the parent's machine, so that the helper sees the same drive C and the same object
    // store.
    kernel::attachToMachine();
    (void)kernel::setCurrentDrive('C');
    (void)kernel::setCurrentDirectory("C:\\");
    CdStatus status{};
    coded::CdClassList* classes = nullptr;
    const u16 started = coded::CDINIT(nullptr, nullptr, &classes, status);
    // Sends its id and then waits, so the parent can aim the fault at this process before the
    // store begins. CDINIT is already over by then, so its work is not counted among the writes.
    test::tellParent(std::to_string(kernel::currentProcessId()));
    test::awaitParent();
    // Told only now, since the parent takes the first line as the process id and gives its
    // go-ahead before it reads the rest.
    if (started != 0) {
        test::tellParent("no profile");
        return 2;
    }
    u32 object = 0;
    const u16 code = coded::CDLMSCREATEOBJECT(classes, &object, 0, nullptr, 0, 0, 0, "C:\\SRC\\DOC", "TREE",
                                              0, nullptr, nullptr, nullptr, nullptr, nullptr, status);
    // The code comes first, so the parent can tell success by a leading "0 ". A helper that was
    // killed gets no further than its id.
    test::tellParent(std::to_string(code) + " " + std::to_string(object));
    return 0;
}

// The same tree on a machine with an object store. B.TXT has 9000 bytes here, so its data takes up
// many blocks of the stream: 36 of 256 bytes, or 9216.
class StoredEntries : public StoreMachine {
protected:
    void SetUp() override
    {
        StoreMachine::SetUp();
        ASSERT_EQ(kernel::makeDirectories("C:\\SRC\\DOC\\SUB"), kernel::Error::None);
        ASSERT_EQ(kernel::makeDirectories("C:\\OUT"), kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile("C:\\SRC\\DOC\\A.TXT", "alpha"), kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile("C:\\SRC\\DOC\\SUB\\B.TXT", std::string(9000, 'b')),
                  kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile("C:\\LM2CD.PRO", "TREE,S,*,*,CDSHOW\n"), kernel::Error::None);
        ASSERT_EQ(kernel::setCurrentDrive('C'), kernel::Error::None);
        ASSERT_EQ(kernel::setCurrentDirectory("C:\\"), kernel::Error::None);
        ASSERT_EQ(coded::CDINIT(nullptr, nullptr, &classes, status), 0);
    }

    void TearDown() override { EXPECT_EQ(coded::CDTERM(classes, status), 0); }

    // Counts the files in the store's volume. Tests compare the number before and after a call to
    // see whether an object was left. A directory that cannot be listed counts as 0.
    size_t storedFiles() { return kernel::listDirectory("C:\\OMS_DATA").valueOr({}).size(); }

    CdStatus status{};
    coded::CdClassList* classes = nullptr;
};

TEST_F(StoredEntries, ATreeStoredAsAnObjectComesBackAndAFailedStoreLeavesNoObject)
{
    // The three times differ, so one put in another's place would show. The seconds are even
    // because the stream keeps a time in one 16-bit word, which cannot tell all 86400 seconds of a
    // day apart, so an odd second might not come back.
    const kernel::FileTimes times{kernel::DateTime{1995, 3, 4, 10, 20, 30},
                                  kernel::DateTime{2001, 12, 31, 23, 59, 58},
                                  kernel::DateTime{1999, 6, 7, 8, 9, 10}};
    ASSERT_EQ(kernel::setFileAttributes("C:\\SRC\\DOC\\SUB", kernel::kAttributeHidden), kernel::Error::None);
    for (const char* path :
         {"C:\\SRC\\DOC\\A.TXT", "C:\\SRC\\DOC\\SUB\\B.TXT", "C:\\SRC\\DOC\\SUB", "C:\\SRC\\DOC"})
        ASSERT_EQ(kernel::setFileTimes(path, times), kernel::Error::None) << path;
    const size_t before = storedFiles();
    u32 object = 0, length = 0;
    ASSERT_EQ(coded::CDLMSCREATEOBJECT(classes, &object, 0, nullptr, 0, 0, 0, "C:\\SRC\\DOC", "TREE", 0,
                                       nullptr, nullptr, nullptr, nullptr, &length, status),
              0);
    EXPECT_NE(object, 0U);
    // A header of 1024, four entries of 512, 256 for A.TXT, 9216 for B.TXT and a closing block of
    // 512, which makes 13056.
    EXPECT_EQ(length, 1024U + 4 * 512 + 256 + 9216 + 512);
    coded::CdTemp* temp = nullptr;
    ASSERT_EQ(coded::CDLMSCREATETEMP(classes, object, "C:\\OUT", nullptr, &temp, status), 0);
    EXPECT_EQ(*kernel::readWholeFile(temp->document.documentPath() + "\\A.TXT"), "alpha");
    EXPECT_EQ(*kernel::readWholeFile(temp->document.documentPath() + "\\SUB\\B.TXT"), std::string(9000, 'b'));
    // The empty name is the document's own directory. Making files in a directory moves its times
    // on, so the directories can pass only if their times are set after their members are written.
    for (const char* name : {"\\A.TXT", "\\SUB\\B.TXT", "\\SUB", ""}) {
        SCOPED_TRACE(name);
        const auto unpacked = kernel::fileStatus(temp->document.documentPath() + name);
        ASSERT_TRUE(unpacked);
        // Whole seconds, without the host's weekday.
        for (auto [got, wanted] : {std::pair{unpacked->created, *times.created},
                                   {unpacked->accessed, *times.accessed},
                                   {unpacked->modified, *times.modified}}) {
            got.hundredths = 0;
            got.weekday = 0;
            EXPECT_EQ(got, wanted);
        }
    }
    EXPECT_EQ(kernel::fileStatus(temp->document.documentPath() + "\\SUB")->attributes,
              kernel::kAttributeDirectory | kernel::kAttributeHidden);
    ASSERT_EQ(coded::CDREMOVETEMP(temp, status), 0);
    EXPECT_TRUE((*kernel::listDirectory("C:\\OUT")).empty());
    // Taken after the unpacked copy is removed: the object itself stays in the store, and later
    // counts are compared with this one.
    const size_t stored = storedFiles();
    EXPECT_GT(stored, before);

    // Event 3 is AfterMember, so the store is cancelled when a member has already gone into the
    // object, which makes the clearing up worth testing.
    const auto cancel = [](u16 event, void*, const char*, const kernel::FileStatus*, u32, u32, u32) -> u16 {
        return event == 3 ? 1 : 0;
    };
    EXPECT_EQ(coded::CDLMSCREATEOBJECT(classes, &object, 0, nullptr, 0, 0, 0, "C:\\SRC\\DOC", "TREE", 0,
                                       cancel, nullptr, nullptr, nullptr, nullptr, status),
              toNumber(CdCode::Cancelled));
    // The variable still held the number of the first object, so the 0 was set by the cancelled
    // call.
    EXPECT_EQ(object, 0U);
    EXPECT_EQ(storedFiles(), stored) << "the cancelled object is deleted";

    // A target that cannot be resolved answers which part failed, and the block names the target.
    EXPECT_EQ(coded::CDLMSCREATEOBJECT(classes, &object, 0, "NOSUCH", 0, 0, 0, "C:\\SRC\\DOC", "TREE", 0,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, status),
              4);
    EXPECT_EQ(status.code, toNumber(CdCode::TargetFailed));
    EXPECT_EQ(status.subsystem, 3);
    EXPECT_EQ(status.returnCode, 539);
    EXPECT_EQ(coded::CDLMSCREATETEMP(classes, 999999, "C:\\OUT", nullptr, &temp, status),
              toNumber(CdCode::NoSuchObject));
}

TEST_F(StoredEntries, AFaultAtAnyWriteOfTheObjectGivesACodeAndLeavesNoObject)
{
    const size_t before = storedFiles();
    LmsStatus services;
    // The object is written into its working copy in the staging area, and committed onto the volume.
    for (const auto& [action, place] : {std::pair{kernel::testing::FaultAction::Fail, "OMS_DATA"},
                                        std::pair{kernel::testing::FaultAction::DiskFull, "OMS_DATA"},
                                        std::pair{kernel::testing::FaultAction::Fail, "STAGING"},
                                        std::pair{kernel::testing::FaultAction::DiskFull, "STAGING"}}) {
        u32 faults = 0;
        // Puts the fault one write later in each round, so that the failing write moves through
        // the whole store. The first round in which no fault happened lies past the last write and
        // ends the loop.
        for (u32 call = 1;; ++call) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(action) << " at " << call << " in " << place);
            kernel::testing::injectFault({.action = action, .atCall = call, .pathPart = place});
            u32 object = 0;
            const u16 code =
                coded::CDLMSCREATEOBJECT(classes, &object, 0, nullptr, 0, 0, 0, "C:\\SRC\\DOC", "TREE", 0,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, status);
            // Asked before the fault is cleared. It is cleared before the checks below, so that
            // their own work on files cannot meet it.
            const bool happened = kernel::testing::faultHappened();
            kernel::testing::clearFault();
            if (code == 0) {
                // Stored in spite of the fault, or with none left to meet: the object must then be whole.
                coded::CdTemp* temp = nullptr;
                ASSERT_EQ(coded::CDLMSCREATETEMP(classes, object, "C:\\OUT", nullptr, &temp, status), 0)
                    << status.returnCode << " " << status.subsystem;
                EXPECT_EQ(*kernel::readWholeFile(temp->document.documentPath() + "\\SUB\\B.TXT"),
                          std::string(9000, 'b'));
                ASSERT_EQ(coded::CDREMOVETEMP(temp, status), 0);
                // Deletes the good object, so that the count of files below is the same after a
                // success as after a failure.
                ASSERT_EQ(callSync(LmsDeleteObject, &services, static_cast<HOBJ>(object)), Code::Ok);
            } else {
                EXPECT_TRUE(code == toNumber(CdCode::TargetFailed) ||
                            code == toNumber(CdCode::ObjectPackFailed) ||
                            code == toNumber(CdCode::ObjectNotClosed))
                    << code;
                EXPECT_EQ(object, 0U);
            }
            EXPECT_EQ(storedFiles(), before);
            if (!happened)
                break;
            ++faults;
            // Stops the test if the fault keeps happening, which would otherwise let the loop run
            // on without end.
            ASSERT_LT(call, 100U);
        }
        // If the path part matched nothing, the first round would end the loop and the test would
        // pass without having tried a fault.
        EXPECT_GE(faults, 2U) << "the faults reach the volume";
    }
}

TEST_F(StoredEntries, TheViewerShowsAStoredTreeThroughTheClassProgramAndLeavesNothingBehind)
{
    u32 object = 0;
    ASSERT_EQ(coded::CDLMSCREATEOBJECT(classes, &object, 0, nullptr, 0, 0, 0, "C:\\SRC\\DOC", "TREE", 0,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, status),
              0);
    // A temporary directory of its own, empty at the start, so that whatever the viewer leaves
    // behind can be seen. PATH names C:\, where the profile lies, so the viewer can find it even
    // when it is not started there.
    ASSERT_EQ(kernel::makeDirectories("C:\\TMP"), kernel::Error::None);
    ASSERT_EQ(kernel::setMachineVariable("TMP", "C:\\TMP"), kernel::Error::None);
    ASSERT_EQ(kernel::setMachineVariable("PATH", "C:\\"), kernel::Error::None);
    const Outcome shown = run("CDVIEW", {std::to_string(object)}, {.captureErrors = true});
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_NE(shown.output.find("A.TXT"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("SUB\\B.TXT"), std::string::npos) << shown.output;
    // The size of B.TXT, with a blank on both sides so that it cannot be part of a longer number.
    EXPECT_NE(shown.output.find(" 9000 "), std::string::npos) << shown.output;
    // If the directory could not be listed, the "?" would make the check fail; an empty list would
    // let it pass.
    EXPECT_TRUE(kernel::listDirectory("C:\\TMP").valueOr({"?"}).empty());

    const Outcome missing = run("CDVIEW", {"999999"}, {.captureErrors = true});
    EXPECT_EQ(missing.exitCode, 1);
    // 140 is the code whose text says that the object does not exist.
    EXPECT_NE(missing.output.find("CDS00140"), std::string::npos) << missing.output;
}

// A host screen or a printout is stored as a text closed by an end-of-file mark, which the class program
// does not show.
TEST_F(StoredEntries, TheClassProgramShowsATextUpToItsEndOfFileMark)
{
    // The mark is the file's last byte. What stands before it, line ends included, must come out
    // unchanged.
    ASSERT_EQ(kernel::writeWholeFile("C:\\SCREEN.TXT", std::string{"INVL  INVOICES\r\n1  Kestrel\r\n\x1A"}),
              kernel::Error::None);
    const Outcome shown = run("CDSHOW", {"C:\\SCREEN.TXT"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.output, "INVL  INVOICES\r\n1  Kestrel\r\n");
}

// A process killed at any write of its store leaves only objects that unpack whole.
TEST_F(StoredEntries, AStoringProcessKilledAtAnyWriteLeavesNoObjectButWholeOnes)
{
    // The objects that are there before the first round; they are not checked.
    std::vector<HOBJ> known = test::storedObjects();
    u32 kills = 0;
    for (u32 call = 1;; ++call) {
        SCOPED_TRACE(testing::Message() << "killed at write " << call);
        // A new helper for each round, since the fault ends the one it meets.
        Process storing = Process::helper("storeTree");
        const auto id = parseNumber<kernel::ProcessId>(storing.readLine());
        ASSERT_TRUE(id);
        // Aimed at the helper by its id, so that this process, which works on the same machine, is
        // not the one killed.
        kernel::testing::injectFault(
            {.action = kernel::testing::FaultAction::Die, .atCall = call, .process = *id});
        // Lets the helper go on, now that the fault is in place.
        storing.writeLine();
        // Reads until the helper's output ends, be it by a normal end or by its death, and then
        // waits for it.
        const std::string told = storing.readAll();
        storing.wait();
        const bool killed = kernel::testing::faultHappened();
        kernel::testing::clearFault();
        for (const HOBJ object : test::storedObjects()) {
            if (std::ranges::find(known, object) != known.end())
                continue;
            coded::CdTemp* temp = nullptr;
            // A helper may die after its object is complete, so a new object is no error in
            // itself, but it must unpack whole.
            ASSERT_EQ(coded::CDLMSCREATETEMP(classes, object, "C:\\OUT", nullptr, &temp, status), 0)
                << "object " << object << " after " << told;
            EXPECT_EQ(*kernel::readWholeFile(temp->document.documentPath() + "\\SUB\\B.TXT"),
                      std::string(9000, 'b'));
            ASSERT_EQ(coded::CDREMOVETEMP(temp, status), 0);
            // Objects stay in the store, so this one is remembered and not unpacked again in later
            // rounds.
            known.push_back(object);
        }
        if (!killed) {
            // The blank belongs to the check: it makes sure that the code is 0 and that the
            // object's number follows.
            EXPECT_EQ(told.substr(0, 2), "0 ") << "with no fault left to meet, it stores";
            break;
        }
        EXPECT_EQ(told, "") << "killed before it could tell";
        ++kills;
        ASSERT_LT(call, 100U);
    }
    EXPECT_GE(kills, 3U);
}

} // namespace
} // namespace lumaris::test

namespace lumaris::test {
namespace {

// A store with classes that convert their document. TEXT must work, PIC gets a file that is not
// what its name says, and NOCLASS names a content class that is not there.
class ConvertedEntries : public StoreMachine {
protected:
    void SetUp() override
    {
        StoreMachine::SetUp();
        ASSERT_EQ(kernel::writeWholeFile("C:\\NOTE.TXT", "a note\r\n"), kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile("C:\\FAKE.TIF", "no picture"), kernel::Error::None);
        // The conversion is the twelfth field, and ":A" is enough to name plain text. The classes
        // have no program, which the profile allows because they give a conversion.
        ASSERT_EQ(kernel::writeWholeFile("C:\\LM2CD.PRO",
                                         "TEXT,F,*.TXT,*.*,,,,,,,,:A\nPIC,F,*.TIF,*.*,,,,,,,,QORNTIFF\n"
                                         "NOCLASS,F,*.X,*.*,,,,,,,,NOSUCHCC\n"),
                  kernel::Error::None);
        ASSERT_EQ(kernel::setCurrentDrive('C'), kernel::Error::None);
        ASSERT_EQ(kernel::setCurrentDirectory("C:\\"), kernel::Error::None);
        ASSERT_EQ(coded::CDINIT(nullptr, nullptr, &classes, status), 0);
    }

    void TearDown() override { EXPECT_EQ(coded::CDTERM(classes, status), 0); }

    // The third argument is 1 here, where the stores of the tests above pass 0.
    u16 store(const char* document, const char* className, u32& object)
    {
        return coded::CDLMSCREATEOBJECT(classes, &object, 1, nullptr, 0, 0, 0, document, className, 0,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, status);
    }

    CdStatus status{};
    coded::CdClassList* classes = nullptr;
};

TEST_F(ConvertedEntries, AConvertingClassStoresTheDocumentAsAnObjectOfItsOwnKind)
{
    u32 object = 0;
    ASSERT_EQ(store("C:\\NOTE.TXT", "TEXT", object), 0) << status.code << " " << status.returnCode;
    EXPECT_NE(object, 0U);

    // C:\NOTE.X is not among the files made in SetUp, so this also shows that the missing content
    // class is reported before the missing document.
    EXPECT_EQ(store("C:\\NOTE.X", "NOCLASS", object), toNumber(CdCode::NoConversionClass));

    // The handler refuses a file that is no picture and deletes it with its object; nothing of the copy
    // stays.
    const auto before = kernel::listDirectory("C:\\").valueOr({});
    const u16 code = store("C:\\FAKE.TIF", "PIC", object);
    EXPECT_EQ(code, toNumber(CdCode::ClassObjectFailed)) << status.code << " " << status.returnCode;
    // Subsystem 3 is the one that messages tag as LMS, so the refusal came from the object store's
    // side.
    EXPECT_EQ(status.subsystem, 3);
    // The listing must match as a whole: no copy is left over, and C:\FAKE.TIF itself is still
    // there.
    EXPECT_EQ(kernel::listDirectory("C:\\").valueOr({}), before);
}

} // namespace
} // namespace lumaris::test
