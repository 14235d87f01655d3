/*
 * Furnishes a machine with sample data: a workflow, imported invoices and letters, a scanner, a
 * printer, fax lines and a host session. Each step returns nothing on success or a text that names
 * the problem, and furnishSample stops at the first problem without undoing the steps before it.
 * The workflow has to come first, because the invoice imports name its workbaskets and the invoice
 * settings at the end look it up by name. The host session can also be added on its own.
 */
#include "outside/admin/sample.h"

#include "outside/admin/devices.h"
#include "outside/admin/office.h"
#include "outside/desktop-common/profile_names.h"
#include "outside/fax-facility/fax_import.h"
#include "outside/fax-facility/fax_store.h"
#include "outside/fax-modem/fax_modem.h"
#include "outside/imaging/samples/samples.h"
#include "outside/input-devices/spool_devices.h"
#include "outside/terminal-emulator/terminal_emulator.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"

namespace lumaris::admin {
namespace {

// Counts both the invoices that are imported and those in the host's list, so the two stay the
// same set.
constexpr u32 kInvoices = 6;
constexpr u32 kLetters = 3;
constexpr const char* kSampleDirectory = "C:\\TMP";
// The host list cuts the customer at the same width, but has its 40 written out in the format.
constexpr size_t kLongestCustomer = 40;
constexpr const char* kSampleScanner = "ZEL7402-1";
constexpr const char* kSamplePrinter = "ZEL6120";
constexpr u32 kSampleSheets = 2;
constexpr const char* kFaxWorkbasket = "Fax";
// The last two fields of the device entry that defineFaxLines puts together, comma included.
constexpr const char* kFaxQueue = "Fax queue,FAXQ";

constexpr const char* kWorkflow = "Invoices";
constexpr const char* kHostSessions = "C:\\HOST";
constexpr size_t kHostRows = 24;
// The order is the order of the route. furnishSample also picks from it by position, so moving an
// entry changes where the invoices start.
constexpr std::array kSteps{"Invoice check", "Invoice approval", "Invoice payment"};

std::optional<std::string> defineWorkflow()
{
    const int result = office::changing([] {
        std::vector<ItemId> steps;
        // Each workbasket must exist before it can be looked up by name, and the workflow needs
        // the ids that the lookup gives.
        for (const char* step : kSteps) {
            office::addWorkbasket(step, oim::kDefaultWorkbasketLimit, {});
            steps.push_back(office::workbasketNamed(step));
        }
        // The workflow views steps without owning it, so both stay in this lambda until the call
        // is done.
        oim::WorkflowInfo workflow{.workbaskets = steps};
        copyText(workflow.szName, kWorkflow);
        office::check(oim::Reply{}.call(OIMCREATEWORKFLOW, workflow), kWorkflow);
    });
    // changing returns an exit code; here it becomes the optional problem text that the other
    // steps return.
    return result == kSuccess ? std::nullopt
                              : std::optional<std::string>{"cannot define the sample workflow"};
}

// Writes the pages to a temporary TIFF file, has the import program make an item of it, and cleans
// up. The options carry the class, the attribute values and the workbasket.
std::optional<std::string> import(const std::string& name, const samples::Document& document,
                                  const kernel::Arguments& options)
{
    const std::vector<u8> tiff = samples::toTiff(document.pages);
    const std::string path = kernel::joinPath(kSampleDirectory, name);
    if (const kernel::Error error =
            kernel::writeWholeFile(path, {reinterpret_cast<const char*>(tiff.data()), tiff.size()});
        failed(error))
        return "cannot write " + path + ": " + std::string{kernel::describe(error)};
    // The path and the file type come first, and the caller's options follow them.
    kernel::Arguments arguments{path, "TIFF"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // What the import says of the item it made is no concern of the person who makes the machine.
    const std::string said = path + ".ITM";
    // Waits for the program to end, because the files it works with are deleted next.
    const auto ended = kernel::runAndWait("LM2IMPRT", arguments, {.outputFile = said});
    // Both files go before the outcome is judged, so a failed import leaves neither behind.
    kernel::deleteFile(path);
    kernel::deleteFile(said);
    // Covers a program that could not be run as well as one that ran and failed.
    if (!ended || !ended->succeeded())
        return "cannot import the sample " + name;
    return std::nullopt;
}

/// A newcomer who indexes a letter as an invoice meets a required value, the workflow and the foldering.
std::optional<std::string> defineInvoiceSettings()
{
    // Writes the routing values that `class workflow INVOICE Invoices 1` would write and the
    // folder values of `class folders INVOICE INVOICE NUMBER`, and makes NUMBER a required
    // attribute as well.
    const int result = office::changing([] {
        const oim::ClassId invoice = office::classNamed("INVOICE");
        const oim::AttrId number = office::attributeNamed("NUMBER");
        const profile::Path section = profile::classSection(invoice);
        office::writeNumber(section, profile::Name::RequiredAttrs, number);
        office::writeNumber(section, profile::Name::RouteByWorkflow, 1);
        // Works just after defineWorkflow, which creates the workflow that is looked up here.
        office::writeNumber(section, profile::Name::Workflow, office::workflowNamed(kWorkflow));
        office::writeNumber(section, profile::Name::Priority, 1);
        // An invoice is filed into the folder of its number, which may be an invoice itself.
        office::writeNumber(section, profile::Name::FolderClass, invoice);
        office::writeNumber(section, profile::Name::FolderKeyAttr, number);
    });
    return result == kSuccess ? std::nullopt
                              : std::optional<std::string>{"cannot set up the sample invoices"};
}

/// The page scanner, with two letters in its tray to scan.
std::optional<std::string> addSampleScanner()
{
    // The device comes first, since the letters go into a tray under its directory.
    if (auto problem = addDevice(kSampleScanner))
        return problem;
    const std::string tray = deviceDirectoryOf(kSampleScanner) + "/tray/";
    for (u32 number = 1; number <= kSampleSheets; ++number) {
        // Counts on from the imported letters: with 3 of those, the tray gets letters 4 and 5, so
        // scanning brings in something new.
        const samples::Document letter = samples::letter(kLetters + number);
        // Just the first page goes into the file, so a file is one sheet in the tray.
        const std::vector<u8> tiff = samples::toTiff(std::span{letter.pages}.first(1), Compression::Group4);
        // The tray is a path of the host and is converted for the kernel's file calls. The padded
        // number, as in 000001-LETTER.TIF, keeps the names in order when sorted.
        const std::string path = kernel::pathFromHost(tray + formatText("%06u-LETTER.TIF", number));
        if (const kernel::Error error =
                kernel::writeWholeFile(path, {reinterpret_cast<const char*>(tiff.data()), tiff.size()});
            failed(error))
            return "cannot write " + path + ": " + std::string{kernel::describe(error)};
    }
    return std::nullopt;
}

/// Two simulated fax lines of the machine, LINE1 sending and receiving and LINE2 receiving, so that a fax
/// to LINE2's number comes back as an item of the fax workbasket.
std::optional<std::string> defineFaxLines()
{
    if (office::changing([] { office::addWorkbasket(kFaxWorkbasket, oim::kDefaultWorkbasketLimit, {}); }) !=
        kSuccess)
        return "cannot define the fax workbasket";
    const kernel::Profile settings = kernel::Profile::settings();
    // Rows of application, key and value. LINE1 and LINE2 appear under two applications: the
    // modem's settings hold the number of a line, the fax facility's its direction.
    const std::array<std::array<std::string_view, 3>, 5> values{{
        {faxmodem::kSettings, "LINE1", kSendingLineNumber},
        {faxmodem::kSettings, "LINE2", kReceivingLineNumber},
        {faxfacility::kFacilitySettings, "LINE1", "SEND"},
        {faxfacility::kFacilitySettings, "LINE2", "RECEIVE"},
        {faxfacility::kFacilitySettings, "WORKBASKET", kFaxWorkbasket},
    }};
    for (const auto& [application, key, value] : values)
        if (const kernel::Error error = settings.writeText(application, key, value); failed(error))
            return "cannot write the fax settings: " + std::string{kernel::describe(error)};
    for (const std::string_view directory : {faxfacility::kInboundDirectory, faxfacility::kOutboundDirectory})
        if (const kernel::Error error = kernel::makeDirectories(directory); failed(error))
            return "cannot make " + std::string{directory} + ": " + std::string{kernel::describe(error)};
    // The queue manager finds the fax lists as a device of the machine, after those that came before.
    const std::vector<SplDevEntry> devices = listedDevices();
    // The new device gets the highest id in use plus one: after 1, 2 and 5 it is 6, and with no
    // devices it is 1. Gaps are not filled.
    u16 highestId = 0;
    for (const SplDevEntry& device : devices)
        highestId = std::max(highestId, device.usDeviceId);
    const kernel::Profile system = kernel::Profile::system();
    // The key is found separately from the id: this takes the first DEVICE number without an
    // entry, so with DEVICE1 and DEVICE2 present it is DEVICE3. An existing entry is not
    // overwritten.
    u32 key = 1;
    while (system.read(kDeviceApplication, "DEVICE" + std::to_string(key)))
        ++key;
    // The entry is a line of comma-separated fields: the id, the device kind, 0, and the two
    // fields in kFaxQueue.
    const std::string queue = std::to_string(highestId + 1) + "," +
                              std::to_string(toNumber(DeviceKind::FaxQueue)) + ",0," + kFaxQueue;
    if (const kernel::Error error =
            system.writeText(kDeviceApplication, "DEVICE" + std::to_string(key), queue);
        failed(error))
        return "cannot list the fax queue: " + std::string{kernel::describe(error)};
    // Its item on the main panel opens the queue manager.
    if (auto problem = enableOnDesktop(profile::kFaxQueueDevice, 0))
        return problem;
    // The receive exit imports each fax that comes in.
    const std::string exits = kernel::joinPath(faxfacility::kFaxDirectory, "RECVOUTS.FIL");
    if (const kernel::Error error = kernel::writeWholeFile(exits, "LMXFFRCV RECEIVEDFAX\n"); failed(error))
        return "cannot write " + exits + ": " + std::string{kernel::describe(error)};
    return std::nullopt;
}

} // namespace

/// Session A of the terminal emulator: the host's list of the sample invoices, 24 rows of 80 columns, as
/// LM2CDINP offers it under [-EMULATION-].
std::optional<std::string> addHostSession()
{
    // The title line is 71 and 9 columns wide, which makes the 80 of the screen. The column line
    // and the invoice rows share the same widths and take 79.
    std::vector<std::string> rows{
        formatText("%-71s%9s", "INVL      INVOICES RECEIVED", "PAGE 0001"), "",
        formatText(" %-12s  %-40s  %10s  %-10s", "NUMBER", "CUSTOMER", "AMOUNT", "DUE")};
    for (u32 number = 1; number <= kInvoices; ++number) {
        // Must be called with the same values as in furnishSample, so that the list describes the
        // invoices that were imported.
        const samples::Document invoice = samples::invoice(number, 1 + number % 2);
        // The precisions cut long values and the widths pad short ones, so no value can push the
        // columns after it out of place.
        rows.push_back(formatText(" %-12.12s  %-40.40s  %10.10s  %-10.10s", invoice.reference.c_str(),
                                  invoice.sender.c_str(), invoice.total.c_str(), invoice.dueDate.c_str()));
    }
    // Fills up with blank rows to 23 so that the line of keys lands on row 24. Three heading rows
    // and six invoices make 9, so 14 blank ones are added. With more than 20 invoices the resize
    // would cut rows off instead.
    rows.resize(kHostRows - 1);
    rows.emplace_back("PF1=HELP   PF3=END   PF7=BACKWARD   PF8=FORWARD");
    std::string screen;
    for (const std::string& row : rows)
        screen += row + "\n";
    const std::string path = kernel::joinPath(kHostSessions, "A.PS");
    if (const kernel::Error error = kernel::makeDirectories(kHostSessions); failed(error))
        return "cannot make " + std::string{kHostSessions} + ": " + std::string{kernel::describe(error)};
    if (const kernel::Error error = kernel::writeWholeFile(path, screen); failed(error))
        return "cannot write " + path + ": " + std::string{kernel::describe(error)};
    // The setting names the directory, not the file, and is written last, once the screen is there
    // to be found.
    if (const kernel::Error error = kernel::Profile::settings().write(terminal::kSettingsApplication,
                                                                      terminal::kSessionsKey, kHostSessions);
        failed(error))
        return "cannot name the host sessions: " + std::string{kernel::describe(error)};
    return std::nullopt;
}

// Returns the first problem met, or nothing when the whole sample is in place.
std::optional<std::string> furnishSample()
{
    if (auto problem = defineWorkflow())
        return problem;
    for (u32 number = 1; number <= kInvoices; ++number) {
        // The second value alternates: 2 for odd numbers and 1 for even ones.
        const samples::Document invoice = samples::invoice(number, 1 + number % 2);
        // Invoices 3 and 6 start in the approval workbasket and 1, 2, 4 and 5 in the check, so
        // both have work waiting. None starts in payment.
        const std::string workbasket = number % 3 == 0 ? kSteps[1] : kSteps[0];
        if (auto problem =
                import(formatText("INVOICE%u.TIF", number), invoice,
                       {"-DINVOICE", "-ANUMBER=" + invoice.reference,
                        "-ACUSTOMER=" + invoice.sender.substr(0, kLongestCustomer),
                        "-AAMOUNT=" + invoice.total, "-ADUE=" + invoice.dueDate, "-W" + workbasket}))
            return problem;
    }
    for (u32 number = 1; number <= kLetters; ++number) {
        const samples::Document letter = samples::letter(number);
        // Letters get a workbasket but no class and no attribute values, so they are left for
        // somebody to index.
        if (auto problem = import(formatText("LETTER%u.TIF", number), letter, {"-WADMIN Inbox"}))
            return problem;
    }
    if (auto problem = addSampleScanner())
        return problem;
    if (auto problem = addDevice(kSamplePrinter))
        return problem;
    if (auto problem = defineFaxLines())
        return problem;
    if (auto problem = addHostSession())
        return problem;
    return defineInvoiceSettings();
}

} // namespace lumaris::admin
