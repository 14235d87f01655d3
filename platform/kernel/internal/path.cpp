#include "platform/kernel/internal/path.h"

#include "platform/kernel/drive.h"
#include "platform/kernel/internal/folded_names.h"
#include "platform/kernel/internal/host.h"
#include "platform/kernel/internal/layout.h"
#include "platform/kernel/internal/path_marks.h"
#include "platform/kernel/text.h"

#include <algorithm>

#include <sys/stat.h>

namespace lumaris::kernel {
namespace {

struct Found {
    std::string name;
    mode_t mode;
};

Result<Found> probe(const std::string& directory, const std::string& name)
{
    struct stat status {};
    if (::lstat((directory + '/' + name).c_str(), &status) != 0)
        return lastError();
    return Found{name, status.st_mode};
}

Result<Found> findInAnyCase(const std::string& directory, const std::string& name)
{
    auto found = probe(directory, name);
    if (found.error() != Error::NotFound)
        return found;
    const auto stored = storedSpelling(directory, name);
    return stored ? probe(directory, *stored) : stored.error();
}

Result<std::string> rootOf(const ParsedPath& path)
{
    if (path.drive != 0)
        return driveRoot(path.drive);
    const auto machine = directoryOfMachine(path.machine);
    if (!machine)
        return machine;
    const std::string root = realHostPath(*machine + '/' + std::string{kSharesDirectory} + '/' + path.share);
    if (root.empty())
        return Error::PathNotFound;
    return root;
}

void appendParts(std::vector<std::string>& parts, std::string_view text)
{
    for (const std::string_view part : splitText(text, '\\')) {
        if (part == ".." && !parts.empty())
            parts.pop_back();
        else if (!part.empty() && part != "." && part != "..")
            parts.emplace_back(part);
    }
}

Result<ParsedPath> parseSharePath(std::string_view text)
{
    const auto pieces = splitText(text, '\\');
    if (pieces.size() < 2 || !isPlainName(pieces[0]) || !isPlainName(pieces[1]))
        return Error::PathNotFound;
    ParsedPath path{0, upperAscii(pieces[0]), upperAscii(pieces[1])};
    appendParts(path.parts, text.substr(pieces[0].size() + 1 + pieces[1].size()));
    return path;
}

Result<ParsedPath> parseDrivePath(std::string_view text)
{
    ParsedPath path;
    if (text.size() >= 2 && text[1] == ':') {
        path.drive = upperAscii(text.substr(0, 1)).front();
        text.remove_prefix(2);
        if (path.drive < 'A' || path.drive > 'Z')
            return Error::BadDrive;
    } else {
        path.drive = currentDrive();
    }

    if (!text.starts_with('\\')) {
        const auto current = currentDirectory(path.drive);
        if (!current)
            return Error::PathNotFound;
        appendParts(path.parts, current->substr(2));
    }
    appendParts(path.parts, text);
    return path;
}

} // namespace

std::string ParsedPath::text() const
{
    std::string result = drive != 0 ? std::string{drive, ':'} : "\\\\" + machine + '\\' + share;
    for (const std::string& part : parts)
        result.append("\\").append(part);
    return parts.empty() ? result + '\\' : result;
}

Result<ParsedPath> parsePath(std::string_view path)
{
    if (path.empty())
        return Error::PathNotFound;
    if (path.size() >= kLongestPath)
        return Error::NameTooLong;
    if (path.find('\0') != std::string_view::npos)
        return Error::BadName;

    std::string text{path};
    std::replace(text.begin(), text.end(), '/', '\\');
    return text.starts_with("\\\\") ? parseSharePath(std::string_view{text}.substr(2)) : parseDrivePath(text);
}

std::string driveRoot(char drive)
{
    return drive == kHostDrive ? "" : inMachine(kDrivesDirectory) + '/' + drive;
}

Result<std::string> directoryOfMachine(std::string_view name)
{
    const std::string directory =
        isPlainName(name) ? realHostPath(inMachine(kMachinesDirectory) + '/' + upperAscii(name)) : "";
    if (directory.empty())
        return Error::UnknownMachine;
    return directory;
}

Result<HostLocation> locate(std::string_view path, LastLink lastLink)
{
    auto location = locateUnmarked(path, lastLink);
    if (!location)
        return location;
    const Error error = markedFailure(location->path, Use::Look);
    return failed(error) ? Result<HostLocation>{error} : location;
}

Result<HostLocation> locateUnmarked(std::string_view path, LastLink lastLink)
{
    const auto parsed = parsePath(path);
    if (!parsed)
        return parsed.error();
    const auto root = rootOf(*parsed);
    if (!root)
        return root.error();
    if (parsed->parts.empty())
        return probe(*root, ".") ? Result{HostLocation{root->empty() ? "/" : *root, true}}
                                 : Error::PathNotFound;

    std::string host = *root;
    for (const std::string& part : parsed->parts) {
        const bool isLast = &part == &parsed->parts.back();
        const auto found = findInAnyCase(host, part);
        if (found.error() == Error::NotFound)
            return isLast ? Result{HostLocation{host + '/' + part, false}} : Error::PathNotFound;
        if (!found)
            return found.error();

        host.append("/").append(found->name);
        const bool isFollowed = S_ISLNK(found->mode) && (!isLast || lastLink == LastLink::Follow);
        if (isFollowed && parsed->drive != kHostDrive &&
            !isAtOrBelow(realHostPath(host), realHostPath(*root)))
            return Error::AccessDenied;
    }
    return HostLocation{std::move(host), true};
}

Result<std::string> locateExisting(std::string_view path, LastLink lastLink)
{
    auto location = locate(path, lastLink);
    if (!location)
        return location.error();
    if (!location->exists)
        return Error::NotFound;
    return std::move(location->path);
}

} // namespace lumaris::kernel
