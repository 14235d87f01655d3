// The mount manager's four queues fed any elements, as any process may write them: afterwards a mount,
// a query and a dismount through every reader are still served. Each 9 bytes of the input are one
// element: the queue, the request code, the length word and the address word.
#include "fuzz/target.h"
#include "platform/kernel/drive.h"
#include "storage/mount/device_list.h"
#include "storage/mount/mount.h"
#include "storage/mount/tables.h"
#include "storage/mount/tests/client.h"
#include "tests/support/store_machine.h"

#include <cstdlib>

namespace lumaris::fuzz {
namespace {

constexpr size_t kElementSize = 9;
/// The slot that the check takes: a completion for it could fail the check's own request.
constexpr u16 kCheckedSlot = 1;

mount::Client& primary()
{
    static test::Process server = test::startStoreMachine();
    static mount::Client client = [] {
        LmsStatus status;
        if (mount::writeDeviceList({mount::fixedDiskRecord()}, &status) != Code::Ok ||
            isError(MntInitPrimary(0, &status)))
            std::abort();
        return mount::Client{};
    }();
    return client;
}

} // namespace

void feed(Bytes input)
{
    mount::Client& client = primary();
    const char* queues[] = {mount::kMountQueue, mount::kCompletionQueue, mount::kDismountQueue,
                            mount::kQueryQueue};
    for (ByteReader reader{input}; reader.remaining() >= kElementSize;) {
        const size_t queue = reader.readU8() % std::size(queues);
        kernel::QueueElement element{
            .request = reader.readU16(), .length = reader.readU16(), .value = reader.readU32()};
        // This process is the primary, whose stop elements count.
        if (element.length == 0 || (queue == 1 && element.length == kCheckedSlot))
            continue;
        if (const auto writer = kernel::QueueWriter::open(queues[queue]))
            writer->write(element);
    }

    const kernel::VolumeLabel label = *kernel::volumeLabel('C');
    const mount::Identity driveC{label.label, label.serial, test::defaultVolume().bStgClass};
    const auto [code, mountId] = mount::Client::mount(client.blocks[0], driveC);
    std::array<u8, mount::kDataSize> data{};
    LmsStatus status;
    if (code != Code::Ok ||
        MntQueryVolume(1, client.blocks[0].identity, data.data(), 4, &status) != Code::Ok ||
        mount::readVolumeData(data).state != mount::kMountedState ||
        MntDismountVolume(mountId, &status) != Code::Ok)
        std::abort();
}

} // namespace lumaris::fuzz
