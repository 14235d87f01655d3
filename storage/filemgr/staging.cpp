// The staging area's space count, which every process of the library keeps in the shared record, in
// whole allocation units of the area's drive. A reservation and the staged file's creation are two
// steps: a process that ends between them leaves only space counted as taken.

#include "platform/kernel/clock.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/journal.h"
#include "storage/filemgr/volume.h"
#include "store/administration.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace lumaris {
namespace {

using namespace filemgr;

constexpr Routine kGetSpace{"StagerGetSpace", tracedAsEntry(TraceClass::StorageManagement, 1231)};
constexpr Routine kFreeSpace{"StagerFreeSpace", tracedAsEntry(TraceClass::StorageManagement, 1232)};
constexpr Routine kReserve{"OmsWsStgReserveSpace", tracedAsEntry(TraceClass::StorageManagement, 1233)};
constexpr Routine kRelease{"OmsWsStgReleaseSpace", tracedAsEntry(TraceClass::StorageManagement, 1234)};

constexpr std::string_view kStagedPrefix = "LMSOMSFM";

/// The staging drive's allocation unit in this process, 0 until asked for.
std::atomic<u32> clusterSize{0};

/// The fields of the shared record, which need not be aligned.
class StagingRecord {
public:
    explicit StagingRecord(u8* record) : bytes_(record) {}

    u32 u32At(StagingField field) const { return read<u32>(field); }
    i32 freeSpace() const { return read<i32>(StagingField::FreeSpace); }
    u16 u16At(StagingField field) const { return read<u16>(field); }
    std::string text(StagingField field, size_t width) const
    {
        const char* start = reinterpret_cast<const char*>(bytes_ + toNumber(field));
        return {start, strnlen(start, width)};
    }

    void setU32(StagingField field, u32 value)
    {
        std::memcpy(bytes_ + toNumber(field), &value, sizeof value);
    }
    void setFreeSpace(i32 value)
    {
        std::memcpy(bytes_ + toNumber(StagingField::FreeSpace), &value, sizeof value);
    }

private:
    template <typename T>
    T read(StagingField field) const
    {
        T value{};
        std::memcpy(&value, bytes_ + toNumber(field), sizeof value);
        return value;
    }

    u8* bytes_;
};

u32 secondsNow()
{
    return static_cast<u32>(kernel::epochMilliseconds() / 1000);
}

/// Holds the count's lock for a scope. A holder that ended left the count whole, since each change of
/// it is one store.
class CountLock {
public:
    explicit CountLock(Call& call) : call_(call), lock_(stagingCountLock())
    {
        if (!lock_) {
            code_ = call.fail(Code::NoMemory, Site{90}, {"DosGetShrSeg"});
            return;
        }
        const kernel::Error error = lock_->request();
        if (error == kernel::Error::None || error == kernel::Error::OwnerEnded)
            held_ = true;
        else
            code_ = call.fail(Code::InternalFailure, Site{91}, {"DosSemRequest", error});
    }
    CountLock(const CountLock&) = delete;
    CountLock& operator=(const CountLock&) = delete;
    ~CountLock() { static_cast<void>(release()); }

    Code code() const { return code_; }

    /// The code of giving the lock back, once.
    Code release()
    {
        if (!held_)
            return Code::Ok;
        held_ = false;
        if (const kernel::Error error = lock_->release(); error != kernel::Error::None)
            return call_.fail(Code::InternalFailure, Site{92}, {"DosSemClear", error});
        return Code::Ok;
    }

private:
    Call& call_;
    kernel::ProcessLock* lock_;
    bool held_ = false;
    Code code_ = Code::Ok;
};

/// The size in whole allocation units; a request of 0 bytes takes one.
u64 rounded(u32 size, u32 unit)
{
    const u64 units = size == 0 ? 1 : (u64{size} + unit - 1) / unit;
    return units * unit;
}

/// Whether a warning is due, and if so, when the next may come.
bool warningDue(StagingRecord& record, StagingField next, u32 now)
{
    if (now <= record.u32At(next))
        return false;
    record.setU32(next, now + record.u32At(StagingField::WarningInterval));
    return true;
}

} // namespace

