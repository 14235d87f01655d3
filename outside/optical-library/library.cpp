// The simulated optical library. Its settings lie in one text file that a person can read and edit;
// the volumes are directories that move between the shelf and the drives.
#include "outside/optical-library/library.h"

#include "platform/kernel/bytes.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/path_marks.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumaris::optical {
namespace {

namespace fs = std::filesystem;

constexpr u64 kBytesPerMb = 1024 * 1024;
/// Both sizes of a volume are 32-bit byte counts.
constexpr u32 kLargestCapacityMb = 4095;
constexpr size_t kLongestName = 11;
constexpr size_t kVolumeInfoFixed = 24;
constexpr size_t kLibraryInfoSize = 12;
constexpr u8 kLibraryFlag = 0x01;

fs::path libraryDirectory()
{
    return fs::path{kernel::machineDirectory()} / "optical";
}

fs::path shelfPath(std::string_view name)
{
    return libraryDirectory() / "shelf" / std::string{name};
}

// The drive decides the place: VOL1 lies in optical/shelf/VOL1 without one and in drives/X/VOL1
// with "X:", whose colon is cut off. Loading and ejecting rename between the answers for two
// copies of the record.
fs::path hostDirectory(const Volume& volume)
{
    if (volume.drive.empty())
        return shelfPath(volume.name);
    return fs::path{kernel::machineDirectory()} / "drives" / volume.drive.substr(0, 1) / volume.name;
}

/// The machine's path of the volume's directory.
std::string volumePath(const Volume& volume)
{
    // The shelf is on no drive of the library, so its host path has to be turned into one that the
    // kernel's calls take.
    if (volume.drive.empty())
        return kernel::pathFromHost(shelfPath(volume.name).string());
    return volume.drive + "\\" + volume.name;
}

std::string flagsOf(const Volume& volume)
{
    std::string flags;
    if (volume.writeProtected)
        flags += 'p';
    if (volume.full)
        flags += 'f';
    // A volume without flags gives "-" because readLibrary splits the line at blanks: with nothing
    // here it would take the next column for the flags.
    return flags.empty() ? "-" : flags;
}

// Replaces the whole file, so notes that a person added to it are lost. The text goes to a second
// file first, and the rename then puts it in place, so that a reader finds the old library or the
// new one.
void writeLibrary(const Library& library)
{
    fs::create_directories(libraryDirectory());
    const fs::path file = libraryDirectory() / "library";
    std::ofstream out{file.string() + ".new", std::ios::trunc};
    out << "# drives, then: volume NAME NUMBER(hex) CAPACITY(MB) DRIVE-LIMIT STATE FLAGS(p protected, f "
           "full) "
           "WHERE\n";
    out << "drives";
    for (const std::string& drive : library.drives)
        out << ' ' << drive;
    out << '\n';
    for (const Volume& volume : library.volumes) {
        // Only the number is hexadecimal: 0x123ABC is written as 123abc. Without std::dec after
        // it, the capacity and the limit would come out in hexadecimal too.
        out << "volume " << volume.name << ' ' << std::hex << volume.number << std::dec << ' '
            << volume.capacityMb << ' ' << volume.driveLimit << ' ' << volume.state << ' ' << flagsOf(volume)
            << ' ' << (volume.drive.empty() ? "shelf" : volume.drive) << '\n';
    }
    // Closing flushes what is still buffered, which has to happen before the rename.
    out.close();
    fs::rename(file.string() + ".new", file);
}

// Brings a drive to the one spelling by which records are compared: "x" and "X:" both give "X:".
// Other texts, such as "XY" or "1:", give an empty one. The casts are needed because isalpha and
// toupper are undefined for a negative char.
std::string driveText(std::string_view drive)
{
    if (drive.empty() || drive.size() > 2 || (drive.size() == 2 && drive[1] != ':') ||
        !std::isalpha(static_cast<unsigned char>(drive[0])))
        return {};
    return {static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0]))), ':'};
}

