// The services upgrade, answered as an administrator would. This program does not link the base services'
// library, which would start them as it attaches, so that only the processes that a test starts have them.
#include "base/utility/config.h"
#include "base/utility/startup.h"
#include "outside/object-server/service.h"
#include "outside/sqlite/database.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/testing.h"
#include "platform/window/driver.h"
#include "setup/upgrade/upgrade.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace lumaris::test {
namespace {

constexpr const char* kProduct = "C:\\LUMARIS";
constexpr const char* kDatabase = "C:\\OMS_DB";
constexpr const char* kCatalog = "C:\\OMS_DB\\OBJECTS.DB";

enum Box : u16 { kSucceeded = 6005, kFailed = 6006, kBackUpFirst = 6007, kServicesActive = 6013 };

struct Program {
    const char* newFile;
    const char* oldFile;
};
constexpr Program kPrograms[] = {
    {"C:\\LUMARIS\\CONVERT\\STGRNEW.EXE", "C:\\LUMARIS\\BIN\\QORNSTGR.EXE"},
    {"C:\\LUMARIS\\CONVERT\\OMSMNEW.EXE", "C:\\LUMARIS\\BIN\\QORNOMSM.EXE"},
    {"C:\\LUMARIS\\CONVERT\\STAGNEW.EXE", "C:\\LUMARIS\\QORNSTAG.EXE"},
};

HELPER_PROCESS(holdServices)
{
    auto held = kernel::NamedSemaphore::createOrOpen(kServicesSemaphoreName);
    tellParent(held ? "held" : "not held");
    awaitParent();
    return 0;
}

std::string readFile(const char* path)
{
    return kernel::readWholeFile(path).valueOr("(none)");
}

class Upgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* directory : {"C:\\LUMARIS\\BIN", "C:\\LUMARIS\\CONVERT", kDatabase})
            ASSERT_EQ(kernel::makeDirectories(directory), kernel::Error::None);
        ASSERT_EQ(kernel::Profile::user().writeText(kProductDirectoryKey.application,
                                                    kProductDirectoryKey.key, kProduct),
                  kernel::Error::None);
        setProduct(kMachineTypeKey, kStandaloneMachine);
        setProduct(kDatabasePathKey, kDatabase);
        for (const Program& program : kPrograms)
            ASSERT_EQ(kernel::writeWholeFile(program.oldFile, "old build"), kernel::Error::None);
        // A catalog of the layout before versions.
        {
            sqlite::Database catalog{*kernel::hostPath(kCatalog), sqlite::OpenMode::CreateIfMissing};
            catalog.execute("CREATE TABLE objects (handle INTEGER PRIMARY KEY)");
        }
        ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None);
    }

    static void setProduct(ConfigKey key, std::string_view value)
    {
        const auto profile = kernel::Profile::open(kernel::joinPath(kProduct, kProductProfileName));
        ASSERT_TRUE(profile);
        ASSERT_EQ(profile->writeText(key.application, key.key, value), kernel::Error::None);
    }

    static void underInstaller(std::optional<kernel::NamedSemaphore>& held)
    {
        auto made = kernel::NamedSemaphore::create("\\SEM\\QORNINST");
        ASSERT_TRUE(made);
        held = std::move(*made);
    }

    void TearDown() override { join(); }

    /// Runs the upgrade on a thread of its own, with its own queue, as the program's main thread.
    void run()
    {
        join();
        ended = false;
        worker.emplace([this] {
            setup::runUpgrade();
            ended = true;
        });
    }

    void join()
    {
        if (worker && worker->joinable())
            worker->join();
        worker.reset();
    }

    bool finished() const
    {
        return driver.waitUntil([&] { return ended.load(); });
    }

    /// Waits for the box and answers it; false if another came.
    bool answer(u16 id, win::BoxAnswer with)
    {
        const auto box = driver.waitForBox();
        if (!box || box->id != id) {
            ADD_FAILURE() << "box " << (box ? box->id : 0) << " for " << id << ": " << (box ? box->text : "");
            return false;
        }
        return driver.answerBox(with);
    }

    /// Keeps a picture of the window for a person to look at, when asked to.
    void picture(win::Window window, const char* name) const
    {
        if (const char* pictures = std::getenv("LUMARIS_PICTURES")) {
            EXPECT_TRUE(driver.saveScreenshot(window, std::string{pictures} + "/upgrade-" + name + ".png"));
        }
    }

    /// Warned, the administrator goes on, and the upgrade reports.
    void goOnAndExpect(u16 report)
    {
        ASSERT_TRUE(answer(kBackUpFirst, win::BoxAnswer::No));
        ASSERT_TRUE(answer(report, win::BoxAnswer::Ok));
        ASSERT_TRUE(finished());
    }

    static i64 catalogLayout()
    {
        sqlite::Database catalog{*kernel::hostPath(kCatalog), sqlite::OpenMode::Existing};
        return catalog.value("PRAGMA user_version").value_or(-1);
    }

    win::Driver driver;
    std::optional<std::thread> worker;
    std::atomic<bool> ended = false;
};

