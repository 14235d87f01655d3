// QORNADMN, as a boot starts it.
#include "base/utility/log.h"
#include "outside/administration/services.h"
#include "outside/object-server/service.h"
#include "outside/optical-library/library.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/module.h"
#include "platform/kernel/queue.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "platform/kernel/thread.h"
#include "storage/filemgr/filemgr.h"
#include "storage/mount/device_list.h"
#include "storage/mount/mount.h"
#include "storage/mount/tables.h"
#include "store/definitions.h"
#include "store/protocol/functions.h"
#include "store/protocol/messages.h"
#include "store/request.h"
#include "tests/support/eventually.h"
#include "tests/support/store_machine.h"

#include <regex>

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

/// A client of the mount manager, which loads it by name as every process but the primary does.
struct MountClient {
    kernel::Result<kernel::Module> library = kernel::Module::load(mount::kLibraryName);
    MounterClientBlock* block = static_cast<MounterClientBlock*>(
        kernel::createSharedSegment("", sizeof(MounterClientBlock)).valueOr(nullptr));
    LmsStatus status;

    template <typename Entry>
    Entry* entry(const char* name) const
    {
        return library->entry<Entry>(name).valueOr(nullptr);
    }

    /// Registers, and queues a mount of the volume that waits as long as it takes; the mount id, or 0.
    u16 request(const mount::Identity& identity)
    {
        if (!library || !block ||
            entry<decltype(MntInitSecondary)>("MntInitSecondary")(kernel::segmentHandle(block).valueOr(0),
                                                                  &status) != Code::Ok)
            return 0;
        mount::writeIdentity(block->identity, identity);
        mount::writeVolumeData(block->data, {});
        block->completion.set();
        u16 mountId = 0;
        if (entry<decltype(MntMountVolume)>("MntMountVolume")(block->identity, 0, 1, &block->completion,
                                                              block->data, &mountId, &status) != Code::Ok)
            return 0;
        return mountId;
    }

    std::string answer() const
    {
        return std::to_string(
            toNumber(decodeStatus(std::span<const u8, kStatusSize>{block->status}).usReturnCode));
    }
};

/// Mounts drive C:, tells the answer, and dismounts when told to.
HELPER_PROCESS(mountThroughTheAdministrationProgram)
{
    kernel::attachToMachine();
    MountClient client;
    const kernel::VolumeLabel label = *kernel::volumeLabel('C');
    const u16 mountId = client.request({label.label, label.serial, 1});
    if (mountId == 0 || kernel::failed(client.block->completion.wait()))
        return 1;
    const mount::VolumeData data = mount::readVolumeData(client.block->data);
    tellParent(client.answer() + " " + std::to_string(data.state) + " " + data.path);
    awaitParent();
    tellParent(std::to_string(
        toNumber(client.entry<decltype(MntDismountVolume)>("MntDismountVolume")(mountId, &client.status))));
    return 0;
}

/// Asks for a volume, by its class, name and number in hexadecimal: it tells its mount id, and then the
/// answer. With a fourth argument it goes on holding the volume until told.
HELPER_PROCESS(waitForVolume)
{
    kernel::attachToMachine();
    MountClient client;
    const u16 mountId =
        client.request({arguments.at(1), static_cast<u32>(std::stoul(arguments.at(2), nullptr, 16)),
                        static_cast<u8>(std::stoi(arguments.at(0)))});
    if (mountId == 0)
        return 1;
    tellParent(std::to_string(mountId));
    if (kernel::failed(client.block->completion.wait()))
        return 1;
    tellParent(client.answer());
    if (arguments.size() > 3)
        awaitParent(); // holds the volume
    return 0;
}

