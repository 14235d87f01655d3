// The unit record, in which the builder and the parser hold the folders and documents of one stream.
//
// A list of units starts with a Beginning record and ends with an End record. A folder's record is
// followed by the records of all that it holds and then by an EndOfFolder record.
#pragma once

#include "platform/kernel/types.h"

#include <optional>
#include <string>
#include <vector>

namespace lumaris::interchange {

enum class UnitKind : char {
    Beginning = '*',
    Folder = 'F',
    Document = 'D',
    EndOfFolder = 'E',
    End = '$',
};

struct Attribute {
    std::string name;
    std::string value;
    u16 number = 0; ///< in the attribute-name table, from 1
};

struct Unit {
    UnitKind kind = UnitKind::Document;
    std::string className; ///< empty when the unit has none
    u16 classNumber = 0;   ///< in the class table, from 1
    std::vector<Attribute> attributes;
    std::optional<std::string> note;
    std::string fileName; ///< a folder's index file, a document's image file
};

/// A class table entry: the class's name and the attribute numbers that it lists.
struct ClassEntry {
    std::string name;
    std::vector<u16> attributes;
};

} // namespace lumaris::interchange
