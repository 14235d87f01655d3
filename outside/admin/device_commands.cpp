// The machine's devices: the device table's entry for each, the directory of its simulator, the input
// device list that the desktop reads and the desktop's settings of the device.
#include "outside/admin/admin_commands.h"
#include "outside/admin/devices.h"
#include "outside/admin/office.h"
#include "outside/devices/cups_queue.h"
#include "outside/devices/page_printer.h"
#include "outside/devices/sane_source.h"
#include "outside/devices/simulator.h"
#include "outside/image-adapter/setup.h"
#include "outside/input-devices/spool_devices.h"
#include "platform/kernel/device.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/ports.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace lumaris::admin {
namespace {

namespace fs = std::filesystem;

// The port is the key to the device table and to the device's directory, while the name is the key
// to the input device list and the desktop's settings. The views own nothing and must point at
// text that outlives the entry, such as the literals below.
struct KnownDevice {
    std::string_view name; ///< as its driver serves it
    std::string_view port; ///< the device table's name
    std::string_view module;
    std::string_view title;
    DeviceKind kind;
};

// The order counts when a port appears twice. SHARP and HOWTEK share DEV7, so a search for "DEV7"
// finds SHARP, and HOWTEK is found by its name alone.
constexpr KnownDevice kKnownDevices[] = {
    {"ZEL7402-1", "RICOH$", "PAGE-SCANNER-SIM", "Page scanner", DeviceKind::Input},
    {"ZEL6120", "PRN", "PAGE-PRINTER-SIM", "Page printer", DeviceKind::Printer},
    {"SHARP", "DEV7", "GPIB-BUS-SIM", "SHARP colour scanner", DeviceKind::Input},
    {"HOWTEK", "DEV7", "GPIB-BUS-SIM", "HOWTEK colour scanner", DeviceKind::Input},
    {"POLAROID-1", "POLRD$", "PHOTO-SCANNER-SIM", "Photo scanner", DeviceKind::Input},
    {"adapter", adapter::kCardName, adapter::kCardModule, "Image adapter", DeviceKind::Input},
    {"POLAROID-VIP", "POLAR$", "FILM-PRINTER-SIM", "Film printer", DeviceKind::Printer},
};

/// The scanners that the image adapter's port takes, by the type that the adapter reports.
struct AdapterScanner {
    // The number that --scanner takes and that the adapter's setting stores.
    u16 type;
    std::string_view name;
};
// The types are not consecutive, so look an entry up by its type and never use the type as an
// index. Both addAdapter and remove go through this table, and a scanner added here also needs a
// place in addAdapter's message.
constexpr AdapterScanner kAdapterScanners[] = {
    {1, "B&H2115"}, {2, "ZEL8814"}, {4, "B&H3338"}, {5, "B&H2135"}};
// Becomes a field of a comma-separated list entry, so it must not contain a comma.
constexpr std::string_view kAdapterScannerTitle = "Image adapter scanner";
// Used when the data path variable is unset or has no part that is not empty.
constexpr std::string_view kDefaultDataDirectory = "C:\\LUMARIS\\";

// The adapter is a card in a slot and not an entry of the device table, so add, remove and list
// must ask this first and go another way for it.
bool isAdapter(const KnownDevice& device)
{
    return device.port == adapter::kCardName;
}

/// By its driver's name or by its port, in any case.
const KnownDevice* knownDevice(std::string_view name)
{
    // The first match in table order wins, whether it is by name or by port.
    for (const KnownDevice& device : kKnownDevices)
        if (equalsIgnoringCase(device.name, name) || equalsIgnoringCase(device.port, name))
            return &device;
    return nullptr;
}

/// Says which devices there are, for a name that is none of them.
int unknown(std::string_view name)
{
    std::string names;
    for (const KnownDevice& device : kKnownDevices)
        names.append(names.empty() ? "" : ", ").append(device.name);
    return fail("there is no device " + std::string{name} + ". Known devices: " + names + ".");
}

/// The device that the command's first argument names, or null after saying that there is none.
const KnownDevice* namedDevice(const Arguments& arguments)
{
    // Reads the first argument unchecked; callers must have made sure that there is one.
    const KnownDevice* device = knownDevice(arguments[0]);
    if (!device)
        unknown(arguments[0]);
    return device;
}

/// The key of the device's entry in the input device list, if it has one.
std::optional<std::string> listedKey(const KnownDevice& device, u16* highestId = nullptr)
{
    const kernel::Profile profile = kernel::Profile::system();
    std::optional<std::string> found;
    // An application that cannot be read counts as an empty list, so the answer is then "not
    // listed".
    for (const std::string& key : profile.keys(kDeviceApplication).valueOr({})) {
        const std::string value = profile.readText(kDeviceApplication, key);
        const auto fields = splitText(value, ',');
        // Gathers the highest id of the whole list on the way, which is why the loop does not stop
        // at a match. An id that is no number counts as 0. The caller must set *highestId first,
        // because it is only ever raised.
        if (highestId && !fields.empty())
            *highestId = std::max<u16>(*highestId, parseNumber<u16>(fields[0]).value_or(0));
        // An entry has five fields: id, kind, the digit 1, title and name. Entries with another
        // count are ignored, and the name is compared without regard to case.
        if (fields.size() == 5 && equalsIgnoringCase(fields[4], device.name))
            found = key;
    }
    return found;
}

// Adds the device to the input device list unless it is there already, so repeating the command
// makes no second entry. Answers nullopt on success and the text of the problem otherwise.
std::optional<std::string> listDevice(const KnownDevice& device)
{
    if (listedKey(device))
        return std::nullopt;
    u16 highestId = 0;
    const kernel::Profile profile = kernel::Profile::system();
    u32 number = 1;
    // Takes the first free key, filling gaps: with DEVICE1 and DEVICE3 present the new key is
    // DEVICE2.
    while (profile.read(kDeviceApplication, "DEVICE" + std::to_string(number)))
        ++number;
    (void)listedKey(device, &highestId);
    // The id is one above the highest in use and independent of the key's number: with the ids 1
    // and 4 the new one is 5. The order of the fields must match what listedKey splits.
    const std::string entry = std::to_string(highestId + 1) + "," +
                              std::to_string(static_cast<u16>(device.kind)) + ",1," +
                              std::string{device.title} + "," + std::string{device.name};
    if (const kernel::Error error =
            profile.writeText(kDeviceApplication, "DEVICE" + std::to_string(number), entry);
        failed(error))
        return "cannot list " + std::string{device.name} + ": " + std::string{kernel::describe(error)};
    return std::nullopt;
}

/// Lists the device for the desktop's input devices window and lets every user have it.
std::optional<std::string> enableDevice(const KnownDevice& device)
{
    // The list comes first; if it cannot be written, the desktop's settings are left alone.
    if (auto problem = listDevice(device))
        return problem;
    return enableOnDesktop(device.name, 1);
}

/// The first directory of the data path, where the adapter's files go.
std::string dataDirectory()
{
    const std::string path = kernel::environmentVariable(kernel::kDataPathVariable).value_or("");
    // Empty parts are skipped, so ";D:\DATA;E:\MORE" gives "D:\DATA".
    for (const std::string_view part : splitText(path, ';'))
        if (!part.empty())
            return std::string{part};
    return std::string{kDefaultDataDirectory};
}

/// The lowest slot that no other card has.
std::optional<u8> freeSlot()
{
    // The adapter's own card does not count as taking its slot, so an adapter that is added again
    // can have the same slot. With other cards in slots 0 and 2 the answer is 1.
    for (u8 slot = 0; slot < kernel::kSlotCount; ++slot) {
        bool taken = false;
        for (const kernel::CardSetting& card : kernel::installedCards())
            taken = taken || (card.slot == slot && card.name != adapter::kCardName);
        if (!taken)
            return slot;
    }
    return std::nullopt;
}

// Reads the options, checks them, installs the card and then lists its scanner for the desktop.
// The state from before is remembered, so that a failure in the last step can be undone.
int addAdapter(const Arguments& arguments)
{
    adapter::AdapterSetting setting;
    // Starts at 1 because the first argument is the device's name. Options come in pairs, and one
    // without a value is bad usage.
    for (size_t i = 1; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size())
            return kBadUsage;
        // Parsed before the option is known, but judged only after --display has been dealt with,
        // because that option takes a word and not a number.
        const auto value = parseNumber<u16>(arguments[i + 1]);
        if (arguments[i] == "--display") {
            if (arguments[i + 1] == "driver")
                setting.transport = adapter::Transport::DisplayDriver;
            else if (arguments[i + 1] == "adapter")
                setting.transport = adapter::Transport::DisplayType;
            else
                return kBadUsage;
            continue;
        }
        if (!value)
            return kBadUsage;
        if (arguments[i] == "--scanner")
            setting.scanner = *value;
        else if (arguments[i] == "--printer")
            setting.printer = *value;
        else
            return kBadUsage;
    }
    // Checks the defaults of AdapterSetting as well as typed values, since an option left out
    // keeps its default.
    const auto scanner = std::ranges::find(kAdapterScanners, setting.scanner, &AdapterScanner::type);
    if (scanner == std::end(kAdapterScanners) || setting.printer < 1 || setting.printer > 2)
        return fail("the adapter takes a scanner of type 1, 2, 4 or 5 and a printer of type 1 or 2.");
    const auto slot = freeSlot();
    if (!slot)
        return fail("every slot of the machine holds a card already.");
    setting.slot = *slot;
    // The desktop is offered the scanner behind the adapter and not the adapter itself, so the
    // entry carries the scanner's name with the card's port.
    const KnownDevice listed{scanner->name, adapter::kCardName, adapter::kCardModule, kAdapterScannerTitle,
                             DeviceKind::Input};
    // Both must be read before installAdapter runs; afterwards the earlier layout could no longer
    // be told.
    const adapter::AdapterLayout before = adapter::currentLayout();
    const bool listedBefore = listedKey(listed).has_value();
    if (const auto problem = adapter::installAdapter(setting, dataDirectory()))
        return fail(*problem + ".");
    const fs::path directory = devices::deviceDirectory(adapter::kCardName);
    std::error_code error;
    for (const char* part : {"tray", "out"})
        fs::create_directories(directory / part, error);
    if (const auto problem = enableDevice(listed)) {
        // A scanner that the desktop cannot offer takes the card out again, or puts back the one before.
        adapter::restoreLayout(before);
        // Removes the list entry only if this command made it. A scanner that was listed before
        // stays listed, to go with the layout that was put back.
        if (const auto key = listedKey(listed); key && !listedBefore)
            kernel::Profile::system().removeKey(kDeviceApplication, *key);
        return fail(*problem + ".");
    }
    std::cout
        << "Added the image adapter in slot " << int{setting.slot} << " with the scanner " << scanner->name
        << "; put pictures to scan with \"lumaris admin device tray adapter FILE...\", and find what it "
           "prints in "
        << (directory / "out").string() << ".\n";
    return kSuccess;
}

