/*
 * Wraps the host's calls for descriptors, directories and paths, and translates errno into the
 * layer's errors. The path helpers build on one another: findInstalled lists a folder below
 * installationDirectory, which is worked out from the resolved path of the loaded library itself.
 */
#include "platform/kernel/internal/host.h"

#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace lumaris::kernel {

UniqueFd::~UniqueFd()
{
    if (fd_ < 0)
        return;
    // close may overwrite errno, and a caller may still have to read the failure that made it
    // leave the scope.
    const int pending = errno;
    ::close(fd_);
    errno = pending;
}

// Several host codes share one answer, and a code without a case becomes DeviceFailure. Callers
// that need a finer distinction must test errno first.
Error errorFromErrno(int number)
{
    switch (number) {
    case ENOENT:
        return Error::NotFound;
    case ENOTDIR:
    case ELOOP:
        return Error::PathNotFound;
    case EMFILE:
    case ENFILE:
        return Error::TooManyHandles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENOTEMPTY:
    case ETXTBSY:
    case EBUSY:
        return Error::AccessDenied;
    case EBADF:
        return Error::BadHandle;
    case ENOMEM:
        return Error::NoMemory;
    case EXDEV:
        return Error::BadDrive;
    case EINVAL:
        return Error::BadArgument;
    case EEXIST:
        return Error::FileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Error::DiskFull;
    case ENAMETOOLONG:
        return Error::NameTooLong;
    case EPIPE:
    case ECONNRESET:
        return Error::BrokenPipe;
    default:
        return Error::DeviceFailure;
    }
}

UniqueFd openHostFile(const std::string& path, int flags, unsigned mode)
{
    // The close-on-exec flag is set by the open itself, since another thread could start a program
    // between an open and a later fcntl. O_NOCTTY keeps an opened terminal from becoming the
    // controlling one.
    return UniqueFd{uninterrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode); })};
}

Result<std::string> readToEnd(int fd)
{
    std::string contents;
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t count = uninterrupted([&] { return ::read(fd, chunk, sizeof chunk); });
        if (count < 0)
            return lastError();
        // Zero bytes means the end, which on a pipe comes only once every writing end is closed.
        if (count == 0)
            return contents;
        contents.append(chunk, static_cast<size_t>(count));
    }
}

Result<std::vector<std::string>> listHostDirectory(const std::string& path)
{
    DIR* directory = ::opendir(path.c_str());
    if (!directory)
        return errno == ENOENT ? Error::PathNotFound : lastError();
    const ScopeExit closer{[&] { ::closedir(directory); }};

    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    return names;
}

std::string hostParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "/lib" has the parent "/", not an empty string. A path without any slash comes back whole.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string realHostPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? resolved : "";
}

bool isAtOrBelow(std::string_view path, std::string_view directory)
{
    // The character after the prefix must be a slash, so "/a/b" covers "/a/b/c" but not "/a/bc".
    return !directory.empty() && path.starts_with(directory) &&
           (path.size() == directory.size() || path[directory.size()] == '/');
}

const std::string& installationDirectory()
{
    static const Immortal<std::string> directory{[] {
        // Its address lies within this library's image, so dladdr names the library's own file.
        // Taking the parent twice turns "/opt/x/lib/name.so" into "/opt/x".
        static const char insideThisLibrary = 0;
        Dl_info library{};
        ::dladdr(&insideThisLibrary, &library);
        return hostParentOf(hostParentOf(realHostPath(library.dli_fname)));
    }()};
    return *directory;
}

Result<std::string> findInstalled(std::string_view directory, std::string_view name,
                                  std::string_view optionalSuffix, std::string_view fileSuffix)
{
    // The name is put in upper case for this test alone, so optionalSuffix must be given in upper
    // case. With ".EXE" and a fileSuffix of ".so", "Tool.exe" is looked for as "Tool.so".
    if (upperAscii(name).ends_with(optionalSuffix))
        name.remove_suffix(optionalSuffix.size());
    const std::string wanted = std::string{name}.append(fileSuffix);
    const std::string folder = installationDirectory() + '/' + std::string{directory};

    // Comparing with the listing, rather than opening the name, is what keeps paths out.
    for (const std::string& file : listHostDirectory(folder).valueOr({}))
        if (equalsIgnoringCase(file, wanted))
            return folder + '/' + file;
    return Error::NotFound;
}

} // namespace lumaris::kernel
