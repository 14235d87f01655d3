// The list and index files that the builder reads and the parser writes. Any thread may call these.
//
// A list file names the top-level units, one a line: an index file's name, a hyphen and a kind word,
// which readers ignore. An index file is a unit's tagged lines, from ":document." or ":folder." on.
// Files are written with LF; readers take LF or CR LF and stop at 0x1A.
#pragma once

#include "interchange/stream/unit.h"
#include "platform/kernel/error.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumaris::interchange {

/// The lines of a text, without their line ends. A last line without one counts.
std::vector<std::string> textLines(std::string_view text);
kernel::Result<std::vector<std::string>> readTextLines(std::string_view path);

struct ListEntry {
    std::string indexFile; ///< what comes before the first hyphen
    std::string kind;      ///< what follows it
};

/// Blank lines name nothing and are passed over.
std::vector<ListEntry> parseList(std::string_view text);

/// An index file as the builder reads it.
struct IndexFile {
    bool isFolder = false;
    Unit unit; ///< its class, attributes, note and, for a document, its image file
    std::vector<std::string> folderItems;
    u32 attributeCount = 0; ///< as ":attrcnt." gives it
    bool isComplete = true; ///< false when the file ended inside its attribute lines
    bool noteWasCut = false;
};

IndexFile parseIndexFile(std::string_view text);

/// For a value that goes on one line: line ends and the end-of-text mark become blanks, so that no
/// text starts a line of its own or ends the file for its readers.
std::string oneLine(std::string_view text);

} // namespace lumaris::interchange
