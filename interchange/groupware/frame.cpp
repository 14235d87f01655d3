#include "interchange/groupware/frame.h"

#include "interchange/stream/text_files.h"
#include "outside/groupware/addin.h"
#include "platform/kernel/console.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <set>

namespace lumaris::groupware {

// Every status and log call goes through 13058, so that a text is shown as it stands.
std::string_view AddInString(u16 id)
{
    constexpr u16 kTaskName = 13056;
    constexpr u16 kVersion = 13057;
    constexpr u16 kText = 13058;
    switch (id) {
    case kTaskName:
        return "CIF Import Task";
    case kVersion:
        return "Version 1.0";
    case kText:
        return "%s";
    default:
        return {};
    }
}

} // namespace lumaris::groupware

namespace lumaris::interchange::tasks {
namespace {

constexpr u16 kTextString = 13058;
constexpr size_t kLongestSettingsLine = 131;
constexpr size_t kDirectoryField = 120;
constexpr size_t kMailboxField = 132;
constexpr size_t kDatabaseField = 31;
constexpr char kEndOfText = 0x1A;
constexpr u8 kStopKey = 'q';
constexpr u32 kKeyPollSeconds = 1;
constexpr std::string_view kNo = "NO";
constexpr std::string_view kCommandProcessor = "CMDPROC";
constexpr std::string_view kConverter = "CONVIMG.CMD";
constexpr std::string_view kAttachmentExtension = "ATT";
constexpr char kAttachmentPrefix = 'A';
constexpr size_t kNumberDigits = 7;

i32 numberOf(std::string_view text)
{
    return parseNumber<i32>(text).value_or(0);
}

struct Key {
    std::string_view name;
    size_t field; ///< the longest value; 0 for a number or a flag
    void (*set)(Settings&, std::string_view);
};

const Key kKeys[] = {
    {"EXPORTD_WAKEUP_INTERVAL", 0, [](Settings& s, std::string_view v) { s.exportInterval = numberOf(v); }},
    {"EXPORTD_CIF_DIR", kDirectoryField, [](Settings& s, std::string_view v) { s.exportDirectory = v; }},
    {"EXPORTD_CRVL_MAIL_ADDRESS", kMailboxField,
     [](Settings& s, std::string_view v) { s.exportMailbox = v; }},
    {"EXPORTD_MAX_SERVER_LOOPS", 0, [](Settings& s, std::string_view v) { s.exportMaxLoops = numberOf(v); }},
    {"EXPORTD_DELETE_FILES", 0,
     [](Settings& s, std::string_view v) { s.exportDeletesFiles = !equalsIgnoringCase(v, kNo); }},
    {"IMPORTD_WAKEUP_INTERVAL", 0, [](Settings& s, std::string_view v) { s.importInterval = numberOf(v); }},
    {"IMPORTD_CIF_DIR", kDirectoryField, [](Settings& s, std::string_view v) { s.importDirectory = v; }},
    {"IMPORTD_CIF_SAVE_DIR", kDirectoryField,
     [](Settings& s, std::string_view v) { s.importSaveDirectory = v; }},
    {"IMPORTD_CRVL_DEF_IMPORT_DB", kDatabaseField,
     [](Settings& s, std::string_view v) { s.importDefaultDatabase = v; }},
    {"IMPORTD_MAX_SERVER_LOOPS", 0, [](Settings& s, std::string_view v) { s.importMaxLoops = numberOf(v); }},
};

/// Blanks of any kind part the words, so that no value holds one.
std::vector<std::string_view> wordsOf(std::string_view line)
{
    constexpr std::string_view kBlanks = " \t\r\v\f";
    std::vector<std::string_view> words;
    for (size_t start = line.find_first_not_of(kBlanks); start != std::string_view::npos;) {
        const size_t end = std::min(line.find_first_of(kBlanks, start), line.size());
        words.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(kBlanks, end);
    }
    return words;
}

struct TaskText {
    std::string_view initialized;
    std::string_view terminated;
};

constexpr TaskText kExportText{"CIF Export Task: Initialization complete.",
                               "CIF Export Task: Termination complete."};
constexpr TaskText kImportText{"CIF Import Task: Initialization complete.",
                               "CIF Import Task: Termination complete."};

void logSettings(TaskKind kind, const Settings& s)
{
    const bool isExport = kind == TaskKind::Export;
    logLine(formatText("Interval processing = <%d>.", isExport ? s.exportInterval : s.importInterval));
    logLine(formatText("Maximum loops = <%d>.", isExport ? s.exportMaxLoops : s.importMaxLoops));
    if (isExport) {
        logLine("CIF directory = <" + s.exportDirectory + ">.");
        logLine("Corvel export mail address = <" + s.exportMailbox + ">.");
    } else if (kind == TaskKind::Import) {
        logLine("CIF directory = <" + s.importDirectory + ">.");
        logLine("CIF save directory = <" + s.importSaveDirectory + ">.");
    }
}

/// Every waiting key is read; whether one of them asks the task to end.
bool consoleAsksToEnd()
{
    bool asked = false;
    for (u8 key = kernel::readWaitingKey(); key != 0; key = kernel::readWaitingKey())
        asked = asked || key == kStopKey;
    return asked;
}

void runCycles(TaskKind kind, Cycle cycle, const Settings& settings)
{
    const bool isExport = kind == TaskKind::Export;
    const i32 interval = isExport ? settings.exportInterval : settings.importInterval;
    const i32 maxLoops = isExport ? settings.exportMaxLoops : settings.importMaxLoops;
    i32 loops = 0;
    while (gw::ADDINIDLE() == 0) {
        if (gw::ADDINSECONDSHAVEELAPSED(static_cast<u32>(std::max(interval, 0))) != 0) {
            setStatus("Processing");
            cycle(settings);
            setStatus("Idle");
            if (maxLoops > 0 && ++loops >= maxLoops) {
                logLine(isExport ? std::string{"Maximum processing loops reached."}
                                 : formatText("[%d] loops completed.  Maximum processing loops reached.",
                                              maxLoops));
                return;
            }
        } else if (gw::ADDINSECONDSHAVEELAPSED(kKeyPollSeconds) != 0 && consoleAsksToEnd()) {
            logLine("Console termination requested.");
            return;
        }
    }
}

} // namespace

SettingsReading parseSettings(std::string_view text)
{
    SettingsReading reading;
    text = text.substr(0, std::min(text.find(kEndOfText), text.size()));
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            break; // a line without its line end is not read, nor anything after it
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.size() > kLongestSettingsLine)
            break;
        const auto words = wordsOf(line);
        if (words.empty() || words[0] == "#")
            continue;
        const auto key =
            std::ranges::find_if(kKeys, [&](const Key& k) { return equalsIgnoringCase(k.name, words[0]); });
        if (key == std::end(kKeys))
            continue;
        const std::string_view value = words.size() > 1 ? words[1] : std::string_view{};
        if (key->field != 0 && value.size() > key->field) {
            reading.tooLong = std::string{key->name};
            return reading;
        }
        key->set(reading.settings, value);
    }
    return reading;
}

