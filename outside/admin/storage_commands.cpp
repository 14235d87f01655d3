// The device managers through which the mount manager reaches volumes. The list is changed as the
// configuration calls change it, without loading the mount manager: the first process that loads it
// takes the primary's place.
#include "outside/admin/admin_commands.h"
#include "outside/administration/services.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/text.h"
#include "storage/mount/device_list.h"

#include <cctype>
#include <iostream>

namespace lumaris::admin {
namespace {

constexpr char kFirstDrive = 'A';
constexpr char kLastDrive = 'Z';

// Turns a failure code of the device list calls into a message and hands back fail's exit code, so
// callers can return it directly. `module` may be empty: listManagers has no single manager to
// name.
int refused(Code code, const std::string& module)
{
    switch (code) {
    case Code::DeviceManagerConfigured:
        return fail(module + " is configured already. \"lumaris admin device-manager delete " + module +
                    "\" removes it.");
    case Code::DeviceManagerListDamaged:
        // One code covers two situations, told apart by the module. Listing passes an empty name,
        // so the list itself cannot be read; adding and deleting pass a name, so the record or the
        // missing entry is to blame.
        return fail(module.empty() ? "the list of device managers is missing or damaged."
                                   : "the record cannot be stored, or " + module +
                                         " is not configured: names and texts must fit and hold no ';'.");
    default:
        return fail("the list of device managers could not be changed (code " +
                    std::to_string(toNumber(code)) + "). \"lumaris admin log\" says why.");
    }
}

/// "X:Y:" as a bitmap of the drives, bit 0 for A:.
std::optional<u32> driveBitmap(std::string_view drives)
{
    // Takes the text two characters at a time, a letter and its colon, and sets one bit for each
    // drive. "A:C:" sets bit 0 and then bit 2, which gives 5. A repeated drive sets the same bit
    // again, and an empty text gives 0 rather than a refusal.
    u32 bitmap = 0;
    for (size_t at = 0; at < drives.size(); at += 2) {
        // The cast to unsigned char is needed because toupper is undefined for the negative values
        // a plain char can hold.
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drives[at])));
        // The length is tested before the colon is read, so a text of odd length is refused
        // without reading past its end: in "A:B" the letter B stands at 2, and 2 + 1 reaches the
        // size of 3. The letter range keeps the shift below within 0 to 25, which fits a u32.
        if (letter < kFirstDrive || letter > kLastDrive || at + 1 >= drives.size() || drives[at + 1] != ':')
            return std::nullopt;
        bitmap |= 1U << (letter - kFirstDrive);
    }
    return bitmap;
}

int listManagers(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    // Nothing is printed until the whole list has been read, so a failure leaves no heading
    // without rows.
    std::vector<mount::DevMgrCfgRecord> records;
    LmsStatus status;
    if (const Code code = mount::readDeviceList(records, &status); code != Code::Ok)
        return refused(code, {});
    std::cout << "MODULE    VALUE       NAME / PARAMETERS\n";
    for (const mount::DevMgrCfgRecord& record : records)
        std::cout << formatText("%-9s 0x%08X  ", record.module.c_str(), record.value) << record.displayName
                  << (record.parameters.empty() ? "" : " / " + record.parameters) << '\n';
    return kSuccess;
}

