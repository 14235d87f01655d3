// The road from an empty machine to the first documents, through the real programs.
#include "outside/imaging/samples/samples.h"
#include "outside/item-manager/criteria.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "tests/support/documents.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"
#include "tests/support/office.h"

#include <filesystem>
#include <set>

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// A machine of its own, since the test's is joined already.
ProcessOptions newMachine()
{
    return {.machine = scratchDirectory() + "/new",
            .environment = {"LUMARIS_PASSWORD=secret"},
            .captureErrors = true};
}

Outcome lumaris(const kernel::Arguments& arguments)
{
    return run("lumaris", arguments, newMachine());
}

void writeHostFile(const std::string& name, std::string_view contents)
{
    ASSERT_EQ(kernel::writeWholeFile(kernel::pathFromHost(scratchDirectory() + "/" + name), contents),
              kernel::Error::None);
}

/// The documents of the class, by their object handles.
std::vector<HOBJ> documentsOf(const std::string& className)
{
    oim::Reply classes;
    requireOk(classes.call(OIMENUMERATECLASSES, oim::kAllSystems));
    std::vector<HOBJ> objects;
    for (const oim::ClassId id : classes.list<oim::ClassId>()) {
        oim::Reply info;
        requireOk(info.call(OIMGETCLASSINFO, id));
        if (info.as<oim::ClassInfo>()->szName != className)
            continue;
        oim::Criteria criteria;
        criteria.addClass(id);
        oim::Reply hits;
        requireOk(hits.call(OIMSEARCH, oim::Filter{}, oim::ClassId{0}, criteria.bytes(), Bytes{},
                            oim::ListKind::Ids, kernel::SemaphoreHandle{}, oim::Match::Exact));
        for (const ItemId& item : hits.list<ItemId>())
            objects.push_back(parseNumber<HOBJ>(valueOf(item, oim::kAttrObject)).value_or(0));
    }
    return objects;
}

HELPER_PROCESS(pagesOfDocuments)
{
    joinOffice();
    for (const char* className : {"INVOICE", "To be indexed"}) {
        for (const HOBJ object : documentsOf(className)) {
            Document document{object, OpenMode::Read};
            u32 pages = 0;
            while (document.get(pages + 1).get())
                ++pages;
            tellParent(className + (" " + std::to_string(pages)));
        }
    }
    // They held the password.
    if (!kernel::pathExists("C:\\LUMARIS\\QORTUSER.TVQ") && !kernel::pathExists("C:\\LUMARIS\\QORTCLAS.TVQ"))
        tellParent("no definition files");
    if (kernel::searchPath(kernel::kProgramPathVariable, "LM2CD.PRO"))
        tellParent("the coded-data classes along the path");
    // The scanners' settings dialogs show their help only when they find it there.
    for (const char* library :
         {"QORNJXRE.HLP", "QORNHORE.HLP", "QORN74RE.HLP", "QORNPSRE.HLP", "RQPAHLP.HLP"})
        if (!kernel::searchPath(kernel::kDataPathVariable, library))
            tellParent(std::string{library} + " missing from the data path");
    return 0;
}

/// What the terminal emulator offers of the machine's host sessions: how many, and the rows and columns of A.
HELPER_PROCESS(hostSessions)
{
    kernel::attachToMachine();
    auto module = kernel::Module::load("KLDTQHAP");
    if (!module)
        return 1;
    const auto hllapi = module->entry<void(u16*, char*, u16*, u16*)>("HLLAPI");
    if (!hllapi)
        return 1;
    const auto call = [&](u16 function, char* data, u16 length) {
        u16 code = 0;
        (*hllapi)(&function, data, &length, &code);
        return std::pair{code, length};
    };
    const auto [counted, sessions] = call(10, nullptr, 0);
    char status[18] = {'A'};
    const auto [answered, length] = call(22, status, sizeof status);
    const auto word = [&](size_t at) {
        return static_cast<u8>(status[at]) | static_cast<u8>(status[at + 1]) << 8;
    };
    tellParent(formatText("%u session(s), answer %u; A: %d x %d, answer %u", sessions, counted, word(11),
                          word(13), answered));
    return 0;
}

