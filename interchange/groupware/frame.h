// What the groupware tasks share: their settings file, the main loop that the server's add-in runtime
// calls, and the file and text helpers of a work cycle. Each task is one thread.
#pragma once

#include "outside/groupware/storage.h"
#include "platform/kernel/error.h"
#include "platform/kernel/process.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumaris::interchange::tasks {

namespace gw = lumaris::groupware;

enum class TaskKind : u8 { Export, Import, Reply };

/// svrtask.ini, with the defaults of a missing line.
struct Settings {
    i32 exportInterval = 15;
    std::string exportDirectory;
    std::string exportMailbox;
    i32 exportMaxLoops = 0;
    bool exportDeletesFiles = false;
    i32 importInterval = 15;
    std::string importDirectory;
    std::string importSaveDirectory;
    std::string importDefaultDatabase;
    i32 importMaxLoops = 0;
};

inline constexpr std::string_view kSettingsFile = "svrtask.ini";

/// The settings of a file's text, or the name of the key whose value does not fit its field.
struct SettingsReading {
    Settings settings;
    std::string tooLong;
};
SettingsReading parseSettings(std::string_view text);

/// One work cycle of a task.
using Cycle = void (*)(const Settings& settings);

/// The task's AddInMain: reads the settings, changes to the working directory and runs cycles until the
/// server, the console key q or the cycle count ends it.
int runTask(TaskKind kind, Cycle cycle);

/// Through string 13058, as every status and log text goes.
void logLine(std::string_view text);
void setStatus(std::string_view text);

/// Upper-cases the path, makes its drive current and changes to it.
kernel::Error changeDirectory(std::string path);
/// The name cut at its first full stop, with the new extension.
std::string setExtension(std::string_view name, std::string_view extension);
/// The name's full path in the current directory.
std::string expandPath(std::string_view name);
/// Copies over the target, and removes the source only when the copy succeeded.
kernel::Error moveFile(std::string_view from, std::string_view to);

/// PREFIX%7.7d.EXTENSION with the lowest number that no name in the current directory takes, from one
/// listing of it. Nothing when the directory cannot be read.
std::optional<std::string> firstFreeName(char prefix, std::string_view extension);
/// Whether the name has the form PREFIX%7.7d.EXTENSION, in any case.
bool isNumberedName(std::string_view name, char prefix, std::string_view extension);

/// The name recorded in a "$FILE" value, or nothing when the value does not hold one whole.
std::optional<std::string> attachedFileName(gw::ItemBlock value, u32 length);
/// The file of a note's "$FILE" item written under a new name of the task's own in the current
/// directory, which it answers.
std::optional<std::string> extractAttachment(gw::NoteHandle note, gw::ItemBlock item);

/// The programs of a cycle, started directly with an argument vector. The output of the builder and
/// the parser goes into `log`. Whether they ended with 0.
bool runProgram(std::string_view program, const kernel::Arguments& arguments, const std::string& log = {});
/// CONVIMG.CMD through the command processor, each name one argument.
bool convertImage(std::string_view source, std::string_view target, std::string_view format,
                  std::string_view flag);

/// Line ends in a text that goes on one line of a list or an index file become blanks.
std::string oneLineText(std::string_view text);
/// At most that many characters.
std::string cut(std::string_view text, size_t length);

inline constexpr size_t kNameLength = 31;

} // namespace lumaris::interchange::tasks