int add(const Arguments& arguments)
{
    if (arguments.empty())
        return kBadUsage;
    const KnownDevice* device = namedDevice(arguments);
    if (!device)
        return kFailure;
    // The adapter branches off before the argument count is checked, because it alone takes
    // options.
    if (isAdapter(*device))
        return addAdapter(arguments);
    if (arguments.size() != 1)
        return kBadUsage;
    // Problems come back without a final full stop, so it is added here.
    if (const auto problem = addDevice(device->name))
        return fail(*problem + ".");
    if (device->kind == DeviceKind::Input)
        std::cout << "Added " << device->name << "; put pictures to scan with \"lumaris admin device tray "
                  << device->name << " FILE...\".\n";
    else
        std::cout << "Added " << device->name << "; its sheets come out in "
                  << (devices::deviceDirectory(device->port) / "out").string() << ".\n";
    return kSuccess;
}

int remove(const Arguments& arguments)
{
    if (arguments.size() != 1)
        return kBadUsage;
    const KnownDevice* device = namedDevice(arguments);
    if (!device)
        return kFailure;
    // For the adapter the card goes first, then the list entries of its scanners. If the card
    // cannot be taken out, the entries stay as they are.
    if (isAdapter(*device)) {
        if (const kernel::Error error = kernel::removeCard(adapter::kCardName); failed(error))
            return fail("cannot take the adapter out", error);
        // Goes through the whole table of scanners without asking which one is installed, so that
        // an entry left from an earlier scanner type goes too. listedKey uses only the name, hence
        // the empty module and title.
        for (const AdapterScanner& scanner : kAdapterScanners)
            if (const auto key = listedKey({scanner.name, adapter::kCardName, {}, {}, DeviceKind::Input}))
                kernel::Profile::system().removeKey(kDeviceApplication, *key);
        return kSuccess;
    }
    // A device that cannot be taken out of the table keeps its entry in the input device list.
    if (const kernel::Error error = kernel::removeDevice(device->port); failed(error))
        return fail("cannot remove " + std::string{device->port}, error);
    if (const auto key = listedKey(*device))
        kernel::Profile::system().removeKey(kDeviceApplication, *key);
    return kSuccess;
}

