// A storage group on the volumes of an optical library, made from the console on a new machine as the
// administration guide walks through it, and a document imported into it: the close asks the operator for
// the volume, and the document lies on it once it is in a drive. Then documents that have stayed their
// days on the disk, taken on by QORNMIGR as a person starts it once the machine's clock has moved on; and
// each of its operations (a move to a volume in a drive or through the staging area, a deletion with the
// volume in its drive or on the shelf, the deferred deletion of a file, the replay at the next start) cut
// off by a kill of QORNMIGR or of the object server at each point, after which a stop, a start and one
// pass leave the document whole in the one file that the catalog names, or in none once deleted.
#include "outside/object-server/service.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/process_lock.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "storage/filemgr/journal.h"
#include "storage/mount/mount.h"
#include "storage/mount/records.h"
#include "store/catalog.h"
#include "store/protocol/functions.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"
#include "tests/support/store_machine.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <unistd.h>

namespace lumaris::test {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::string machine()
{
    return scratchDirectory() + "/office";
}

ProcessOptions onTheMachine()
{
    return {.machine = machine(),
            .directory = scratchDirectory(),
            .environment = {"LUMARIS_PASSWORD=secret"},
            .captureErrors = true};
}

Outcome lumaris(const kernel::Arguments& arguments)
{
    return run("lumaris", arguments, onTheMachine());
}

Outcome admin(const kernel::Arguments& arguments)
{
    kernel::Arguments command{"admin"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return lumaris(command);
}

struct Streams {
    int exitCode;
    std::string output;
    std::string errors;
};

/// An administration command whose standard error is kept apart from its output.
Streams adminApart(const kernel::Arguments& arguments)
{
    const std::string errorsFile = scratchDirectory() + "/errors.txt";
    const int errors = ::open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int kept = ::dup(STDERR_FILENO);
    // The child takes this process's standard error, which points at the file while it starts.
    ::dup2(errors, STDERR_FILENO);
    kernel::Arguments command{"admin"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ProcessOptions options = onTheMachine();
    options.captureErrors = false;
    Process process = Process::program("lumaris", command, options);
    ::dup2(kept, STDERR_FILENO);
    ::close(kept);
    ::close(errors);
    process.endInput();
    std::string output = process.readAll();
    const int exitCode = process.wait();
    std::ifstream file{errorsFile};
    return {exitCode, std::move(output), {std::istreambuf_iterator<char>{file}, {}}};
}

/// What the console shows of the definitions, to see that a refusal changed nothing. The free space of
/// drive C: is the host's and changes meanwhile.
std::string definitions()
{
    std::string all;
    for (const char* what : {"storage-class", "management-class", "group"})
        all += admin({what, "list"}).output;
    const std::string volumes = admin({"volume", "list"}).output;
    for (const std::string_view line : splitText(volumes, '\n'))
        if (line.find("FIXED DISK") == std::string::npos)
            all.append(line).append("\n");
    return all;
}

/// A process that has loaded the mount manager, as a client does, and keeps it until it is killed.
HELPER_PROCESS(keepTheMountManagerLoaded)
{
    kernel::attachToMachine();
    const auto library = kernel::Module::load("QORNMNT");
    tellParent(library ? "loaded" : "not loaded");
    awaitParent();
    return 0;
}

template <typename Entry>
Entry* entryOf(const kernel::Module& library, const char* name)
{
    return library.entry<Entry>(name).valueOr(nullptr);
}

/// A client of the mount manager, as the file manager is, which loads it by name: it mounts drive C: by
/// its label and serial and tells what it got, queries C: and a volume that no drive holds, dismounts when
/// told, and keeps the library loaded until it is killed.
HELPER_PROCESS(mountDriveC)
{
    kernel::attachToMachine();
    const auto library = kernel::Module::load("QORNMNT");
    auto* block = static_cast<MounterClientBlock*>(
        kernel::createSharedSegment("", sizeof(MounterClientBlock)).valueOr(nullptr));
    if (!library || !block)
        return 1;
    const auto code = [](Code answer) { return std::to_string(static_cast<i16>(toNumber(answer))); };
    LmsStatus status;
    if (entryOf<decltype(MntInitSecondary)>(*library, "MntInitSecondary")(
            kernel::segmentHandle(block).valueOr(0), &status) != Code::Ok)
        return 1;
    const kernel::VolumeLabel label = *kernel::volumeLabel('C');
    const mount::Identity driveC{label.label, label.serial, 1};
    mount::writeIdentity(block->identity, driveC);
    mount::writeVolumeData(block->data, {});
    block->completion.set();
    u16 mountId = 0;
    if (entryOf<decltype(MntMountVolume)>(*library, "MntMountVolume")(
            block->identity, 0, 1, &block->completion, block->data, &mountId, &status) != Code::Ok ||
        kernel::failed(block->completion.wait()))
        return 1;
    // The answer's code is the second word of the status block.
    const auto answered = static_cast<Code>(block->status[2] | block->status[3] << 8);
    const mount::VolumeData data = mount::readVolumeData(block->data);
    tellParent(code(answered) + " " + std::to_string(data.state) + " " + data.path + " " +
               std::to_string(data.capacityKb) + " " + std::to_string(data.freeKb));

    std::array<u8, 2 * mount::kIdentitySize> identities{};
    std::array<u8, 2 * mount::kDataSize> records{};
    mount::writeIdentity(MutableBytes{identities}.first(mount::kIdentitySize), driveC);
    mount::writeIdentity(MutableBytes{identities}.subspan(mount::kIdentitySize), {"NOSUCHVOL", 7, 1});
    const Code queried = entryOf<decltype(MntQueryVolume)>(*library, "MntQueryVolume")(
        2, identities.data(), records.data(), 4, &status);
    tellParent(code(queried) + " " +
               std::to_string(mount::readVolumeData(Bytes{records}.first(mount::kDataSize)).state) + " " +
               std::to_string(mount::readVolumeData(Bytes{records}.subspan(mount::kDataSize)).state));
    awaitParent();
    tellParent(code(entryOf<decltype(MntDismountVolume)>(*library, "MntDismountVolume")(mountId, &status)));
    awaitParent();
    return 0;
}

TEST(ArchiveRoad, OnANewMachineAClientMountsQueriesAndDismountsDriveCThroughTheAdministrationProgram)
{
    ASSERT_EQ(lumaris({"init"}).exitCode, 0);
    const Outcome started = lumaris({"start"});
    ASSERT_EQ(started.exitCode, 0) << started.output;
    EXPECT_THAT(admin({"device-manager", "list"}).output,
                ContainsRegex("\nQORNFIXD +0x00000000 +Fixed disks\n"));
    EXPECT_THAT(admin({"storage-class", "list"}).output, ContainsRegex("\n +1 FIXED DISK +QORNFIXD\n"));

    for (const char* start : {"the first start", "the second start"}) {
        SCOPED_TRACE(start);
        Process client = Process::helper("mountDriveC", {}, onTheMachine());
        std::istringstream mounted{client.readLine()};
        std::string code, state, path, capacityKb, freeKb;
        mounted >> code >> state >> path >> capacityKb >> freeKb;
        EXPECT_EQ(code + " " + state + " " + path, "0 8 C:");
        EXPECT_NE(capacityKb, "0");
        EXPECT_LE(std::stoull(freeKb), std::stoull(capacityKb));
        // The registry measures a fixed disk's space anew for the list; the host's free space changes
        // meanwhile, its capacity does not.
        EXPECT_THAT(admin({"volume", "list"}).output,
                    ContainsRegex(" +FIXED DISK +DOCUMENTS +" + capacityKb + " +[0-9]+ +C:\n"));
        EXPECT_EQ(client.readLine(), "0 8 0") << "C: is there, the other volume nowhere";
        client.writeLine();
        EXPECT_EQ(client.readLine(), "0") << "dismounted";

        // The client still has the library of this start loaded, so the next start waits for its end.
        ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
        const Outcome refused = lumaris({"start"});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_THAT(refused.output, HasSubstr("still has the mount manager loaded"));
        client.kill();
        const Outcome again = lumaris({"start"});
        ASSERT_EQ(again.exitCode, 0) << again.output;
    }
    EXPECT_EQ(lumaris({"stop"}).exitCode, 0);
}

TEST(ArchiveRoad, AGroupDefinedFromTheConsoleKeepsAnImportedDocumentOnTheVolumeThatTheOperatorInserts)
{
    ASSERT_EQ(lumaris({"init"}).exitCode, 0);
    const Outcome started = lumaris({"start"});
    ASSERT_EQ(started.exitCode, 0) << started.output;

    const kernel::Arguments walk[] = {
        {"device-manager", "add", "QORNPRDM", "--name", "Optical library", "--drives", "X:Y:"},
        {"optical", "drives", "X:", "Y:"},
        {"optical", "create", "VOL1", "--number", "123ABC", "--capacity", "10"},
        {"storage-class", "add", "OPTICAL", "--manager", "QORNPRDM"},
        {"management-class", "add", "ARCHIVE", "OPTICAL:0"},
        {"group", "add", "ARCHIVE", "ARCHIVE"},
        {"volume", "add", "VOL1", "123ABC", "--class", "optical", "--group", "archive", "--location",
         "Shelf 1"},
    };
    for (const kernel::Arguments& step : walk) {
        const Outcome done = admin(step);
        EXPECT_EQ(done.exitCode, 0) << step[0] << ' ' << step[1] << ": " << done.output;
    }
    EXPECT_THAT(admin({"storage-class", "list"}).output, ContainsRegex("\n +2 OPTICAL +QORNPRDM\n"));
    EXPECT_THAT(admin({"management-class", "list"}).output, ContainsRegex("\n +2 ARCHIVE +OPTICAL:0\n"));
    EXPECT_THAT(admin({"group", "list"}).output, ContainsRegex("\n +2 ARCHIVE +ARCHIVE +1\n"));
    EXPECT_THAT(admin({"volume", "list"}).output,
                ContainsRegex("\nVOL1 +0012:3ABC +OPTICAL +ARCHIVE +- +- +Shelf 1\n"));

    // Each mistake is refused with its reason, and nothing is defined by halves.
    const std::string before = definitions();
    const struct {
        kernel::Arguments arguments;
        const char* says;
    } refusals[] = {
        {{"storage-class", "add", "DISKS", "--manager", "QORNFIXD", "QORNNONE"},
         "no configured device manager"},
        {{"storage-class", "add", "DISKS", "--manager", "QORNFIXD", "qornfixd"}, "named twice"},
        {{"storage-class", "add", "optical", "--manager", "QORNPRDM"}, "OPTICAL already"},
        {{"storage-class", "add", std::string(33, 'n'), "--manager", "QORNPRDM"}, "1 to 32 characters"},
        {{"management-class", "add", "YEARLY", "OPTICAL:365", "TAPE:0"}, "no storage class TAPE"},
        {{"management-class", "add", "YEARLY", "OPTICAL"}, "STORAGE-CLASS:DAYS"},
        {{"management-class", "add", "YEARLY", "OPTICAL:70000"}, "STORAGE-CLASS:DAYS"},
        {{"group", "add", "SECOND", "YEARLY"}, "no management class YEARLY"},
        {{"group", "add", "archive", "ARCHIVE"}, "ARCHIVE already"},
        {{"volume", "add", "VOL2", "0", "--class", "OPTICAL", "--group", "ARCHIVE"}, "other than 0"},
        {{"volume", "add", "VOL2", "12G", "--class", "OPTICAL", "--group", "ARCHIVE"}, "hexadecimal"},
        {{"volume", "add", "VOLUME12CHAR", "1", "--class", "OPTICAL", "--group", "ARCHIVE"}, "1 to 11"},
        {{"volume", "add", "VOL2", "1", "--class", "OPTICAL", "--group", "NONE"}, "no storage group NONE"},
        {{"volume", "add", "VOL1", "0012:3ABC", "--class", "OPTICAL", "--group", "ARCHIVE"}, "already"},
        {{"volume", "add", "VOL1", "123ABC", "--class", "FIXED DISK", "--group", "DOCUMENTS"},
         "another storage class"},
        {{"volume", "add", "VOL2", "1", "--class", "OPTICAL", "--group", "ARCHIVE", "--location",
          std::string(129, 'x')},
         "at most 128"},
    };
    for (const auto& refusal : refusals) {
        const Outcome refused = admin(refusal.arguments);
        EXPECT_EQ(refused.exitCode, 1) << refusal.says;
        EXPECT_THAT(refused.output, HasSubstr(refusal.says));
    }
    EXPECT_EQ(definitions(), before);

    // The mount manager learns of the class at its next start, which waits for the last process that
    // has the library of the earlier start.
    Process client = Process::helper("keepTheMountManagerLoaded", {}, onTheMachine());
    ASSERT_EQ(client.readLine(), "loaded");
    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    const Outcome refused = lumaris({"start"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.output, HasSubstr("still has the mount manager loaded")) << refused.output;
    client.kill();
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    ASSERT_EQ(kernel::writeWholeFile(kernel::pathFromHost(scratchDirectory() + "/letter.txt"),
                                     "A letter for the archive.\n"),
              kernel::Error::None);
    Process import = Process::program("lumaris", {"run", "LM2IMPRT", "letter.txt", ":ASCII:", "-GARCHIVE"},
                                      onTheMachine());
    Outcome prompt;
    EXPECT_TRUE(eventually([&] { return (prompt = admin({"volume", "prompt"})).exitCode == 0; }));
    EXPECT_THAT(prompt.output, HasSubstr("Insert the volume VOL1 (number 0012:3ABC)"));
    EXPECT_EQ(admin({"optical", "insert", "VOL1", "X:"}).exitCode, 0);
    EXPECT_EQ(admin({"volume", "answer", "inserted", "X:"}).exitCode, 0);
    EXPECT_EQ(import.wait(), 0) << "the import closes its document once the volume is in";

    const auto files = kernel::listDirectory(kernel::pathFromHost(machine() + "/drives/X/VOL1/OMS_DATA"));
    ASSERT_TRUE(files);
    EXPECT_THAT(*files, ::testing::ElementsAre(::testing::MatchesRegex("[0-9A-F]{8}\\.001")));
    EXPECT_THAT(admin({"volume", "list"}).output,
                ContainsRegex("\nVOL1 +0012:3ABC +OPTICAL +ARCHIVE +10240 "))
        << "its space is known once it has been mounted";
    EXPECT_TRUE(eventually([] {
        return admin({"optical", "eject", "VOL1"}).exitCode == 0;
    })) << "given back after the close";

    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    EXPECT_THAT(admin({"group", "list"}).output, HasSubstr("the services do not run"));
    EXPECT_THAT(admin({"group", "list"}).output, Not(HasSubstr("ARCHIVE")));
}

/// Moves the machine's clock on for all its processes, and tells the date that it shows then as the
/// migration program writes it: month, day, year since 1900.
HELPER_PROCESS(moveTheClockOn)
{
    kernel::attachToMachine();
    kernel::testing::advanceClock(std::stoll(arguments.at(0)));
    const kernel::DateTime now = kernel::localTime();
    tellParent(formatText("%02u/%02u/%02u", unsigned{now.month}, unsigned{now.day}, now.year - 1900U));
    return 0;
}

/// The object's record in the catalog, if it has one.
std::optional<OmsObjectRecord> catalogRecord(HOBJ hObj)
{
    OmsObjectRecord record;
    LmsStatus status;
    if (OmsWsGetRecord(hObj, &record, nullptr, kRecordData | kRecordQuiet, &status) != Code::Ok)
        return std::nullopt;
    return record;
}

/// The volume that the catalog names for the object, or "none" when it has no record, and then its
/// contents, read through the object server into the host file given.
HELPER_PROCESS(readTheDocument)
{
    kernel::attachToMachine();
    const auto hObj = static_cast<HOBJ>(std::stoul(arguments.at(0), nullptr, 16));
    const std::optional<OmsObjectRecord> record = catalogRecord(hObj);
    tellParent(record ? record->szVolumeName : "none");
    if (!record)
        return 0;
    const kernel::Error written =
        kernel::writeWholeFile(kernel::pathFromHost(arguments.at(1)), objectContents(hObj));
    return written == kernel::Error::None ? 0 : 1;
}

std::vector<std::string> filesIn(const std::string& hostDirectory)
{
    return kernel::listDirectory(kernel::pathFromHost(hostDirectory)).valueOr({});
}

std::string hostFile(const std::string& hostPath)
{
    return kernel::readWholeFile(kernel::pathFromHost(hostPath)).valueOr("?");
}

/// Drive C:'s volume and number, as the registry knows them.
std::vector<std::string> diskVolume()
{
    std::vector<std::string> disk;
    const std::string volumes = admin({"volume", "list"}).output;
    for (const std::string_view line : splitText(volumes, '\n'))
        if (line.find("FIXED DISK") != std::string_view::npos) {
            for (const std::string_view word : splitText(line, ' '))
                if (!word.empty() && disk.size() < 2)
                    disk.emplace_back(word);
            break;
        }
    return disk;
}

/// The library at X: and Y: with the volumes VOL1 and VOL2, and its storage class.
void addTheLibrary()
{
    const kernel::Arguments library[] = {
        {"device-manager", "add", "QORNPRDM", "--name", "Optical library", "--drives", "X:Y:"},
        {"optical", "drives", "X:", "Y:"},
        {"optical", "create", "VOL1", "--number", "123ABC", "--capacity", "600"},
        {"optical", "create", "VOL2", "--number", "456DEF", "--capacity", "600"},
        {"storage-class", "add", "OPTICAL", "--manager", "QORNPRDM"},
    };
    for (const kernel::Arguments& step : library) {
        const Outcome done = admin(step);
        EXPECT_EQ(done.exitCode, 0) << step[0] << ' ' << step[1] << ": " << done.output;
    }
}

/// Migration may run at any time of any day; the services start again to take in the new classes, and
/// VOL1 goes into drive X: while VOL2 stays on the shelf.
void openEveryDayAndInsertVol1()
{
    for (const char* day : {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"})
        ASSERT_EQ(admin({"migration", "set", day, "00:00", "--to-next"}).exitCode, 0);
    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    ASSERT_EQ(admin({"optical", "insert", "VOL1", "X:"}).exitCode, 0);
}

const std::string& diskFiles()
{
    static const std::string directory = machine() + "/drives/C/OMS_DATA";
    return directory;
}

/// Imports a letter into the group, and gives the name of the one file that it adds to the directory
/// (C:'s unless said), which is named after the document's handle.
std::string importInto(const std::string& group, const std::string& text,
                       const std::string& directory = diskFiles())
{
    const std::string letter = group + ".txt";
    EXPECT_EQ(kernel::writeWholeFile(kernel::pathFromHost(scratchDirectory() + "/" + letter), text),
              kernel::Error::None);
    const std::vector<std::string> before = filesIn(directory);
    ProcessOptions options = onTheMachine();
    options.environment.push_back("LM2IMP-STGGROUP=" + group);
    const Outcome imported = run("lumaris", {"run", "LM2IMPRT", letter, ":ASCII:"}, options);
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    std::vector<std::string> added;
    for (const std::string& name : filesIn(directory))
        if (std::find(before.begin(), before.end(), name) == before.end())
            added.push_back(name);
    EXPECT_THAT(added, ElementsAre(::testing::MatchesRegex("[0-9A-F]{8}\\.001")));
    return added.empty() ? std::string{} : added[0];
}

/// Reads the migration program's lines up to the end of a pass, and tells whether the pass ended.
bool readPass(Process& migration, std::string* lines = nullptr)
{
    for (;;) {
        const std::string line = migration.readLine();
        if (line.empty())
            return false;
        if (lines)
            *lines += line + "\n";
        if (line.find("Completed Operations") != std::string::npos)
            return true;
    }
}

TEST(MigrationRoad, APassThirtyOneDaysOnMovesADocumentToTheVolumeInTheDriveAndDeletesOneAtItsLastStation)
{
    ASSERT_EQ(lumaris({"init"}).exitCode, 0);
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    const std::vector<std::string> disk = diskVolume();
    ASSERT_EQ(disk.size(), 2U);

    // ARCHIVED keeps a document on the disk for 30 days and then in the library for ever; DISPOSED
    // deletes it after its 30 days on the disk; KEPT would keep it there for 18,262 days.
    const kernel::Arguments filing[] = {
        {"group", "add", "ARCHIVED", "ARCHIVED"},
        {"group", "add", "DISPOSED", "DISPOSED"},
        {"group", "add", "KEPT", "KEPT"},
        {"volume", "add", disk[0], disk[1], "--class", "FIXED DISK", "--group", "ARCHIVED"},
        {"volume", "add", "VOL1", "123ABC", "--class", "OPTICAL", "--group", "ARCHIVED", "--location",
         "Shelf 1"},
        {"volume", "add", "VOL2", "456DEF", "--class", "OPTICAL", "--group", "ARCHIVED", "--location",
         "Shelf 1"},
        {"volume", "add", disk[0], disk[1], "--class", "FIXED DISK", "--group", "DISPOSED"},
        {"volume", "add", disk[0], disk[1], "--class", "FIXED DISK", "--group", "KEPT"},
    };
    const struct {
        kernel::Arguments arguments;
        bool warns; ///< that its documents are deleted
    } classes[] = {
        {{"management-class", "add", "ARCHIVED", "FIXED DISK:30", "OPTICAL:0"}, false},
        {{"management-class", "add", "DISPOSED", "FIXED DISK:30"}, true},
        {{"management-class", "add", "KEPT", "fixed disk:18262"}, true},
    };
    addTheLibrary();
    for (const auto& added : classes) {
        const Streams done = adminApart(added.arguments);
        EXPECT_EQ(done.exitCode, 0) << done.errors;
        EXPECT_THAT(done.output, HasSubstr("Defined the management class " + added.arguments[2]));
        const std::string warning =
            "lumaris: warning: its documents are deleted once they have stayed " +
            added.arguments.back().substr(added.arguments.back().rfind(':') + 1) +
            " days in FIXED DISK, its last station. 0 days there keeps them for ever.\n";
        EXPECT_EQ(done.errors, added.warns ? warning : "") << added.arguments[2];
    }
    for (const kernel::Arguments& step : filing) {
        const Outcome done = admin(step);
        EXPECT_EQ(done.exitCode, 0) << step[0] << ' ' << step[1] << ": " << done.output;
    }
    openEveryDayAndInsertVol1();

    const auto import = [](const std::string& group) {
        return importInto(group, "A letter filed into " + group + ".\n");
    };
    const std::string archived = import("ARCHIVED");
    const std::string disposed = import("DISPOSED");
    const std::string kept = import("KEPT");
    ASSERT_FALSE(archived.empty() || disposed.empty() || kept.empty());
    const std::string archivedBytes = hostFile(diskFiles() + "/" + archived);
    const auto handleOf = [](const std::string& file) { return file.substr(0, 8); };
    const auto read = [&](const std::string& file) {
        Process reader =
            Process::helper("readTheDocument",
                            {handleOf(file), scratchDirectory() + "/read-" + handleOf(file)}, onTheMachine());
        const std::string volume = reader.readLine();
        EXPECT_EQ(reader.wait(), 0) << file;
        return std::pair{volume, hostFile(scratchDirectory() + "/read-" + handleOf(file))};
    };
    const auto [diskVolume, readBefore] = read(archived);
    EXPECT_EQ(diskVolume, disk[0]);
    EXPECT_THAT(readBefore, HasSubstr("A letter filed into ARCHIVED."));

    Process clock = Process::helper("moveTheClockOn", {std::to_string(i64{31} * 86'400'000)}, onTheMachine());
    const std::string date = clock.readLine();
    ASSERT_EQ(clock.wait(), 0);
    Process migration = Process::program("lumaris", {"run", "QORNMIGR"}, onTheMachine());
    std::string lines;
    readPass(migration, &lines);
    // The pass takes the volume C: once; of its two operations, the deletion has the lower target group.
    const std::string stamp = date + R"( \d\d:\d\d:\d\d:\d\d )";
    const auto decimal = [&](const std::string& file) {
        return std::to_string(std::stoul(handleOf(file), nullptr, 16));
    };
    const std::regex expected{
        stamp + "Migration waiting: 0\n" + stamp + "OmsFmDeleteObj - HOBJ: " + decimal(disposed) + "\n" +
        stamp + "Function Completed - Result: 0\n" + stamp + "OmsFmMoveObj - HOBJ: " + decimal(archived) +
        "\n" + stamp + "Function Completed - Result: 0\n" + stamp + "Migration Complete: 0\n" + stamp +
        "Attempted Operations: 2\n" + stamp + "Completed Operations: 2\n"};
    EXPECT_TRUE(std::regex_match(lines, expected)) << lines;

    // The document lies on VOL1, under the name that it had on C:, and only there.
    EXPECT_THAT(filesIn(machine() + "/drives/X/VOL1/OMS_DATA"), ElementsAre(archived));
    EXPECT_EQ(hostFile(machine() + "/drives/X/VOL1/OMS_DATA/" + archived), archivedBytes);
    EXPECT_THAT(filesIn(diskFiles()), ElementsAre(kept)) << "the moved and the deleted copies are gone";
    const auto [archiveVolume, readAfter] = read(archived);
    EXPECT_EQ(archiveVolume, "VOL1");
    EXPECT_EQ(readAfter, readBefore);
    EXPECT_EQ(read(disposed).first, "none");
    EXPECT_EQ(read(kept).first, disk[0]);

    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    EXPECT_EQ(migration.wait(), 254) << "ended before the services";
}

// Without its mount manager the object server can mount no volume of a library, and a migration started
// then would leave its copies through the staging area for later: a start whose mount manager failed says
// so at once, rather than after a silent wait, and does not report success.
TEST(MigrationRoad, AStartWhoseMountManagerFailsSaysSoAtOnceAndFails)
{
    ASSERT_EQ(lumaris({"init"}).exitCode, 0);
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    // The mount manager starts when one of its device managers does: here the only one is nowhere.
    ASSERT_EQ(admin({"device-manager", "add", "NOSUCHDM", "--name", "Gone", "--drives", "W:"}).exitCode, 0);
    ASSERT_EQ(admin({"device-manager", "delete", "QORNFIXD"}).exitCode, 0);
    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    const Outcome started = lumaris({"start"});
    EXPECT_EQ(started.exitCode, 1) << started.output;
    EXPECT_THAT(
        started.output,
        HasSubstr("lumaris: the mount manager did not start, so no volume of a library can be mounted. "
                  "See services.log"));
    EXPECT_THAT(started.output, Not(HasSubstr("Waiting"))) << "nothing to wait for";
    EXPECT_THAT(started.output, HasSubstr("The object server is running.")) << "the rest of the machine runs";

    ASSERT_EQ(admin({"device-manager", "add", "QORNFIXD", "--name", "Fixed disks"}).exitCode, 0);
    ASSERT_EQ(admin({"device-manager", "delete", "NOSUCHDM"}).exitCode, 0);
    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    const Outcome mended = lumaris({"start"});
    EXPECT_EQ(mended.exitCode, 0) << mended.output;
    EXPECT_THAT(mended.output, Not(HasSubstr("lumaris:")));
    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
}

/// Stays on the machine through the stops and starts of its services, so that the clock that it moves
/// on and the kill that it plans outlast them. It takes one order a line: "clock MS" moves the clock on;
/// "kill SITE N" plans the kill of the migration program at its N-th file write ("write"), before its
/// N-th request to the object server ("send") or after its N-th answer ("receive"), or of the object
/// server at its own N-th write ("server"); "fell" tells whether the kill fell, and "happened" tells it and
/// forgets the kill.
HELPER_PROCESS(holdTheMachine)
{
    kernel::attachToMachine();
    tellParent("attached");
    for (std::string order = awaitParent(); !order.empty(); order = awaitParent()) {
        const std::vector<std::string_view> words = splitText(order, ' ');
        if (words[0] == "clock") {
            kernel::testing::advanceClock(std::stoll(std::string{words.at(1)}));
            tellParent("moved");
        } else if (words[0] == "kill") {
            const std::string_view site = words.at(1);
            const std::string program = site == "server" ? server::kServerProgram : "QORNMIGR";
            kernel::ProcessId target = 0;
            for (const kernel::ProcessInfo& process : kernel::runningProcesses())
                if (upperAscii(process.program) == program)
                    target = process.id;
            kernel::testing::Fault fault{.action = kernel::testing::FaultAction::Die,
                                         .atCall = static_cast<u32>(std::stoul(std::string{words.at(2)})),
                                         .process = target};
            if (site == "send" || site == "receive") {
                fault.site = site == "send" ? kernel::testing::FaultSite::PipeSend
                                            : kernel::testing::FaultSite::PipeReceive;
                fault.pathPart =
                    store::kObjectServerPipe + std::string{site == "send" ? " SEND" : " RECEIVE"};
            }
            if (target != 0)
                kernel::testing::injectFault(fault);
            tellParent(target != 0 ? "planned" : program + " does not run");
        } else if (words[0] == "fell") {
            tellParent(kernel::testing::faultHappened() ? "yes" : "no");
        } else if (words[0] == "happened") {
            tellParent(kernel::testing::faultHappened() ? "yes" : "no");
            kernel::testing::clearFault();
        }
    }
    return 0;
}

/// Tells what the catalog names for the object (its volume and path, or "none"), how many operations
/// the journal holds, and how many functions are deferred, one line each.
HELPER_PROCESS(inspectTheObject)
{
    kernel::attachToMachine();
    const std::optional<OmsObjectRecord> record =
        catalogRecord(static_cast<HOBJ>(std::stoul(arguments.at(0), nullptr, 16)));
    tellParent(record ? std::string{record->szVolumeName} + " " + record->szPath : "none");
    for (const store::ServerFunction function :
         {store::ServerFunction::QueryOperations, store::ServerFunction::QueryDeferred}) {
        LmsStatus reply;
        const Code code = filemgr::serverRequest(function, &reply, "");
        if (reply.ulValue != 0)
            kernel::freeSegment(reply.valueAs<u8>());
        tellParent(code == Code::Ok ? std::to_string(reply.usAux) : "code " + std::to_string(toNumber(code)));
    }
    return 0;
}

/// QORNMIGR as a person starts it, its lines read as they come, so that a test can wait for the end of
/// a pass or for the program's end, whichever comes first.
class Migration {
public:
    Migration() : process_{Process::program("lumaris", {"run", "QORNMIGR"}, onTheMachine())}
    {
        reader_ = std::thread{[this] {
            for (std::string line = process_.readLine(); !line.empty(); line = process_.readLine()) {
                {
                    const std::lock_guard guard{mutex_};
                    lines_ += line + "\n";
                }
                if (line.find("Completed Operations") != std::string::npos)
                    ++passes_;
            }
            ended_ = true;
        }};
    }
    Migration(const Migration&) = delete;
    Migration& operator=(const Migration&) = delete;
    /// A test that failed half-way stops the services, which end the program.
    ~Migration()
    {
        if (reader_.joinable()) {
            if (!ended_)
                lumaris({"stop"});
            reader_.join();
        }
    }

    u32 passes() const { return passes_; }
    /// What it has written so far, for a failure's message.
    std::string lines() const
    {
        const std::lock_guard guard{mutex_};
        return lines_;
    }
    bool ended() const { return ended_; }
    int wait()
    {
        reader_.join();
        return process_.wait();
    }

private:
    Process process_;
    std::atomic<u32> passes_{0};
    std::atomic<bool> ended_{false};
    mutable std::mutex mutex_;
    std::string lines_;
    std::thread reader_;
};

/// The file manager's staging area record, in the library's shared data, or null.
u8* stagingAreaRecord(const kernel::Module& library)
{
    using StagingAreas = u8*();
    StagingAreas* stagingAreas = entryOf<StagingAreas>(library, "_LOCALSTAGINGAREAS");
    return stagingAreas ? stagingAreas() : nullptr;
}

/// Holds the file manager's start-up lock until told, so that the process that then waits for it can be
/// aimed at before it replays the journal.
HELPER_PROCESS(holdTheStartUp)
{
    kernel::attachToMachine();
    const auto library = kernel::Module::load("QORNOMFM");
    u8* record = library ? stagingAreaRecord(*library) : nullptr;
    if (!record)
        return 1;
    // The start-up lock lies six bytes before the staging area's record in the library's shared data.
    auto* lock = reinterpret_cast<kernel::ProcessLock*>(record - 6);
    if (lock->request() != kernel::Error::None)
        return 1;
    tellParent("held");
    awaitParent();
    return lock->release() == kernel::Error::None ? 0 : 1;
}

/// What the pass that is killed does with each new document.
enum class Road : u8 {
    Move,    ///< moves it from C: to VOL1, which is in its drive
    Stage,   ///< moves it from VOL1 to VOL2 on the shelf, through the staging area
    Delete,  ///< deletes it at its last station, VOL1, in its drive
    Offline, ///< the same with VOL1 on the shelf: the deletion of its file is deferred
    File,    ///< carries out the deferred deletion of its file once VOL1 is back
    Replay,  ///< replays, at the start after a move that was cut off once committed
};

struct KillWalk {
    Road road;
    const char* site;
    u32 first;
    u32 stride = 2;
};

/// The move's writes before the deletion of its source: a kill there leaves the committed move to the replay.
constexpr u32 kWritesBeforeTheSourceGoes = 6;
constexpr i64 kDay = 86'400'000;

class KilledMigration : public ::testing::TestWithParam<KillWalk> {};

TEST_P(KilledMigration, LeavesEachDocumentInTheOneFileThatTheCatalogNamesAfterAStopAStartAndAPass)
{
    const KillWalk walk = GetParam();
    const Road road = walk.road;
    ASSERT_EQ(lumaris({"init"}).exitCode, 0);
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    const std::vector<std::string> disk = diskVolume();
    ASSERT_EQ(disk.size(), 2U);
    addTheLibrary();
    const std::string volume1 = machine() + "/drives/X/VOL1";
    const std::string staging = machine() + "/drives/C/STAGING";

    // ARCHIVED takes documents from C: into the library; STAGED from VOL1 to VOL2, a volume of another
    // class; DISPOSED deletes them from VOL1 after their 30 days.
    std::vector<kernel::Arguments> filing;
    std::string group = "ARCHIVED";
    std::string arrives = diskFiles();
    std::string goesTo = "VOL1";
    if (road == Road::Move || road == Road::Replay) {
        filing = {{"management-class", "add", "ARCHIVED", "FIXED DISK:30", "OPTICAL:0"},
                  {"group", "add", "ARCHIVED", "ARCHIVED"},
                  {"volume", "add", disk[0], disk[1], "--class", "FIXED DISK", "--group", "ARCHIVED"},
                  {"volume", "add", "VOL1", "123ABC", "--class", "OPTICAL", "--group", "ARCHIVED"},
                  {"volume", "add", "VOL2", "456DEF", "--class", "OPTICAL", "--group", "ARCHIVED"}};
    } else if (road == Road::Stage) {
        group = "STAGED";
        arrives = volume1 + "/OMS_DATA";
        goesTo = "VOL2";
        filing = {{"storage-class", "add", "SHELVED", "--manager", "QORNPRDM"},
                  {"management-class", "add", "STAGED", "OPTICAL:30", "SHELVED:0"},
                  {"group", "add", "STAGED", "STAGED"},
                  {"volume", "add", "VOL1", "123ABC", "--class", "OPTICAL", "--group", "STAGED"},
                  {"volume", "add", "VOL2", "456DEF", "--class", "SHELVED", "--group", "STAGED"}};
    } else {
        group = "DISPOSED";
        arrives = volume1 + "/OMS_DATA";
        goesTo = "none";
        filing = {{"management-class", "add", "DISPOSED", "OPTICAL:30"},
                  {"group", "add", "DISPOSED", "DISPOSED"},
                  {"volume", "add", "VOL1", "123ABC", "--class", "OPTICAL", "--group", "DISPOSED"}};
    }
    for (const kernel::Arguments& step : filing) {
        const Outcome done = admin(step);
        ASSERT_EQ(done.exitCode, 0) << step[0] << ' ' << step[1] << ": " << done.output;
    }
    openEveryDayAndInsertVol1();

    Process keeper = Process::helper("holdTheMachine", {}, onTheMachine());
    ASSERT_EQ(keeper.readLine(), "attached");
    const auto order = [&](const std::string& line) {
        keeper.writeLine(line);
        return keeper.readLine();
    };
    // Each program's first pass finds nothing due, and it then sleeps until the clock moves on.
    auto migration = std::make_unique<Migration>();
    ASSERT_TRUE(eventually([&] { return migration->passes() == 1 || migration->ended(); }));
    ASSERT_EQ(migration->passes(), 1U);

    // The operator puts VOL2 into Y: when a mount asks for it; VOL1, while it is on the shelf, does not
    // come.
    const bool prompts = road == Road::Stage || road == Road::Offline || road == Road::File;
    bool volume1Away = false;
    const auto operate = [&] {
        if (!prompts)
            return;
        const Outcome prompt = admin({"volume", "prompt"});
        if (prompt.exitCode != 0)
            return;
        if (prompt.output.find("VOL2") != std::string::npos) {
            admin({"optical", "insert", "VOL2", "Y:"});
            admin({"volume", "answer", "inserted", "Y:"});
        } else if (prompt.output.find("VOL1") != std::string::npos) {
            if (volume1Away) {
                admin({"volume", "answer", "cancel"});
            } else {
                admin({"optical", "insert", "VOL1", "X:"});
                admin({"volume", "answer", "inserted", "X:"});
            }
        }
    };
    // Where an object's file may lie: on C:, in the staging area, and on either volume in a drive or on
    // the shelf.
    std::vector<std::string> directories{diskFiles(), staging};
    for (const char* volume : {"VOL1", "VOL2"})
        for (const char* place : {"drives/X/", "drives/Y/", "optical/shelf/"})
            directories.push_back(machine() + "/" + place + volume + "/OMS_DATA");
    // Every file there, known by its volume (or C: or STAGING) and name, whichever drive the volume is in,
    // and told as empty or by its size.
    const auto everyFile = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& directory : directories) {
            std::string place = directory.substr(machine().size() + 1);
            for (const char* drive : {"drives/C/", "drives/X/", "drives/Y/", "optical/shelf/"})
                if (place.starts_with(drive))
                    place = place.substr(std::string_view{drive}.size());
            for (const std::string& name : filesIn(directory)) {
                const std::string contents = hostFile(directory + "/" + name);
                files[place + "/" + name] =
                    contents.empty() ? "empty" : std::to_string(contents.size()) + " bytes";
            }
        }
        return files;
    };
    const auto emptyFiles = [&] {
        int empty = 0;
        for (const std::string& directory : directories)
            for (const std::string& name : filesIn(directory))
                empty += hostFile(directory + "/" + name).empty() ? 1 : 0;
        return empty;
    };
    const auto stagedCopies = [&] {
        const std::vector<std::string> names = filesIn(staging);
        return std::count_if(names.begin(), names.end(),
                             [](const std::string& name) { return name.starts_with("LMSOMSFM"); });
    };
    const bool server = std::string_view{walk.site} == "server";
    const std::string kill = "kill " + std::string{walk.site} + " ";
    // A killed object server leaves the pass without an answer; the pass then ends and the program
    // waits for the next window, until the services are stopped.
    const auto passEnds = [&](u32 before, bool orKilled) {
        return eventually([&] {
            operate();
            return migration->passes() > before || migration->ended() || (orKilled && order("fell") == "yes");
        });
    };
    const auto restart = [&](const std::string& where) {
        ASSERT_EQ(lumaris({"stop"}).exitCode, 0) << where;
        migration->wait();
        const Outcome started = lumaris({"start"});
        ASSERT_EQ(started.exitCode, 0) << where << ": " << started.output;
    };

    u32 point = walk.first;
    int killedWithAStagedCopy = 0;
    for (;; point += walk.stride) {
        const std::string where = std::string{walk.site} + " " + std::to_string(point);
        SCOPED_TRACE(where);
        const std::string file =
            importInto(group, "A letter moved while killed at " + where + ".\n", arrives);
        ASSERT_FALSE(file.empty());
        const std::string bytes = hostFile(arrives + "/" + file);
        const int emptyBefore = emptyFiles();
        const std::map<std::string, std::string> filesBefore = everyFile();
        if (road == Road::Offline || road == Road::File) {
            ASSERT_TRUE(eventually([] { return admin({"optical", "eject", "VOL1"}).exitCode == 0; }));
            volume1Away = true;
        }
        i64 onwards = 31 * kDay;
        if (road == Road::File) {
            // A pass while VOL1 is away defers the deletion of the file; the next one, a day later with
            // VOL1 back, carries it out.
            const u32 before = migration->passes();
            ASSERT_EQ(order("clock " + std::to_string(onwards)), "moved");
            ASSERT_TRUE(passEnds(before, false));
            ASSERT_EQ(migration->passes(), before + 1) << "the deletion deferred";
            ASSERT_EQ(admin({"optical", "insert", "VOL1", "X:"}).exitCode, 0);
            volume1Away = false;
            onwards = kDay;
        }
        if (road == Road::Replay) {
            // The move is cut off once committed: the journal keeps its record for the next start.
            ASSERT_EQ(order("kill write " + std::to_string(kWritesBeforeTheSourceGoes + 1)), "planned");
            ASSERT_EQ(order("clock " + std::to_string(onwards)), "moved");
            ASSERT_TRUE(eventually([&] { return migration->ended(); }));
            ASSERT_EQ(order("happened"), "yes");
            restart(where);
            Process inspector = Process::helper("inspectTheObject", {file.substr(0, 8)}, onTheMachine());
            EXPECT_THAT(inspector.readLine(), ::testing::StartsWith("VOL1 ")) << "committed";
            EXPECT_EQ(inspector.readLine(), "1") << "the journal's records";
            inspector.readLine();
            ASSERT_EQ(inspector.wait(), 0);
            if (server) {
                ASSERT_EQ(order(kill + std::to_string(point)), "planned");
                migration = std::make_unique<Migration>();
            } else {
                // The new program waits for the start-up lock until its kill is planned.
                Process lock = Process::helper("holdTheStartUp", {}, onTheMachine());
                ASSERT_EQ(lock.readLine(), "held");
                migration = std::make_unique<Migration>();
                ASSERT_TRUE(eventually([&] { return order(kill + std::to_string(point)) == "planned"; }));
                lock.writeLine();
                ASSERT_EQ(lock.wait(), 0);
            }
        } else {
            ASSERT_EQ(order(kill + std::to_string(point)), "planned");
            ASSERT_EQ(order("clock " + std::to_string(onwards)), "moved");
        }
        ASSERT_TRUE(passEnds(road == Road::Replay ? 0 : migration->passes(), server));
        const bool killed = order("happened") == "yes";
        // The program writes its first line once its start, and with it the replay, is over.
        const bool pastTheReplay = !migration->lines().empty();
        if (killed && stagedCopies() > 0)
            ++killedWithAStagedCopy;
        if (!server) {
            EXPECT_EQ(migration->ended(), killed);
        }
        restart(where);
        if (road == Road::Offline) {
            ASSERT_EQ(admin({"optical", "insert", "VOL1", "X:"}).exitCode, 0);
            volume1Away = false;
        }
        migration = std::make_unique<Migration>();
        ASSERT_TRUE(eventually([&] {
            operate();
            return migration->passes() == 1 || migration->ended();
        }));
        ASSERT_EQ(migration->passes(), 1U);

        // The document lies in the file that the catalog names and in no other, or in none once deleted;
        // the journal and the deferred functions are empty, and the staging area holds nothing of it.
        Process inspector = Process::helper("inspectTheObject", {file.substr(0, 8)}, onTheMachine());
        const std::string named = inspector.readLine();
        EXPECT_EQ(inspector.readLine(), "0") << "the journal's records";
        EXPECT_EQ(inspector.readLine(), "0") << "the deferred functions";
        EXPECT_EQ(inspector.wait(), 0);
        std::vector<std::string> holding;
        for (const std::string& directory : directories)
            for (const std::string& name : filesIn(directory))
                if (hostFile(directory + "/" + name) == bytes)
                    holding.push_back(directory + "/" + name);
        if (goesTo == "none") {
            EXPECT_EQ(named, "none");
            EXPECT_THAT(holding, ::testing::IsEmpty());
        } else {
            ASSERT_THAT(named, ::testing::StartsWith(goesTo + " \\OMS_DATA\\")) << migration->lines();
            EXPECT_THAT(holding, ElementsAre(::testing::EndsWith("/" + goesTo + "/OMS_DATA/" +
                                                                 named.substr(named.rfind('\\') + 1))));
        }
        EXPECT_EQ(stagedCopies(), 0);
        EXPECT_LE(emptyFiles(), emptyBefore + 1) << "at most the placeholder of the copy";
        // Beside it, a kill leaves nothing but the empty placeholder that a copy makes on its destination
        // just before the journal records the copy: no part of a copy, anywhere.
        const std::string namedFile = goesTo + "/OMS_DATA/" + named.substr(named.rfind('\\') + 1);
        std::vector<std::string> leftOver;
        for (const auto& [file, size] : everyFile())
            if (!filesBefore.contains(file) && file != namedFile)
                leftOver.push_back(file + " " + size);
        if (killed && goesTo != "none") {
            EXPECT_THAT(leftOver,
                        ::testing::AnyOf(::testing::IsEmpty(),
                                         ElementsAre(::testing::MatchesRegex(
                                             goesTo + "/OMS_DATA/[0-9A-F]{8}\\.[0-9A-F]{3} empty"))));
        } else {
            EXPECT_THAT(leftOver, ::testing::IsEmpty());
        }
        if (road == Road::Stage) {
            ASSERT_TRUE(eventually([] { return admin({"optical", "eject", "VOL2"}).exitCode == 0; }));
        }
        if (!killed || ::testing::Test::HasFailure() || (road == Road::Replay && pastTheReplay))
            break;
    }
    EXPECT_GT(point, walk.first) << "the walk killed the operation";
    // Only the copy's writes are sure to fall while the staged copy is there.
    if (road == Road::Stage && std::string_view{walk.site} == "write") {
        EXPECT_GT(killedWithAStagedCopy, 0) << "the move went through the staging area";
    }
    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    EXPECT_EQ(migration->wait(), 254);
}

/// Every point of each site of the road, dealt out over as many cases as the site's stride, so that each
/// case stays short.
std::vector<KillWalk> everyPoint()
{
    const struct {
        Road road;
        const char* site;
        u32 stride;
    } sites[] = {
        {Road::Move, "write", 2},    {Road::Move, "send", 3},       {Road::Move, "receive", 4},
        {Road::Move, "server", 2},   {Road::Stage, "write", 2},     {Road::Stage, "send", 4},
        {Road::Stage, "receive", 5}, {Road::Stage, "server", 1},    {Road::Delete, "write", 1},
        {Road::Delete, "send", 3},   {Road::Delete, "receive", 4},  {Road::Delete, "server", 1},
        {Road::Offline, "send", 4},  {Road::Offline, "receive", 5}, {Road::Offline, "server", 1},
        {Road::File, "write", 1},    {Road::File, "send", 3},       {Road::File, "receive", 4},
        {Road::File, "server", 1},   {Road::Replay, "send", 3},     {Road::Replay, "receive", 3},
        {Road::Replay, "server", 1},
    };
    std::vector<KillWalk> walks;
    for (const auto& site : sites)
        for (u32 first = 1; first <= site.stride; ++first)
            walks.push_back({site.road, site.site, first, site.stride});
    return walks;
}

INSTANTIATE_TEST_SUITE_P(Roads, KilledMigration, ::testing::ValuesIn(everyPoint()));

} // namespace
} // namespace lumaris::test
