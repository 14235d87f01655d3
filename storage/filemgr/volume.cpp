/*
 * Checks that volumes are mounted where the caller expects them, and creates empty files under
 * names not yet in use. A check queries the mount data and keeps two outcomes apart: a failed
 * query becomes VolumeCheckFailed, while a volume that is absent or mounted elsewhere ends as a
 * plain VolumeNotAvailable. File creation tries numbered extensions in turn and, when it gives up,
 * passes the error to OmsFmMapSAOpen before turning it into a code for the caller.
 */
#include "storage/filemgr/volume.h"

#include "platform/kernel/file.h"
#include "platform/kernel/text.h"
#include "storage/filemgr/filemgr.h"
#include "storage/mount/mount.h"

#include <array>
#include <cstdio>

namespace lumaris::filemgr {
namespace {

constexpr Routine kVerifyVolume{"OmsFmVerifyVol", tracedAsInternal(TraceClass::StorageManagement, 1201)};
constexpr Routine kGenerateName{"OmsWsGenerateName", tracedAsEntry(TraceClass::StorageManagement, 1202)};

/// Asks for the mount data that the primary keeps, without waiting for a mount.
constexpr u16 kQueryKnownState = 4;
// 4,095, the largest number that fits three hexadecimal digits. One more would print as 1000 and
// be cut to 100 behind an eight-character base, repeating an earlier name.
constexpr u16 kMostNames = 0xFFF;

/// What a failed creation of a unique name becomes for the caller, by the file system's code.
constexpr std::pair<u16, Code> kCreationCodes[] = {
    {toNumber(kernel::Error::NotFound), Code::BadPath},
    {toNumber(kernel::Error::TooManyHandles), Code::TooManyOpenFiles},
    {toNumber(kernel::Error::NotReady), Code::VolumeNotAvailable},
    {99, Code::VolumeNotAvailable}, // the device is in use
    {26, Code::FileBadDisk},        // not a disk of this file system
    {toNumber(kernel::Error::DiskFull), Code::NoSpace},
};

// An error outside the table, such as that of a write-protected directory, becomes
// InternalFailure.
Code creationCode(u16 error)
{
    for (const auto& [from, to] : kCreationCodes)
        if (from == error)
            return to;
    return Code::InternalFailure;
}

} // namespace

// Reads a full kIdentitySize bytes from the pointer. Null gives an empty name, which
// OmsFmMapSAOpen takes as a file on no volume.
std::string volumeName(const u8* pVolume)
{
    if (!pVolume)
        return {};
    return mount::readIdentity(Bytes{pVolume, mount::kIdentitySize}).name;
}

// Joins the parts without adding a separator, so one of them must bring the backslash. Null counts
// as empty.
std::string fullName(const char* pszMount, const char* pszPath)
{
    return std::string{pszMount ? pszMount : ""} + (pszPath ? pszPath : "");
}

// Without a volume there is nothing to check: the result is Ok and mountPath is ignored.
Code verifyVolume(const u8* pVolume, std::string_view mountPath, LmsStatus* pStatus)
{
    Call call{kVerifyVolume, pStatus};
    if (!pVolume)
        return call.finish(Code::Ok);
    std::array<u8, mount::kDataSize> data{};
    LmsStatus status = chainedTo(*call.status());
    const Code code = MntQueryVolume(1, pVolume, data.data(), kQueryKnownState, &status);
    if (code != Code::Ok)
        return call.fail(Code::VolumeCheckFailed, Site{1}, {"MntQueryVolume", code});
    const mount::VolumeData found = mount::readVolumeData(data);
    if (OmsFmIsMounted(found.state) == 0 || found.path != mountPath)
        return call.finish(Code::VolumeNotAvailable);
    return call.finish(Code::Ok);
}

Code verifyVolumes(const ExpectedVolume& first, const ExpectedVolume& second, LmsStatus* pStatus)
{
    // Both shortcuts come before the Call is set up, so verifyVolume opens the only one. If both
    // volumes are null, this first shortcut ends in Ok.
    if (!first.pVolume)
        return verifyVolume(second.pVolume, second.mountPath, pStatus);
    if (!second.pVolume)
        return verifyVolume(first.pVolume, first.mountPath, pStatus);
    Call call{kVerifyVolume, pStatus};
    // One query serves both volumes, so their identities lie back to back. The answers are read in
    // the same order, the second starting at kDataSize.
    std::array<u8, 2 * mount::kIdentitySize> identities{};
    std::copy_n(first.pVolume, mount::kIdentitySize, identities.begin());
    std::copy_n(second.pVolume, mount::kIdentitySize, identities.begin() + mount::kIdentitySize);
    std::array<u8, 2 * mount::kDataSize> data{};
    LmsStatus status = chainedTo(*call.status());
    const Code code = MntQueryVolume(2, identities.data(), data.data(), kQueryKnownState, &status);
    if (code != Code::Ok)
        return call.fail(Code::VolumeCheckFailed, Site{1}, {"MntQueryVolume", code});
    for (const auto& [at, expected] : {std::pair{size_t{0}, &first}, std::pair{mount::kDataSize, &second}}) {
        const mount::VolumeData found = mount::readVolumeData(Bytes{data.data() + at, mount::kDataSize});
        if (OmsFmIsMounted(found.state) == 0 || found.path != expected->mountPath)
            return call.finish(Code::VolumeNotAvailable);
    }
    return call.finish(Code::Ok);
}

// Unavailability is an expected outcome and is passed on without site or cause.
Code failUnlessUnavailable(Call& call, Code code, Site site, Cause cause)
{
    if (code == Code::VolumeNotAvailable)
        return call.finish(code);
    return call.fail(code, site, cause);
}

Code createUniqueFile(u32 seed, std::string_view prefix, std::string_view directory, const u8* pVolume,
                      std::string& name, LmsStatus* pStatus, std::string_view passOver)
{
    Call call{kGenerateName, pStatus};
    // Eight characters and a zero. The prefix copy writes no terminator and relies on the array
    // being zeroed.
    std::array<char, 9> base{};
    if (seed != 0)
        std::snprintf(base.data(), base.size(), "%08X", seed);
    else
        prefix.substr(0, base.size() - 1).copy(base.data(), base.size() - 1);
    const std::string folder =
        directory.ends_with('\\') ? std::string{directory} : std::string{directory} + '\\';

    kernel::Error error = kernel::Error::None;
    std::string path;
    for (u16 counter = 1; counter <= kMostNames; ++counter) {
        std::array<char, 13> candidate{};
        std::snprintf(candidate.data(), candidate.size(), "%s.%03X", base.data(), counter);
        path = folder + candidate.data();
        // The passed-over name counts as taken even if no such file exists.
        if (equalsIgnoringCase(std::string_view{candidate.data()}, passOver)) {
            error = kernel::Error::FileExists;
            continue;
        }
        // CreateNew tests and creates in one step, so two callers cannot both be given the same
        // name.
        auto file = kernel::File::open(path, {.access = kernel::Access::ReadWrite,
                                              .disposition = kernel::Disposition::CreateNew,
                                              .deny = kernel::Deny::All});
        if (file) {
            name = candidate.data();
            return call.finish(Code::Ok);
        }
        error = file.error();
        // Only a name already taken is worth another number. On any other error path keeps the
        // name that failed, for the message below.
        if (error != kernel::Error::FileExists)
            break;
    }
    OmsFmMapSAOpen(toNumber(error), path.c_str(), volumeName(pVolume).c_str());
    if (error == kernel::Error::FileExists)
        return call.fail(Code::NoTempName, Site{2}, {"DosOpen", error});
    return call.fail(creationCode(toNumber(error)), Site{1}, {"DosOpen", error});
}

} // namespace lumaris::filemgr