// Builds the whole record from the command line first and attaches only when it is complete, so a
// usage error never touches the list.
int addManager(const Arguments& arguments)
{
    // A module followed by pairs of option and value makes an odd count: MODULE --name TEXT is 3.
    // The loop below relies on this when it reads `option + 1` without a test of its own. The test
    // for an empty list comes first because the last one reads arguments[0].
    if (arguments.empty() || arguments.size() % 2 != 1 || arguments[0].starts_with('-'))
        return kBadUsage;
    // deleteManager changes the name to capitals in the same way, so a manager added in small
    // letters is found again whatever case is typed later.
    mount::DevMgrCfgRecord record{.module = upperAscii(arguments[0])};
    for (size_t option = 1; option < arguments.size(); option += 2) {
        const std::string& value = arguments[option + 1];
        if (arguments[option] == "--name") {
            record.displayName = value;
        } else if (arguments[option] == "--parameters") {
            record.parameters = value;
        } else if (arguments[option] == "--drives") {
            const auto bitmap = driveBitmap(value);
            if (!bitmap)
                return kBadUsage;
            // --drives and --value write the same field, so when both are given the later one on
            // the command line wins.
            record.value = *bitmap;
        } else if (arguments[option] == "--value") {
            const auto number = parseNumber<u32>(value);
            if (!number)
                return kBadUsage;
            record.value = *number;
        } else {
            return kBadUsage;
        }
    }
    // --name is the one option that must be given. An empty text for it counts as missing.
    if (record.displayName.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    LmsStatus status;
    if (const Code code = mount::addDeviceManager(record, &status); code != Code::Ok)
        return refused(code, record.module);
    std::cout << "Added " << record.module << ". It serves volumes from the next \"lumaris start\" on.\n";
    return kSuccess;
}

// Removes one manager by name. Deleting the last one is allowed, and the administrator is told
// what follows from it.
int deleteManager(const Arguments& arguments)
{
    if (arguments.size() != 1)
        return kBadUsage;
    if (!attach())
        return kFailure;
    const std::string module = upperAscii(arguments[0]);
    LmsStatus status;
    const Code code = mount::deleteDeviceManager(module, &status);
    // LastDeviceManagerDeleted is not Ok but still means that the record is gone, so it must not
    // reach refused(); it only adds a sentence to the message below.
    if (code != Code::Ok && code != Code::LastDeviceManagerDeleted)
        return refused(code, module);
    std::cout << "Deleted " << module << ". The change takes effect at the next \"lumaris start\"."
              << (code == Code::LastDeviceManagerDeleted
                      ? " No device manager is left: no volume can be mounted."
                      : "")
              << '\n';
    return kSuccess;
}

constexpr Command kManagerCommands[] = {
    {"list", "", "List the configured device managers", listManagers},
    {"add", "MODULE --name TEXT [--drives X:Y: | --value N] [--parameters TEXT]",
     "Configure a device manager, loaded by its module name", addManager,
     "--drives sets the value to the bitmap of the drives, bit 0 for A:.\n"},
    {"delete", "MODULE", "Remove a device manager from the list", deleteManager},
};

/// Asks the machine's administration program, which runs the operator's choices where the mount manager
/// can make them, and shows its answer.
int askAdministration(std::string_view request, const Arguments& arguments, size_t words)
{
    // `words` is the exact number of arguments the request takes. A wrong count ends here, before
    // the machine is attached or the pipe is called.
    if (arguments.size() != words)
        return kBadUsage;
    if (!attach())
        return kFailure;
    // The request travels as one line with single spaces between the words: "route" with the
    // arguments 7 and 2 becomes "route 7 2".
    std::string line{request};
    for (const std::string& word : arguments)
        line += ' ' + word;
    constexpr kernel::Milliseconds kAnswerWait = 60'000;
    // The buffer has the size of the largest pipe message, so the length of an answer need not be
    // known beforehand.
    std::vector<u8> reply(kernel::kLargestPipeMessage);
    const kernel::Transfer answered =
        kernel::Pipe::call(services::kVolumePipe,
                           Bytes{reinterpret_cast<const u8*>(line.data()), line.size()}, reply, kAnswerWait);
    // A pipe that does not exist means that nobody serves these requests, which has its own
    // remedy, so it is reported apart from a call that failed or timed out.
    if (answered.error == kernel::Error::NotFound)
        return fail("the mount manager does not run. \"lumaris start\" starts it.");
    // An empty answer must be refused here: without a first byte, `answered.count - 1` below would
    // wrap round to a huge length.
    if (!answered || answered.count == 0)
        return fail("the administration program did not answer", answered.error);
    // The first byte of the answer is its result, '1' for success, and the rest is text for the
    // administrator. An answer of 5 bytes, "1Done", leaves the 4 characters "Done" to print; with
    // any other first byte the text becomes the failure message.
    const std::string_view text{reinterpret_cast<const char*>(reply.data()) + 1, answered.count - 1};
    if (reply[0] != '1')
        return fail(text);
    std::cout << text << (text.ends_with('\n') ? "" : "\n");
    return kSuccess;
}

// Fixes the number of words where the table names the request, so ask<0> takes no argument and
// ask<2> exactly two.
template <size_t Words>
int ask(std::string_view request, const Arguments& arguments)
{
    return askAdministration(request, arguments, Words);
}

constexpr Command kVolumeCommands[] = {
    {"list", "", "List the volumes of each storage group, with their space and where they are kept",
     listVolumes},
    {"add", "NAME NUMBER --class CLASS --group GROUP [--location TEXT]",
     "Register a volume of a storage class and add it to a storage group", addVolume,
     "NUMBER is hexadecimal, as 123ABC or 0012:3ABC. The location is shown to the operator who is asked\n"
     "for the volume; for a volume of the fixed disks it is the volume's root, such as D:.\n"},
    {"waiting", "", "List the requests that wait for a volume to be put in",
     [](const Arguments& arguments) { return ask<0>("waiting", arguments); }},
    {"managers", "ID", "List the device managers that may mount a waiting request's volume",
     [](const Arguments& arguments) { return ask<1>("managers", arguments); },
     "The request waits on. When one of them reaches the volume now, it is mounted at once.\n"},
    {"route", "ID MANAGER", "Send a waiting request to a device manager, by its number",
     [](const Arguments& arguments) { return ask<2>("route", arguments); }},
    {"keep", "ID", "Leave a request waiting",
     [](const Arguments& arguments) { return ask<1>("keep", arguments); }},
    {"cancel", "ID", "Cancel a waiting request: its requester is told that no volume came",
     [](const Arguments& arguments) { return ask<1>("cancel", arguments); }},
    {"prompt", "", "Show the optical library's open prompt for a volume, as its window would",
     [](const Arguments& arguments) { return ask<0>("prompt", arguments); },
     "For a machine without a display: the prompt waits in the administration program all the same.\n"},
    {"answer", "inserted [DRIVE] | offline | cancel", "Press a button of the open prompt",
     [](const Arguments& arguments) {
         // The answer takes one or two words, so the expected count follows what was typed, up to
         // 2. Two words are compared with 2 and pass; three are also compared with 2 and are bad
         // usage. No words at all would match a count of 0, so they are refused separately.
         return arguments.empty()
                    ? kBadUsage
                    : askAdministration("answer", arguments, std::min<size_t>(arguments.size(), 2));
     },
     "inserted: the volume is in DRIVE, or in the drive the prompt shows (Inserted, or Retry in the box "
     "that\n"
     "says it is not there); offline: leave the request waiting; cancel: cancel the request (or, in that "
     "box,\n"
     "see the request again).\n"},
};

constexpr Command kCommands[] = {
    {"device-manager", "COMMAND", "Configure the device managers through which volumes are mounted",
     [](const Arguments& arguments) {
         return dispatch("lumaris admin device-manager", kManagerCommands, arguments);
     }},
    {"migration", "COMMAND", "Set the weekly windows in which QORNMIGR migrates", migrationCommand},
    {"volume", "COMMAND", "Register volumes, and deal with the requests that wait for a volume to be put in",
     [](const Arguments& arguments) { return dispatch("lumaris admin volume", kVolumeCommands, arguments); }},
};

} // namespace

// The span refers to a constexpr table at namespace scope, so it stays valid for as long as the
// program runs.
std::span<const Command> storageCommands()
{
    return kCommands;
}

} // namespace lumaris::admin