/// A megabyte that tells its offsets apart.
std::string documentBytes(char seed)
{
    std::string bytes(1 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(seed + i % 251);
    return bytes;
}

/// Writes a megabyte made from the seed into a new object of the group, or into the object given by
/// its handle: it tells the handle, and then the code of the close. With a fourth argument it waits
/// to be told before it closes.
HELPER_PROCESS(closeInTheArchive)
{
    kernel::attachToMachine();
    LmsStatus status;
    HOBJACC hObjAcc = 0;
    HOBJ hObj = 0;
    if (arguments.at(0) == "new") {
        if (callSync(LmsCreateObject, &status, u8{0}, nullptr, 0, 0,
                     static_cast<u16>(std::stoi(arguments.at(1))), nullptr, AccessMode::Normal, kNoCancel,
                     kKeepOpen) != Code::Ok)
            return 1;
        hObjAcc = status.usAux;
        hObj = static_cast<HOBJ>(status.ulValue);
    } else {
        hObj = static_cast<HOBJ>(std::stoul(arguments.at(0)));
        hObjAcc = openObject(hObj, OpenMode::Update);
    }
    replaceContents(hObjAcc, documentBytes(arguments.at(2).at(0)));
    tellParent(std::to_string(hObj));
    if (arguments.size() > 3)
        awaitParent();
    tellParent(std::to_string(toNumber(callSync(LmsCloseObject, &status, hObjAcc, kCommitChanges))));
    return 0;
}

/// Opens the object for reading, able to give up: it says when it waits, gives up when told, and
/// tells the code of the open.
HELPER_PROCESS(giveUpReading)
{
    kernel::attachToMachine();
    kernel::RamSemaphore cancel;
    cancel.set();
    Code opened = Code::Ok;
    auto opener = kernel::Thread::start([&] {
        LmsStatus status;
        opened =
            callSync(LmsOpenObject, &status, static_cast<HOBJ>(std::stoul(arguments.at(0))), OpenMode::Read,
                     AccessMode::Normal, kOpenShared, 0, kernel::SemaphoreHandle{cancel}.value());
    });
    tellParent("waiting");
    awaitParent();
    cancel.clear();
    opener->join();
    tellParent(std::to_string(toNumber(opened)));
    return 0;
}

/// Moves the object into the group and class through the file manager, as the migration program does,
/// and tells the code and the completion flag.
HELPER_PROCESS(moveThroughTheFileManager)
{
    kernel::attachToMachine();
    // By name, after the primary: as the migration program, which links them, starts.
    const auto mounter = kernel::Module::load(mount::kLibraryName);
    const auto files = kernel::Module::load("QORNOMFM");
    auto* block = static_cast<MounterClientBlock*>(
        kernel::createSharedSegment("", sizeof(MounterClientBlock)).valueOr(nullptr));
    if (!mounter || !files || !block)
        return 1;
    new (block) MounterClientBlock{};
    LmsStatus status;
    if (files->entry<decltype(OmsFmInit)>("OmsFmInit").valueOr(nullptr)(&status) != Code::Ok ||
        mounter->entry<decltype(MntInitSecondary)>("MntInitSecondary")
                .valueOr(nullptr)(kernel::segmentHandle(block).valueOr(0), &status) != Code::Ok)
        return 1;
    const Code moved = files->entry<decltype(OmsFmMoveObj)>("OmsFmMoveObj")
                           .valueOr(nullptr)(static_cast<HOBJ>(std::stoul(arguments.at(0))),
                                             static_cast<u16>(std::stoi(arguments.at(1))),
                                             static_cast<u8>(std::stoi(arguments.at(2))), 0, block, &status);
    tellParent(std::to_string(toNumber(moved)) + " " + std::to_string(status.usAux));
    return 0;
}

class Administration : public BaseMachine {
protected:
    void TearDown() override
    {
        EXPECT_EQ(run("lumaris", {"stop"}).exitCode, 0);
        BaseMachine::TearDown();
    }

    /// A library of two drives with VOL1 on its shelf, the storage class that names its device manager
    /// (and the fixed disks' after it, when asked), the group ARCHIVE that keeps documents on VOL1, and a
    /// start. The class's id, or 0.
    u8 startWithAnOpticalLibrary(bool alsoFixedDisks = false)
    {
        installObjectStore();
        if (!optical::setDrives({"X:", "Y:"}).empty() ||
            !optical::createVolume({.name = "VOL1", .number = 0x123ABC, .capacityMb = 10}).empty())
            return 0;
        LmsStatus status;
        const u32 drives = 1U << ('X' - 'A') | 1U << ('Y' - 'A');
        if (mount::writeDeviceList({mount::fixedDiskRecord(), {"QORNPRDM", "Optical library", drives, ""}},
                                   &status) != Code::Ok)
            return 0;
        u8 stgClass = 0;
        {
            // The class and the volume are defined through a server of their own before the start.
            const Process server = startObjectServer();
            if (callSync(LmsDefineObjectStgClass, &status, "OPTICAL", u16{0}, "QORNPRDM") != Code::Ok)
                return 0;
            stgClass = static_cast<u8>(status.usAux);
            if (alsoFixedDisks && callSync(LmsAddStgClassDLL, &status, stgClass, "QORNFIXD") != Code::Ok)
                return 0;
            const MgtClassEntry station{stgClass, 0};
            if (callSync(LmsDefineObjectMgtClass, &status, "ARCHIVE", u32{0}, u32{0}, u16{1}, &station) !=
                    Code::Ok ||
                callSync(LmsDefineObjectStgGroup, &status, u16{status.usAux}, "ARCHIVE") != Code::Ok)
                return 0;
            archive = status.usAux;
            char name[] = "VOL1";
            const VolumeLocation shelf{"SHELF", ""};
            if (callSync(LmsAddObjectStgGroupVol, &status, name, 0x123ABC, stgClass, u16{0}, archive,
                         &shelf) != Code::Ok)
                return 0;
        }
        OmsWsCleanup(); // the next request finds the server of the start
        return run("QORNADMN").exitCode == 0 ? stgClass : 0;
    }

    u16 archive = 0;

    /// `lumaris admin volume` with the arguments.
    static Outcome admin(const kernel::Arguments& arguments)
    {
        kernel::Arguments command{"admin", "volume"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run("lumaris", command, {.captureErrors = true});
    }

    /// Waits for the prompt, and answers it once the volume is in the drive.
    static void insertAndAnswer(const char* drive)
    {
        Outcome shown;
        EXPECT_TRUE(eventually([&] { return (shown = admin({"prompt"})).exitCode == 0; }));
        EXPECT_THAT(shown.output, ::testing::HasSubstr("0012:3ABC"));
        ASSERT_EQ(optical::insertVolume("VOL1", drive), "");
        EXPECT_EQ(admin({"answer", "inserted", drive}).exitCode, 0);
    }

    static std::vector<kernel::ProcessId> running(const char* program)
    {
        std::vector<kernel::ProcessId> found;
        for (const kernel::ProcessInfo& process : kernel::runningProcesses())
            if (equalsIgnoringCase(process.program, program))
                found.push_back(process.id);
        return found;
    }
};

TEST_F(Administration, ReturnsWhenTheServicesListenAndLeavesAReaderThatKeepsTheEntries)
{
    installObjectStore();
    const Outcome started = run("QORNADMN", {}, {.captureErrors = true});
    ASSERT_EQ(started.exitCode, 0) << started.output;
    EXPECT_TRUE(services::allListening());

    const auto queue = kernel::QueueWriter::open(services::kAdministrationQueue);
    ASSERT_TRUE(queue) << "the reader has registered its queue";
    EXPECT_THAT(running("QORNADMN"), ::testing::ElementsAre(queue->owner()));
    LOGADMIN(toNumber(Code::NoMemory), "AdministrationTest", 1, nullptr);
    EXPECT_THAT(run("lumaris", {"admin", "log", "--admin"}).output,
                ::testing::HasSubstr("There is not enough memory"))
        << "the reader takes the entry and leaves it in the log";

    EXPECT_EQ(run("QORNADMN").exitCode, 0) << "a second start finds all running";
    EXPECT_TRUE(eventually([] { return running("QORNADMN").size() == 1; })) << "and no second reader";
}

TEST_F(Administration, MakesItsReaderThePrimaryOfTheMountManagerWithTheFixedDisks)
{
    installObjectStore();
    // A machine made before the mount manager has no list of device managers.
    const Outcome started = run("QORNADMN", {}, {.captureErrors = true});
    ASSERT_EQ(started.exitCode, 0) << started.output;

    const auto queue = kernel::QueueWriter::open(mount::kQueryQueue);
    ASSERT_TRUE(queue) << "the mount manager serves once the start returns";
    EXPECT_THAT(running("QORNADMN"), ::testing::ElementsAre(queue->owner()));
    std::vector<mount::DevMgrCfgRecord> records;
    LmsStatus status;
    ASSERT_EQ(mount::readDeviceList(records, &status), Code::Ok);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].module, "QORNFIXD");
    EXPECT_EQ(records[0].displayName, "Fixed disks");
}