/// The column "CUPS queue Q (its state)" of a printer that has a queue.
std::string queueColumn(const fs::path& directory)
{
    // A directory that names no queue gives an empty column. The leading tab belongs to the
    // column, so such a row ends right after the directory.
    const auto name = devices::queueOf(directory);
    if (!name)
        return {};
    return "\tCUPS queue " + *name + " (" +
           std::string{devices::stateName(devices::CupsQueue{*name}.state())} + ")";
}

int list(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    for (const KnownDevice& device : kKnownDevices) {
        // A card has no entry in the device table, so the adapter's presence is read from its "id"
        // parameter instead.
        const bool present =
            isAdapter(device) ? adapter::cardParameter("id").has_value() : kernel::isDeviceName(device.port);
        if (!present)
            continue;
        const fs::path directory = devices::deviceDirectory(device.port);
        size_t sheets = 0;
        std::error_code ignored;
        // With an error code the iterator does not throw: a tray that is missing or unreadable
        // becomes an empty range and counts as 0 sheets. Only regular files are counted.
        for (const auto& entry : fs::directory_iterator{directory / "tray", ignored})
            sheets += entry.is_regular_file() ? 1 : 0;
        std::cout << device.name << '\t' << device.port << '\t' << device.module << '\t' << sheets
                  << " in the tray\t" << directory.string() << queueColumn(directory) << '\n';
    }
    return kSuccess;
}

