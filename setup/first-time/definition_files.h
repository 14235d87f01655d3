// The two definition files that an installation leaves for the first-time set-up, in the desktop's
// directory. Lines of at most 253 characters, fields separated by "|" and trimmed; a field longer than its
// width is cut to it.
//
//     QORTCLAS.TVQ   class name / short name / key attribute name / then per attribute:
//                    name|maximum|minimum|field type            (at most 50 attributes)
//     QORTUSER.TVQ   user id|password|Y or N                    (one user a line)
#pragma once

#include "outside/item-manager/records.h"

#include <optional>
#include <string>
#include <vector>

namespace lumaris::setup {

inline constexpr const char* kClassFileName = "QORTCLAS.TVQ";
inline constexpr const char* kUserFileName = "QORTUSER.TVQ";

inline constexpr size_t kLongestDefinitionLine = 253;
inline constexpr size_t kLongestShortName = 8;
inline constexpr size_t kLongestNumber = 25;
inline constexpr size_t kMostFileAttributes = 50;

struct FileAttribute {
    std::string name;
    std::string maximum; ///< number 1
    std::string minimum; ///< number 2
    u16 fieldType = 0;
};

struct FileClass {
    std::string name;
    std::string shortName;
    std::string keyName;
    std::vector<FileAttribute> attributes;
};

struct FileUser {
    std::string userId;
    std::string password;
    bool higherRights = false;
};

/// What is wrong with a file, in words for the error log.
struct DefinitionProblem {
    std::string text;
};

/// Nothing for an absent file, which defines nothing.
std::optional<FileClass> parseClassFile(std::string_view contents, DefinitionProblem& problem);
std::vector<FileUser> parseUserFile(std::string_view contents, DefinitionProblem& problem);

/// How a field type of the file becomes an attribute of the item manager, which gets the two numbers only
/// for the text types that keep them.
struct AttributeShape {
    oim::AttrType type = oim::AttrType::Text;
    bool keepsNumbers = false;
};

AttributeShape attributeShape(u16 fieldType);

} // namespace lumaris::setup