TEST_F(Administration, ServesAClientsMountAndAnswersItsDismountOnceThePrimaryHasEnded)
{
    installObjectStore();
    ASSERT_EQ(run("QORNADMN").exitCode, 0);
    Process client = Process::helper("mountThroughTheAdministrationProgram");
    EXPECT_EQ(client.readLine(), "0 8 C:");

    const auto primary = kernel::QueueWriter::open(mount::kQueryQueue);
    ASSERT_TRUE(primary);
    kernel::killProcess(primary->owner());
    ASSERT_FALSE(kernel::failed(kernel::waitForProcessEnd(primary->owner())));
    client.writeLine();
    EXPECT_EQ(client.readLine(), std::to_string(toNumber(Code::SystemFailure)))
        << "the queues have gone with the primary, and nobody waits for it";
}

TEST_F(Administration, RefusesToStartWhileAProcessOfAnEarlierStartHasTheMountManagerLoaded)
{
    installObjectStore();
    const auto earlier = kernel::NamedSemaphore::create(mount::kStartupSemaphore);
    ASSERT_TRUE(earlier);
    const Outcome started = run("QORNADMN", {}, {.captureErrors = true});
    EXPECT_NE(started.exitCode, 0);
    EXPECT_THAT(started.output, ::testing::HasSubstr("still has the mount manager loaded"));
}