/// Lets the page printer print on a CUPS queue, or on its tray alone again.
int printer(const Arguments& arguments)
{
    // The form is fixed at three arguments: NAME --cups QUEUE, where the word "none" undoes the
    // choice. A queue really called "none" cannot be chosen.
    if (arguments.size() != 3 || arguments[1] != "--cups")
        return kBadUsage;
    const KnownDevice* device = namedDevice(arguments);
    if (!device)
        return kFailure;
    // Compares the module and not the name, so the device may be given by its port as well.
    if (device->module != devices::kPagePrinterModule)
        return fail("only the page printer ZEL6120 prints through CUPS.");
    const fs::path directory = devices::deviceDirectory(device->port);
    const fs::path named = directory / devices::kCupsFile;
    const std::string& queue = arguments[2];
    std::error_code error;
    // Forgetting the queue means removing the file that names it. Removing a file that is not
    // there is no error, so the command may be repeated.
    if (queue == "none") {
        fs::remove(named, error);
        if (error)
            return fail("cannot remove " + named.string() + ": " + error.message());
        std::cout << device->name << " puts its sheets into " << (directory / "out").string() << " alone.\n";
        return kSuccess;
    }
    // The form of the name is checked before a CupsQueue is made from it and CUPS is asked.
    if (!devices::isQueueName(queue))
        return fail("\"" + queue + "\" cannot name a CUPS queue; \"lpstat -p\" lists the queues.");
    // Only a missing queue or an unreachable CUPS stops the command. Any other state is accepted
    // and shown in the message, so the user can see what the queue is doing.
    const devices::QueueState state = devices::CupsQueue{queue}.state();
    if (state == devices::QueueState::Missing)
        return fail("CUPS has no queue " + queue + "; \"lpstat -p\" lists the queues.");
    if (state == devices::QueueState::Unreachable)
        return fail("CUPS cannot be reached; start it, or point CUPS_SERVER at its socket, and try again.");
    fs::create_directories(directory / "out", error);
    // Opening the stream truncates the file, so a new queue replaces the earlier one.
    if (!(std::ofstream{named} << queue << '\n'))
        return fail("cannot write " + named.string());
    std::cout << device->name << " prints on the CUPS queue " << queue << ", which is "
              << devices::stateName(state) << "; its tray " << (directory / "out").string()
              << " keeps a copy of each sheet.\n";
    return kSuccess;
}

