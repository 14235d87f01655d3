// GWSERVER, the groupware server: keeps the data directory, its databases and its tasks.
//
//     GWSERVER start     makes what a first start needs, starts the tasks and returns when they run
//     GWSERVER stop      asks each task to end and waits for it
//     GWSERVER status    each task's status line
//     GWSERVER log       the server log: date, time, task and text on each line
#include "outside/groupware/addin.h"
#include "outside/groupware/storage.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <iostream>

namespace lumaris::groupware {
namespace {

constexpr std::string_view kUsage = R"(Usage: GWSERVER start|stop|status|log

The groupware server keeps its databases and its tasks' settings (svrtask.ini) in its data
directory, the machine's GROUPWARE_DIRECTORY, by default C:\GROUPWARE. GWSERVER.INI there lists
the tasks that start runs, one "TASK name" line each.
)";

constexpr std::string_view kServerSettings = "GWSERVER.INI";
constexpr std::string_view kTaskSettings = "svrtask.ini";
constexpr std::string_view kRunning = "TASKS"; ///< a "name id" line for each task that start began
constexpr std::string_view kTaskKey = "TASK";
constexpr std::string_view kDefaultTasks[] = {"exportd", "importd", "replyd", "VIRDFAX"};
constexpr std::string_view kFirstDatabases[] = {"mail.box", "MAIL\\Vexlo"};
constexpr std::string_view kDatabaseKeys[] = {"EXPORTD_CRVL_MAIL_ADDRESS", "IMPORTD_CRVL_DEF_IMPORT_DB"};
constexpr std::string_view kDirectoryKeys[] = {"EXPORTD_CIF_DIR", "IMPORTD_CIF_DIR", "IMPORTD_CIF_SAVE_DIR"};
constexpr std::string_view kExportKey = "EXPORTD_CIF_DIR";
constexpr std::string_view kImportKey = "IMPORTD_CIF_DIR";
constexpr kernel::Milliseconds kEndWait = 60'000;

std::string inData(std::string_view name)
{
    return kernel::joinPath(dataDirectory(), name);
}

int complain(std::string_view subject, std::string_view problem)
{
    std::cerr << "GWSERVER: " << subject << ": " << problem << '\n';
    return kernel::kExitFailure;
}

/// The first two words of each line of a settings file, the key upper-cased.
std::vector<std::pair<std::string, std::string>> settingsOf(std::string_view file)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::string text = kernel::readWholeFile(inData(file)).valueOr("");
    for (std::string_view line : splitText(text, '\n')) {
        std::vector<std::string_view> words;
        for (const std::string_view word : splitText(trimmed(line), ' '))
            if (!word.empty())
                words.push_back(trimmed(word));
        if (words.size() >= 2 && words[0] != "#")
            pairs.emplace_back(upperAscii(words[0]), words[1]);
    }
    return pairs;
}

std::string valueOf(const std::vector<std::pair<std::string, std::string>>& settings, std::string_view key)
{
    const auto found = std::ranges::find_if(settings, [&](const auto& pair) { return pair.first == key; });
    return found == settings.end() ? std::string{} : found->second;
}

std::vector<std::string> taskNames()
{
    std::vector<std::string> names;
    for (const auto& [key, value] : settingsOf(kServerSettings))
        if (key == kTaskKey)
            names.push_back(value);
    return names;
}

struct RunningTask {
    std::string name;
    kernel::ProcessId id = 0;
};

std::vector<RunningTask> runningTasks()
{
    std::vector<RunningTask> tasks;
    for (const auto& [name, id] : settingsOf(kRunning))
        if (const auto number = parseNumber<kernel::ProcessId>(id); number && kernel::isProcessAlive(*number))
            tasks.push_back({name, *number});
    return tasks;
}

