/*
 * Moves whole blocks between files and memory, copies memory, makes temporary files and names the
 * boot drive. The transfers borrow the caller's handle and turn kernel errors into codes by way of
 * kTransferFailures. GetTmpName builds a stem from the directory, prefix and process id, then
 * tries counters until a new file can be created. No state is kept between calls.
 */
#include "base/utility/files.h"

#include "base/utility/state.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"
#include "platform/kernel/trace.h"

#include <cstring>

namespace lumaris {
namespace {

using kernel::Error;
using utility::internalRoutine;

constexpr Tracing kHugeCopyTracing = tracedAsInternal(TraceClass::Base, 10013);
constexpr Routine kGetTmpName = internalRoutine("GetTmpName", 10051);
constexpr Routine kGetBootDrive = internalRoutine("GetBootDrive", 10051);
constexpr Routine kReadHuge = internalRoutine("LmcDosReadHuge", 10060);
constexpr Routine kWriteHuge = internalRoutine("LmcDosWriteHuge", 10070);

constexpr size_t kPrefixLength = 4;
// As many as three hexadecimal digits can tell apart, 000 to fff.
constexpr unsigned kTempNames = 4096;

constexpr Translation<Error> kTransferFailures[] = {
    {Error::AccessDenied, Code::AccessDenied}, {Error::BadHandle, Code::FileBadHandle},
    {Error::BrokenPipe, Code::FileBrokenPipe}, {Error::MoreData, Code::FileMoreData},
    {Error::DiskFull, Code::NoSpace},
};

constexpr Translation<Error> kCreateFailures[] = {
    {Error::PathNotFound, Code::TempPathNotFound},
    {Error::TooManyHandles, Code::TooManyOpenFiles},
    {Error::DiskFull, Code::NoSpace},
};

/// All of a temporary path but its counter.
std::string tempPathStem(std::string directory, std::string_view prefix)
{
    if (!directory.empty() && !directory.ends_with('\\'))
        directory += '\\';
    // Longer prefixes are cut to four characters and shorter ones are filled up with X in front.
    // Directory C:\TMP, prefix AB and process id 0x1a give C:\TMP\XXAB001a. and the counter
    // follows the dot.
    prefix = prefix.substr(0, kPrefixLength);
    directory.append(kPrefixLength - prefix.size(), 'X').append(prefix);
    return directory + formatText("%04x.", kernel::currentProcessId());
}

} // namespace

// The end of the file before ulCount bytes is a failure too. Such a read has no error of its own
// to translate, so the caller gets SystemFailure. The bytes that did arrive are in the buffer all
// the same.
Code LmcDosReadHuge(kernel::Handle hFile, void* pBuffer, u32 ulCount, LmsStatus* pStatus)
{
    Call call{kReadHuge, pStatus};
    call.clearResults();
    auto* const bytes = static_cast<u8*>(pBuffer);
    const kernel::Transfer read = kernel::File::borrow(hFile).read({bytes, ulCount});
    if (!read || read.count != ulCount)
        return call.fail(translate(read.error, kTransferFailures, Code::SystemFailure), Site{1},
                         {"DosRead", read.error});
    return call.succeed(0, toValue(bytes + ulCount));
}

// An error that is not in the table becomes InternalFailure here, whereas the read reports
// SystemFailure.
Code LmcDosWriteHuge(kernel::Handle hFile, const void* pBuffer, u32 ulCount, LmsStatus* pStatus)
{
    Call call{kWriteHuge, pStatus};
    call.clearResults();
    const auto* const bytes = static_cast<const u8*>(pBuffer);
    if (const kernel::Transfer written = kernel::File::borrow(hFile).write({bytes, ulCount}); !written) {
        return call.fail(translate(written.error, kTransferFailures, Code::InternalFailure), Site{1},
                         {"DosWrite", written.error});
    }
    return call.succeed(0, toValue(bytes + ulCount));
}

// The two areas may overlap, as memmove allows. With a count of 0 the pointers are not touched and
// may be null.
Code HugeCopy(const void* pSource, void* pDest, u32 ulCount)
{
    // These two records are written whatever the mask says.
    kernel::writeTraceRecord(kTraceMajorCode, kHugeCopyTracing.entryEvent, {});
    if (ulCount != 0)
        std::memmove(pDest, pSource, ulCount);
    kernel::writeTraceRecord(kTraceMajorCode, kHugeCopyTracing.exitEvent, {});
    return Code::Ok;
}

// The directory's buffer must have kTempNameRoom bytes to spare, because the path is written over
// it. A failure leaves the directory as it was, so the caller can use it again.
Code GetTmpName(char* pszDirectory, const char* pszPrefix, LmsStatus* pStatus)
{
    Call call{kGetTmpName, pStatus};
    call.clearResults();
    const std::string stem = tempPathStem(pszDirectory, pszPrefix);
    for (unsigned counter = 0; counter < kTempNames; ++counter) {
        const std::string path = stem + formatText("%03x", counter);
        // Creating the file is the test for a free name. Asking first and creating afterwards
        // would let another process take the name in between.
        const auto file = kernel::File::open(
            path, {kernel::Access::Write, kernel::Disposition::CreateNew, kernel::Deny::All});
        if (file) {
            std::memcpy(pszDirectory, path.c_str(), path.size() + 1);
            return call.succeed();
        }
        // Both errors mean that the name is taken, so the next counter is tried. Any other error
        // would come back for every name and ends the search at once.
        if (file.error() != Error::FileExists && file.error() != Error::SharingViolation)
            return call.fail(translate(file.error(), kCreateFailures, Code::SystemFailure), Site{1},
                             {"DosOpen", file.error()});
    }
    return call.fail(Code::NoTempName, Site{2});
}

// Writes one character without a NUL, so the result is not a string yet.
Code GetBootDrive(char* pchDrive)
{
    const Call call{kGetBootDrive, nullptr};
    *pchDrive = kernel::kBootDrive;
    return Code::Ok;
}

} // namespace lumaris