// Has two forms: files to copy into the tray, or --sane with a device name that is written to a
// file in the device's directory.
int tray(const Arguments& arguments)
{
    if (arguments.size() < 2)
        return kBadUsage;
    const KnownDevice* device = namedDevice(arguments);
    if (!device)
        return kFailure;
    std::error_code error;
    if (arguments[1] == "--sane") {
        if (arguments.size() != 3)
            return kBadUsage;
        const fs::path named = devices::deviceDirectory(device->port) / devices::kSaneFile;
        // "none" removes the file that names the SANE device; it is no error if there was none.
        if (arguments[2] == "none") {
            fs::remove(named, error);
            return kSuccess;
        }
        if (!(std::ofstream{named} << arguments[2] << '\n'))
            return fail("cannot write " + named.string());
        return kSuccess;
    }
    const fs::path tray = devices::deviceDirectory(device->port) / "tray";
    fs::create_directories(tray, error);
    // Sheets are taken in name order, so each goes behind those that wait.
    size_t next = 0;
    // strtoul reads the digits at the start of a file's name and stops at the dash:
    // "000012-page.tif" gives 12, so the next number is 13. A name without leading digits gives 0
    // and moves the next number to at least 1.
    for (const auto& entry : fs::directory_iterator{tray, error})
        next = std::max(next,
                        static_cast<size_t>(std::strtoul(entry.path().filename().c_str(), nullptr, 10)) + 1);
    for (size_t i = 1; i < arguments.size(); ++i) {
        char number[16];
        // The zeros in front make the order of names the order of numbers. Without them "10-"
        // would sort before "9-"; with them "000009-" comes before "000010-".
        std::snprintf(number, sizeof number, "%06zu-", next++);
        const fs::path source{arguments[i]};
        // Only the last part of the source path is kept, and the number keeps two files of the
        // same name apart. At the first failure the command ends, and the files copied before it
        // stay in the tray.
        if (!fs::copy_file(source, tray / (number + source.filename().string()), error))
            return fail("cannot put " + arguments[i] + " into the tray: " + error.message());
    }
    return kSuccess;
}

// Sets a condition by writing it to the file "fault" in the device's directory, or clears it by
// removing that file. The text is checked against the known conditions first.
int fault(const Arguments& arguments)
{
    if (arguments.size() < 2)
        return kBadUsage;
    const KnownDevice* device = namedDevice(arguments);
    if (!device)
        return kFailure;
    const fs::path file = devices::deviceDirectory(device->port) / "fault";
    std::error_code error;
    if (arguments[1] == "--clear") {
        // The result is not looked at, so clearing a device that has no fault set also succeeds.
        fs::remove(file, error);
        return kSuccess;
    }
    std::string condition;
    // Joins the arguments with blanks, because a condition may be two words: "not", "ready", "3"
    // become "not ready 3".
    for (size_t i = 1; i < arguments.size(); ++i)
        condition.append(i > 1 ? " " : "").append(arguments[i]);
    bool known = false;
    // Accepts the conditions up to Slow, and Full. Values that lie between these two in the
    // enumeration are refused, although they have names.
    const auto settable = [](u8 i) {
        return i <= static_cast<u8>(devices::Condition::Slow) ||
               i == static_cast<u8>(devices::Condition::Full);
    };
    for (u8 i = 0; i <= static_cast<u8>(devices::Condition::Full); ++i) {
        const std::string_view name = devices::conditionName(static_cast<devices::Condition>(i));
        // The name must be the whole text or be followed by a blank, so "jam" and "jam 3" are
        // accepted and "jammed" is not.
        known =
            known || (settable(i) && (condition == name || condition.starts_with(std::string{name} + " ")));
    }
    if (!known)
        return fail(
            "there is no condition " + condition +
            ". Say empty, jam, not ready, cancelled, offline, short, slow or full, and a count if not "
            "the next call.");
    // The device's directory may not exist yet; its result shows in the write that follows.
    fs::create_directories(file.parent_path(), error);
    // The kernel's file call takes a path of the machine, so the host path is converted first.
    if (const kernel::Error written =
            kernel::writeWholeFile(kernel::pathFromHost(file.string()), condition + "\n");
        failed(written))
        return fail("cannot write " + file.string(), written);
    return kSuccess;
}

