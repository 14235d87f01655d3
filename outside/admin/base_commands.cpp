// The administration of the base services: configuration values, the logs and the trace.
#include "base/utility/config.h"
#include "base/utility/log.h"
#include "base/utility/log/log_file.h"
#include "base/utility/startup.h"
#include "base/utility/trace.h"
#include "outside/admin/admin_commands.h"
#include "outside/messages/messages.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"
#include "platform/kernel/trace.h"

#include <algorithm>
#include <iostream>
#include <map>

namespace lumaris::admin {
namespace {

constexpr int kHexadecimal = 16;

// Turns a service's code into an exit code, silently for Ok. The text comes from the message
// module if that is already loaded; otherwise the number alone is reported.
int verdict(std::string_view what, Code code)
{
    if (code == Code::Ok)
        return kSuccess;
    const auto messages = kernel::Module::findLoaded(messageModuleName());
    const std::string_view text = messages ? messages->text(toNumber(code)).value_or("") : "";
    return fail(std::string{what} + formatText(" (code %u). ", toNumber(code)).append(text));
}

void print(std::string_view text)
{
    std::cout << kernel::CodePage::current().toUtf8(text) << '\n';
}

// The parsed arguments of "config". The pointers from word() point into words, so they hold only
// while the command lives unchanged. Null means the word was not given, which is different from an
// empty word: an empty VALUE is still written.
struct ConfigCommand {
    u16 store = kProductProfile;
    u16 machine = kLocal;
    bool isHexadecimal = false;
    bool deletes = false;
    std::vector<std::string> words; ///< application, key, value