extern "C" {

Code StagerGetSpace(u32 ulSize, u16 fForce, LmsStatus* pStatus)
{
    Call call{kGetSpace, pStatus};
    u8* bytes = _LOCALSTAGINGAREAS();
    CountLock lock{call};
    if (lock.code() != Code::Ok)
        return lock.code();
    StagingRecord record{bytes};

    if (clusterSize == 0) {
        const std::string directory = record.text(StagingField::Directory, kStagingDirectorySize);
        const auto space = kernel::diskSpace(directory.substr(0, 2) + "\\");
        if (!space || space->unitBytes == 0) {
            clusterSize = 1;
            const kernel::Error error = space ? kernel::Error::BadDrive : space.error();
            static_cast<void>(lock.release());
            return call.fail(Code{toNumber(error)}, Site{1}, {"DosQFSInfo", error});
        }
        clusterSize = space->unitBytes;
    }
    const u64 size = rounded(ulSize, clusterSize);
    if (size > u64{std::numeric_limits<i32>::max()}) {
        static_cast<void>(lock.release());
        return call.fail(Code::NoSpace, Site{2});
    }

    const i64 free = record.freeSpace();
    const i64 left = free - static_cast<i64>(size);
    bool full = false;
    bool low = false;
    Code result = Code::Ok;
    if (free >= static_cast<i64>(size) || (fForce != 0 && left >= std::numeric_limits<i32>::min())) {
        record.setFreeSpace(static_cast<i32>(left));
        const u16 divisor = record.u16At(StagingField::LowDivisor);
        low = divisor != 0 && record.u32At(StagingField::Capacity) / divisor > left &&
              warningDue(record, StagingField::NextLowWarning, secondsNow());
    } else {
        result = Code::NoSpace;
        full = warningDue(record, StagingField::NextFullWarning, secondsNow());
    }
    if (const Code released = lock.release(); released != Code::Ok)
        return released;
    // The administrator is told outside the lock, which the other processes wait on.
    if (low)
        OmsFmSysAdminMsg(toNumber(Code::StagingLowMessage), kGetSpace.name, 1, "");
    if (full)
        OmsFmSysAdminMsg(toNumber(Code::StagingFullMessage), kGetSpace.name, 2, "");
    return call.finish(result);
}

Code StagerFreeSpace(u32 ulSize, LmsStatus* pStatus)
{
    Call call{kFreeSpace, pStatus};
    u8* bytes = _LOCALSTAGINGAREAS();
    CountLock lock{call};
    if (lock.code() != Code::Ok)
        return lock.code();
    if (clusterSize == 0) {
        // Nothing was taken through this process, so nothing can be counted back.
        static_cast<void>(lock.release());
        return call.fail(Code::InternalFailure, Site{1});
    }
    StagingRecord record{bytes};
    const i64 free = record.freeSpace() + static_cast<i64>(rounded(ulSize, clusterSize));
    record.setFreeSpace(static_cast<i32>(std::min<i64>(free, std::numeric_limits<i32>::max())));
    if (const Code released = lock.release(); released != Code::Ok)
        return released;
    return call.finish(Code::Ok);
}

Code OmsWsStgReserveSpace(u32 ulSize, char* pszPath, char* pszName, LmsStatus* pStatus)
{
    Call call{kReserve, pStatus};
    u8* bytes = _LOCALSTAGINGAREAS();
    if (!bytes)
        return call.fail(Code::NoMemory, Site{1}, {"DosGetShrSeg"});
    const StagingRecord record{bytes};
    // The staging area is not there to be used until its owner has defined it.
    if (record.u16At(StagingField::Defined) == 0)
        return call.finish(Code::ObjectBusy);

    LmsStatus status = chainedTo(*call.status());
    const Code taken = StagerGetSpace(ulSize, 0, &status);
    if (taken == Code::NoSpace)
        return call.finish(taken);
    if (taken != Code::Ok)
        return call.fail(taken, Site{2}, {"StagerGetSpace", taken});

    const std::string directory = record.text(StagingField::Directory, kStagingDirectorySize);
    std::string name;
    status = chainedTo(*call.status());
    if (const Code made = createUniqueFile(0, kStagedPrefix, directory, nullptr, name, &status);
        made != Code::Ok) {
        LmsStatus back = chainedTo(*call.status());
        StagerFreeSpace(ulSize, &back);
        return call.fail(made, Site{3}, {"OmsWsGenerateName", made});
    }
    const std::string path = (directory.ends_with('\\') ? directory : directory + '\\') + name;
    const std::string area = record.text(StagingField::Name, kStagingNameSize);
    std::memcpy(pszPath, path.c_str(), std::min(path.size() + 1, kStagedPathSize));
    pszPath[kStagedPathSize - 1] = '\0';
    std::memcpy(pszName, area.c_str(), area.size() + 1);
    return call.finish(Code::Ok);
}

Code OmsWsStgReleaseSpace(u32 ulSize, const char* pszPath, const char* /*pszName*/, LmsStatus* pStatus)
{
    Call call{kRelease, pStatus};
    const std::string path = pszPath ? pszPath : "";
    if (const kernel::Error error = kernel::deleteFile(path); error != kernel::Error::None) {
        OmsFmMapSADelete(toNumber(error), path.c_str(), "");
        // The space is given back all the same: a file left behind costs only its own room.
        call.log(Code::SystemFailure, Site{1}, {"DosDelete", error});
    }
    LmsStatus status = chainedTo(*call.status());
    const Code code = StagerFreeSpace(ulSize, &status);
    return code == Code::Ok ? call.finish(code) : call.fail(code, Site{2}, {"StagerFreeSpace", code});
}

Code OmsWsGenerateName(u32 ulSeed, const char* pszPrefix, const char* pszDirectory, char* pszName,
                       const u8* pVolume, LmsStatus* pStatus)
{
    std::string name;
    const Code code = createUniqueFile(ulSeed, pszPrefix ? pszPrefix : "", pszDirectory ? pszDirectory : "",
                                       pVolume, name, pStatus);
    if (code == Code::Ok)
        std::memcpy(pszName, name.c_str(), name.size() + 1);
    return code;
}

} // extern "C"

} // namespace lumaris