void logLine(std::string_view text)
{
    gw::ADDINLOGERROR(kTextString, 0, text);
}

void setStatus(std::string_view text)
{
    gw::AddInSetStatus(kTextString, text);
}

int runTask(TaskKind kind, Cycle cycle)
{
    const TaskText& text = kind == TaskKind::Export ? kExportText : kImportText;
    const auto file = kernel::readWholeFile(kSettingsFile);
    const SettingsReading reading = file ? parseSettings(*file) : SettingsReading{};
    setStatus("Initializing");
    if (!reading.tooLong.empty()) {
        logLine("The value of " + reading.tooLong + " in " + std::string{kSettingsFile} + " is too long.");
    } else {
        const Settings& settings = reading.settings;
        logLine(text.initialized);
        setStatus("Idle");
        logSettings(kind, settings);
        const std::string& directory =
            kind == TaskKind::Export ? settings.exportDirectory : settings.importDirectory;
        if (failed(changeDirectory(directory)))
            logLine("Could not change to <" + directory + ">.");
        else
            runCycles(kind, cycle, settings);
    }
    setStatus("Terminating");
    logLine(text.terminated);
    return 0;
}

kernel::Error changeDirectory(std::string path)
{
    path = upperAscii(path);
    if (path.empty())
        return kernel::Error::PathNotFound;
    if (const size_t colon = path.find(':'); colon != std::string::npos && colon > 0)
        if (const kernel::Error error = kernel::setCurrentDrive(path[colon - 1]); failed(error))
            return error;
    const auto status = kernel::fileStatus(path);
    if (!status || !status->isDirectory())
        return kernel::Error::PathNotFound;
    return kernel::setCurrentDirectory(path);
}

