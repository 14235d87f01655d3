// Each task killed, or out of disk, at every write of its cycle loses nothing: the mail stays or its
// stream is whole, the stream stays or its notes exist, the reply stays or it is copied.
#include "interchange/groupware/frame.h"
#include "interchange/groupware/tests/machine.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using kernel::testing::FaultAction;

// Each walk pairs a task with a way to set up its input and a check that nothing was lost. The
// parameterized test empties the machine, prepares the input, arms a fault at one write, runs the
// task and checks, then repeats this at later writes until the cycle ends before the fault is
// reached. Killing the task and filling the disk are walked separately. A second test fails single
// writes of the export mailbox while the task goes on running.
constexpr u32 kResidues = 12; ///< each walk is dealt out over this many tests, by the residue of the write

// Plain function pointers, so the lambdas in kWalks capture nothing and work through the machine's
// static helpers.
struct Walk {
    const char* task;
    void (*prepare)(); ///< the cycle's input, in a machine emptied of the walk's last point
    bool (*nothingLost)();
};

void removeAll(const std::string& directory)
{
    for (const std::string& name : GroupwareMachine::names(directory))
        kernel::deleteFile(kernel::joinPath(directory, name));
}

// The ids are listed once before the first deletion. A failed ASSERT leaves only this helper; the
// caller goes on.
void emptyDatabase(const std::string& database)
{
    gw::DbHandle db = nullptr;
    ASSERT_EQ(gw::CVBDbOpen(database, &db), gw::Status::Ok);
    for (const gw::NoteId id : gw::noteIds(db))
        gw::CVBNoteDelete(db, id, 1);
    gw::CVBDbClose(db);
}

void emptyMachine()
{
    for (const char* directory : {kExportDirectory, kImportDirectory, "C:\\PARSED"})
        removeAll(directory);
    for (const char* database : {kExportMailbox, kMailbox, kDefaultDatabase, kReplies})
        emptyDatabase(database);
}

const GroupwareMachine::Mail& mail()
{
    static const GroupwareMachine::Mail memo{.texts = {{"Some_Field", "abc"}},
                                             .lines = {"a", "b"},
                                             .files = {{"SCAN.TIF", GroupwareMachine::smallTiff()}}};
    return memo;
}

/// A stream, kept from the first export so that each point gets the same one.
const std::string& stream()
{
    // Runs the exporter on the first call, so that call needs the settings written, an empty
    // export directory and no fault armed.
    static const std::string bytes = [] {
        GroupwareMachine::post(kExportMailbox, mail());
        GroupwareMachine::task("exportd");
        return kernel::readWholeFile(GroupwareMachine::in(kExportDirectory, "C0000000.CIF")).valueOr("");
    }();
    return bytes;
}

// Parsed on a copy in a directory of its own, so the export directory stays as the task left it.
// That directory is emptied first; otherwise an index file of an earlier point could satisfy the
// check.
bool streamIsWhole(const std::string& name)
{
    const std::string parsed = "C:\\PARSED";
    kernel::makeDirectories(parsed);
    removeAll(parsed);
    if (failed(kernel::copyFile(GroupwareMachine::in(kExportDirectory, name),
                                GroupwareMachine::in(parsed, name))))
        return false;
    return run("cxread", {name, "OUT.LST"}, {.directory = GroupwareMachine::host(parsed)}).exitCode == 0 &&
           kernel::readWholeFile(GroupwareMachine::in(parsed, "D0000001.INX"))
                   .valueOr("")
                   .find(":attr.Some Field.abc\n") != std::string::npos;
}

const Walk kWalks[] = {
    {"exportd", [] { GroupwareMachine::post(kExportMailbox, mail()); },
     [] {
         // A stream that a reader finds under its name is whole, and without one the mail is still there.
         bool hasStream = false;
         // Only numbered names count as streams; anything else that an interrupted export leaves
         // behind is ignored. One broken stream fails the check even if the mail is still there.
         for (const std::string& name : GroupwareMachine::names(kExportDirectory))
             if (interchange::tasks::isNumberedName(name, 'C', "CIF")) {
                 if (!streamIsWhole(name))
                     return false;
                 hasStream = true;
             }
         return hasStream || GroupwareMachine::notesOf(kExportMailbox).size() == 1;
     }},
    {"importd",
     [] {
         // Fetched before the machine is emptied, because a first call leaves its own export
         // behind.
         const std::string bytes = stream();
         emptyMachine();
         ASSERT_EQ(kernel::writeWholeFile(GroupwareMachine::in(kImportDirectory, "C0000000.CIF"), bytes),
                   kernel::Error::None);
     },
     [] {
         const auto names = GroupwareMachine::names(kImportDirectory);
         const bool streamStays = std::ranges::any_of(names, [](const std::string& name) {
             return name == "C0000000.CIF" || name == "C0000000.CIF.BAD";
         });
         const auto notes = GroupwareMachine::notesOf(kDefaultDatabase);
         const bool imported = std::ranges::any_of(notes, [](const auto& note) {
             return GroupwareMachine::texts(note.second, "Some_Field") == std::vector<std::string>{"abc"};
         });
         // With the stream gone, both the note and at least one memo must exist, since the reply
         // can only come back through the memo.
         return streamStays || (imported && GroupwareMachine::notesOf(kMailbox).size() >= 1);
     }},
    {"replyd",
     [] {
         // Posted first because its id goes into the reply: for note 42 the option field reads
         // "IMPORTED 42", which replyd divides at the last blank.
         const gw::NoteId note = GroupwareMachine::post(kDefaultDatabase, {.texts = {{"Owner", "x"}}});
         GroupwareMachine::post(
             kReplies, {.form = "Reply",
                        .texts = {{"From", "VIRD FAX"},
                                  {"Body", "sent"},
                                  {"CIF_Import_Field_Marker", "trash"},
                                  {"VIRDFAX_REPLY_OPTION_FIELD", "IMPORTED " + std::to_string(note)}},
                        .files = {{"FAX.PCX", "fax"}}});
     },
     [] {
         const auto notes = GroupwareMachine::notesOf(kDefaultDatabase);
         // Both body and file must be there; a note with just one of them is a partial copy and
         // does not count. The size is tested first, so begin() is valid.
         const bool copied = notes.size() == 1 &&
                             GroupwareMachine::texts(notes.begin()->second, "Body").front() == "sent" &&
                             GroupwareMachine::texts(notes.begin()->second, "$FILE").front() == "FAX.PCX";
         return copied || GroupwareMachine::notesOf(kReplies).size() == 1;
     }},
};

