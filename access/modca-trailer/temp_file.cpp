/*
 * Creates, discards and sweeps up temporary files in the directory that readTempPath takes from
 * the machine's configuration. ModcaGetTmpFileName fills a TempFile with the path and the open
 * handle, and ModcaPackCleanUp takes the same TempFile back. ModcaCleanUp works without one: it
 * searches by kPrefix, so the prefix given to GetTmpName and the search pattern must stay the
 * same.
 */
#include "access/modca-trailer/temp_file.h"

#include "access/config_codes.h"
#include "access/modca-trailer/library.h"
#include "base/utility/config.h"
#include "base/utility/files.h"
#include "platform/kernel/directory.h"

#include <cstring>

namespace lumaris::access::trailer {
namespace {

using kernel::Error;

constexpr Routine kGetTmpFileName = routine("ModcaGetTmpFileName", 1279, 1779);
constexpr Routine kPackCleanUp = routine("ModcaPackCleanUp", 1282, 1782);
constexpr Routine kCleanUp = routine("ModcaCleanUp", 1218, 1810);
constexpr Routine kTryDeleteFile = routine("ModcaTryDeleteFile", 1219, 1729);

constexpr const char* kPrefix = "MODC";
constexpr char kListSeparator = ';';
constexpr u32 kLongestTempPath = 4096;

// Codes that say no more than that the setting is absent. They pass the first test in readTempPath
// and come out as NoTempPath.
constexpr Code kMissingCodes[]{Code::KeyNotFound, Code::ApplicationNotFound, Code::ConfigKeyMissing,
                               Code::ConfigApplicationMissing};

constexpr Translation<Code> kNameCodes[]{{Code::InternalFailure, Code::InternalFailure},
                                         {Code::TooManyOpenFiles, Code::TooManyOpenFiles},
                                         {Code::TempPathNotFound, Code::TempPathNotFound},
                                         {Code::NoSpace, Code::TempDiskFull}};

constexpr Translation<Error> kFileErrors[]{{Error::PathNotFound, Code::TempPathNotFound},
                                           {Error::TooManyHandles, Code::TooManyOpenFiles},
                                           {Error::DiskFull, Code::TempDiskFull}};

Code readTempPath(Call& call, std::string& path)
{
    const Reply read = ask(
        "LmsReadConfigString",
        [&](LmsStatus* block) {
            return readConfigText(kMachineSettings, kTempPathKey, kLongestTempPath, path, block);
        },
        call.status());
    if (read.failed() && !contains(kMissingCodes, read.code))
        return read.report(call, kConfigCodes, Site{1});
    // An absent setting and an empty one end alike here. This relies on path coming in empty, as
    // both callers pass it.
    return path.empty() ? call.fail(Code::NoTempPath, Site{2}, read.cause()) : Code::Ok;
}

// The second attempt at a file whose deletion was denied. The read-only attribute goes first,
// because DosDelete refuses a file that has it.
Code ModcaTryDeleteFile(const std::string& path, LmsStatus* pStatus)
{
    Call call{kTryDeleteFile, pStatus};
    if (const Error error = kernel::setReadOnly(path, false); failed(error))
        return call.fail(Code::SystemFailure, Site{1}, {"DosSetFileMode", error});
    if (const Error error = kernel::deleteFile(path); failed(error))
        return call.fail(Code::SystemFailure, Site{2}, {"DosDelete", error});
    return call.finish(Code::Ok);
}

} // namespace

Code ModcaGetTmpFileName(TempFile& temp, LmsStatus* pStatus)
{
    Call call{kGetTmpFileName, pStatus};
    std::string path;
    if (readTempPath(call, path) != Code::Ok)
        return call.code();
    // Calling back() is allowed because readTempPath does not give Ok with an empty path. C:\TMP;
    // becomes C:\TMP here.
    if (path.back() == kListSeparator)
        path.pop_back();

    // GetTmpName works in the string's own storage, so the room for the name must be there before
    // the call. Afterwards the string is cut back to the terminating zero.
    path.resize(path.size() + kTempNameRoom);
    if (const Reply named = ask("GetTmpName", GetTmpName, pStatus, path.data(), kPrefix); named.failed())
        return call.fail(translate(named.code, kNameCodes, Code::SystemFailure), Site{3}, named.cause());
    path.resize(std::strlen(path.c_str()));

    auto file = kernel::File::open(path, {.access = kernel::Access::ReadWrite, .deny = kernel::Deny::All});
    if (!file) {
        // The caller gets no TempFile on this path and could not delete the file later. The result
        // is ignored, so that the error from opening is the one reported.
        kernel::deleteFile(path);
        return call.fail(translate(file.error(), kFileErrors, Code::SystemFailure), Site{4},
                         {"DosOpen", file.error()});
    }
    temp = {std::move(path), *std::move(file)};
    return call.finish(Code::Ok);
}

Code ModcaPackCleanUp(TempFile& temp, LmsStatus* pStatus)
{
    Call call{kPackCleanUp, pStatus};
    // The handle must go first: a file opened with Deny::All cannot be deleted while it is open.
    temp.file = {};
    const Error error = kernel::deleteFile(temp.path);
    return failed(error) ? call.fail(Code::TempFileLeft, Site{1}, {"DosDelete", error})
                         : call.finish(Code::Ok);
}

Code ModcaCleanUp(LmsStatus* pStatus)
{
    Call call{kCleanUp, pStatus};
    std::string directory;
    if (readTempPath(call, directory) != Code::Ok)
        return call.code();
    // The setting may be a list, of which the first directory is searched: C:\TMP;D:\TMP gives
    // C:\TMP with a backslash added. Without a separator, find returns npos and substr takes the
    // whole string.
    directory = directory.substr(0, directory.find(kListSeparator)) + '\\';

    auto search = kernel::FileSearch::begin(directory + kPrefix + "*.*");
    if (!search) {
        const Code code =
            search.error() == Error::PathNotFound ? Code::TempPathNotFound : Code::SystemFailure;
        return call.fail(code, Site{3}, {"DosFindFirst", search.error()});
    }
    while (const auto found = search->next()) {
        const std::string path = directory + found->name;
        const Error error = kernel::deleteFile(path);
        // AccessDenied earns a second try; another error ends the sweep at once and leaves the
        // remaining files. The error logged here is that of the first try, even if the second
        // failed too.
        if (failed(error) && (error != Error::AccessDenied || ModcaTryDeleteFile(path, pStatus) != Code::Ok))
            return call.fail(Code::SystemFailure, Site{4}, {"DosDelete", error});
    }
    return call.finish(Code::Ok);
}

} // namespace lumaris::access::trailer
