// A mount of drive C: through the mount manager and its fixed disks, against the exchange that it rests
// on: a data-less queue element to another process that answers by clearing a semaphore in shared memory.
#include "storage/mount/mount.h"

#include "bench/pair.h"
#include "outside/administration/services.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/module.h"
#include "platform/kernel/queue.h"
#include "storage/mount/device_list.h"
#include "storage/mount/tables.h"
#include "tests/support/store_machine.h"

namespace lumaris::bench {
namespace {

constexpr std::string_view kRequests = "\\QUEUES\\BENCH\\MOUNTS";
constexpr std::string_view kAnswers = "\\SHAREMEM\\BENCH\\ANSWERS";

/// The client side of the mount manager, which a client loads by name once the primary serves.
struct Mounter {
    decltype(&MntInitSecondary) initSecondary = nullptr;
    decltype(&MntMountVolume) mountVolume = nullptr;
    decltype(&MntDismountVolume) dismountVolume = nullptr;
    MounterClientBlock* block = nullptr;
};

/// A machine whose administration program is the primary, with this process as its client.
const Mounter* mounter()
{
    // The set-up runs on the first call and its result is kept, since the benchmark function is
    // called several times in one process. The early returns leave block null, which the
    // function's last line turns into a null result.
    static const Mounter loaded = [] {
        Mounter result;
        test::startBaseMachine();
        test::installObjectStore();
        LmsStatus status;
        // The device list is written before the administration program runs, and the || keeps the
        // program from starting if that write fails.
        if (mount::writeDeviceList({mount::fixedDiskRecord()}, &status) != Code::Ok ||
            test::run(services::kAdministrationProgram).exitCode != 0)
            return result;
        const auto library = kernel::Module::load(mount::kLibraryName);
        if (!library)
            return result;
        result.initSecondary =
            library->entry<decltype(MntInitSecondary)>("MntInitSecondary").valueOr(nullptr);
        result.mountVolume = library->entry<decltype(MntMountVolume)>("MntMountVolume").valueOr(nullptr);
        result.dismountVolume =
            library->entry<decltype(MntDismountVolume)>("MntDismountVolume").valueOr(nullptr);
        result.block = static_cast<MounterClientBlock*>(
            kernel::createSharedSegment("", sizeof(MounterClientBlock)).valueOr(nullptr));
        // The || chain puts initSecondary last, so no null entry point or segment reaches the
        // call. A failure there clears block although the segment exists, so that one test of
        // block covers the whole set-up.
        if (!result.initSecondary || !result.mountVolume || !result.dismountVolume || !result.block ||
            result.initSecondary(kernel::segmentHandle(result.block).valueOr(0), &status) != Code::Ok)
            result.block = nullptr;
        return result;
    }();
    return loaded.block ? &loaded : nullptr;
}

void mountLumaris(benchmark::State& state)
{
    const Mounter* client = mounter();
    if (!client) {
        state.SkipWithError("the mount manager did not start");
        return;
    }
    const kernel::VolumeLabel label = *kernel::volumeLabel('C');
    mount::writeIdentity(client->block->identity, {label.label, label.serial, 1});
    for (auto _ : state) {
        mount::writeVolumeData(client->block->data, {});
        // Set before the request goes out, because the wait below ends when the semaphore is
        // cleared. Setting it after the request could wipe out a clear that had already come.
        client->block->completion.set();
        u16 mountId = 0;
        LmsStatus status;
        // The order matters: the mount fills mountId, the wait sees it completed, and the dismount
        // uses the id. A refused mount skips the wait, which might otherwise never end.
        if (client->mountVolume(client->block->identity, 0, 1, &client->block->completion,
                                client->block->data, &mountId, &status) != Code::Ok ||
            failed(client->block->completion.wait()) || client->dismountVolume(mountId, &status) != Code::Ok)
            state.SkipWithError("a mount failed");
    }
}

HELPER_PROCESS(clearOnRequest)
{
    kernel::attachToMachine();
    const auto requests = kernel::QueueHandle::create(kRequests);
    // Opened, not created, so the parent must have made the segment before it starts this process.
    auto* answers = static_cast<kernel::RamSemaphore*>(kernel::openSharedSegment(kAnswers).valueOr(nullptr));
    test::tellParent(requests && answers ? "ready" : "failed");
    // A failed read or an element of length 0 ends the loop. The parent writes length 1, so its
    // requests are answered.
    for (auto element = requests->read(); element && element->length != 0; element = requests->read())
        answers->clear();
    return 0;
}

void mountReference(benchmark::State& state)
{
    auto* answer = static_cast<kernel::RamSemaphore*>(
        kernel::createOrOpenSharedSegment(kAnswers, sizeof(kernel::RamSemaphore)).valueOr({}).memory);
    // Static, so that one helper serves repeated calls. Its ready line is sent once and therefore
    // read once, into a static as well.
    static test::Process server = test::Process::helper("clearOnRequest");
    static const std::string ready = server.readLine();
    const auto requests = kernel::QueueWriter::open(kRequests);
    if (!answer || ready != "ready" || !requests) {
        state.SkipWithError("the queue could not be made");
        return;
    }
    // A mount and a dismount: two requests, each answered through the semaphore.
    for (auto _ : state) {
        for (int exchange = 0; exchange < 2; ++exchange) {
            // As in the mount, the semaphore is set before the write; otherwise a quick answer
            // could be lost and the wait would hang.
            answer->set();
            if (failed(requests->write({.length = 1})) || failed(answer->wait()))
                state.SkipWithError("the queue broke");
        }
    }
}

const Pair mountPair{"mount_request", 5, mountLumaris, mountReference};

} // namespace
} // namespace lumaris::bench