u64 bytesHeld(const fs::path& directory)
{
    u64 bytes = 0;
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty walk, and so 0 bytes,
    // instead of an exception.
    for (const auto& entry : fs::recursive_directory_iterator{directory, error}) {
        if (entry.is_regular_file(error))
            bytes += entry.file_size(error);
    }
    return bytes;
}

// Comparing first keeps the unsigned subtraction from wrapping. A 2 MB volume that holds 1024
// bytes has 2097152 - 1024 = 2096128 left; one that is marked full has 0, whatever it holds.
u64 freeBytesOf(const Volume& volume)
{
    const u64 total = u64{volume.capacityMb} * kBytesPerMb;
    const u64 held = bytesHeld(hostDirectory(volume));
    return volume.full || held >= total ? 0 : total - held;
}

kernel::PathMarks marksOf(const Volume& volume)
{
    return {.writeProtected = volume.writeProtected, .notReady = false, .full = volume.full};
}

/// Writes both named values anew, with the free space counted from what the directory holds.
std::string describe(const Volume& volume)
{
    const std::string path = volumePath(volume);
    // The marks of a protected or full volume would refuse these writes as well. They are lifted
    // for the moment and put back before the results are looked at, so a failed write does not
    // leave the volume unmarked.
    if (!volume.drive.empty())
        kernel::setPathMarks(path, {});
    const std::vector<u8> info = volumeInfo(volume, freeBytesOf(volume));
    const std::vector<u8> library = libraryInfo(volume);
    const kernel::Error written = kernel::setExtendedAttributeAt(path, kVolumeInfoName, info);
    const kernel::Error also = kernel::setExtendedAttributeAt(path, kLibraryInfoName, library);
    if (!volume.drive.empty())
        kernel::setPathMarks(path, marksOf(volume));
    if (written != kernel::Error::None || also != kernel::Error::None)
        return "the named values of " + volume.name + " could not be written";
    return {};
}

/// Runs a change of one volume and writes the library when it is done.
template <typename Change>
std::string changeVolume(std::string_view name, Change change)
{
    // The change edits a copy in memory, through a reference into its vector. If it answers a
    // text, the copy is dropped and the file stays as it was; nothing that it did to directories
    // or marks is undone here.
    Library library = readLibrary();
    auto found = std::find_if(library.volumes.begin(), library.volumes.end(),
                              [&](const Volume& volume) { return equalsIgnoringCase(volume.name, name); });
    if (found == library.volumes.end())
        return "there is no volume " + std::string{name};
    std::string refused = change(library, *found);
    if (refused.empty())
        writeLibrary(library);
    return refused;
}

} // namespace

Library readLibrary()
{
    Library library;
    std::ifstream in{libraryDirectory() / "library"};
    // A line that starts with neither word is passed over, as the heading with its "#" is.
    for (std::string line; std::getline(in, line);) {
        std::istringstream words{line};
        std::string kind;
        words >> kind;
        if (kind == "drives") {
            for (std::string drive; words >> drive;)
                library.drives.push_back(drive);
        } else if (kind == "volume") {
            Volume volume;
            std::string flags;
            std::string where;
            // The order must be that of writeLibrary.
            words >> volume.name >> std::hex >> volume.number >> std::dec >> volume.capacityMb >>
                volume.driveLimit >> volume.state >> flags >> where;
            volume.writeProtected = flags.find('p') != std::string::npos;
            volume.full = flags.find('f') != std::string::npos;
            volume.drive = where == "shelf" ? "" : where;
            // A line that is too short or has a bad number puts the stream in its failed state,
            // and the volume is left out. The next change then writes the file without it.
            if (words)
                library.volumes.push_back(volume);
        }
    }
    return library;
}

// The pointer leads into the caller's library and is good only until its volumes change or it goes
// away.
const Volume* findVolume(const Library& library, std::string_view name)
{
    for (const Volume& volume : library.volumes) {
        if (equalsIgnoringCase(volume.name, name))
            return &volume;
    }
    return nullptr;
}