TEST_F(Administration, ConfiguresDeviceManagersAsTheMountManagerReadsThem)
{
    const auto admin = [](const kernel::Arguments& arguments) {
        kernel::Arguments command{"admin", "device-manager"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run("lumaris", command, {.captureErrors = true});
    };
    EXPECT_EQ(admin({"add", "qornprdm", "--name", "Optical library", "--drives", "X:Y:"}).exitCode, 0);
    EXPECT_EQ(admin({"add", "QORNTEST", "--name", "Test", "--value", "7", "--parameters", "AGE=60"}).exitCode,
              0);
    EXPECT_THAT(admin({"add", "QORNPRDM", "--name", "Again"}).output,
                ::testing::HasSubstr("configured already"));
    EXPECT_NE(admin({"add", "QORNSEMI", "--name", "A;B"}).exitCode, 0);
    EXPECT_NE(admin({"add", "QORNBAD", "--name", "Bad", "--drives", "X"}).exitCode, 0);

    std::vector<mount::DevMgrCfgRecord> records;
    LmsStatus status;
    ASSERT_EQ(mount::readDeviceList(records, &status), Code::Ok);
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].module, "QORNPRDM");
    EXPECT_EQ(records[0].value, 1U << 23 | 1U << 24) << "bit 0 is drive A:";
    EXPECT_EQ(records[1].parameters, "AGE=60");
    EXPECT_THAT(admin({"list"}).output, ::testing::HasSubstr("QORNPRDM  0x01800000  Optical library"));

    EXPECT_EQ(admin({"delete", "QORNPRDM"}).exitCode, 0);
    EXPECT_NE(admin({"delete", "QORNPRDM"}).exitCode, 0);
    EXPECT_THAT(admin({"delete", "QORNTEST"}).output, ::testing::HasSubstr("No device manager is left"));
}