// The defaults in the text for "add", scanner type 5 and printer type 1, are not set here:
// addAdapter takes them from AdapterSetting. Keep the two in step.
constexpr Command kDeviceCommands[] = {
    {"add", "NAME | adapter [--scanner TYPE] [--printer TYPE] [--display driver|adapter]",
     "List a simulated device for the machine and its desktop; the image adapter goes into a free slot with "
     "a scanner of type 5 and a printer of type 1 unless told otherwise, stand-alone or reached through the "
     "display driver",
     add},
    {"remove", "NAME", "Take a device out of the machine's lists", remove},
    {"list", "", "Print the devices of the machine, and the CUPS queue of a printer that has one", list},
    {"printer", "NAME --cups QUEUE|none",
     "Let the page printer print each sheet on a CUPS queue as well as into its tray (\"lpstat -p\" lists "
     "the "
     "queues), or on its tray alone",
     printer},
    {"tray", "NAME FILE... | NAME --sane DEVICE|none",
     "Put TIFF pictures into a scanner's tray, behind those that wait, or let it scan from a SANE device",
     tray},
    {"fault", "NAME CONDITION [COUNT] | NAME --clear",
     "Make the next call of a device, or the COUNT-th, meet a condition: empty, jam, not ready, cancelled, "
     "offline, short or slow",
     fault},
};

// The lambda captures nothing and so fits the function pointer in Command.
constexpr Command kCommands[] = {
    {"device", "COMMAND", "Add scanners and printers that the machine simulates, and feed them",
     [](const Arguments& arguments) { return dispatch("lumaris admin device", kDeviceCommands, arguments); }},
};

} // namespace

// Enters a device in the device table, makes its directories and enables it on the desktop, in
// that order. Answers nullopt on success or the problem as text, printing no message itself for an
// unknown name. The adapter is refused, because it needs a slot and settings that only addAdapter
// handles.
std::optional<std::string> addDevice(std::string_view name)
{
    const KnownDevice* device = knownDevice(name);
    if (!device || isAdapter(*device))
        return "there is no device " + std::string{name};
    if (const kernel::Error error = kernel::setDevice(device->port, device->module); failed(error))
        return "cannot list " + std::string{device->port} + ": " + std::string{kernel::describe(error)};
    const fs::path directory = devices::deviceDirectory(device->port);
    std::error_code error;
    for (const char* part : {"tray", "out"})
        fs::create_directories(directory / part, error);
    if (error)
        return "cannot make " + directory.string() + ": " + error.message();
    // Comes last, so the desktop is not offered a device that has no table entry. If it fails, the
    // table entry and the directories remain.
    return enableDevice(*device);
}

// Writes two settings into the device's section of the desktop profile, one that enables it and
// one for the allowed users. Both are written within one logon.
std::optional<std::string> enableOnDesktop(std::string_view name, u16 number)
{
    const profile::Path section = profile::deviceSection(name, number);
    const int written = office::loggedOn([&] {
        // The temporary Path lives until the end of the whole statement, so its c_str() stays
        // valid during the call. Do not move that pointer into a variable of its own.
        office::check(oim::Reply{}.call(OIMWRITEPROFILE, section.c_str(),
                                        profile::Path{profile::Name::Enabled}.c_str(), "1"));
        office::check(oim::Reply{}.call(OIMWRITEPROFILE, section.c_str(),
                                        profile::Path{profile::Name::AllowedUsers}.c_str(), "0"));
    });
    if (written != kSuccess)
        return "cannot enable " + std::string{name} + " on the desktop";
    return std::nullopt;
}

// An unknown name gives an empty string and no message, so the caller must test for it. The
// directory belongs to the port: devices on the same port share one.
std::string deviceDirectoryOf(std::string_view name)
{
    const KnownDevice* device = knownDevice(name);
    return device ? devices::deviceDirectory(device->port).string() : std::string{};
}

// The span refers to a constant table that lasts for the whole run of the program.
std::span<const Command> deviceCommands()
{
    return kCommands;
}

} // namespace lumaris::admin