// Four 32-bit fields, two 16-bit words and one more 32-bit field make 24 bytes. The name follows
// with a zero byte at its end, so VOL1 takes 29 in all.
std::vector<u8> volumeInfo(const Volume& volume, u64 freeBytes)
{
    const u64 total = u64{volume.capacityMb} * kBytesPerMb;
    ByteWriter writer;
    // 4095 MB are 4293918720 bytes and fit. If someone edits the file to 4096 MB, the total is
    // 4294967296, whose low 32 bits are 0; the minimum turns that into 0xFFFFFFFF.
    writer.writeU32(static_cast<u32>(std::min<u64>(total, 0xFFFFFFFF)));
    writer.writeU32(0);
    writer.writeU32(static_cast<u32>(std::min<u64>(freeBytes, 0xFFFFFFFF)));
    writer.writeU32(volume.number);
    // The state is told by two words: 1 or more in the first says 2; else the second says 6 or 4.
    writer.writeI16(volume.state == 2 ? 1 : 0);
    writer.writeU16(volume.state == kUsableState ? 1 : 0);
    writer.writeU32(0);
    for (const char c : volume.name)
        writer.writeU8(static_cast<u8>(c));
    writer.writeU8(0);
    static_assert(kVolumeInfoFixed == 24);
    return writer.take();
}

std::vector<u8> libraryInfo(const Volume& volume)
{
    std::vector<u8> bytes(kLibraryInfoSize, 0);
    // The writer fills the vector in place, and the fields add up to its size: 4 + 4 + 1 + 1 + 2 =
    // 12.
    ByteWriter writer{MutableBytes{bytes}};
    writer.writeU32(0);
    writer.writeU32(0);
    writer.writeU8(kLibraryFlag);
    writer.writeU8(0);
    writer.writeU16(volume.driveLimit);
    return bytes;
}

std::string setDrives(const std::vector<std::string>& drives)
{
    Library library = readLibrary();
    std::vector<std::string> texts;
    for (const std::string& drive : drives) {
        const std::string text = driveText(drive);
        if (text.empty() || text[0] == kernel::kBootDrive || text[0] == kernel::kHostDrive)
            return drive + " cannot be a drive of the library";
        if (!kernel::volumeLabel(text[0]) && kernel::createDrive(text[0], "OPTICAL") != kernel::Error::None)
            return "drive " + text + " could not be made";
        texts.push_back(text);
    }
    // The new list replaces the old one, so it must still name the drive of each loaded volume.
    // Otherwise a record would point to a drive that the library does not have.
    for (const Volume& volume : library.volumes) {
        if (!volume.drive.empty() && std::find(texts.begin(), texts.end(), volume.drive) == texts.end())
            return volume.name + " is still in drive " + volume.drive;
    }
    library.drives = texts;
    writeLibrary(library);
    return {};
}

std::string createVolume(const Volume& volume)
{
    Library library = readLibrary();
    // The name becomes a directory and also one word of a line in the library file, so a backslash
    // or a blank in it would break one or the other.
    if (volume.name.empty() || volume.name.size() > kLongestName ||
        !std::all_of(volume.name.begin(), volume.name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }))
        return "a volume's name is 1 to 11 letters, digits or underscores";
    if (findVolume(library, volume.name))
        return "there is a volume " + volume.name + " already";
    if (volume.capacityMb == 0 || volume.capacityMb > kLargestCapacityMb)
        return "the capacity is 1 to 4095 MB";
    // With a limit of 0, insertVolume would find even an empty drive too full, since 0 >= 0.
    if (volume.driveLimit == 0)
        return "a drive holds at least one volume";
    Volume made = volume;
    made.drive.clear();
    std::error_code error;
    fs::create_directories(shelfPath(made.name), error);
    if (error)
        return "the shelf has no room for " + made.name;
    // A write-protected volume without a probe file could never be held.
    const auto probe = kernel::File::open(kernel::joinPath(volumePath(made), kProbeFileName),
                                          {.access = kernel::Access::Write,
                                           .disposition = kernel::Disposition::OpenOrCreate,
                                           .attributes = kernel::kAttributeHidden});
    if (!probe)
        return "the probe file of " + made.name + " could not be made";
    if (std::string refused = describe(made); !refused.empty())
        return refused;
    // The volume is recorded last. After a failure above, the name is still free, and a second try
    // accepts the directory and the probe file that are there already.
    library.volumes.push_back(made);
    writeLibrary(library);
    return {};
}

