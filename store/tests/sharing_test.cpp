// One object server for many: the processes of its machine at once, and the workstations.

#include "outside/object-server/service.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/text.h"
#include "store/tests/store_test.h"
#include "tests/support/eventually.h"
#include "tests/support/isolation.h"

#include <map>

namespace lumaris::test {
namespace {

using ::testing::UnorderedElementsAreArray;

constexpr int kProcesses = 16;
constexpr int kRounds = 4;

/// Creates, reads, changes and deletes objects, and tells the parent those that it keeps, with their
/// contents. Exits with 1 when something reads back wrong, and dies when the store refuses a call.
HELPER_PROCESS(useTheStore)
{
    kernel::attachToMachine();
    for (int round = 0; round < kRounds; ++round) {
        const std::string contents = formatText("process %s, round %d", arguments.at(0).c_str(), round);
        const HOBJ hObj = storeObject(contents);
        if (objectContents(hObj) != contents)
            return 1;
        overwriteObject(hObj, contents + ", changed");
        if (objectContents(hObj) != contents + ", changed")
            return 1;
        LmsStatus status;
        if (round % 2 == 0 && callSync(LmsDeleteObject, &status, hObj) != Code::Ok)
            return 1;
        if (round % 2 != 0)
            tellParent(std::to_string(hObj) + ' ' + contents + ", changed");
    }
    return 0;
}

class Sharing : public StoreTest {};

TEST_F(Sharing, SixteenProcessesAtOnceLeaveACatalogThatMatchesTheFiles)
{
    std::vector<Process> users;
    for (int process = 0; process < kProcesses; ++process)
        users.push_back(Process::helper("useTheStore", {std::to_string(process)}));
    std::map<HOBJ, std::string> kept;
    for (Process& user : users) {
        for (std::string line = user.readLine(); !line.empty(); line = user.readLine()) {
            const size_t space = line.find(' ');
            kept[static_cast<HOBJ>(std::stoul(line.substr(0, space)))] = line.substr(space + 1);
        }
        EXPECT_EQ(user.wait(), 0);
    }

    ASSERT_EQ(kept.size(), size_t{kProcesses * kRounds / 2});
    std::vector<HOBJ> handles;
    std::vector<std::string> files;
    for (const auto& [hObj, contents] : kept) {
        handles.push_back(hObj);
        EXPECT_EQ(objectContents(hObj), contents);
        const OmsObjectRecord record = objectRecord(hObj);
        EXPECT_EQ(record.ulFileSize, contents.size());
        files.emplace_back(kernel::fileNameOf(record.szPath));
    }
    EXPECT_THAT(storedObjects(), UnorderedElementsAreArray(handles));
    EXPECT_THAT(dataFiles(), UnorderedElementsAreArray(files));
    EXPECT_THAT(workingCopies(), IsEmpty());
}

/// This machine is a workstation of HQ, whose server holds the objects. It knows the server by a
/// network name as long as it may be.
class Workstation : public BaseMachine {
protected:
    static constexpr const char* kServerName = "HEADQUARTER";

    MachineIdentity identity() const override { return {kWorkstationMachine, "PC7", kServerName}; }

    /// The workstation's store starts up only once it can reach the server.
    void install() override
    {
        const ProcessOptions onServer{.machine = scratchDirectory() + "/hq"};
        const Outcome made = run("lumaris", {"init", "--name", "HQ", "--server"}, onServer);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        server_.emplace(Process::program(server::kServerProgram, {}, onServer));
        ASSERT_EQ(kernel::addRemoteMachine(kServerName, onServer.machine), kernel::Error::None);
        // The server names the working copies that it shares by its own name.
        ASSERT_EQ(kernel::addRemoteMachine("HQ", onServer.machine), kernel::Error::None);
        const std::string pipe = std::string{"\\\\"} + kServerName + store::kObjectServerPipe;
        ASSERT_TRUE(eventually([&] { return static_cast<bool>(kernel::Pipe::open(pipe)); }));
    }

    std::optional<Process> server_;
};

TEST_F(Workstation, StoresAndOpensTheObjectsOfItsServer)
{
    const HOBJ hObj = storeObject("kept on HQ");
    EXPECT_EQ(objectContents(hObj), "kept on HQ");
    overwriteObject(hObj, "changed from PC7");

    const HOBJACC hObjAcc = openObject(hObj, OpenMode::Read);
    EXPECT_EQ(contentsOfOpen(hObjAcc), "changed from PC7");
    LmsStatus status;
    ASSERT_EQ(callSync(LmsQueryObject, &status, hObj), Code::Ok);
    const kernel::SegmentPtr<ObjectQueryRecord> query{status.valueAs<ObjectQueryRecord>()};
    EXPECT_EQ(query->usStgGroup, kDefaultStorageGroup);
    EXPECT_EQ(callSync(LmsCloseObject, &status, hObjAcc, kDiscardChanges), Code::Ok);

    // Nothing of it is on the workstation's own drives.
    EXPECT_FALSE(kernel::pathExists("C:\\OMS_DATA"));
    EXPECT_EQ(callSync(LmsDeleteObject, &status, hObj), Code::Ok);
}

} // namespace
} // namespace lumaris::test