TEST_F(Upgrade, WhileAnyProcessHasTheServicesItWaitsAndOnceTheyAreKilledItGoesOn)
{
    Process services = Process::helper("holdServices");
    ASSERT_EQ(services.readLine(), "held");
    run();
    ASSERT_TRUE(answer(kServicesActive, win::BoxAnswer::Retry));
    ASSERT_TRUE(answer(kServicesActive, win::BoxAnswer::Retry)) << "still there";
    services.kill();
    services.wait();
    ASSERT_TRUE(answer(kServicesActive, win::BoxAnswer::Retry)) << "the box was up before the kill";
    // Stopping to back up changes nothing.
    ASSERT_TRUE(answer(kBackUpFirst, win::BoxAnswer::Yes));
    ASSERT_TRUE(finished());
    EXPECT_EQ(catalogLayout(), 0);
    join();

    // Cancel ends it at once.
    Process again = Process::helper("holdServices");
    ASSERT_EQ(again.readLine(), "held");
    run();
    ASSERT_TRUE(answer(kServicesActive, win::BoxAnswer::Cancel));
    ASSERT_TRUE(finished());
}

TEST_F(Upgrade, WhileTheObjectServerRunsItWaitsAndOnceItIsKilledItGoesOn)
{
    // What the object server needs of a standalone machine; it refuses the catalog of the layout before
    // versions, so it gets a new one.
    constexpr const char* kTemp = "C:\\LUMARIS\\TEMP";
    ASSERT_EQ(kernel::makeDirectories(kTemp), kernel::Error::None);
    ASSERT_EQ(kernel::setMachineName("LUMARIS"), kernel::Error::None);
    setProduct(kMachineNameKey, "LUMARIS");
    setProduct(kGlobalServerKey, "LUMARIS");
    setProduct(kTempPathKey, kTemp);
    ASSERT_EQ(kernel::deleteFile(kCatalog), kernel::Error::None);
    const Outcome installed =
        test::run(server::kSetUpProgram, {server::kDefaultStagingPath, server::kDefaultStagingSizeKb});
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    Process objectServer = Process::program(server::kServerProgram);
    ASSERT_TRUE(eventually(server::isListening));
    run();
    ASSERT_TRUE(answer(kServicesActive, win::BoxAnswer::Retry));
    ASSERT_TRUE(answer(kServicesActive, win::BoxAnswer::Retry)) << "the server still runs";
    objectServer.kill();
    ASSERT_TRUE(answer(kServicesActive, win::BoxAnswer::Retry)) << "the box was up before the kill";
    ASSERT_TRUE(answer(kBackUpFirst, win::BoxAnswer::Yes)) << "nothing else has the services";
    ASSERT_TRUE(finished());
}

TEST_F(Upgrade, OnAWorkstationItEndsWithoutAWord)
{
    std::optional<kernel::NamedSemaphore> installer;
    underInstaller(installer);
    setProduct(kMachineTypeKey, kWorkstationMachine);
    run();
    ASSERT_TRUE(finished());
    EXPECT_FALSE(driver.openBox());
    EXPECT_EQ(catalogLayout(), 0);
}

TEST_F(Upgrade, ThePresentNewBuildsReplaceTheirProgramsAfterTheConversion)
{
    std::optional<kernel::NamedSemaphore> installer;
    underInstaller(installer);
    ASSERT_EQ(kernel::writeWholeFile(kPrograms[2].newFile, "new build"), kernel::Error::None);
    run();
    goOnAndExpect(kSucceeded);
    EXPECT_EQ(catalogLayout(), 1);
    EXPECT_EQ(readFile(kPrograms[0].oldFile), "old build");
    EXPECT_EQ(readFile(kPrograms[1].oldFile), "old build");
    EXPECT_EQ(readFile(kPrograms[2].oldFile), "new build");
    EXPECT_FALSE(kernel::pathExists(kPrograms[2].newFile)) << "a good copy takes the new file away";
}