std::string insertVolume(std::string_view name, std::string_view drive)
{
    const std::string text = driveText(drive);
    return changeVolume(name, [&](Library& library, Volume& volume) -> std::string {
        // A text that is no drive has become an empty one, which is in no list, so it is refused
        // here too.
        if (std::find(library.drives.begin(), library.drives.end(), text) == library.drives.end())
            return std::string{drive} + " is no drive of the library";
        if (!volume.drive.empty())
            return volume.name + " is in drive " + volume.drive + " already";
        const auto held = std::count_if(library.volumes.begin(), library.volumes.end(),
                                        [&](const Volume& other) { return other.drive == text; });
        // With VOL1 in X:, held is 1: a volume with a limit of 2 may join it, one with a limit of
        // 1 may not.
        if (held >= volume.driveLimit)
            return "drive " + text + " holds all the volumes that it can";
        // Done while the volume is still on the shelf, where no marks are in the way. The free
        // space then covers what was written during the last stay in a drive, and a failure leaves
        // the volume where it was.
        if (std::string refused = describe(volume); !refused.empty())
            return refused;
        Volume loaded = volume;
        loaded.drive = text;
        // The drive is not ready while it loads the volume.
        const std::string path = volumePath(loaded);
        kernel::setPathMarks(path, {.notReady = true});
        std::error_code error;
        fs::rename(hostDirectory(volume), hostDirectory(loaded), error);
        if (error) {
            kernel::setPathMarks(path, {});
            return "drive " + text + " could not load " + volume.name;
        }
        // Replaces the whole set of marks, which also ends the not-ready state.
        kernel::setPathMarks(path, marksOf(loaded));
        volume = loaded;
        return {};
    });
}

std::string ejectVolume(std::string_view name, bool force)
{
    return changeVolume(name, [&](Library& /*library*/, Volume& volume) -> std::string {
        if (volume.drive.empty())
            return volume.name + " is in no drive";
        const std::string path = volumePath(volume);
        if (!force) {
            // A device manager holds a volume by keeping its probe file open.
            const auto probe =
                kernel::File::open(kernel::joinPath(path, kProbeFileName),
                                   {.access = kernel::Access::Read, .deny = kernel::Deny::All});
            // Denying all sharing makes the open fail while anyone else has the file open. Other
            // errors, such as a missing probe file, do not stop the ejection. The handle opened
            // here closes with the block, before the directory moves.
            if (!probe && probe.error() == kernel::Error::SharingViolation)
                return volume.name + " is held by a device manager: dismount it first";
        }
        Volume shelved = volume;
        shelved.drive.clear();
        std::error_code error;
        fs::rename(hostDirectory(volume), hostDirectory(shelved), error);
        if (error)
            return "drive " + volume.drive + " could not give " + volume.name + " back";
        // The marks belong to the path in the drive and go when the volume leaves it. The flags
        // stay in the record, from which insertVolume sets them again.
        kernel::setPathMarks(path, {});
        volume = shelved;
        return {};
    });
}

std::string setWriteProtected(std::string_view name, bool writeProtected)
{
    return changeVolume(name, [&](Library& /*library*/, Volume& volume) {
        // For a volume in a drive, describe puts the new mark in force at once. On the shelf the
        // flag waits in the record for the next load.
        volume.writeProtected = writeProtected;
        return describe(volume);
    });
}

std::string setFull(std::string_view name, bool full)
{
    return changeVolume(name, [&](Library& /*library*/, Volume& volume) {
        volume.full = full;
        return describe(volume);
    });
}

std::string setState(std::string_view name, u16 state)
{
    // Another number must not get through: volumeInfo would write 5 as the words 0 and 0, just
    // like 4.
    if (state != 2 && state != 4 && state != kUsableState)
        return "a volume's state is 2, 4 or 6";
    return changeVolume(name, [&](Library& /*library*/, Volume& volume) {
        volume.state = state;
        return describe(volume);
    });
}

} // namespace lumaris::optical
