/*
 * Makes, finds and converts the catalog file, whose directory comes from the machine settings or,
 * for a conversion, from the caller. install() has to come first: it fills an empty catalog with
 * tables and defaults, and sets the staging area in a new or existing one. existingCatalog() and
 * convertCatalog() look for the file before they open it, so they do not create one. Failures
 * found here are thrown as runtime errors with a readable text.
 */
#include "outside/object-server/installation.h"

#include "base/utility/config.h"
#include "outside/object-server/places.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/text.h"
#include "store/definitions.h"

namespace lumaris::server {
namespace {

constexpr std::string_view kCatalogFile = "OBJECTS.DB";

/// With any other retention the migration program would delete the documents in the end.
constexpr u16 kKeepForEver = 0;

// The value starts out empty, so a setting that is absent and one that is blank end in the same
// error.
std::string setting(ConfigKey key)
{
    LmsStatus status;
    std::string value;
    readConfigText(kMachineSettings, key, kernel::kLongestPath, value, &status);
    if (value.empty())
        throw std::runtime_error{formatText("the setting %s/%s is missing", key.application, key.key)};
    return value;
}

// The directory is a path as the kernel layer knows it, while the catalog is opened by its path on
// the host.
std::string catalogIn(const std::string& directory)
{
    const auto onHost = kernel::hostPath(kernel::joinPath(directory, kCatalogFile));
    if (!onHost)
        throw std::runtime_error{"cannot use " + directory + ": " + std::string{describe(onHost.error())}};
    return *onHost;
}

void checkLayout(Catalog& catalog)
{
    if (!catalog.hasKnownLayout())
        throw std::runtime_error{catalog.hostPath() + " is not a catalog of this version"};
}

// Registers a drive as a volume under its label. The host drive is left out, and so is a drive
// whose label is empty or cannot be read, since there would be no name for it.
void addDrive(Catalog& catalog, char letter, u8 stgClass, u16 stgGroup)
{
    const auto label = kernel::volumeLabel(letter);
    if (letter == kernel::kHostDrive || !label || label->label.empty())
        return;
    Volume volume;
    copyText(volume.szName, label->label);
    volume.ulSerial = label->serial;
    volume.bStgClass = stgClass;
    volume.ulCapacityKb = volume.ulFreeKb = kUnknownSpace;
    copyText(volume.location.szName, configuredMachineName());
    // The drive without a backslash, such as D: for the letter D.
    copyText(volume.location.szPath, std::string{letter, ':'});
    catalog.addToGroup(catalog.addVolume(volume), stgGroup);
}

// The order matters, as each definition needs the id of an earlier one: the library and the
// management class need the storage class, the group needs the management class, and the volumes
// need both class and group.
void addDefaults(Catalog& catalog)
{
    const u8 stgClass = catalog.addStgClass("FIXED DISK", 0);
    catalog.addLibrary(stgClass, kFixedDeviceManager);
    const MgtClassEntry onlyStation{stgClass, kKeepForEver};
    const u16 mgtClass = catalog.addMgtClass({.szName = "PERMANENT"}, {&onlyStation, 1});
    const u16 stgGroup = catalog.addStgGroup(mgtClass, "DOCUMENTS");
    for (const char letter : kernel::driveLetters())
        addDrive(catalog, letter, stgClass, stgGroup);
}

StagingArea makeStagingArea(std::string_view directory, u32 capacityKb)
{
    StagingArea area{capacityKb};
    std::string path = kernel::fullPath(directory).valueOr({});
    path.erase(path.find_last_not_of('\\') + 1);
    try {
        require(copyText(area.szPath, path), Code::BadPath);
        prepareStagingArea(area);
    } catch (const Refusal& refusal) {
        // A refusal that comes from a failed call has an error to describe; one from the check of
        // the path above has none and gets a fixed text.
        const std::string_view reason =
            refusal.called ? describe(refusal.error) : "the path is bad or too long";
        throw std::runtime_error{"cannot make the staging area " + std::string{directory} + ": " +
                                 std::string{reason}};
    }
    return area;
}

} // namespace

void install(std::string_view stagingDirectory, u32 stagingCapacityKb)
{
    const std::string directory = setting(kDatabasePathKey);
    kernel::makeDirectories(directory); // a failure shows in the next step
    Catalog catalog{catalogIn(directory), sqlite::OpenMode::CreateIfMissing};

    // Tables, defaults and staging area are committed together. If the layout is wrong or the
    // staging area cannot be made, an exception leaves before commit().
    Catalog::Change change{catalog};
    if (catalog.isEmpty()) {
        catalog.createTables();
        addDefaults(catalog);
    }
    checkLayout(catalog);
    // Done for an existing catalog too, so running the installation again changes the staging area
    // and keeps the definitions.
    catalog.setStagingArea(makeStagingArea(stagingDirectory, stagingCapacityKb));
    change.commit();
}

std::string existingCatalog()
{
    const std::string directory = setting(kDatabasePathKey);
    // Checked first so that the administrator reads what to do, and not a database error.
    if (!kernel::pathExists(kernel::joinPath(directory, kCatalogFile)))
        throw std::runtime_error{"there is no catalog in " + directory + "; run QORNSTAG first"};
    Catalog catalog{catalogIn(directory), sqlite::OpenMode::Existing};
    checkLayout(catalog);
    return catalog.hostPath();
}

std::string configuredMachineName()
{
    return setting(kMachineNameKey);
}

void convertCatalog(const std::string& directory)
{
    if (!kernel::pathExists(kernel::joinPath(directory, kCatalogFile)))
        throw std::runtime_error{"there is no catalog in " + directory};
    Catalog catalog{catalogIn(directory), sqlite::OpenMode::Existing};
    // Tested before the layout, as a file without content has none to compare.
    if (catalog.isEmpty())
        throw std::runtime_error{catalog.hostPath() + " is no catalog"};
    // An older layout and the current one both pass this test and go on to the conversion.
    if (catalog.layout() > Catalog::kCurrentLayout)
        throw std::runtime_error{catalog.hostPath() + " is of a later version"};
    catalog.convertLayout();
}

} // namespace lumaris::server