TEST(Installation, ANewMachineImportsAScanAndALetterThatLastAcrossARestart)
{
    const Outcome made = lumaris({"init"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_THAT(lumaris({"init"}).output, HasSubstr("is not empty"));
    EXPECT_EQ(lumaris({"status"}).exitCode, 3) << "init leaves the machine stopped";
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);

    const std::vector<imaging::Raster> pages{samples::pageOfText(1), samples::pageOfText(2)};
    const std::vector<u8> tiff = samples::toTiff(pages);
    writeHostFile("scan.tif", {reinterpret_cast<const char*>(tiff.data()), tiff.size()});
    writeHostFile("letter.txt", "Dear Sir,\n\nthank you.\fThe second page.\n");
    const Outcome scan =
        lumaris({"run", "LM2IMPRT", "scan.tif", "TIFF", "-DINVOICE", "-ANUMBER=4711", "-WADMIN*"});
    ASSERT_EQ(scan.exitCode, 0) << scan.output;
    const Outcome letter = lumaris({"run", "LM2IMPRT", "letter.txt", ":ASCII:"});
    ASSERT_EQ(letter.exitCode, 0) << letter.output;
    const Outcome running = lumaris({"upgrade"});
    EXPECT_EQ(running.exitCode, 1);
    EXPECT_THAT(running.output, HasSubstr("Stop the machine first"));
    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    // Unattended, the upgrade's warning answers as Escape would: nothing is converted or replaced.
    const Outcome upgraded = lumaris({"upgrade"});
    EXPECT_EQ(upgraded.exitCode, 0) << upgraded.output;
    EXPECT_THAT(upgraded.output, HasSubstr("nothing changes"));
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);

    Process reader = Process::helper("pagesOfDocuments", {}, newMachine());
    EXPECT_EQ(reader.readAll(), "INVOICE 2\nTo be indexed 2\nno definition files\n"
                                "the coded-data classes along the path\n");
    EXPECT_EQ(lumaris({"stop"}).exitCode, 0);
}

TEST(Installation, APasswordThatTheSetUpWouldCutIsRefusedAndLeavesNoMachine)
{
    for (const char* password : {"ninechars", "a|b"}) {
        ProcessOptions options = newMachine();
        options.environment = {std::string{"LUMARIS_PASSWORD="} + password};
        const Outcome refused = run("lumaris", {"init"}, options);
        EXPECT_EQ(refused.exitCode, 1) << password;
        EXPECT_THAT(refused.output, HasSubstr("password")) << password;
        EXPECT_FALSE(kernel::pathExists(kernel::pathFromHost(options.machine))) << password;
    }
}

TEST(Installation, ADatabaseServerGivenWithItsPasswordOrUnreachableIsRefusedAndLeavesNoMachine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"postgresql://clerk:Hidden99@127.0.0.1:1/office", "give it in LUMARIS_DATABASE_PASSWORD"},
        {"postgresql:///absent?host=" + ::testing::TempDir() + "no-server",
         "cannot reach the database server"},
    };
    for (const auto& [uri, reason] : cases) {
        const ProcessOptions options = newMachine();
        const Outcome refused = run("lumaris", {"init", "--database", uri}, options);
        EXPECT_EQ(refused.exitCode, 1) << uri;
        EXPECT_THAT(refused.output, HasSubstr(reason)) << uri;
        EXPECT_THAT(refused.output, Not(HasSubstr("Hidden99"))) << uri;
        EXPECT_FALSE(kernel::pathExists(kernel::pathFromHost(options.machine))) << uri;
    }
}

// A write that fails, or a disk that fills, on the way is reported and leaves no machine; a kill leaves a
// half machine that only stop accepts. Whatever ends well is a whole machine without the password file.
// The faults hit the logs, the profiles, the definition files and the begin files; later ones, once the
// services run, land where the processes' order puts them.
TEST(Installation, AFailedInitSaysWhatWentWrongAndLeavesNothingThatStartTrusts)
{
    const char* faults[] = {"full 1",   "fail 5",   "full 30", "fail 120",
                            "fail 130", "fail 135", "die 30",  "die 130"};
    int failed = 0;
    int killed = 0;
    for (const char* fault : faults) {
        ProcessOptions options = newMachine();
        options.machine += fault;
        options.environment.push_back(std::string{kernel::testing::kFaultVariable} + "=" + fault);
        const std::string machine = kernel::pathFromHost(options.machine);
        const Outcome made = run("lumaris", {"init"}, options);
        options.environment.pop_back();
        if (made.exitCode == 0) {
            EXPECT_EQ(run("lumaris", {"status"}, options).exitCode, 3) << fault;
            EXPECT_FALSE(kernel::pathExists(machine + "/drives/C/LUMARIS/QORTUSER.TVQ")) << fault;
        } else if (made.exitCode == 1) {
            ++failed;
            EXPECT_THAT(made.output, HasSubstr("lumaris: ")) << fault;
            EXPECT_FALSE(kernel::pathExists(machine)) << fault << ": " << made.output;
        } else {
            ++killed;
            const Outcome refused = run("lumaris", {"start"}, options);
            EXPECT_EQ(refused.exitCode, 1) << fault;
            EXPECT_THAT(refused.output, HasSubstr("making failed or was stopped")) << fault;
            EXPECT_THAT(run("lumaris", {"init"}, options).output, HasSubstr("making failed")) << fault;
            EXPECT_EQ(run("lumaris", {"stop"}, options).exitCode, 0) << fault;
        }
    }
    EXPECT_GE(failed, 5);
    EXPECT_GE(killed, 1);
}

