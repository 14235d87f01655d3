// QORNFIXD, the device manager of the machine's fixed drives: a volume is a drive, named by its label
// and serial, and always mounted. Its entries run under the mount manager's table lock, so they never
// wait and never call the object server. Any thread may call.
#include "platform/kernel/drive.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"
#include "storage/mount/records.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>

namespace lumaris {
namespace {

constexpr u64 kBytesPerKb = 1024;
constexpr u32 kLargestKb = 0xFFFFFFFE;

std::atomic<kernel::Handle> completionQueue{kernel::kNoHandle};

struct Drive {
    char letter;
    kernel::VolumeLabel label;
};

bool holds(const kernel::VolumeLabel& label, const mount::Identity& identity)
{
    return !label.label.empty() && equalsIgnoringCase(label.label, identity.name) &&
           (identity.number == 0 || identity.number == label.serial);
}

/// The drive where a volume named by label and serial was found last, which is looked at first: a look
/// at every letter costs the host two dozen calls, and a drive keeps its volume as a rule. A volume named
/// by its label alone is looked for in letter order each time, since two drives may share a label.
class Remembered {
public:
    std::optional<Drive> find(const mount::Identity& identity)
    {
        if (identity.number == 0)
            return std::nullopt;
        char letter = 0;
        {
            const std::lock_guard lock{mutex_};
            const auto found = drives_.find(keyOf(identity));
            if (found == drives_.end())
                return std::nullopt;
            letter = found->second;
        }
        const auto label = kernel::volumeLabel(letter);
        if (!label || !holds(*label, identity))
            return std::nullopt;
        return Drive{letter, *label};
    }

    void note(const mount::Identity& identity, char letter)
    {
        if (identity.number == 0)
            return;
        const std::lock_guard lock{mutex_};
        drives_[keyOf(identity)] = letter;
    }

private:
    static std::pair<std::string, u32> keyOf(const mount::Identity& identity)
    {
        return {upperAscii(identity.name), identity.number};
    }

    std::mutex mutex_;
    std::map<std::pair<std::string, u32>, char> drives_;
};

Remembered& remembered()
{
    static kernel::Immortal<Remembered> drives;
    return *drives;
}

/// Number 0 names the volume by its label alone.
std::optional<Drive> driveOf(const mount::Identity& identity)
{
    if (auto known = remembered().find(identity))
        return known;
    for (const char letter : kernel::driveLetters()) {
        if (letter == kernel::kHostDrive)
            continue;
        const auto label = kernel::volumeLabel(letter);
        if (label && holds(*label, identity)) {
            remembered().note(identity, letter);
            return Drive{letter, *label};
        }
    }
    return std::nullopt;
}

u32 kilobytes(u64 bytes)
{
    return static_cast<u32>(std::min<u64>(bytes / kBytesPerKb, kLargestKb));
}

/// Fills the data of a drive that holds the volume; false when none does.
bool describe(u8* pIdentity, u8* pData)
{
    mount::Identity identity = mount::readIdentity(Bytes{pIdentity, mount::kIdentitySize});
    const auto drive = driveOf(identity);
    if (!drive) {
        mount::VolumeData data = mount::readVolumeData(Bytes{pData, mount::kDataSize});
        data.state = mount::kNotReachable;
        data.path.clear();
        mount::writeVolumeData(MutableBytes{pData, mount::kDataSize}, data);
        return false;
    }
    const std::string root{drive->letter, ':'};
    const kernel::DiskSpace space = kernel::diskSpace(root + "\\").valueOr({});
    mount::VolumeData data = mount::readVolumeData(Bytes{pData, mount::kDataSize});
    data.state = mount::kMountedState;
    data.path = root;
    data.capacityKb = std::max<u32>(kilobytes(space.totalBytes), 1);
    data.freeKb = kilobytes(space.freeBytes);
    data.label = drive->label.label;
    mount::writeVolumeData(MutableBytes{pData, mount::kDataSize}, data);
    identity.number = drive->label.serial;
    mount::writeIdentity(MutableBytes{pIdentity, mount::kIdentitySize}, identity);
    return true;
}

} // namespace

extern "C" {

Code DevMgrInit(const mount::DevMgrInitBlock* pInit, LmsStatus* /*pStatus*/)
{
    completionQueue = pInit->hCompletionQueue;
    return Code::Ok;
}

Code DevMgrMountVolume(u8* pIdentity, u16 /*fWait*/, u16 /*usPriority*/, u16 usMountId, u8* pData)
{
    if (!describe(pIdentity, pData))
        return Code::VolumeNotReachable;
    mount::writeCompletion(completionQueue, mount::Completion::Mounted, usMountId, Code::Ok);
    return Code::Ok;
}

Code DevMgrDismountVolume(u16 /*usMountId*/, u8* /*pIdentity*/, u8* /*pData*/)
{
    return Code::Ok;
}

Code DevMgrQueryVolume(u8* pIdentity, u8* pData, u16* pusFound)
{
    describe(pIdentity, pData);
    *pusFound = 1;
    return Code::Ok;
}

Code DevMgrQueryOnlineVolumes(void* /*pFirst*/, void* /*pSecond*/)
{
    return Code::Ok;
}

Code DevMgrFree()
{
    return Code::Ok;
}

} // extern "C"

} // namespace lumaris
