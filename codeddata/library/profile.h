// The class profile: which files make up a coded-data document of each class, how it is converted when
// it is stored and which program shows it. Read once; the list is then only looked at.
#pragma once

#include "codeddata/library/codes.h"
#include "platform/kernel/error.h"

#include <list>
#include <string>
#include <string_view>

namespace lumaris::coded {

/// How the member files of a document are found.
enum class PackingKind : u16 { File = 0, Name = 1, Extension = 2, Directory = 3, Tree = 4 };

enum class Conversion : u16 { None = 0, ContentClass = 1, PlainText = 2, PrinterData = 3 };

struct ClassEntry {
    std::string name;
    PackingKind packing = PackingKind::File;
    std::string filePattern = "*.*";
    std::string memberExtensions = "*.*";
    bool programGiven = false;
    std::string program;
    std::string parameters = "%1";
    u16 sessionType = 0;
    u16 windowState = 0;
    bool positionGiven = false;
    u16 x = 0, y = 0, width = 0, height = 0;
    std::string bitmap;
    std::string conversionModule;
    Conversion conversion = Conversion::None;
    std::string contentClassModule;
};

/// In the profile's order. std::list, so that an entry keeps its address while the list lives.
using ClassList = std::list<ClassEntry>;

/// Fills `entry` from one class line; false when the line breaks a rule.
bool parseClassLine(std::string_view line, ClassEntry& entry);

struct ProfileFailure {
    CdCode code = CdCode::Ok;
    kernel::Error system = kernel::Error::None;
    u32 line = 0; ///< of a line that breaks a rule, counting comments
};

/// Looks for the profile here and then along the directories of `variable` ("LM2CD.PRO" and "PATH"
/// when empty). On a failure `classes` is left empty.
ProfileFailure readProfile(std::string_view name, std::string_view variable, ClassList& classes);

/// The class of that name, ASCII case ignored, or null.
const ClassEntry* findClass(const ClassList& classes, std::string_view name);

} // namespace lumaris::coded