TEST(Installation, ASampleMachineHasASecondUserAWorkflowAndDocuments)
{
    ProcessOptions options = newMachine();
    options.environment = {"LUMARIS_PASSWORD"};
    const Outcome made = run("lumaris", {"init", "--sample"}, options);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_THAT(made.output, HasSubstr("log on with the password"));
    EXPECT_THAT(made.output, Not(::testing::ContainsRegex("(^|\n)[0-9A-Z]{16}\n")))
        << "the samples' item ids are not said";
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    EXPECT_THAT(lumaris({"admin", "user", "list"}).output, HasSubstr("CLERK"));
    const std::string workbaskets = lumaris({"admin", "workbasket", "list"}).output;
    EXPECT_THAT(workbaskets, ::testing::ContainsRegex("Invoice check +[1-9]"));
    EXPECT_THAT(workbaskets, ::testing::ContainsRegex("ADMIN Inbox +[1-9]"));
    EXPECT_THAT(lumaris({"admin", "workflow", "list"}).output, HasSubstr("Invoices"));
    EXPECT_THAT(lumaris({"admin", "device", "list"}).output,
                HasSubstr("ZEL7402-1\tRICOH$\tPAGE-SCANNER-SIM\t2 in"));
    const Outcome scanned = lumaris({"run", "SCAN", "ZEL7402-1", "-WADMIN Inbox"});
    EXPECT_EQ(scanned.exitCode, 0) << scanned.output;
    EXPECT_THAT(scanned.output, HasSubstr(" ADMIN Inbox"));
    EXPECT_THAT(lumaris({"admin", "device", "list"}).output, HasSubstr("ZEL6120\tPRN\tPAGE-PRINTER-SIM"));
    const Outcome printed =
        lumaris({"run", "PRINT", "ZEL6120", scanned.output.substr(0, scanned.output.find(' '))});
    EXPECT_EQ(printed.exitCode, 0) << printed.output;
    EXPECT_THAT(printed.output, HasSubstr("2 pages printed on ZEL6120"));
    Process terminal = Process::helper("hostSessions", {}, newMachine());
    EXPECT_EQ(terminal.readAll(), "1 session(s), answer 2; A: 24 x 80, answer 0\n")
        << "the terminal emulator has a host screen to store";
    EXPECT_EQ(lumaris({"stop"}).exitCode, 0);
}