TEST_F(Administration, AnOperatorSeesRoutesAndCancelsTheRequestsThatWaitForAVolume)
{
    const u8 stgClass = startWithAnOpticalLibrary();
    ASSERT_NE(stgClass, 0);

    Process client = Process::helper("waitForVolume", {std::to_string(stgClass), "VOL1", "123ABC"});
    const std::string mountId = client.readLine();
    // The operator leaves it to the list of waiting requests. Nothing tells the administration program of
    // that: it finds the request when it next reads the list, ten seconds by the machine's clock later.
    kernel::testing::setClock(kernel::localTime());
    EXPECT_TRUE(eventually([&] { return admin({"prompt"}).exitCode == 0; }));
    EXPECT_EQ(admin({"answer", "offline"}).exitCode, 0);
    EXPECT_TRUE(eventually([&] {
        if (run("lumaris", {"admin", "log", "--admin"})
                .output.find("Volume VOL1 (0012:3ABC) is wanted since") != std::string::npos)
            return true;
        kernel::testing::advanceClock(10'000);
        return false;
    })) << "the request is written to the administration log";
    EXPECT_THAT(admin({"waiting"}).output,
                ::testing::ContainsRegex(mountId + " +VOL1 +0012:3ABC +2[0-9]{3}-"));
    const Outcome managers = admin({"managers", mountId});
    EXPECT_EQ(managers.exitCode, 0) << managers.output;
    EXPECT_THAT(managers.output, ::testing::HasSubstr("2  Optical library"));
    EXPECT_THAT(admin({"waiting"}).output, ::testing::HasSubstr("VOL1")) << "it waits on";

    ASSERT_EQ(optical::insertVolume("VOL1", "X:"), "");
    EXPECT_EQ(admin({"route", mountId, "2"}).exitCode, 0);
    EXPECT_EQ(client.readLine(), "0") << "mounted";
    EXPECT_NE(optical::ejectVolume("VOL1", false), "") << "it is held";

    ASSERT_EQ(optical::ejectVolume("VOL1", true), "");
    Process cancelled = Process::helper("waitForVolume", {std::to_string(stgClass), "VOL1", "123ABC"});
    const std::string second = cancelled.readLine();
    EXPECT_TRUE(eventually([&] { return admin({"answer", "offline"}).exitCode == 0; }));
    EXPECT_TRUE(eventually([&] { return admin({"waiting"}).output.find("VOL1") != std::string::npos; }));
    EXPECT_EQ(admin({"cancel", second}).exitCode, 0);
    EXPECT_EQ(cancelled.readLine(), std::to_string(toNumber(Code::Cancelled)));

    EXPECT_NE(admin({"route", second, "2"}).exitCode, 0) << "it is gone";
    EXPECT_NE(admin({"route", "x", "2"}).exitCode, 0);
}

TEST_F(Administration,
       ARequestThatNoManagerOfItsClassReachesWaitsForTheOperatorWhoRoutesItToTheLibrarysPrompt)
{
    const u8 stgClass = startWithAnOpticalLibrary(true);
    ASSERT_NE(stgClass, 0);
    // The date stands still, so the administration program's reading of the list every ten seconds
    // never comes: only the mount manager's message can have it log the request.
    kernel::testing::setClock(kernel::localTime());
    Process client = Process::helper("waitForVolume", {std::to_string(stgClass), "VOL1", "123ABC"});
    const std::string mountId = client.readLine();
    // Neither manager holds VOL1, so nobody has been asked to mount it and no prompt has opened.
    EXPECT_TRUE(eventually([] {
        return run("lumaris", {"admin", "log", "--admin"})
                   .output.find("Volume VOL1 (0012:3ABC) is wanted since") != std::string::npos;
    }));
    EXPECT_THAT(admin({"waiting"}).output, ::testing::ContainsRegex(mountId + " +VOL1"));
    EXPECT_NE(admin({"prompt"}).exitCode, 0);

    EXPECT_EQ(admin({"route", mountId, "2"}).exitCode, 0) << "to the library, which asks for the volume";
    insertAndAnswer("X:");
    EXPECT_EQ(client.readLine(), "0");
}

TEST_F(Administration, WithoutADisplayTheOperatorSeesAndAnswersThePromptFromTheConsole)
{
    const u8 stgClass = startWithAnOpticalLibrary();
    ASSERT_NE(stgClass, 0);
    EXPECT_NE(admin({"answer", "cancel"}).exitCode, 0) << "no prompt is open";
    Process client = Process::helper("waitForVolume", {std::to_string(stgClass), "VOL1", "123ABC"});
    client.readLine();
    Outcome shown;
    EXPECT_TRUE(eventually([&] { return (shown = admin({"prompt"})).exitCode == 0; }));
    EXPECT_THAT(shown.output, ::testing::HasSubstr("Insert the volume VOL1 (number 0012:3ABC)"));
    EXPECT_THAT(shown.output, ::testing::HasSubstr("Drives: X: (chosen) Y:"));

    // Put into Y:, but said to be in X:: the box says so, and its Cancel shows the prompt again.
    ASSERT_EQ(optical::insertVolume("VOL1", "Y:"), "");
    EXPECT_NE(admin({"answer", "inserted", "Q:"}).exitCode, 0) << "no such drive";
    EXPECT_EQ(admin({"answer", "inserted", "X:"}).exitCode, 0);
    EXPECT_TRUE(eventually(
        [&] { return admin({"prompt"}).output.find("not in the chosen drive") != std::string::npos; }));
    EXPECT_NE(admin({"answer", "offline"}).exitCode, 0) << "the box takes inserted or cancel";
    EXPECT_EQ(admin({"answer", "cancel"}).exitCode, 0);
    EXPECT_TRUE(eventually([&] { return admin({"prompt"}).output.find("Drives:") != std::string::npos; }));
    EXPECT_EQ(admin({"answer", "inserted", "y:"}).exitCode, 0);
    EXPECT_EQ(client.readLine(), "0") << "mounted";
    EXPECT_NE(optical::ejectVolume("VOL1", false), "") << "it is held";
    EXPECT_NE(admin({"prompt"}).exitCode, 0) << "nothing is open any more";
}

TEST_F(Administration, AVolumeHeldByAClientThatIsKilledIsGivenBackAtTheNextMountRequest)
{
    const u8 stgClass = startWithAnOpticalLibrary();
    ASSERT_NE(stgClass, 0);
    ASSERT_EQ(optical::insertVolume("VOL1", "X:"), "");
    Process holder = Process::helper("waitForVolume", {std::to_string(stgClass), "VOL1", "123ABC", "hold"});
    holder.readLine();
    ASSERT_EQ(holder.readLine(), "0");
    ASSERT_NE(optical::ejectVolume("VOL1", false), "") << "it is held";
    holder.kill();

    // The next request, for a volume on the shelf, finds the holder gone and gives its volume back
    // through the device manager first.
    Process next = Process::helper("waitForVolume", {std::to_string(stgClass), "VOL2", "0"});
    next.readLine();
    EXPECT_TRUE(eventually([] { return optical::ejectVolume("VOL1", false).empty(); }))
        << "no request holds it any more";
}

TEST_F(Administration, AVolumeHeldByAClientThatIsKilledIsGivenBackWithinAMinuteAndItsDriveServesAnother)
{
    const u8 stgClass = startWithAnOpticalLibrary();
    ASSERT_NE(stgClass, 0);
    ASSERT_EQ(optical::createVolume({.name = "VOL2", .number = 0x456DEF, .capacityMb = 10}), "");
    char name[] = "VOL2";
    const VolumeLocation shelf{"SHELF", ""};
    LmsStatus status;
    ASSERT_EQ(callSync(LmsAddObjectStgGroupVol, &status, name, 0x456DEF, stgClass, u16{0}, archive, &shelf),
              Code::Ok);
    ASSERT_EQ(optical::insertVolume("VOL1", "X:"), "");
    Process holder = Process::helper("waitForVolume", {std::to_string(stgClass), "VOL1", "123ABC", "hold"});
    holder.readLine();
    ASSERT_EQ(holder.readLine(), "0");
    holder.kill();

    // No other request comes: the primary's look for departed clients finds it, once a minute.
    EXPECT_TRUE(eventually([] {
        if (optical::ejectVolume("VOL1", false).empty())
            return true;
        kernel::testing::advanceClock(60'000);
        return false;
    })) << "the probe file has been closed";
    ASSERT_EQ(optical::insertVolume("VOL2", "X:"), "");
    Process next = Process::helper("waitForVolume", {std::to_string(stgClass), "VOL2", "456DEF"});
    next.readLine();
    EXPECT_EQ(next.readLine(), "0") << "the drive, which holds one volume, no longer counts VOL1";
}

TEST_F(Administration, AClientKilledWhileItsRequestWaitsInThePromptHasThePromptClosedWithinAMinute)
{
    const u8 stgClass = startWithAnOpticalLibrary();
    ASSERT_NE(stgClass, 0);
    Process killed = Process::helper("waitForVolume", {std::to_string(stgClass), "VOL1", "123ABC"});
    killed.readLine();
    ASSERT_TRUE(eventually([&] { return admin({"prompt"}).exitCode == 0; }));
    killed.kill();
    // No other request comes: the primary's look for departed clients, once a minute, finds it. A look that
    // began before the kill had been seen finds nothing, so the clock goes on a minute at a time.
    EXPECT_TRUE(eventually([&] {
        if (admin({"prompt"}).exitCode != 0)
            return true;
        kernel::testing::advanceClock(60'000);
        return false;
    })) << "the prompt has closed";

    // The prompt's end wrote nothing into the killed client's block, which the primary has let go of,
    // and nothing of the client holds the volume or a drive.
    ASSERT_EQ(optical::insertVolume("VOL1", "X:"), "");
    Process next = Process::helper("waitForVolume", {std::to_string(stgClass), "VOL1", "123ABC"});
    next.readLine();
    EXPECT_EQ(next.readLine(), "0") << "mounted without a prompt";
    EXPECT_THAT(admin({"waiting"}).output, ::testing::Not(::testing::HasSubstr("VOL1")));
}

TEST_F(Administration,
       ADocumentOfAnArchiveGroupLiesOnTheVolumeThatTheOperatorInsertsAndOpensAgainWithoutAPrompt)
{
    ASSERT_NE(startWithAnOpticalLibrary(), 0);
    Process writer = Process::helper("closeInTheArchive", {"new", std::to_string(archive), "a"});
    const auto hObj = static_cast<HOBJ>(std::stoul(writer.readLine()));
    insertAndAnswer("X:");
    EXPECT_EQ(writer.readLine(), "0") << "the close completes once the volume is mounted";

    const std::string path = formatText("\\OMS_DATA\\%08X.001", hObj);
    EXPECT_EQ(fieldText(objectRecord(hObj).szPath), path);
    const auto file = kernel::fileStatus("X:\\VOL1" + path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 1U << 20);
    // The close gives the volume back: no prompt for the read, and the volume may be ejected after it.
    EXPECT_EQ(objectContents(hObj), documentBytes('a'));
    EXPECT_TRUE(eventually([] { return optical::ejectVolume("VOL1", false).empty(); }));
}

TEST_F(Administration, AWaitingCloseEndsAsTheOperatorRoutesOrCancelsIt)
{
    ASSERT_NE(startWithAnOpticalLibrary(), 0);
    // The operator leaves the prompt, and finds the request among those that wait.
    const auto leftWaiting = [] {
        EXPECT_TRUE(eventually([&] { return admin({"answer", "offline"}).exitCode == 0; }));
        Outcome waiting;
        EXPECT_TRUE(eventually(
            [&] { return (waiting = admin({"waiting"})).output.find("VOL1") != std::string::npos; }));
        std::smatch found;
        const std::string listed = waiting.output;
        EXPECT_TRUE(std::regex_search(listed, found, std::regex{"([0-9]+) +VOL1"})) << listed;
        return found.empty() ? std::string{"0"} : found[1].str();
    };
    Process writer = Process::helper("closeInTheArchive", {"new", std::to_string(archive), "a"});
    const std::string hObj = writer.readLine();
    const std::string mountId = leftWaiting();
    ASSERT_EQ(optical::insertVolume("VOL1", "X:"), "");
    EXPECT_EQ(admin({"route", mountId, "2"}).exitCode, 0);
    EXPECT_EQ(writer.readLine(), "0") << "routed to the library, the close completes";
    ASSERT_TRUE(eventually([] { return optical::ejectVolume("VOL1", false).empty(); }));

    // Opened while the volume is in its drive, and closed after it has left it: the operator cancels the
    // close's request in the prompt, or from the console once it waits.
    ASSERT_EQ(optical::insertVolume("VOL1", "X:"), "");
    for (const bool fromTheConsole : {false, true}) {
        SCOPED_TRACE(fromTheConsole ? "volume cancel" : "the prompt's Cancel");
        Process updater =
            Process::helper("closeInTheArchive", {hObj, "-", fromTheConsole ? "c" : "b", "wait"});
        updater.readLine();
        ASSERT_TRUE(eventually([] { return optical::ejectVolume("VOL1", false).empty(); }));
        updater.writeLine();
        if (fromTheConsole)
            EXPECT_EQ(admin({"cancel", leftWaiting()}).exitCode, 0);
        else
            EXPECT_TRUE(eventually([&] { return admin({"answer", "cancel"}).exitCode == 0; }));
        EXPECT_EQ(updater.readLine(), std::to_string(toNumber(Code::VolumeNotAvailable)));
        EXPECT_THAT(admin({"waiting"}).output, ::testing::Not(::testing::HasSubstr("VOL1")));
        ASSERT_EQ(optical::insertVolume("VOL1", "X:"), "");
        EXPECT_EQ(objectContents(static_cast<HOBJ>(std::stoul(hObj))), documentBytes('a'))
            << "the old contents";
    }
}

TEST_F(Administration, AReaderThatGivesUpClosesItsPromptAndEndsItsRequest)
{
    ASSERT_NE(startWithAnOpticalLibrary(), 0);
    Process writer = Process::helper("closeInTheArchive", {"new", std::to_string(archive), "a"});
    const std::string hObj = writer.readLine();
    insertAndAnswer("X:");
    ASSERT_EQ(writer.readLine(), "0");
    ASSERT_TRUE(eventually([] { return optical::ejectVolume("VOL1", false).empty(); }));

    Process reader = Process::helper("giveUpReading", {hObj});
    reader.readLine();
    EXPECT_TRUE(eventually([&] { return admin({"prompt"}).exitCode == 0; }));
    reader.writeLine();
    EXPECT_EQ(reader.readLine(), std::to_string(toNumber(Code::Cancelled)));
    EXPECT_TRUE(eventually([&] { return admin({"prompt"}).exitCode != 0; })) << "the prompt has closed";
    EXPECT_THAT(admin({"waiting"}).output, ::testing::Not(::testing::HasSubstr("VOL1")));
}

TEST_F(Administration,
       ADocumentMovedOntoLibraryVolumesOpensFromEachAndCrossesBetweenThemThroughTheStagingArea)
{
    const u8 stgClass = startWithAnOpticalLibrary();
    ASSERT_NE(stgClass, 0);
    LmsStatus status;
    ASSERT_EQ(optical::createVolume({.name = "VOL2", .number = 0x456DEF, .capacityMb = 10}), "");
    const MgtClassEntry station{stgClass, 0};
    ASSERT_EQ(callSync(LmsDefineObjectMgtClass, &status, "SECOND", u32{0}, u32{0}, u16{1}, &station),
              Code::Ok);
    ASSERT_EQ(callSync(LmsDefineObjectStgGroup, &status, u16{status.usAux}, "SECOND"), Code::Ok);
    const u16 second = status.usAux;
    char name[] = "VOL2";
    const VolumeLocation shelf{"SHELF", ""};
    ASSERT_EQ(callSync(LmsAddObjectStgGroupVol, &status, name, 0x456DEF, stgClass, u16{0}, second, &shelf),
              Code::Ok);

    const std::string bytes = documentBytes('c');
    const HOBJ hObj = storeObject(bytes);
    ASSERT_EQ(optical::insertVolume("VOL1", "X:"), "");
    const auto move = [&](u16 group) {
        return Process::helper("moveThroughTheFileManager",
                               {std::to_string(hObj), std::to_string(group), std::to_string(stgClass)});
    };
    EXPECT_EQ(move(archive).readLine(), "0 0");
    EXPECT_STREQ(objectRecord(hObj).szVolumeName, "VOL1");
    EXPECT_EQ(objectContents(hObj), bytes) << "opened from the library volume";

    // VOL2 is on the shelf: the copy waits in the staging area while the operator brings it.
    Process mover = move(second);
    Outcome shown;
    EXPECT_TRUE(eventually([&] { return (shown = admin({"prompt"})).exitCode == 0; }));
    EXPECT_THAT(shown.output, ::testing::HasSubstr("VOL2"));
    ASSERT_EQ(optical::insertVolume("VOL2", "Y:"), "");
    EXPECT_EQ(admin({"answer", "inserted", "Y:"}).exitCode, 0);
    EXPECT_EQ(mover.readLine(), "0 0") << "moved, not left for later";
    EXPECT_STREQ(objectRecord(hObj).szVolumeName, "VOL2");
    EXPECT_EQ(objectContents(hObj), bytes);
    for (const std::string& left : kernel::listDirectory(server::kDefaultStagingPath).valueOr({}))
        EXPECT_FALSE(left.starts_with("LMSOMSFM")) << "a staged copy is left: " << left;
}

TEST_F(Administration,
       TheObjectServerRemovesTheFileManagersLeftoverStagedCopiesAtItsStartButNoneThatTheJournalNames)
{
    installObjectStore();
    const std::string staging = server::kDefaultStagingPath;
    {
        // An operation of the journal whose source is a staged copy, named in full.
        const Process earlier = startObjectServer();
        std::array<u8, store::kJournalRecordSize> record{};
        const std::string source = kernel::joinPath(staging, "lmsomsfm.003");
        std::copy(source.begin(), source.end(), record.begin() + 40);
        LmsStatus status;
        ASSERT_EQ(OmsWoGenFr(store::Target::ObjectServer, store::MessageKind::Request,
                             toNumber(store::ServerFunction::RegisterOperation), &status, "R",
                             static_cast<unsigned>(record.size()), record.data()),
                  Code::Ok);
    }
    OmsWsCleanup();
    for (const char* name : {"LMSOMSFM.001", "LMSOMSFM.0A2", "LMSOMSFM.003", "LMSOMSFM.TXT1", "KEEP.001"})
        ASSERT_EQ(kernel::writeWholeFile(kernel::joinPath(staging, name), "staged"), kernel::Error::None);
    const Process server = startObjectServer();
    EXPECT_FALSE(kernel::pathExists(kernel::joinPath(staging, "LMSOMSFM.001")));
    EXPECT_FALSE(kernel::pathExists(kernel::joinPath(staging, "LMSOMSFM.0A2")));
    EXPECT_TRUE(kernel::pathExists(kernel::joinPath(staging, "LMSOMSFM.003"))) << "the replay settles it";
    EXPECT_TRUE(kernel::pathExists(kernel::joinPath(staging, "LMSOMSFM.TXT1"))) << "not a name it makes";
    EXPECT_TRUE(kernel::pathExists(kernel::joinPath(staging, "KEEP.001")));
}

} // namespace
} // namespace lumaris::test