/// What a first start makes: the settings, the directories and the databases that they name.
int prepare()
{
    if (failed(kernel::makeDirectories(dataDirectory())))
        return complain(dataDirectory(), "the data directory cannot be made");
    if (!kernel::pathExists(inData(kServerSettings))) {
        std::string list;
        for (const std::string_view task : kDefaultTasks)
            list += std::string{kTaskKey} + " " + std::string{task} + "\n";
        if (failed(kernel::writeWholeFile(inData(kServerSettings), list)))
            return complain(kServerSettings, "cannot be written");
    }
    if (!kernel::pathExists(inData(kTaskSettings))) {
        const std::string settings =
            "# The tasks' settings: export and import need directories of their own.\n"
            "EXPORTD_CIF_DIR " +
            inData("CIFOUT") + "\nEXPORTD_CRVL_MAIL_ADDRESS MAIL\\Export\nIMPORTD_CIF_DIR " +
            inData("CIFIN") + "\nIMPORTD_CRVL_DEF_IMPORT_DB IMPORTED\n";
        if (failed(kernel::writeWholeFile(inData(kTaskSettings), settings)))
            return complain(kTaskSettings, "cannot be written");
    }
    const auto settings = settingsOf(kTaskSettings);
    const auto exports = kernel::fullPath(valueOf(settings, kExportKey));
    const auto imports = kernel::fullPath(valueOf(settings, kImportKey));
    if (exports && imports && equalsIgnoringCase(*exports, *imports))
        return complain(kTaskSettings, "the export and the import directory must differ, or the import task "
                                       "takes the export task's streams");
    for (const std::string_view key : kDirectoryKeys)
        if (const std::string directory = valueOf(settings, key); !directory.empty())
            if (failed(kernel::makeDirectories(directory)))
                return complain(directory, "the directory cannot be made");
    std::vector<std::string> databases{std::begin(kFirstDatabases), std::end(kFirstDatabases)};
    for (const std::string_view key : kDatabaseKeys)
        if (const std::string database = valueOf(settings, key); !database.empty())
            databases.push_back(database);
    for (const std::string& database : databases)
        if (failed(createDatabase(database)))
            return complain(database, "the database cannot be made inside the data directory");
    return kernel::kExitSuccess;
}

int start()
{
    if (!runningTasks().empty())
        return complain("start", "the server runs already; stop it first");
    if (const int prepared = prepare(); prepared != kernel::kExitSuccess)
        return prepared;
    // The tasks start in the data directory, where they read their settings.
    const std::string data = *kernel::fullPath(dataDirectory());
    if (failed(kernel::setCurrentDrive(data[0])) || failed(kernel::setCurrentDirectory(data)))
        return complain(data, "the data directory cannot be made current");
    std::string running;
    for (const std::string& name : taskNames()) {
        auto task = kernel::ChildProcess::start(name, {}, {.background = true});
        if (!task) {
            complain(name, "the task cannot be started");
            continue;
        }
        running += name + " " + std::to_string(task->id()) + "\n";
        if (failed(kernel::writeWholeFile(inData(kRunning), running)))
            return complain(kRunning, "cannot be written");
    }
    return kernel::kExitSuccess;
}

int stop()
{
    const auto tasks = runningTasks();
    for (const RunningTask& task : tasks)
        kernel::requestProcessEnd(task.id);
    int result = kernel::kExitSuccess;
    for (const RunningTask& task : tasks)
        if (failed(kernel::waitForProcessEnd(task.id, kEndWait))) {
            complain(task.name, "did not end");
            result = kernel::kExitFailure;
        }
    kernel::deleteFile(inData(kRunning));
    return result;
}

int status()
{
    const auto running = runningTasks();
    for (const std::string& name : taskNames()) {
        const bool runs = std::ranges::any_of(
            running, [&](const RunningTask& t) { return equalsIgnoringCase(t.name, name); });
        std::string line =
            kernel::readWholeFile(kernel::joinPath(inData(kStatusDirectory), upperAscii(name))).valueOr("");
        if (line.ends_with('\n'))
            line.pop_back();
        std::cout << name << (runs ? " running: " : " stopped: ") << line << '\n';
    }
    return kernel::kExitSuccess;
}

// Each task writes a log of its own; the server's log is all of them in the order of their times.
int log()
{
    std::vector<std::string> lines;
    for (const std::string& file : kernel::listDirectory(inData(kLogDirectory)).valueOr({})) {
        const std::string text =
            kernel::readWholeFile(kernel::joinPath(inData(kLogDirectory), file)).valueOr("");
        for (const std::string_view line : splitText(text, '\n'))
            if (!line.empty())
                lines.emplace_back(line);
    }
    constexpr size_t kTimeLength = 22;
    std::ranges::stable_sort(lines, [](const std::string& a, const std::string& b) {
        return a.substr(0, kTimeLength) < b.substr(0, kTimeLength);
    });
    for (const std::string& line : lines)
        std::cout << line << '\n';
    return kernel::kExitSuccess;
}

struct Command {
    std::string_view name;
    int (*run)();
};

constexpr Command kCommands[] = {{"start", start}, {"stop", stop}, {"status", status}, {"log", log}};

int run(const kernel::Arguments& arguments)
{
    if (arguments.size() == 1 && arguments[0] == "--help") {
        std::cout << kUsage;
        return kernel::kExitSuccess;
    }
    for (const Command& command : kCommands)
        if (arguments.size() == 1 && equalsIgnoringCase(arguments[0], command.name))
            return command.run();
    std::cerr << kUsage;
    return kernel::kExitBadUsage;
}

} // namespace
} // namespace lumaris::groupware

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::groupware::run);
}