struct Point {
    const Walk* walk;
    FaultAction action;
    u32 residue;
};

class Faults : public GroupwareMachine, public ::testing::WithParamInterface<Point> {};

TEST_P(Faults, AtEveryWriteOfACycleNothingIsLost)
{
    const Point point = GetParam();
    writeSettings(exportSettings(1) + importSettings(1));
    // Made here, before any fault is armed, so that the later calls only return the kept bytes.
    if (point.walk->task != std::string_view{"exportd"})
        static_cast<void>(stream());
    u32 writes = 0;
    // Residue 3 tries the writes 4, 16, 28 and so on; the 12 residues together reach every write
    // once.
    for (u32 at = 1 + point.residue;; at += kResidues) {
        emptyMachine();
        point.walk->prepare();
        // Armed after the preparation, so the writes that make the input are not counted. A full
        // disk stays full for the rest of the cycle, while a kill needs to strike only once.
        kernel::testing::injectFault(
            {.action = point.action, .atCall = at, .lasting = point.action == FaultAction::DiskFull});
        task(point.walk->task);
        // Asked before the fault is cleared, and cleared before the check, which itself copies
        // files and runs the parser.
        const bool happened = kernel::testing::faultHappened();
        kernel::testing::clearFault();
        EXPECT_TRUE(point.walk->nothingLost()) << point.walk->task << " at write " << at;
        // Comes after the check, so the last pass, where no fault struck, is checked as well.
        if (!happened)
            break;
        writes = at;
    }
    // Guards against a walk that ends too early to prove anything. Residue 9 tries 10 and then 22,
    // so it passes only if the cycle makes at least 22 writes.
    EXPECT_GT(writes, 10U) << "the walk went through the cycle's writes";
}

// A mail whose stream was made but that could not then be deleted stays in the mailbox; the task's later
// cycles pass it over rather than send the host the same document once a cycle.
TEST_F(GroupwareMachine, AMailThatCouldNotBeDeletedAfterItsStreamGoesOutOnlyOnceARun)
{
    writeSettings(exportSettings(3));
    u32 kept = 0;
    for (u32 at = 1;; ++at) {
        emptyMachine();
        GroupwareMachine::post(kExportMailbox, mail());
        // Counts and fails only writes whose path contains the mailbox; the task lives on and can
        // run into its next cycle.
        kernel::testing::injectFault({.action = FaultAction::Fail, .atCall = at, .pathPart = kExportMailbox});
        task("exportd");
        const bool happened = kernel::testing::faultHappened();
        kernel::testing::clearFault();
        const auto streams =
            std::ranges::count_if(GroupwareMachine::names(kExportDirectory), [](const auto& name) {
                return interchange::tasks::isNumberedName(name, 'C', "CIF");
            });
        EXPECT_LE(streams, 1) << "the mailbox's write " << at << " failed";
        // Counts the points where stream and mail both exist. Without one such point the limit
        // above would hold without the case ever having come up.
        if (streams == 1 && GroupwareMachine::notesOf(kExportMailbox).size() == 1)
            ++kept;
        if (!happened)
            break;
    }
    EXPECT_GT(kept, 0U) << "a failed write of the mailbox kept the mail after its stream was made";
}

// Gives names such as "exportdKilledAtWrite0Of12": letters and digits only, as the test framework
// requires, and different for each point.
std::string nameOf(const ::testing::TestParamInfo<Point>& info)
{
    return std::string{info.param.walk->task} +
           (info.param.action == FaultAction::Die ? "Killed" : "OutOfDisk") + "AtWrite" +
           std::to_string(info.param.residue) + "Of" + std::to_string(kResidues);
}

std::vector<Point> points()
{
    std::vector<Point> all;
    // Taken by reference because each point keeps the walk's address; the address of a copy would
    // dangle. Three walks, two actions and 12 residues make 72 tests.
    for (const Walk& walk : kWalks)
        for (const FaultAction action : {FaultAction::Die, FaultAction::DiskFull})
            for (u32 residue = 0; residue < kResidues; ++residue)
                all.push_back({&walk, action, residue});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Tasks, Faults, ::testing::ValuesIn(points()), nameOf);

} // namespace
} // namespace lumaris::test