std::string setExtension(std::string_view name, std::string_view extension)
{
    if (extension.starts_with('.'))
        extension.remove_prefix(1);
    return std::string{name.substr(0, std::min(name.find('.'), name.size()))} + "." + std::string{extension};
}

std::string expandPath(std::string_view name)
{
    return kernel::fullPath(name).valueOr(std::string{name});
}

kernel::Error moveFile(std::string_view from, std::string_view to)
{
    if (const kernel::Error error = kernel::copyFile(from, to); failed(error))
        return error;
    return kernel::deleteFile(from);
}

bool isNumberedName(std::string_view name, char prefix, std::string_view extension)
{
    if (name.size() != 1 + kNumberDigits + 1 + extension.size() ||
        upperAscii(name.substr(0, 1))[0] != prefix || name[1 + kNumberDigits] != '.' ||
        !equalsIgnoringCase(name.substr(2 + kNumberDigits), extension))
        return false;
    return std::all_of(name.begin() + 1, name.begin() + 1 + kNumberDigits,
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> firstFreeName(char prefix, std::string_view extension)
{
    const auto names = kernel::listDirectory(".");
    if (!names)
        return std::nullopt;
    std::set<u32> taken;
    for (const std::string& name : *names)
        if (isNumberedName(name, prefix, extension))
            taken.insert(*parseNumber<u32>(std::string_view{name}.substr(1, kNumberDigits)));
    u32 number = 0;
    while (taken.contains(number))
        ++number;
    return formatText("%c%07u.%s", prefix, number, std::string{extension}.c_str());
}

std::optional<std::string> attachedFileName(gw::ItemBlock value, u32 length)
{
    const u8* bytes = gw::GwHandleLock(value);
    std::optional<std::string> name;
    if (bytes != nullptr && length >= gw::kFileNameAt) {
        const auto word = [&](size_t at) { return static_cast<u32>(bytes[at] | bytes[at + 1] << 8); };
        const u32 nameLength = word(gw::kFileNameLengthAt);
        if (word(gw::kFileFlagsAt) == 0 && nameLength <= length - gw::kFileNameAt)
            name = std::string{reinterpret_cast<const char*>(bytes) + gw::kFileNameAt, nameLength};
    }
    gw::GwHandleUnlock(value);
    return name;
}

std::optional<std::string> extractAttachment(gw::NoteHandle note, gw::ItemBlock item)
{
    const auto name = firstFreeName(kAttachmentPrefix, kAttachmentExtension);
    if (!name || failed(gw::CVBNoteExtractFile(note, item, *name)))
        return std::nullopt;
    return name;
}

bool runProgram(std::string_view program, const kernel::Arguments& arguments, const std::string& log)
{
    const auto status = kernel::runAndWait(program, arguments, {.outputFile = log});
    return status && status->succeeded();
}

bool convertImage(std::string_view source, std::string_view target, std::string_view format,
                  std::string_view flag)
{
    return runProgram(kCommandProcessor, {std::string{kConverter}, std::string{source}, std::string{target},
                                          std::string{format}, std::string{flag}});
}

std::string oneLineText(std::string_view text)
{
    return oneLine(text);
}

std::string cut(std::string_view text, size_t length)
{
    return std::string{text.substr(0, std::min(length, text.size()))};
}

} // namespace lumaris::interchange::tasks