TEST(Installation, TheAdministratorAddsFeedsFaultsAndRemovesADevice)
{
    ASSERT_EQ(lumaris({"init"}).exitCode, 0);
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    EXPECT_THAT(lumaris({"admin", "device", "add", "NOSUCH"}).output, HasSubstr("Known devices: ZEL7402-1"));
    const Outcome added = lumaris({"admin", "device", "add", "zel7402-1"});
    ASSERT_EQ(added.exitCode, 0) << added.output;
    EXPECT_EQ(lumaris({"admin", "device", "add", "RICOH$"}).exitCode, 0) << "a second add changes nothing";

    const std::string picture = scratchDirectory() + "/sheet.tif";
    const std::vector<u8> tiff = samples::toTiff(std::vector{samples::pageOfText(1)}, Compression::Group4);
    writeHostFile("sheet.tif", {reinterpret_cast<const char*>(tiff.data()), tiff.size()});
    ASSERT_EQ(lumaris({"admin", "device", "tray", "ZEL7402-1", picture, picture}).exitCode, 0);
    EXPECT_THAT(lumaris({"admin", "device", "list"}).output, HasSubstr("2 in the tray"));
    EXPECT_EQ(lumaris({"admin", "device", "fault", "ZEL7402-1", "melted"}).exitCode, 1);
    ASSERT_EQ(lumaris({"admin", "device", "fault", "ZEL7402-1", "jam"}).exitCode, 0);
    EXPECT_THAT(lumaris({"run", "SCAN", "ZEL7402-1"}).output, HasSubstr("0x6117"));
    const Outcome scanned = lumaris({"run", "SCAN", "ZEL7402-1"});
    EXPECT_EQ(scanned.exitCode, 0) << scanned.output;

    // The list of input devices that the desktop reads.
    const auto devices = [] {
        return kernel::readWholeFile(kernel::pathFromHost(scratchDirectory() + "/new/profiles/system.ini"))
            .valueOr({});
    };
    EXPECT_THAT(devices(), HasSubstr("DEVICE1=1,0,1,Page scanner,ZEL7402-1"));
    ASSERT_EQ(lumaris({"admin", "device", "remove", "ZEL7402-1"}).exitCode, 0);
    EXPECT_THAT(devices(), ::testing::Not(HasSubstr("ZEL7402-1")));
    EXPECT_THAT(lumaris({"run", "SCAN", "ZEL7402-1"}).output, HasSubstr("SCAN: "));
    EXPECT_EQ(lumaris({"admin", "device", "list"}).output, "");

    // A scanner without a feeder scans as many pictures as it is told.
    ASSERT_EQ(lumaris({"admin", "device", "add", "POLAROID-1"}).exitCode, 0);
    ASSERT_EQ(lumaris({"admin", "device", "tray", "POLAROID-1", picture, picture}).exitCode, 0);
    const Outcome photos = lumaris({"run", "SCAN", "POLAROID-1", "2"});
    EXPECT_EQ(photos.exitCode, 0) << photos.output;
    EXPECT_THAT(lumaris({"admin", "device", "list"}).output,
                HasSubstr("POLAROID-1\tPOLRD$\tPHOTO-SCANNER-SIM\t0 in"));
    EXPECT_THAT(devices(), HasSubstr("Photo scanner,POLAROID-1"));
    ASSERT_EQ(lumaris({"admin", "device", "remove", "POLAROID-1"}).exitCode, 0);
    const Outcome film = lumaris({"admin", "device", "add", "POLAROID-VIP"});
    EXPECT_THAT(film.output, HasSubstr("POLAR$"));
    EXPECT_THAT(lumaris({"admin", "device", "list"}).output,
                HasSubstr("POLAROID-VIP\tPOLAR$\tFILM-PRINTER-SIM"));

    // Every scanner has a title of its own on the input devices panel, two of one kind too.
    for (const char* scanner : {"ZEL7402-1", "SHARP", "HOWTEK", "POLAROID-1", "adapter"})
        ASSERT_EQ(lumaris({"admin", "device", "add", scanner}).exitCode, 0) << scanner;
    std::set<std::string> titles;
    size_t entries = 0;
    const std::string list = devices();
    for (const std::string_view line : splitText(list, '\n')) {
        const std::vector<std::string_view> fields = splitText(line, ',');
        if (line.starts_with("DEVICE") && fields.size() >= 5 && fields[1] == "0") {
            titles.emplace(fields[3]);
            ++entries;
        }
    }
    EXPECT_EQ(entries, 5U) << list;
    EXPECT_EQ(titles.size(), entries) << list;
    EXPECT_EQ(lumaris({"stop"}).exitCode, 0);
}