    // Store and machine are kept apart so that --global combines with --user or --system in either
    // order.
    u16 location() const { return store | machine; }
    const char* word(size_t index) const { return index < words.size() ? words[index].c_str() : nullptr; }
    const char* application() const { return word(0); }
    const char* key() const { return word(1); }
    const char* value() const { return word(2); }
};

// Returns nothing for an unknown option or a wrong number of words, which the caller reports as
// bad usage.
std::optional<ConfigCommand> parseConfigCommand(const Arguments& arguments)
{
    ConfigCommand command;
    for (const std::string& argument : arguments) {
        // Options count only before the first word. After it everything is a word, so a value may
        // itself begin with "--", as in "App Key --x".
        if (!command.words.empty() || !argument.starts_with("--"))
            command.words.push_back(kernel::CodePage::current().fromHostText(argument));
        else if (argument == "--user")
            command.store = kUserProfile;
        else if (argument == "--system")
            command.store = kSystemProfile;
        else if (argument == "--global")
            command.machine = kGlobal;
        else if (argument == "--hex")
            command.isHexadecimal = true;
        else if (argument == "--delete")
            command.deletes = true;
        else
            return std::nullopt;
    }
    // Deleting takes exactly an application and a key, so a forgotten key is refused here and
    // never reaches the write call as null. Otherwise up to three words are allowed, and none at
    // all asks for the list of applications.
    const bool isComplete =
        command.deletes ? command.key() != nullptr && command.value() == nullptr : command.word(3) == nullptr;
    return isComplete ? std::optional{command} : std::nullopt;
}

// "4A0B" gives the two bytes 4A and 0B. An odd count such as "4A0" leaves a digit over and gives
// nothing, as does an empty string.
std::optional<std::string> bytesFromHex(std::string_view digits)
{
    std::string bytes;
    for (; digits.size() >= 2; digits.remove_prefix(2)) {
        const auto byte = parseNumber<u8>(digits.substr(0, 2), kHexadecimal);
        if (!byte)
            return std::nullopt;
        bytes += static_cast<char>(*byte);
    }
    return digits.empty() && !bytes.empty() ? std::optional{bytes} : std::nullopt;
}

// As hexadecimal, every byte is shown, closing NULs included. As text, the closing NULs go first
// and the inner ones become line ends: "A\0B\0\0" prints as A and B on two lines. For a value of
// NULs alone the search finds nothing, and npos + 1 wraps to 0, so all of it is erased.
void printValue(std::string value, const ConfigCommand& command)
{
    if (command.isHexadecimal) {
        for (const u8 byte : asBytes(value))
            std::cout << formatText("%02X", byte);
        std::cout << '\n';
        return;
    }
    // A list is its names, each with a NUL.
    value.erase(value.find_last_not_of('\0') + 1);
    std::replace(value.begin(), value.end(), '\0', '\n');
    print(value);
}

// Asks for the size first, then reads into a buffer of that size. Null application or key pointers
// are passed on as they are; they select the lists.
int readValue(const ConfigCommand& command)
{
    LmsStatus status;
    Code code =
        callSync(LmsQueryConfigSize, &status, command.location(), command.application(), command.key());
    std::string value(status.ulValue, '\0');
    if (code == Code::Ok) {
        code = callSync(LmsReadConfigData, &status, command.location(), command.application(), command.key(),
                        value.data(), static_cast<u32>(value.size()));
    }
    // The second call sets ulValue anew, so the value is cut to what was really read and not to
    // the size asked for earlier.
    if (code == Code::Ok)
        printValue(value.substr(0, status.ulValue), command);
    return verdict("cannot read it", code);
}

int writeValue(const ConfigCommand& command)
{
    LmsStatus status;
    // With --delete, value() is null, as parseConfigCommand made sure, and that null is what asks
    // for the deletion. --hex has no effect then.
    if (command.deletes || !command.isHexadecimal) {
        return verdict("cannot write it", callSync(LmsWriteConfigString, &status, command.location(),
                                                   command.application(), command.key(), command.value()));
    }
    // The value cannot be null here: configuration() comes this way only for a deletion, handled
    // above, or with a value. Bad digits end the command before anything is written.
    const auto bytes = bytesFromHex(command.value());
    if (!bytes)
        return fail("with --hex the value is two hexadecimal digits for each byte.");
    return verdict("cannot write it",
                   callSync(LmsWriteConfigData, &status, command.location(), command.application(),
                            command.key(), bytes->data(), static_cast<u32>(bytes->size())));
}

int configuration(const Arguments& arguments)
{
    const auto command = parseConfigCommand(arguments);
    if (!command)
        return kBadUsage;
    if (!attach())
        return kFailure;
    return command->deletes || command->value() != nullptr ? writeValue(*command) : readValue(*command);
}

using Chain = std::vector<utility::LogEntry>;

/// In the order of their oldest entries. Damaged entries are left out.
Code readChains(const std::string& basePath, std::vector<std::pair<u32, Chain>>& chains)
{
    const utility::LogFile log{basePath, utility::LogFile::Mode::Read};
    if (log.status() != Code::Ok)
        return log.status();

    // Maps a chain's value to its newest place in chains; an older chain with the same value keeps
    // its own place.
    std::map<u32, size_t> placeOf;
    // The callback returns false on every path, so it never reports a match and serves only to
    // collect entries.
    log.findEntry(log.writePosition(), [&](u32 offset, const utility::Line& first) {
        const auto chain = utility::readLink(first, utility::Link::Chain);
        const auto entry = utility::parseEntry(log.readEntry(offset));
        if (!chain || !entry)
            return false;
        // A later chain may begin at the very offset where an overwritten one did.
        if (*chain == offset || !placeOf.contains(*chain)) {
            // A chain's value is the offset of its first entry. Say an entry at 500 is left of an
            // old chain 100, and a new chain starts at 100: the leftover opens one place, the
            // entry at 100 opens another, and later entries of chain 100 join the new one.
            placeOf[*chain] = chains.size();
            chains.emplace_back(*chain, Chain{});
        }
        chains[placeOf[*chain]].second.push_back(*entry);
        return false;
    });
    return Code::Ok;
}

void printEntry(const utility::LogEntry& entry)
{
    // A fixed country gives year-month-day dates whatever the user's settings are.
    const kernel::Country sortable{.dateOrder = kernel::DateOrder::YearMonthDay, .dateSeparator = '-'};
    std::string line = "  " + utility::formatDate(entry.time, sortable) + ' ' +
                       utility::formatTime(entry.time, sortable) +
                       formatText("  process %u  %s: code %u", entry.processId, entry.function.c_str(),
                                  toNumber(entry.code));
    if (entry.called)
        line += formatText(" (%s: %u)", entry.called->c_str(), entry.calledCode);
    print(line);
    if (!entry.text.empty())
        print("      " + entry.text);
}

} // namespace

int showLog(const Arguments& arguments)
{
    const bool isAdminLog = arguments == Arguments{"--admin"};
    if (!arguments.empty() && !isAdminLog)
        return kBadUsage;
    if (!attach())
        return kFailure;

    LmsStatus status;
    std::string directory;
    std::vector<std::pair<u32, Chain>> chains;
    // Each step runs only if the one before gave Ok. After a failure chains is still empty, so the
    // loop prints nothing and verdict() reports the first code that went wrong.
    Code code = UtlDLLInit();
    if (code == Code::Ok)
        code = readConfigText(kUserSettings, kProductDirectoryKey, kernel::kLongestPath, directory, &status);
    if (code == Code::Ok)
        code = readChains(kernel::joinPath(directory, isAdminLog ? kAdminLogName : kErrorLogName), chains);

    for (const auto& [value, entries] : chains) {
        std::cout << formatText("Chain %08X\n", value);
        std::for_each(entries.begin(), entries.end(), printEntry);
    }
    return verdict("cannot read the log", code);
}

namespace {

int setTraceMask(const Arguments& arguments)
{
    if (arguments.size() != 1)
        return kBadUsage;
    const std::string_view digits = arguments[0];
    // The "0x" is optional and the digits are hexadecimal either way: "17" and "0x17" both mean on
    // (10) with the kinds 1, 2 and 4.
    const auto mask = parseNumber<u32>(digits.substr(digits.starts_with("0x") ? 2 : 0), kHexadecimal);
    if (!mask)
        return kBadUsage;
    // The semaphore is opened only as a probe and let go at once. Without it the command stops
    // before attaching.
    if (!kernel::NamedSemaphore::open(kServicesSemaphoreName))
        return fail("nothing is running on this machine, and the mask lasts only while something is. Start "
                    "the services or a program first.");
    if (!attach())
        return kFailure;

    LmsLogTraceN(0, 0, nullptr, *mask | kTraceSetMask);
    // A mask without the on bit, such as 7, is still set, but no trace file is named.
    if ((*mask & kTraceOn) != 0)
        std::cout << "Tracing into " << kernel::hostPath(kernel::traceFilePath()).valueOr({}) << ".\n";
    return kSuccess;
}

// dispatch() prints the details as they stand, so they must end with their own newline.
constexpr std::string_view kConfigDetails =
    "Without a key it lists the keys, and without an application the applications.\n\n"
    "  --user, --system  use that profile, not the product's\n"
    "  --global          on a workstation, use the server's profile\n"
    "  --hex             the value is bytes in hexadecimal, not a text\n"
    "  --delete          delete the key\n";

constexpr std::string_view kTraceDetails =
    "The mask is hexadecimal: 0 is off, FFFFFFFF everything. Otherwise add up 10 (on), the kinds\n"
    "1 (inner routines), 2 (entries) and 4 (exits), 80 (thread ids), and the components:\n"
    "40 object store, 400 object access, 800 and 800000 MO:DCA, 1000 TIFF, 2000 base services.\n";

// Summaries carry no full stop because dispatch() adds one in the detailed help. No usage here may
// begin with "COMMAND", which dispatch() takes as the mark of a nested group.
constexpr Command kCommands[] = {
    {"config", "[OPTIONS] [APPLICATION [KEY [VALUE]]]", "Print or set a configuration value", configuration,
     kConfigDetails},
    {"log", "[--admin]", "Print the error log's chains, or the administration log", showLog},
    {"trace", "MASK", "Choose what the running processes trace", setTraceMask, kTraceDetails},
};

} // namespace

std::span<const Command> baseCommands()
{
    return kCommands;
}

} // namespace lumaris::admin
