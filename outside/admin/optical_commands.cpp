// The simulated optical library, worked by hand: its drives, the volumes on its shelf, loading and
// giving them back, and the faults that a real medium can have.
#include "outside/admin/admin_commands.h"
#include "outside/optical-library/library.h"
#include "platform/kernel/text.h"

#include <iostream>

namespace lumaris::admin {
namespace {

// Ends the commands that change the library. The library call runs while the arguments for this
// function are evaluated, and its answer is empty on success or else the reason for refusing. The
// full stop is added here, so a reason must come without one. The success text is built in either
// case but printed just on success.
int done(const std::string& refused, std::string_view said)
{
    if (!refused.empty())
        return fail(refused + '.');
    std::cout << said << '\n';
    return kSuccess;
}

// The whole argument list is the list of drives, so at least one is needed.
int setDrives(const Arguments& arguments)
{
    if (arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    return done(optical::setDrives(arguments), "The library's drives are set.");
}

int createVolume(const Arguments& arguments)
{
    // A name and pairs of option and value make an odd count, as in `VOL1 --number 1A --capacity
    // 600`, which is 5.
    if (arguments.empty() || arguments.size() % 2 != 1 || arguments[0].starts_with('-'))
        return kBadUsage;
    // The name is put into upper case here, before the library gets it.
    optical::Volume volume{.name = upperAscii(arguments[0])};
    bool numbered = false;
    for (size_t option = 1; option < arguments.size(); option += 2) {
        const std::string& value = arguments[option + 1];
        if (arguments[option] == "--number") {
            // Read as hexadecimal, so 10 means 16. Text that is no such number is bad usage.
            const auto number = parseNumber<u32>(value, 16);
            if (!number)
                return kBadUsage;
            volume.number = *number;
            numbered = true;
        } else if (arguments[option] == "--capacity") {
            // Text that is no decimal number becomes 0 here, unlike --number, and goes on to
            // createVolume as 0. The drive limit below is read in the same way.
            volume.capacityMb = parseNumber<u32>(value).value_or(0);
        } else if (arguments[option] == "--drive-limit") {
            volume.driveLimit = parseNumber<u16>(value).value_or(0);
        } else {
            return kBadUsage;
        }
    }
    // The flag catches a --number that was left out, the comparison one that was given as 0. Both
    // are refused before the library is attached.
    if (!numbered || volume.number == 0)
        return fail("a volume needs a number other than 0: --number HEX.");
    if (!attach())
        return kFailure;
    return done(optical::createVolume(volume), volume.name + " lies on the shelf.");
}

int insertVolume(const Arguments& arguments)
{
    if (arguments.size() != 2)
        return kBadUsage;
    if (!attach())
        return kFailure;
    // The library gets the name and the drive as they were typed; the upper case is for the
    // message.
    return done(optical::insertVolume(arguments[0], arguments[1]),
                upperAscii(arguments[0]) + " is in drive " + upperAscii(arguments[1]) + ".");
}

int ejectVolume(const Arguments& arguments)
{
    // The second argument can be nothing but --force, so further down a count of two is enough to
    // mean forced.
    if (arguments.empty() || arguments.size() > 2 || (arguments.size() == 2 && arguments[1] != "--force"))
        return kBadUsage;
    if (!attach())
        return kFailure;
    return done(optical::ejectVolume(arguments[0], arguments.size() == 2),
                upperAscii(arguments[0]) + " is back on the shelf.");
}

int listVolumes(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    // Drives and volumes are printed from one reading of the library, so the two parts of the
    // output belong together.
    const optical::Library library = optical::readLibrary();
    std::cout << "Drives:";
    for (const std::string& drive : library.drives)
        std::cout << ' ' << drive;
    std::cout << "\nVOLUME       NUMBER     MB    LIMIT STATE WHERE  FAULTS\n";
    for (const optical::Volume& volume : library.volumes) {
        // The number is printed as its upper and lower 16 bits: 0x00120034 appears as 0012:0034. A
        // volume with an empty drive is on the shelf. The last column stays blank for a volume
        // without faults.
        std::cout << formatText("%-12s %04X:%04X %5u %5u %5u %-6s ", volume.name.c_str(), volume.number >> 16,
                                volume.number & 0xFFFF, volume.capacityMb, volume.driveLimit, volume.state,
                                volume.drive.empty() ? "shelf" : volume.drive.c_str())
                  << (volume.writeProtected ? "write-protected " : "") << (volume.full ? "full" : "") << '\n';
    }
    return kSuccess;
}

/// `protect NAME [off]` and `full NAME [off]`.
template <std::string (*Set)(std::string_view, bool)>
int setFault(const Arguments& arguments)
{
    // Set is a template argument, so `protect` and `full` share this code and still become two
    // plain functions that fit the command table.
    if (arguments.empty() || arguments.size() > 2 || (arguments.size() == 2 && arguments[1] != "off"))
        return kBadUsage;
    if (!attach())
        return kFailure;
    // A name alone is a count of one and sets the fault; with "off" the count is two and the fault
    // is taken away.
    return done(Set(arguments[0], arguments.size() == 1), "Done.");
}

int setState(const Arguments& arguments)
{
    // A wrong number of arguments and text that is no number both leave this empty, so one test
    // covers them. The number's meaning is not looked at here: it goes to the library as given.
    const auto state = arguments.size() == 2 ? parseNumber<u16>(arguments[1]) : std::nullopt;
    if (!state)
        return kBadUsage;
    if (!attach())
        return kFailure;
    return done(optical::setState(arguments[0], *state), "Done.");
}

// The drive limit of 1 and the states 2, 4 and 6 are written out as help text; the handlers above
// do not take them from here.
constexpr Command kOpticalCommands[] = {
    {"drives", "X: [Y: ...]", "Give the library its drives", setDrives},
    {"create", "NAME --number HEX --capacity MB [--drive-limit N]", "Put a new volume on the shelf",
     createVolume,
     "--drive-limit says how many volumes a drive that holds this one may hold; 1 unless said.\n"},
    {"insert", "NAME DRIVE", "Load a volume from the shelf into a drive", insertVolume},
    {"eject", "NAME [--force]", "Give a volume back to the shelf", ejectVolume,
     "A volume that a device manager holds is refused unless forced.\n"},
    {"list", "", "Show the drives and the volumes", listVolumes},
    {"protect", "NAME [off]", "Make a volume write-protected, or writable again",
     setFault<optical::setWriteProtected>},
    {"full", "NAME [off]", "Make a volume full, or give it its space again", setFault<optical::setFull>},
    {"state", "NAME 2|4|6", "Set what a volume reads as: 2 unusable, 4 not mountable, 6 usable", setState},
};

// A table with one row, so that `optical` is a single word among the administration commands and
// has its own list of commands below it.
constexpr Command kCommands[] = {
    {"optical", "COMMAND", "Work the simulated optical library",
     [](const Arguments& arguments) {
         return dispatch("lumaris admin optical", kOpticalCommands, arguments);
     }},
};

} // namespace

std::span<const Command> opticalCommands()
{
    return kCommands;
}

} // namespace lumaris::admin
