// A device manager that does what the parameter text of its configured record says, word by word:
//
//   holds=NAME    the volume that it reaches; a query finds no other
//   capacity=KB   the capacity that a mount reports (1000 unless said)
//   refuse=CODE   a mount answers CODE and completes nothing
//   complete=K    the completion that an accepted mount writes: 1 to 4, or none; after 4 or none the
//                 request stays inside the manager until a dismount ends it with 3; K,K2,... for the
//                 first mount, the second and so on, the last for all after it
//   gone          a dismount finds the volume out of its drive, and says so in the data it is given
//   init=CODE     what its start answers
//   stall=NAME    a query or dismount waits while the semaphore \SEM\NAME is set, and keeps
//                 \SEM\NAME.IN open meanwhile, so that a test sees it waiting
//   eject=N       the volume that it reaches is out of its drive from the N-th query of it on, as if
//                 an operator had ejected it by force between two checks
//   back=M        and it is in its drive again from the M-th query on
//   mounted=S     the availability state that a mount reports (8 unless said), such as 6 for a
//                 library's volume that others may use as well
//   queried=S     the state that a query of the volume reports while no mount of it stands (a mount's
//                 unless said), such as 2 for a volume on the shelf, which needs an operator
//
// Built as several modules, each with statics of its own, so that a machine can configure more than one.
#include "platform/kernel/semaphore.h"
#include "platform/kernel/text.h"
#include "storage/mount/records.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace lumaris {
namespace {

struct Script {
    std::string holds;
    u32 capacityKb = 1000;
    u16 refuse = 0;
    std::vector<int> complete{1};
    bool gone = false;
    u16 init = 0;
    std::string stall;
    u32 ejectAt = 0;
    u32 backAt = 0;
    u16 mountedState = mount::kMountedState;
    std::optional<u16> queriedState;
};

Script script;
std::atomic<kernel::Handle> completionQueue{kernel::kNoHandle};
std::atomic<u32> queriesOfHeld{0};
/// Mounts given and not yet dismounted.
std::atomic<int> mountsStanding{0};
std::atomic<size_t> mountsAccepted{0};
/// The mounts that it accepted and has not ended.
std::mutex keptMutex;
std::set<u16> kept;

Script parse(std::string_view text)
{
    Script parsed;
    std::istringstream words{std::string{text}};
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        const std::string key = word.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
        const auto number = [&] { return static_cast<u32>(std::stoul(value)); };
        if (key == "holds")
            parsed.holds = value;
        else if (key == "capacity")
            parsed.capacityKb = number();
        else if (key == "refuse")
            parsed.refuse = static_cast<u16>(number());
        else if (key == "complete") {
            parsed.complete.clear();
            std::istringstream kinds{value};
            for (std::string kind; std::getline(kinds, kind, ',');)
                parsed.complete.push_back(kind == "none" ? 0 : std::stoi(kind));
        } else if (key == "gone")
            parsed.gone = true;
        else if (key == "init")
            parsed.init = static_cast<u16>(number());
        else if (key == "stall")
            parsed.stall = "\\SEM\\" + value;
        else if (key == "eject")
            parsed.ejectAt = number();
        else if (key == "back")
            parsed.backAt = number();
        else if (key == "mounted")
            parsed.mountedState = static_cast<u16>(number());
        else if (key == "queried")
            parsed.queriedState = static_cast<u16>(number());
    }
    return parsed;
}

void stallIfTold()
{
    if (script.stall.empty())
        return;
    auto stall = kernel::NamedSemaphore::open(script.stall);
    if (!stall)
        return;
    const auto inside = kernel::NamedSemaphore::createOrOpen(script.stall + ".IN");
    stall->wait();
}

bool reaches(const u8* pIdentity)
{
    return !script.holds.empty() &&
           equalsIgnoringCase(mount::readIdentity(Bytes{pIdentity, mount::kIdentitySize}).name, script.holds);
}

/// Counts a query of the held volume and tells whether the volume is in its drive for it.
bool inDriveForQuery()
{
    const u32 number = ++queriesOfHeld;
    const bool ejected = script.ejectAt != 0 && number >= script.ejectAt;
    const bool back = script.backAt != 0 && number >= script.backAt;
    return !ejected || back;
}

void fill(u8* pData, bool reachable, u16 state)
{
    mount::VolumeData data;
    if (reachable) {
        data = {.state = state,
                .path = "C:",
                .capacityKb = script.capacityKb,
                .freeKb = script.capacityKb / 2,
                .label = script.holds};
    }
    mount::writeVolumeData(MutableBytes{pData, mount::kDataSize}, data);
}

} // namespace

extern "C" {

Code DevMgrInit(const mount::DevMgrInitBlock* pInit, LmsStatus* /*pStatus*/)
{
    script = parse(
        std::string_view{pInit->szParameters, ::strnlen(pInit->szParameters, sizeof pInit->szParameters)});
    queriesOfHeld = 0;
    mountsStanding = 0;
    mountsAccepted = 0;
    completionQueue = pInit->hCompletionQueue;
    return static_cast<Code>(script.init);
}

Code DevMgrMountVolume(u8* /*pIdentity*/, u16 /*fWait*/, u16 /*usPriority*/, u16 usMountId, u8* pData)
{
    if (script.refuse != 0)
        return static_cast<Code>(script.refuse);
    const int complete = script.complete.at(std::min(mountsAccepted++, script.complete.size() - 1));
    if (complete == 1)
        ++mountsStanding;
    if (complete == 0 || complete == 4) {
        const std::lock_guard lock{keptMutex};
        kept.insert(usMountId);
    }
    // Not done yet, so its data stays as the requester wrote it.
    if (complete == 0)
        return Code::Ok;
    fill(pData, complete == 1, script.mountedState);
    mount::writeCompletion(completionQueue, static_cast<mount::Completion>(complete), usMountId,
                           complete == 2 ? Code::VolumeNotReachable : Code::Ok);
    return Code::Ok;
}

Code DevMgrDismountVolume(u16 usMountId, u8* /*pIdentity*/, u8* pData)
{
    stallIfTold();
    if (mountsStanding > 0)
        --mountsStanding;
    if (script.gone)
        fill(pData, false, mount::kNotReachable);
    const std::lock_guard lock{keptMutex};
    if (kept.erase(usMountId) != 0)
        mount::writeCompletion(completionQueue, mount::Completion::Cancelled, usMountId, Code::Ok);
    return Code::Ok;
}

Code DevMgrQueryVolume(u8* pIdentity, u8* pData, u16* pusFound)
{
    stallIfTold();
    const u16 state =
        mountsStanding > 0 ? script.mountedState : script.queriedState.value_or(script.mountedState);
    fill(pData, reaches(pIdentity) && inDriveForQuery(), state);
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
