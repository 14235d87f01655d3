/*
 * Makes, removes, syncs and searches directories by turning a path into a host path and calling
 * the host on it. The functions that change something ask the path marks first, so that a marked
 * failure comes back before the disk is touched. A search takes its list of matching names once,
 * in begin(), and looks up each name's status only when next() reaches it. Both steps rely on the
 * wildcard matcher and the attribute filter kept here.
 */
#include "platform/kernel/directory.h"

#include "platform/kernel/drive.h"
#include "platform/kernel/internal/controls.h"
#include "platform/kernel/internal/host_file.h"
#include "platform/kernel/internal/path.h"
#include "platform/kernel/internal/path_marks.h"
#include "platform/kernel/text.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

Result<std::string> locateDirectory(std::string_view path, LastLink lastLink = LastLink::Follow)
{
    const auto host = locateExisting(path, lastLink);
    return host.error() == Error::NotFound ? Error::PathNotFound : host;
}

/// Both are upper case. After a mismatch the last `*` takes one more character.
bool matchesExactly(std::string_view pattern, std::string_view name)
{
    size_t inPattern = 0;
    size_t inName = 0;
    // The pattern position after the last star, and the name position from which the rest was last
    // tried. For "*AB" and "AAB", the first A matches, B fails against the second A, and the retry
    // from position 1 matches. Earlier stars need no retry, since the last one can take up
    // whatever they would.
    std::optional<std::pair<size_t, size_t>> afterStar;
    while (inName < name.size()) {
        const char wanted = inPattern < pattern.size() ? pattern[inPattern] : '\0';
        if (wanted == '*') {
            afterStar = {++inPattern, inName};
        } else if (wanted == '?' || wanted == name[inName]) {
            ++inPattern;
            ++inName;
        } else if (afterStar) {
            inPattern = afterStar->first;
            inName = ++afterStar->second;
        } else {
            return false;
        }
    }
    // With the name used up, only stars may remain, as they can stand for nothing: "A*" matches
    // "A", but "A?" does not.
    return pattern.find_first_not_of('*', inPattern) == std::string_view::npos;
}

} // namespace

Error makeDirectory(std::string_view path)
{
    const auto location = locate(path, LastLink::Keep);
    if (!location)
        return location.error();
    if (const Error error = markedFailure(location->path, Use::Growth); failed(error))
        return error;
    if (const Error error = faultPoint(testing::FaultSite::Write, location->path); failed(error))
        return error;
    const Error error = outcomeOf(::mkdir(location->path.c_str(), ACCESSPERMS));
    return error == Error::FileExists ? Error::AccessDenied : error;
}

Error makeDirectories(std::string_view path)
{
    auto partial = parsePath(path);
    if (!partial)
        return partial.error();
    // The parts are moved out and put back one at a time, so partial names each level in turn: for
    // C:\A\B first C:\A, then C:\A\B.
    for (const std::string& part : std::exchange(partial->parts, {})) {
        partial->parts.push_back(part);
        const Error error = makeDirectory(partial->text());
        // An error counts only if no directory is there afterwards. This accepts existing levels,
        // and one that another process makes at the same moment.
        if (failed(error) && !fileStatus(partial->text()).valueOr({}).isDirectory())
            return error;
    }
    return locateDirectory(path).error();
}

Error removeDirectory(std::string_view path)
{
    const auto host = locateDirectory(path, LastLink::Keep);
    if (!host)
        return host.error();
    // A path without parts is a drive's root, and rmdir would take away an empty drive.
    if (parsePath(path)->parts.empty())
        return Error::AccessDenied;
    const Error error = markedFailure(*host, Use::Change);
    return failed(error) ? error : outcomeOf(::rmdir(host->c_str()));
}

Error syncDirectory(std::string_view path)
{
    const auto host = locateDirectory(path);
    return host ? syncHostPath(*host) : host.error();
}

bool matchesWildcard(std::string_view pattern, std::string_view name)
{
    const std::string upperPattern = upperAscii(pattern);
    const std::string upperName = upperAscii(name);
    const bool lacksDot = name.find('.') == std::string_view::npos;
    // Such a pattern also accepts a name without a dot, which is compared as if it ended in one:
    // "README.*" and "README." both match "readme" by way of "README.".
    const bool endsInAnyType = pattern.ends_with(".*") || pattern.ends_with('.');
    return matchesExactly(upperPattern, upperName) ||
           (lacksDot && endsInAnyType && matchesExactly(upperPattern, upperName + '.'));
    (lacksDot && matchesExactly(upperPattern, upperName + '.'));
}

Result<FileSearch> FileSearch::begin(std::string_view pattern, u16 attributes)
{
    // The added dot makes a valid directory of each form: "C:\DATA\*.TXT" gives "C:\DATA\.",
    // "D:*.TXT" gives "D:." and "*.TXT" gives ".".
    const auto host = locateDirectory(std::string{directoryOf(pattern)} + '.');
    if (!host)
        return host.error();
    auto names = listHostDirectory(*host);
    if (!names)
        return names.error();

    std::sort(names->begin(), names->end());
    // Put in after sorting, since a name such as "!A" would otherwise come before them. They must
    // match the pattern too.
    names->insert(names->begin(), {".", ".."});
    std::erase_if(*names,
                  [&](const std::string& name) { return !matchesWildcard(fileNameOf(pattern), name); });

    FileSearch search;
    search.hostDirectory_ = *host;
    search.names_ = std::move(*names);
    search.attributes_ = attributes;
    return search;
}

Result<DirectoryEntry> FileSearch::next()
{
    while (next_ < names_.size()) {
        const std::string& name = names_[next_++];
        // In a drive's root ".." lies outside the drive, so it always gets the status of ".".
        const std::string path = hostDirectory_ + '/' + (name == ".." ? "." : name);
        // The last link is not followed, so a link is reported as itself even when its target is
        // gone. A name deleted since begin() has no status and is passed over.
        const auto status = hostFileStatus(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
        // Each of these bits hides an entry from a search that does not ask for it.
        constexpr u16 kAskedFor = kAttributeDirectory | kAttributeHidden | kAttributeSystem;
        if (status && (status->attributes & kAskedFor & ~attributes_) == 0)
            return DirectoryEntry{name, *status};
    }
    return Error::NoMoreFiles;
}

Result<std::vector<std::string>> listDirectory(std::string_view path)
{
    const auto host = locateDirectory(path);
    return host ? listHostDirectory(*host) : host.error();
}

} // namespace lumaris::kernel