TEST_F(Upgrade, AConverterThatFailsOrIsKilledChangesNoProgram)
{
    std::optional<kernel::NamedSemaphore> installer;
    underInstaller(installer);
    for (const Program& program : kPrograms)
        ASSERT_EQ(kernel::writeWholeFile(program.newFile, "new build"), kernel::Error::None);

    // Killed at its first write of the catalog, the converter leaves an exit code of 0 and a signal.
    kernel::testing::injectFault(
        {.action = kernel::testing::FaultAction::Die, .atCall = 1, .pathPart = "OBJECTS"});
    run();
    goOnAndExpect(kFailed);
    EXPECT_TRUE(kernel::testing::faultHappened());
    kernel::testing::clearFault();
    join();
    EXPECT_EQ(catalogLayout(), 0);

    ASSERT_EQ(kernel::writeWholeFile(kCatalog, "no catalog at all"), kernel::Error::None);
    run();
    goOnAndExpect(kFailed);
    for (const Program& program : kPrograms) {
        EXPECT_EQ(readFile(program.oldFile), "old build") << program.oldFile;
        EXPECT_EQ(readFile(program.newFile), "new build") << program.newFile;
    }
    EXPECT_EQ(readFile(kCatalog), "no catalog at all");
}

TEST_F(Upgrade, AFailedCopyKeepsTheOldProgramWholeAndTheOthersAreStillReplaced)
{
    std::optional<kernel::NamedSemaphore> installer;
    underInstaller(installer);
    for (const Program& program : kPrograms)
        ASSERT_EQ(kernel::writeWholeFile(program.newFile, "new build"), kernel::Error::None);
    kernel::testing::injectFault(
        {.action = kernel::testing::FaultAction::DiskFull, .atCall = 1, .pathPart = "QORNSTGR"});
    run();
    goOnAndExpect(kFailed);
    kernel::testing::clearFault();
    EXPECT_EQ(readFile(kPrograms[0].oldFile), "old build");
    EXPECT_EQ(readFile(kPrograms[0].newFile), "new build") << "kept for another try";
    for (const Program& program : {kPrograms[1], kPrograms[2]}) {
        EXPECT_EQ(readFile(program.oldFile), "new build") << program.oldFile;
        EXPECT_FALSE(kernel::pathExists(program.newFile)) << program.newFile;
    }
    EXPECT_EQ(kernel::listDirectory("C:\\LUMARIS\\BIN").valueOr({}).size(), 2U) << "no copy is left over";
}

TEST_F(Upgrade, TheProgressDialogTurnsItsIndicatorUntilTheConversionIsDone)
{
    std::optional<kernel::NamedSemaphore> installer;
    underInstaller(installer);
    // The converter waits for the catalog while the test holds it, so that the dialog stays up.
    std::optional<sqlite::Database> held{std::in_place, *kernel::hostPath(kCatalog),
                                         sqlite::OpenMode::Existing};
    held->execute("BEGIN EXCLUSIVE");
    run();
    const auto warning = driver.waitForBox();
    ASSERT_TRUE(warning && warning->id == kBackUpFirst);
    picture(warning->window, "warning");
    ASSERT_TRUE(driver.answerBox(win::BoxAnswer::No));

    const win::Dialog progress = driver.waitForDialog(2400);
    ASSERT_TRUE(progress.alive());
    picture(progress, "progress");
    const win::Window indicator = progress.child(2440);
    const auto looks = [&] {
        const win::Image image = driver.grab(indicator);
        return std::vector<u32>(image.pixels().begin(), image.pixels().end());
    };
    const auto turn = [&](int ticks) {
        for (int tick = 0; tick < ticks; ++tick)
            ASSERT_TRUE(driver.fireTimer(indicator, 0));
    };
    const std::vector<u32> first = looks();
    turn(1);
    EXPECT_NE(looks(), first) << "one tick moves the sector";
    turn(12);
    EXPECT_NE(looks(), first) << "half way round";
    picture(progress, "progress-turned");
    turn(11);
    EXPECT_EQ(looks(), first) << "after 24 steps of 15 degrees it starts again";
    EXPECT_EQ(catalogLayout(), 0) << "nothing is converted while the catalog is held";

    held.reset();
    const auto report = driver.waitForBox();
    ASSERT_TRUE(report && report->id == kSucceeded) << (report ? report->text : "no box");
    picture(report->window, "succeeded");
    EXPECT_FALSE(progress.alive()) << "the dialog goes once the work is done";
    ASSERT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
    ASSERT_TRUE(finished());
    EXPECT_EQ(catalogLayout(), 1);
}

} // namespace
} // namespace lumaris::test
