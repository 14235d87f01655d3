/*
 * Keeps the drives, which are host directories named by letter, together with their labels, the
 * current directories and the conversions between drive paths and host paths. Labels and serials
 * live in the machine's settings, while the current drive and directories belong to this process
 * and share one mutex. Letters are folded to upper case before they are checked or used as keys.
 * The small path functions at the end work on text alone, and directory searches build on them.
 */
#include "platform/kernel/drive.h"

#include "platform/kernel/internal/host.h"
#include "platform/kernel/internal/layout.h"
#include "platform/kernel/internal/path.h"
#include "platform/kernel/internal/path_marks.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <random>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace lumaris::kernel {
namespace {

constexpr std::string_view kLabelKey = "Label";
constexpr std::string_view kSerialKey = "Serial";
constexpr size_t kLongestLabel = 11;
constexpr int kSerialBase = 16;

char upperLetter(char drive)
{
    return upperAscii({&drive, 1}).front();
}

bool isLetter(char drive)
{
    return drive >= 'A' && drive <= 'Z';
}

bool isHostDirectory(const std::string& path)
{
    struct stat status {};
    // The trailing slash makes stat fail for anything but a directory or a link to one.
    return ::stat((path + '/').c_str(), &status) == 0;
}

bool driveExists(char drive)
{
    return isLetter(drive) && isHostDirectory(driveRoot(drive));
}

std::string settingsOf(char drive)
{
    return std::string{"Drive "} + drive;
}

struct CurrentDirectories {
    CurrentDirectories()
    {
        // This runs within the first call of current(), so nothing it reaches may call current()
        // again: a static must not be entered while it is being initialised. pathFromHost() keeps
        // to that by passing on a path that has both a drive and a leading slash.
        const std::string start = pathFromHost(".");
        drive = start.front();
        paths[drive] = start;
    }

    std::mutex mutex;
    char drive;
    std::map<char, std::string> paths;
};

CurrentDirectories& current()
{
    static Immortal<CurrentDirectories> directories;
    return *directories;
}

} // namespace

std::string driveLetters()
{
    std::string letters;
    for (char drive = 'A'; drive <= 'Z'; ++drive)
        if (driveExists(drive))
            letters += drive;
    return letters;
}

Result<VolumeLabel> volumeLabel(char drive)
{
    drive = upperLetter(drive);
    if (!driveExists(drive))
        return Error::BadDrive;
    if (marksAt(driveRoot(drive)).notReady)
        return Error::NotReady;
    // Label and serial from one reading of the settings, so that a look costs one check of the file.
    constexpr std::array keys{kSerialKey, kLabelKey};
    const auto values = Profile::settings().readSeveral(settingsOf(drive), keys);
    const auto text = [&](size_t key, std::string_view fallback) {
        // Index 0 is the serial and 1 the label, as in keys. The fallback serves only for a value
        // that is absent; a stored empty label stays empty.
        const std::optional<std::string>* value = values ? &(*values)[key] : nullptr;
        return value && *value ? (*value)->substr(0, (*value)->find('\0')) : std::string{fallback};
    };
    const auto serial = parseNumber<u32>(text(0, {}), kSerialBase);
    // A serial that is missing, malformed or 0 gives way to the letter's character code, so drive
    // D reports 68.
    return VolumeLabel{text(1, drive == kHostDrive ? "HOST" : ""),
                       serial.value_or(0) != 0 ? *serial : static_cast<u32>(drive)};
}

Error createDrive(char drive, std::string_view label)
{
    drive = upperLetter(drive);
    if (!isLetter(drive) || drive == kHostDrive)
        return Error::BadDrive;
    if (label.size() > kLongestLabel)
        return Error::NameTooLong;
    // An existing directory is accepted, so a second call gives the drive a new label and keeps
    // its files and serial.
    if (::mkdir(driveRoot(drive).c_str(), kPrivateDirectoryMode) != 0 && errno != EEXIST)
        return lastError();

    const Profile settings = Profile::settings();
    if (!settings.read(settingsOf(drive), kSerialKey)) {
        // At least 1, because volumeLabel() takes 0 for no serial. Eight hex digits are stored, so
        // 1 becomes "00000001".
        const std::string serial = formatText("%08X", std::max(std::random_device{}(), 1U));
        if (const Error error = settings.write(settingsOf(drive), kSerialKey, serial); failed(error))
            return error;
    }
    return settings.write(settingsOf(drive), kLabelKey, label);
}

