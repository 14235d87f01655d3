// lumaris-bench-migration OBJECTS: a machine of its own whose catalog holds OBJECTS documents that are
// not due yet, with the object server and the mount manager's primary, for the pass of migration that a
// measurement times. Each line "expire" on its input adds ten documents whose time on drive C: has run
// out (it answers "ready"); each line "pass" runs one whole pass, plan and execution, and answers "done"
// and the number of operations that it completed. It ends with its input.
#include "bench/catalog.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/testing.h"
#include "storage/filemgr/filemgr.h"
#include "storage/migration/migration.h"
#include "storage/mount/device_list.h"
#include "storage/mount/mount.h"
#include "store/catalog.h"
#include "store/definitions.h"
#include "store/records.h"
#include "tests/support/store_machine.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace lumaris::bench {
namespace {

constexpr i64 kDay = 86'400'000;
constexpr u16 kRetentionDays = 30;
constexpr int kExpiredEach = 10;
constexpr std::string_view kContents = "a page scanned long ago, whose time on the fixed disk has run out";

u16 packedDay(i64 epochMilliseconds)
{
    const kernel::DateTime day = kernel::toLocalTime(epochMilliseconds);
    return packDate(day.year, day.month, day.day);
}

bool require(Code code)
{
    return code == Code::Ok;
}

/// A document of the group that entered it on the day of `epochMilliseconds`.
bool storeDocument(u16 stgGroup, i64 epochMilliseconds)
{
    kernel::testing::setClock(kernel::toLocalTime(epochMilliseconds));
    LmsStatus status;
    if (!require(callSync(LmsCreateObject, &status, u8{0}, nullptr, 0, 0, stgGroup, nullptr,
                          AccessMode::Normal, kNoCancel, kKeepOpen)))
        return false;
    const auto hObjAcc = static_cast<HOBJACC>(status.usAux);
    test::replaceContents(hObjAcc, kContents);
    return require(callSync(LmsCloseObject, &status, hObjAcc, kCommitChanges));
}

int serve(u32 objects)
{
    if (kernel::failed(kernel::createMachine()))
        return EXIT_FAILURE;
    // The machine's day stands still, so that the documents that are not due stay so however long the
    // measurement runs.
    test::startBaseMachine();
    const i64 today = kernel::epochMilliseconds();
    test::installObjectStore();
    const Placement placement = addRetainingGroup(kRetentionDays);
    Placement young = placement;
    young.classDate = packedDay(today);
    addObjectsWithoutFiles(objects, young);
    const test::Process server = test::startObjectServer();
    kernel::testing::setClock(kernel::toLocalTime(today));

    LmsStatus status;
    std::array<u8, mount::kCfgRecordSize> record{};
    mount::writeCfgRecord(record, mount::fixedDiskRecord());
    auto* block = static_cast<MounterClientBlock*>(
        kernel::createSharedSegment("", sizeof(MounterClientBlock)).valueOr(nullptr));
    if (!require(MntCfgAddDeviceMgr(record.data(), &status)) || !require(MntInitPrimary(0, &status)) ||
        !block || !require(MntInitSecondary(kernel::segmentHandle(block).valueOr(0), &status)) ||
        !require(OmsFmInit(&status)))
        return EXIT_FAILURE;

    const migration::Window window{kernel::toLocalTime(today - kDay), kernel::toLocalTime(today + kDay)};
    for (std::string line = test::awaitParent(); !line.empty(); line = test::awaitParent()) {
        if (line == "expire") {
            bool stored = true;
            for (int n = 0; n < kExpiredEach && stored; ++n)
                stored = storeDocument(placement.stgGroup, today - (kRetentionDays + 1) * kDay);
            kernel::testing::setClock(kernel::toLocalTime(today));
            test::tellParent(stored ? "ready" : "failed");
        } else if (line == "pass") {
            u32 completed = 0;
            const migration::Progress progress = [&](std::string_view message, u32 number) {
                if (message == "Completed Operations: ")
                    completed = number;
            };
            const Code code = migration::DoMigPerProcessing(window, block, progress, &status);
            test::tellParent(code == Code::Ok ? "done " + std::to_string(completed) : "failed");
        }
    }
    return EXIT_SUCCESS;
}

} // namespace
} // namespace lumaris::bench

int main(int argc, char** argv)
{
    if (argc != 2)
        return EXIT_FAILURE;
    try {
        return lumaris::bench::serve(static_cast<lumaris::u32>(std::strtoul(argv[1], nullptr, 10)));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return EXIT_FAILURE;
    }
}
