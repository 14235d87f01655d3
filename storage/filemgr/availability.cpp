// How the file manager ranks the availability states that the mount manager reports, and the skip
// record, through which the thread that owns it learns which storage class and group could not be
// mounted, so that it leaves their other objects for later. Only the owner writes the record; anyone
// may read it.

#include "base/utility/call.h"
#include "platform/kernel/ids.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/journal.h"
#include "storage/filemgr/volume.h"
#include "storage/mount/records.h"

#include <algorithm>
#include <cstring>

namespace lumaris {
namespace {

constexpr Routine kInitSkip{"INITSKIP", tracedAsEntry(TraceClass::StorageManagement, 1251)};
constexpr Routine kResetSkip{"RESETSKIP", tracedAsEntry(TraceClass::StorageManagement, 1252)};
constexpr Routine kSetSkip{"SETSKIP", tracedAsEntry(TraceClass::StorageManagement, 1253)};

/// The states, best first. A state not listed ranks after them all.
constexpr u16 kStatesByRank[] = {mount::kMountedState, mount::kMountedSharedState, mount::kInDriveState,
                                 mount::kReachableState, mount::kNotReachable};

i16 rank(u16 state)
{
    const auto* found = std::find(std::begin(kStatesByRank), std::end(kStatesByRank), state);
    return static_cast<i16>(found - std::begin(kStatesByRank));
}

/// The fields of the skip record, which need not be aligned.
enum class SkipField : u8 { Active = 0, StgClass = 2, StgGroup = 3, Process = 5, Thread = 7 };

template <typename T>
T skipField(SkipField field)
{
    T value{};
    if (const u8* record = filemgr::skipRecord())
        std::memcpy(&value, record + toNumber(field), sizeof value);
    return value;
}

template <typename T>
void setSkipField(SkipField field, T value)
{
    if (u8* record = filemgr::skipRecord())
        std::memcpy(record + toNumber(field), &value, sizeof value);
}

void clearSkip()
{
    setSkipField<u16>(SkipField::Active, 0);
    setSkipField<u8>(SkipField::StgClass, 0);
    setSkipField<u16>(SkipField::StgGroup, 0);
}

bool callerOwnsSkip()
{
    return skipField<u16>(SkipField::Process) == kernel::currentProcessId() &&
           skipField<u16>(SkipField::Thread) == kernel::currentThreadId();
}

} // namespace

namespace filemgr {

void sortByAvailability(std::vector<VolumeUsage>& table)
{
    std::stable_sort(table.begin(), table.end(), [](const VolumeUsage& a, const VolumeUsage& b) {
        return OmsFmCmpMountAvail(a.state, b.state) < 0;
    });
}

std::optional<size_t> chooseVolume(std::span<const VolumeUsage> sorted, u32 sizeKb)
{
    const u64 need = u64{sizeKb} + kVolumeHeadroomKb;
    const auto fits = [&](const VolumeUsage& entry) { return entry.freeKb >= need; };
    const auto first = std::find_if(sorted.begin(), sorted.end(), fits);
    if (first == sorted.end())
        return std::nullopt;
    // Within the best state that has room, the volume with the least room that still fits, so that the
    // larger spaces stay for larger objects.
    auto chosen = first;
    for (auto entry = first + 1; entry != sorted.end() && entry->state == first->state; ++entry)
        if (entry->freeKb < chosen->freeKb && entry->freeKb > need)
            chosen = entry;
    return static_cast<size_t>(chosen - sorted.begin());
}

} // namespace filemgr

extern "C" {

i16 OmsFmCmpMountAvail(u16 usStateA, u16 usStateB)
{
    return static_cast<i16>(rank(usStateA) - rank(usStateB));
}

u16 OmsFmIsMounted(u16 usState)
{
    return usState == mount::kMountedSharedState || usState == mount::kMountedState ? 1 : 0;
}

u16 OmsFmIsPhysicalMount(u16 usState)
{
    return usState == mount::kInDriveState || OmsFmIsMounted(usState) != 0 ? 0 : 1;
}

Code INITSKIP()
{
    Call call{kInitSkip, nullptr};
    clearSkip();
    setSkipField<u16>(SkipField::Process, kernel::currentProcessId());
    setSkipField<u16>(SkipField::Thread, kernel::currentThreadId());
    return call.finish(Code::Ok);
}

Code RESETSKIP()
{
    Call call{kResetSkip, nullptr};
    clearSkip();
    return call.finish(Code::Ok);
}

Code SETSKIP(u8 bStgClass, u16 usStgGroup)
{
    Call call{kSetSkip, nullptr};
    if (callerOwnsSkip()) {
        setSkipField<u8>(SkipField::StgClass, bStgClass);
        setSkipField<u16>(SkipField::StgGroup, usStgGroup);
        setSkipField<u16>(SkipField::Active, 1);
    }
    return call.finish(Code::Ok);
}

u16 ISSKIP(u8 bStgClass, u16 usStgGroup)
{
    const u8 stgClass = skipField<u8>(SkipField::StgClass);
    const u16 stgGroup = skipField<u16>(SkipField::StgGroup);
    return ISSKIPANY() != 0 && (stgClass == 0 || stgClass == bStgClass) &&
                   (stgGroup == 0 || stgGroup == usStgGroup)
               ? 1
               : 0;
}

u16 ISSKIPANY()
{
    return skipField<u16>(SkipField::Active) != 0 ? 1 : 0;
}

u16 ISSKIPALL()
{
    return ISSKIPANY() != 0 && skipField<u8>(SkipField::StgClass) == 0 &&
                   skipField<u16>(SkipField::StgGroup) == 0
               ? 1
               : 0;
}

} // extern "C"

} // namespace lumaris