Result<DiskSpace> diskSpace(std::string_view directory)
{
    const auto host = locateExisting(directory);
    if (!host)
        return host.error();
    struct statvfs space {};
    if (::statvfs(host->c_str(), &space) != 0)
        return lastError();
    // Widened before multiplying, as 2000000 blocks of 4096 bytes already exceed 32 bits. A path
    // marked full reports no free space, whatever the host has.
    const u64 freeBytes = marksAt(*host).full ? 0 : u64{space.f_bavail} * space.f_frsize;
    return DiskSpace{u64{space.f_blocks} * space.f_frsize, freeBytes, static_cast<u32>(space.f_frsize)};
}

char currentDrive()
{
    const std::lock_guard guard{current().mutex};
    return current().drive;
}

Error setCurrentDrive(char drive)
{
    if (!driveExists(upperLetter(drive)))
        return Error::BadDrive;
    const std::lock_guard guard{current().mutex};
    current().drive = upperLetter(drive);
    return Error::None;
}

Result<std::string> currentDirectory(char drive)
{
    // currentDrive() takes the same mutex, which is not recursive, so it must be called before the
    // guard below.
    drive = drive == 0 ? currentDrive() : upperLetter(drive);
    const std::lock_guard guard{current().mutex};
    if (const auto known = current().paths.find(drive); known != current().paths.end())
        return known->second;
    if (!driveExists(drive))
        return Error::BadDrive;
    // A drive for which no directory was ever set starts at its root.
    return ParsedPath{drive}.text();
}

Error setCurrentDirectory(std::string_view path)
{
    const auto parsed = parsePath(path);
    const auto host = locateExisting(path);
    if (!host)
        return host.error() == Error::NotFound ? Error::PathNotFound : host.error();
    // Only a directory on a drive can become current; a file that exists is refused like a missing
    // path.
    if (parsed->drive == 0 || !isHostDirectory(*host))
        return Error::PathNotFound;
    const std::lock_guard guard{current().mutex};
    current().paths[parsed->drive] = parsed->text();
    return Error::None;
}

Result<std::string> fullPath(std::string_view path)
{
    const auto parsed = parsePath(path);
    if (!parsed)
        return parsed.error();
    return parsed->text();
}

std::string joinPath(std::string_view directory, std::string_view name)
{
    if (directory.empty())
        return std::string{name};
    // All slashes at the joint give way to one backslash: "C:\" and "\A" give "C:\A". "D:" and "A"
    // give "D:\A", so a bare drive comes to mean its root, not its current directory.
    while (directory.ends_with('\\') || directory.ends_with('/'))
        directory.remove_suffix(1);
    while (name.starts_with('\\') || name.starts_with('/'))
        name.remove_prefix(1);
    return std::string{directory}.append("\\").append(name);
}

std::string_view fileNameOf(std::string_view path)
{
    // What directoryOf() leaves over, so the two together always give the whole path. Both are
    // views into the caller's text and last no longer than it.
    return path.substr(directoryOf(path).size());
}

std::string_view directoryOf(std::string_view path)
{
    const size_t slash = path.find_last_of("\\/");
    if (slash != std::string_view::npos)
        return path.substr(0, slash + 1);
    // Without a slash only a drive prefix counts as the directory: "D:A.TXT" gives "D:", and
    // "A.TXT" gives nothing.
    return path.substr(0, path.size() >= 2 && path[1] == ':' ? 2 : 0);
}

Result<std::string> hostPath(std::string_view path)
{
    const auto location = locate(path);
    if (!location)
        return location.error();
    return location->path;
}

std::string pathFromHost(std::string_view hostPath)
{
    std::string host = realHostPath(std::string{hostPath});
    // A path that the host cannot resolve, such as one that does not exist yet, is made absolute
    // but otherwise kept as given.
    if (host.empty())
        host = hostPath.starts_with('/') ? std::string{hostPath}
                                         : realHostPath(".") + '/' + std::string{hostPath};

    std::string path = std::string{kHostDrive, ':'} + host;
    for (const char drive : driveLetters()) {
        const std::string root = realHostPath(driveRoot(drive));
        if (isAtOrBelow(host, root))
            path = std::string{drive, ':', '/'} + host.substr(root.size());
    }
    return fullPath(path).valueOr(path);
}

} // namespace lumaris::kernel
