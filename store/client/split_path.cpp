/*
 * Cuts a path into drive, directory, name and extension. splitPath works from left to right and
 * returns views into the caller's text; SPLITPATH copies those views into the caller's buffers,
 * for which it must keep the text alive.
 */
#include "store/client/split_path.h"

#include "base/dbcs/dbcs.h"
#include "store/access.h"

#include <string>

namespace lumaris {
namespace {

constexpr size_t kShortName = 8;
// Counts the dot, so three characters remain for the extension proper.
constexpr size_t kShortExtension = 4;
constexpr size_t kLongName = 255;

// A null buffer means that the part is not wanted. Otherwise it must have room for the part and a
// terminator.
void hand(char* buffer, std::string_view part)
{
    if (buffer)
        buffer[part.copy(buffer, part.size())] = '\0';
}

} // namespace

// Each step moves `path` past what it took: `C:\DOC\REPORT.TXT` gives `C:`, `\DOC\`, `REPORT` and
// `.TXT`.
store::PathParts store::splitPath(const char* path, bool longNames)
{
    PathParts parts;
    if (path[0] != '\0' && path[1] == ':') {
        parts.drive = {path, 2};
        path += parts.drive.size();
    }
    if (const char* slash = MXSTRRCHR(path, '\\')) {
        parts.directory = {path, slash + 1};
        path = slash + 1;
    }
    parts.name = path;
    if (const char* dot = MXSTRRCHR(path, '.')) {
        parts.name = {path, dot};
        // A dot at the very end is dropped: `NOTE.` gives the name `NOTE` and no extension.
        if (dot[1] != '\0')
            parts.extension = dbcs::cut(dot, longNames ? kLongName : kShortExtension);
    }
    // Long names share one limit: an extension of 4 leaves 251 for the name.
    parts.name = dbcs::cut(parts.name, longNames ? kLongName - parts.extension.size() : kShortName);
    return parts;
}

char* SPLITPATH(const char* pszPath, char* pszDrive, char* pszDirectory, char* pszName, char* pszExtension,
                u16 fLongNames)
{
    // A caller may hand in the path's own buffer for one of the parts.
    const std::string path = pszPath ? pszPath : "";
    const store::PathParts parts = store::splitPath(path.c_str(), fLongNames != 0);
    hand(pszDrive, parts.drive);
    hand(pszDirectory, parts.directory);
    hand(pszName, parts.name);
    hand(pszExtension, parts.extension);
    return pszDirectory;
}

} // namespace lumaris