TEST(Installation, AnImageAdapterIsSetUpScansIntoAWorkbasketAndIsTakenOutAgain)
{
    ASSERT_EQ(lumaris({"init"}).exitCode, 0);
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    EXPECT_EQ(lumaris({"admin", "device", "add", "adapter", "--scanner", "3"}).exitCode, 1);
    const Outcome added = lumaris({"admin", "device", "add", "adapter"});
    ASSERT_EQ(added.exitCode, 0) << added.output;
    EXPECT_THAT(added.output, HasSubstr("with the scanner B&H2135"));
    for (const char* file : {"QORNVXC.BIN", "QORN2135.HLP", "QORNADMN.HLP"})
        EXPECT_TRUE(kernel::pathExists(
            kernel::pathFromHost(scratchDirectory() + "/new/drives/C/LUMARIS/" + std::string{file})))
            << file << ", where the driver looks for it";

    const std::vector<u8> tiff = samples::toTiff(std::vector{samples::pageOfText(1)}, Compression::Group4);
    writeHostFile("sheet.tif", {reinterpret_cast<const char*>(tiff.data()), tiff.size()});
    const std::string picture = scratchDirectory() + "/sheet.tif";
    ASSERT_EQ(lumaris({"admin", "device", "tray", "adapter", picture, picture}).exitCode, 0);
    EXPECT_THAT(lumaris({"admin", "device", "list"}).output,
                HasSubstr("adapter\tADAPTER\tADAPTER-CARD\t2 in"));
    const Outcome scanned = lumaris({"run", "SCAN", "B&H2135", "-WADMIN Inbox"});
    EXPECT_EQ(scanned.exitCode, 0) << scanned.output;
    EXPECT_THAT(scanned.output, HasSubstr(" ADMIN Inbox"));
    const auto devices =
        kernel::readWholeFile(kernel::pathFromHost(scratchDirectory() + "/new/profiles/system.ini"));
    EXPECT_THAT(devices.valueOr({}), HasSubstr(",0,1,Image adapter scanner,B&H2135"));
    const Outcome printed =
        lumaris({"run", "PRINT", "--adapter", scanned.output.substr(0, scanned.output.find(' '))});
    EXPECT_EQ(printed.exitCode, 0) << printed.output;
    EXPECT_THAT(printed.output, HasSubstr("2 pages printed on the image adapter"));
    size_t sheets = 0;
    for (const auto& sheet :
         std::filesystem::directory_iterator{scratchDirectory() + "/new/devices/ADAPTER/out"})
        sheets += sheet.path().extension() == ".pbm" ? 1 : 0;
    EXPECT_EQ(sheets, 2U);

    ASSERT_EQ(lumaris({"admin", "device", "remove", "adapter"}).exitCode, 0);
    EXPECT_THAT(lumaris({"run", "SCAN", "B&H2135"}).output, HasSubstr("SCAN: "));
    EXPECT_EQ(lumaris({"stop"}).exitCode, 0);
}

// An add that fails on its way leaves no card and no listing, names no display driver and takes away the
// files that it made; over an adapter that was set up, it leaves that one as it was.
TEST(Installation, AnAdapterThatCannotBeAddedLeavesTheMachineAsItWas)
{
    ASSERT_EQ(lumaris({"init"}).exitCode, 0);
    const auto inMachine = [](const std::string& relative) {
        return kernel::pathFromHost(scratchDirectory() + "/new/" + relative);
    };
    const std::string help = inMachine("drives/C/LUMARIS/QORNADMN.HLP");
    const std::string microcode = inMachine("drives/C/LUMARIS/QORNVXC.BIN");
    const auto settings = [&] {
        return kernel::readWholeFile(inMachine("settings.ini")).valueOr({}) +
               kernel::readWholeFile(inMachine("profiles/system.ini")).valueOr({});
    };
    // A directory where a file goes makes its write fail.
    const auto blockHelp = [&] {
        (void)kernel::deleteFile(help);
        ASSERT_EQ(kernel::makeDirectories(help), kernel::Error::None);
    };
    const kernel::Arguments displayed{"admin", "device", "add", "adapter", "--display", "adapter"};
    const std::string before = settings();
    blockHelp();
    const Outcome refused = lumaris(displayed);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.output, HasSubstr("lumaris: cannot write C:\\LUMARIS\\QORNADMN.HLP: "));
    EXPECT_EQ(lumaris({"admin", "device", "list"}).output, "");
    EXPECT_EQ(settings(), before);
    EXPECT_FALSE(kernel::pathExists(microcode));
    ASSERT_EQ(kernel::removeDirectory(help), kernel::Error::None);

    ASSERT_EQ(lumaris({"admin", "device", "add", "adapter"}).exitCode, 0);
    const std::string added = settings();
    EXPECT_THAT(added, HasSubstr("ADAPTER=ADAPTER-CARD,0,id=8DF1 scanner=5 printer=1"));
    blockHelp();
    EXPECT_EQ(
        lumaris({"admin", "device", "add", "adapter", "--scanner", "1", "--display", "driver"}).exitCode, 1);
    EXPECT_EQ(settings(), added);
    EXPECT_TRUE(kernel::pathExists(microcode)) << "a file that was there stays";
    EXPECT_THAT(lumaris({"admin", "device", "list"}).output, HasSubstr("adapter\tADAPTER\tADAPTER-CARD"));
}

} // namespace
} // namespace lumaris::test
