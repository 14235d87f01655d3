// PRINT onto a CUPS queue. Each test runs a CUPS scheduler of its own, reached through a socket in the
// test's directory and no port, with one queue whose cups-pdf backend writes every job as a PDF file into
// the test's directory. Nothing of the host's CUPS is used.
#include "access/content_class.h"
#include "outside/capture/print_pages.h"
#include "outside/devices/cups_queue.h"
#include "outside/devices/page_printer.h"
#include "outside/devices/sheets.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/window/queue.h"
#include "tests/support/documents.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"
#include "tests/support/store_machine.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include <cups/cups.h>
#include <gmock/gmock.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace lumaris::test {
namespace {

namespace fs = std::filesystem;
using imaging::Raster;
using ::testing::HasSubstr;

// The name appears in printers.conf, as the PPD's file name, which CUPS derives from the queue,
// and as the first word of the records that the tray tests write.
constexpr const char* kQueue = "PDF";
constexpr const char* kQueuePpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";
constexpr u32 kSheetWidth = devices::kSheetWidth;
constexpr u32 kSheetHeight = devices::kSheetHeight;

fs::path cupsDirectory()
{
    return fs::path{scratchDirectory()} / "cups";
}

// The simulated printer's own directory: its log, its queue setting, the tray, and the "fault"
// file with which tests slow it down.
fs::path printerDirectory()
{
    return fs::path{kernel::machineDirectory()} / "devices" / "PRN";
}

// Holds the sheets as .pbm files, each with a .printed record beside it once the queue has taken
// it.
fs::path trayDirectory()
{
    return printerDirectory() / "out";
}

void writeFile(const fs::path& file, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the file is complete when a
    // command started next reads it.
    std::ofstream{file} << text;
}

/// The scheduler's files, all below the test's directory. cups-pdf reads its settings from the fixed
/// /etc/cups, so the scheduler runs where that is the test's own (see privateScheduler).
void configure()
{
    const fs::path root = cupsDirectory();
    // The directories come first, because writeFile does not create them and would write nothing
    // without a word.
    for (const char* part : {"etc/ppd", "spool/tmp", "cache", "state", "log", "pdf", "pdf-spool"})
        fs::create_directories(root / part);
    writeFile(root / "etc/cupsd.conf",
              "Listen " + (root / "socket").string() +
                  "\nBrowsing No\nWebInterface No\nDefaultAuthType None\nLogLevel warn\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    // ServerRoot is /etc/cups because the scheduler sees the test's etc directory there once it is
    // mounted. The other paths lie outside that mount and are given as they are.
    writeFile(root / "etc/cups-files.conf",
              "ServerRoot /etc/cups\nRequestRoot " + (root / "spool").string() + "\nTempDir " +
                  (root / "spool/tmp").string() + "\nCacheDir " + (root / "cache").string() + "\nStateDir " +
                  (root / "state").string() + "\nErrorLog " + (root / "log/error_log").string() +
                  "\nAccessLog " + (root / "log/access_log").string() + "\nPageLog " +
                  (root / "log/page_log").string() + "\nSystemGroup root\n");
    // Out and AnonDirName are the same directory, so that a job lands where pdfs() looks whether
    // or not its user is known. Label 1 puts the job's number into the file name, which pdfs()
    // needs to match files to jobs.
    writeFile(root / "etc/cups-pdf.conf", "Out " + (root / "pdf").string() + "\nAnonDirName " +
                                              (root / "pdf").string() + "\nSpool " +
                                              (root / "pdf-spool").string() + "\nLog " +
                                              (root / "log").string() + "\nGrp root\nLabel 1\n");
    // The queue starts idle and accepting, which is the state that SetUp waits for.
    writeFile(root / "etc/printers.conf",
              std::string{"<Printer "} + kQueue +
                  ">\nDeviceURI cups-pdf:/\nState Idle\nAccepting Yes\n</Printer>\n");
    // Throws when the host has no such PPD, so a missing cups-pdf shows up here and not as a print
    // that never ends.
    fs::copy_file(kQueuePpd, root / "etc/ppd" / (std::string{kQueue} + ".ppd"));
}

/// The scheduler in a mount namespace of its own, in which the test's configuration lies over /etc/cups.
HELPER_PROCESS(privateScheduler)
{
    const std::string& etc = arguments.at(0);
    // A test that is killed takes its scheduler with it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() == 1)
        return 1;
    // The order matters: the namespace is split off first, then its mounts are made private, and
    // only then is the directory bound. Without the middle step the bind could spread back to the
    // host and hide its /etc/cups.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(etc.c_str(), "/etc/cups", nullptr, MS_BIND, nullptr) != 0) {
        std::perror("a private /etc/cups");
        return 1;
    }
    // With -f the scheduler stays in the foreground as this very process, so the signal from
    // TearDown and the one set for the parent's death both reach it.
    const char* words[] = {"cupsd", "-f", "-c", "/etc/cups/cupsd.conf", "-s", "/etc/cups/cups-files.conf",
                           nullptr};
    ::execv("/usr/sbin/cupsd", const_cast<char* const*>(words));
    // Reached only when execv failed, as a successful one does not return.
    std::perror("cupsd");
    return 1;
}

std::string schedulerLog()
{
    // A log that does not exist yet reads as an empty text.
    std::ifstream log{cupsDirectory() / "log/error_log"};
    return {std::istreambuf_iterator<char>{log}, {}};
}

struct Job {
    int id;
    std::string title;
};

std::vector<Job> jobs(int which)
{
    cups_job_t* found = nullptr;
    // The 0 asks for the jobs of every user, not just the caller's own.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &found, kQueue, 0, which);
    std::vector<Job> listed;
    // The titles are copied into strings, because cupsFreeJobs releases the ones that CUPS
    // returned.
    for (int i = 0; i < count; ++i)
        listed.push_back({found[i].id, found[i].title});
    cupsFreeJobs(count, found);
    // Ids grow as jobs are made, so after sorting, the index of a job is the order in which its
    // sheet was sent.
    std::ranges::sort(listed, {}, &Job::id);
    return listed;
}

/// The queue's PDF files by job.
std::map<int, fs::path> pdfs()
{
    std::map<int, fs::path> found;
    const std::regex named{"job_([0-9]+)"};
    // With an error code the iterator of a missing directory is simply empty; without one it would
    // throw inside a polling test.
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator{cupsDirectory() / "pdf", missing}) {
        std::smatch match;
        const std::string name = entry.path().filename().string();
        // A name that contains "job_12" is filed under 12. Files without a number or with another
        // extension are passed over.
        if (entry.path().extension() == ".pdf" && std::regex_search(name, match, named))
            found[std::stoi(match[1])] = entry.path();
    }
    return found;
}

bool printedAll(size_t count)
{
    // CUPS also counts cancelled and aborted jobs as completed, so the PDF files are counted too
    // as proof of output. The counts must be equal: one job too many fails as well as one too few.
    return jobs(CUPS_WHICHJOBS_ACTIVE).empty() && jobs(CUPS_WHICHJOBS_COMPLETED).size() == count &&
           pdfs().size() == count;
}

/// The page rendered back at the printer's resolution, each pel black when darker than half.
Raster renderedBack(const fs::path& pdf)
{
    // Each call writes the same file, so the pels are read in before the next page is rendered.
    const std::string prefix = (fs::path{scratchDirectory()} / "rendered").string();
    const Outcome rendered =
        run("pdftoppm", {"-r", "240", "-gray", "-singlefile", pdf.string(), prefix}, {.captureErrors = true});
    EXPECT_EQ(rendered.exitCode, 0) << rendered.output;
    std::ifstream in{prefix + ".pgm", std::ios::binary};
    std::string magic;
    u32 width = 0;
    u32 height = 0;
    u32 most = 0;
    in >> magic >> width >> height >> most;
    // Exactly one white space character ends the header. Skipping more could swallow first pels
    // whose bytes happen to look like white space.
    in.get();
    std::vector<char> grey(size_t{width} * height);
    in.read(grey.data(), static_cast<std::streamsize>(grey.size()));
    // A file cut short sets the stream's failure, so it ends here too instead of being compared
    // half filled.
    if (!in || magic != "P5" || most != 255)
        return {};
    Raster pels = Raster::blank({width, height, 1});
    // The grey values are cast to u8 because char may be signed: 200 would read as -56 and turn a
    // light pel black.
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            if (static_cast<u8>(grey[size_t{y} * width + x]) < 128)
                pels.setPel(x, y, 1);
    return pels;
}

/// How many pels of the rendered page differ from the sheet, counting the page's rows below the sheet,
/// which the page's size in whole points adds, as white.
size_t differences(const Raster& rendered, const Raster& sheet)
{
    // A page of the wrong width or too few rows gives SIZE_MAX, which no test can take for a
    // match. The width must fit exactly: 567 points at 240 pels per inch are 567 * 240 / 72 = 1890
    // pels.
    if (rendered.shape.width != sheet.shape.width || rendered.shape.height < sheet.shape.height)
        return SIZE_MAX;
    size_t differing = 0;
    // In the extra rows the sheet counts as 0, so a black pel there is a difference too.
    for (u32 y = 0; y < rendered.shape.height; ++y)
        for (u32 x = 0; x < rendered.shape.width; ++x)
            differing += rendered.pel(x, y) != (y < sheet.shape.height ? sheet.pel(x, y) : 0);
    return differing;
}

HOBJ stored(const std::vector<Raster>& pages)
{
    // Pages are appended in the order of the vector. Group 4 compression loses nothing, so the
    // stored pels are those of the rasters. The checks are EXPECT, as ASSERT cannot be used in a
    // function that returns a value.
    Document document;
    EXPECT_EQ(document.create(kModcaClass), Code::Ok);
    for (const Raster& pels : pages)
        EXPECT_EQ(document.put(makePage(pels, Compression::Group4, 240), kAppendPage, kInsertPage), Code::Ok);
    EXPECT_EQ(document.close(), Code::Ok);
    return document.hObj;
}

Outcome lumaris(const kernel::Arguments& arguments)
{
    return run("lumaris", arguments, {.captureErrors = true});
}

// Gives each test its own store, scheduler and simulated printer on PRN. No queue is set yet: a
// test calls useQueue, or writes the setting itself.
class CupsPrint : public StoreMachine {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::geteuid(), 0U)
            << "the queue's backend, cups-pdf, runs only under a scheduler run by root";
        // The scheduler's filters run as its own user, which must reach the spool below the test's directory.
        fs::permissions(scratchDirectory(), fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add);
        // The files must exist before the scheduler starts, and CUPS_SERVER must be set before the
        // first CUPS call, or the state asked for below would be that of the host's scheduler.
        configure();
        ::setenv("CUPS_SERVER", (cupsDirectory() / "socket").c_str(), 1);
        StoreMachine::SetUp();
        scheduler_ = Process::helper("privateScheduler", {(cupsDirectory() / "etc").string()});
        // The helper returns before cupsd has made its socket, so the queue is polled until it
        // answers as idle. On a timeout the scheduler's log is the message.
        ASSERT_TRUE(eventually([] {
            return devices::CupsQueue{kQueue}.state() == devices::QueueState::Idle;
        })) << schedulerLog();
        ASSERT_EQ(kernel::setDevice("PRN", "PAGE-PRINTER-SIM"), kernel::Error::None);
        // Made here, with the printer's directory above it, because some tests put a fault, a
        // setting or old sheets there before anything is printed.
        fs::create_directories(trayDirectory());
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp stopped early, before there was a scheduler.
        if (scheduler_) {
            scheduler_->signal(SIGTERM);
            scheduler_->wait();
        }
    }

    static void useQueue(const std::string& queue)
    {
        // Goes through the admin command as a user would. The reply names the state as well, so
        // the queue has to be idle when this is called.
        const Outcome set = lumaris({"admin", "device", "printer", "ZEL6120", "--cups", queue});
        ASSERT_EQ(set.exitCode, 0) << set.output;
        EXPECT_THAT(set.output, HasSubstr("prints on the CUPS queue " + queue + ", which is idle"));
    }

    static std::string deviceLog()
    {
        std::ifstream log{printerDirectory() / "log"};
        return {std::istreambuf_iterator<char>{log}, {}};
    }

private:
    std::optional<Process> scheduler_;
};

TEST_F(CupsPrint, EachSheetIsAOnePagePdfOfItsSizeThatShowsTheTraysSheetPelForPel)
{
    useQueue(kQueue);
    // The second page is wider than high, so it is turned onto its sheet.
    const HOBJ document = stored({markedPage(300, 420, 1), markedPage(520, 260, 2), markedPage(280, 400, 3)});
    const Outcome printed = run("PRINT", {"ZEL6120", std::to_string(document)}, {.captureErrors = true});
    ASSERT_EQ(printed.exitCode, 0) << printed.output << deviceLog();
    // PRINT ends when the device has handed over its sheets, while the scheduler's filters and
    // backend are still at work.
    ASSERT_TRUE(eventually([] { return printedAll(3); })) << schedulerLog();

    const auto tray = devices::sheetsIn(trayDirectory());
    ASSERT_EQ(tray.size(), 3U);
    const auto files = pdfs();
    const std::vector<Job> done = jobs(CUPS_WHICHJOBS_COMPLETED);
    // Tray files and jobs are both in sheet order, so index i means the same sheet in both; the
    // title confirms it for the job.
    for (size_t i = 0; i < 3; ++i) {
        const std::string sheet = std::to_string(i + 1);
        EXPECT_EQ(done[i].title, "PRN sheet " + sheet);
        const fs::path& pdf = files.at(done[i].id);
        const Outcome info = run("pdfinfo", {pdf.string()}, {.captureErrors = true});
        EXPECT_THAT(info.output, ::testing::ContainsRegex("Pages: +1\n")) << sheet;
        // 567 points are 7.875 inches, the sheet's width of 1890 pels at 240 to the inch.
        EXPECT_THAT(info.output, HasSubstr("Page size:       567 x 814 pts")) << sheet;
        const auto kept = devices::readSheet(tray[i]);
        ASSERT_TRUE(kept) << sheet;
        EXPECT_EQ(kept->shape, (imaging::RasterShape{kSheetWidth, kSheetHeight, 1}));
        // Not one pel may differ, which rules out scaling, shifting or smoothing on the way
        // through CUPS.
        EXPECT_EQ(differences(renderedBack(pdf), *kept), 0U) << "sheet " << sheet;
        EXPECT_TRUE(fs::exists(fs::path{tray[i]}.replace_extension(".printed"))) << sheet;
    }
    EXPECT_THAT(lumaris({"admin", "device", "list"}).output, HasSubstr("\tCUPS queue PDF (idle)\n"));
}

TEST_F(CupsPrint, EachCopyOfASheetAndABlankPageAreJobsOfTheirOwn)
{
    useQueue(kQueue);
    const win::AnchorBlock anchor;
    const auto driver = capture::PrintDriver::load("QORN120P");
    ASSERT_TRUE(driver);
    ASSERT_EQ(driver->init(), 0U);
    // The settings gather in this buffer: a call without a value comes first, then the two copies
    // and the raw value. They reach the printer only when setState hands the buffer to the opened
    // handle.
    std::vector<u8> record(122);
    u16 copies = 2;
    u32 raw = 0;
    ASSERT_EQ(driver->setParm("ZEL6120", record.data(), 0, nullptr), 0U);
    ASSERT_EQ(driver->setParm("ZEL6120", record.data(), 9, &copies), 0U);
    ASSERT_EQ(driver->setParm("ZEL6120", record.data(), 3, &raw), 0U);
    u32 handle = 0;
    ASSERT_EQ(driver->open("ZEL6120", 0, &handle), 0U);
    ASSERT_EQ(driver->setState(handle, record.data()), 0U);
    Raster pels = markedPage(64, 32, 1);
    // The target is as large as the raster, 64 by 32, so the pels need no scaling.
    const printer::PrintArea target{{0, 0}, {64, 32}};
    ASSERT_EQ(driver->imageData(handle, static_cast<u32>(pels.pels.size()), nullptr, &target,
                                pels.pels.data(), 64, 32),
              0U);
    // This eject brings out two equal sheets, for the two copies. The next one, with nothing drawn
    // since, brings out a single blank sheet, which makes three jobs in all.
    ASSERT_EQ(driver->eject(handle), 0U);
    ASSERT_EQ(driver->eject(handle), 0U) << "a blank page";
    ASSERT_EQ(driver->close(handle), 0U);
    (void)driver->free();

    ASSERT_TRUE(eventually([] { return printedAll(3); })) << schedulerLog();
    std::vector<std::string> titles;
    for (const Job& job : jobs(CUPS_WHICHJOBS_COMPLETED))
        titles.push_back(job.title);
    // The number in the title counts sheets, not pages: the copy is sheet 2 and the blank page
    // sheet 3.
    EXPECT_EQ(titles, (std::vector<std::string>{"PRN sheet 1", "PRN sheet 2", "PRN sheet 3"}));
    const auto tray = devices::sheetsIn(trayDirectory());
    ASSERT_EQ(tray.size(), 3U);
    const auto first = devices::readSheet(tray[0]);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first == devices::readSheet(tray[1])) << "the copy";
    EXPECT_TRUE(devices::readSheet(tray[2]) == Raster::blank(first->shape));
}

TEST_F(CupsPrint, AQueueStoppedBeforeTheSecondSheetMakesThePrinterNotReadyAndKeepsThatSheetInTheTray)
{
    useQueue(kQueue);
    const HOBJ document = stored({markedPage(300, 420, 1), markedPage(520, 260, 2), markedPage(280, 400, 3)});
    // Makes the device linger at the second sheet. The file is written before PRINT starts, so
    // that the first sheet passes at full speed.
    std::ofstream{printerDirectory() / "fault"} << "slow 2\n";
    // Started without waiting for its end, because the queue has to be stopped while it prints.
    auto printing = Process::program("PRINT", {"ZEL6120", std::to_string(document)}, {.captureErrors = true});
    // The device removes the file when it gets to the slow sheet. That is the test's cue that the
    // first sheet has been sent and the second has not.
    ASSERT_TRUE(eventually([] { return !fs::exists(printerDirectory() / "fault"); }))
        << "at the second sheet";
    const Outcome disabled = run("cupsdisable", {kQueue}, {.captureErrors = true});
    ASSERT_EQ(disabled.exitCode, 0) << disabled.output;
    // The output is read to its end before the exit code is collected, so a full pipe cannot hold
    // the program up.
    const std::string said = printing.readAll();
    EXPECT_NE(printing.wait(), 0);
    EXPECT_THAT(said, HasSubstr("The printer is not ready. (0x6006)"));

    EXPECT_EQ(jobs(CUPS_WHICHJOBS_ALL).size(), 1U) << "the first sheet's job alone";
    const auto tray = devices::sheetsIn(trayDirectory());
    // Two of three: the refused sheet stays in the tray, and the third is never begun.
    ASSERT_EQ(tray.size(), 2U);
    EXPECT_TRUE(fs::exists(fs::path{tray[0]}.replace_extension(".printed")));
    EXPECT_FALSE(fs::exists(fs::path{tray[1]}.replace_extension(".printed")));
    EXPECT_THAT(deviceLog(), HasSubstr("sheet 2 kept in the tray: the queue is stopped"));
    EXPECT_THAT(lumaris({"admin", "device", "list"}).output, HasSubstr("\tCUPS queue PDF (stopped)\n"));

    // The first sheet's job waits in the stopped queue, and prints once it goes again.
    ASSERT_EQ(run("cupsenable", {kQueue}).exitCode, 0);
    // Exactly one: starting the queue again does not send the sheet that it refused.
    EXPECT_TRUE(eventually([] { return printedAll(1); })) << schedulerLog();
}

TEST_F(CupsPrint, APrinterWhoseQueueIsGoneIsNotReadyAndPrintsNothing)
{
    // Written by hand, because the admin command refuses a queue that CUPS does not have. It
    // stands for a queue removed after it was set.
    writeFile(printerDirectory() / devices::kCupsFile, "GONE\n");
    const HOBJ document = stored({markedPage(200, 200, 1)});
    const Outcome printed = run("PRINT", {"ZEL6120", std::to_string(document)}, {.captureErrors = true});
    EXPECT_NE(printed.exitCode, 0);
    EXPECT_THAT(printed.output, HasSubstr("The printer is not ready. (0x6006)"));
    // The missing queue is noticed before any sheet is made, unlike a queue that stops in the
    // middle of a job.
    EXPECT_TRUE(devices::sheetsIn(trayDirectory()).empty());
    EXPECT_THAT(lumaris({"admin", "device", "list"}).output, HasSubstr("\tCUPS queue GONE (not there)\n"));

    // Back to the tray alone: the sheet comes out there, and no job is made.
    ASSERT_EQ(lumaris({"admin", "device", "printer", "ZEL6120", "--cups", "none"}).exitCode, 0);
    const Outcome again = run("PRINT", {"ZEL6120", std::to_string(document)}, {.captureErrors = true});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(devices::sheetsIn(trayDirectory()).size(), 1U);
    EXPECT_TRUE(jobs(CUPS_WHICHJOBS_ALL).empty());
}

TEST_F(CupsPrint, TheTrayLetsPrintedSheetsGoAfterTheSetDaysAndKeepsTheOthers)
{
    useQueue(kQueue);
    const HOBJ document = stored({markedPage(200, 200, 1)});
    // A day in milliseconds, 24 * 60 * 60 * 1000, the unit of the time in the records.
    constexpr i64 kDay = 86'400'000;
    struct Case {
        const char* days; ///< the setting, or null
        i64 printedDaysAgo;
        std::vector<std::string> left;
        bool cut = false; ///< the record was cut short while it was written
    };
    // Sheet 1 was taken by the queue, sheet 2 was refused, and sheet 3 is the one that each case
    // prints. Unset, the limit lies between 6 and 8 days; with "10", 8 days are still kept. With
    // "0" even the sheet just printed goes. Sheet 2 is left in every case, as it has no record.
    const Case cases[] = {
        {nullptr, 8, {"000002.pbm", "000003.pbm"}},
        {nullptr, 6, {"000001.pbm", "000002.pbm", "000003.pbm"}},
        {"10", 8, {"000001.pbm", "000002.pbm", "000003.pbm"}},
        {"0", 0, {"000002.pbm"}},
        // What is left of the time reads as long ago, but a record without its end says nothing.
        {nullptr, 6, {"000001.pbm", "000002.pbm", "000003.pbm"}, true},
    };
    for (const Case& c : cases) {
        const std::string label = std::string{c.days ? c.days : "unset"} + ", " +
                                  std::to_string(c.printedDaysAgo) + (c.cut ? ", cut" : "");
        // An empty tray starts the numbering again, so the new sheet is 000003 in each case.
        fs::remove_all(trayDirectory());
        fs::create_directories(trayDirectory());
        if (c.days)
            ASSERT_EQ(
                kernel::Profile::system().writeText(devices::kTrayApplication, devices::kTrayDaysKey, c.days),
                kernel::Error::None);
        else
            kernel::Profile::system().removeKey(devices::kTrayApplication, devices::kTrayDaysKey);
        // An earlier sheet that the queue took, and one that it refused.
        writeFile(trayDirectory() / "000001.pbm", "P4\n8 1\n\xff");
        // The record holds the queue, the job and the time at which the sheet was taken, closed by
        // a line end.
        const std::string record =
            "PDF 1 " + std::to_string(kernel::epochMilliseconds() - c.printedDaysAgo * kDay) + "\n";
        // Eight characters are "PDF 1 " and the first two digits of the time, without the line end
        // that marks a record as complete.
        writeFile(trayDirectory() / "000001.printed", c.cut ? record.substr(0, 8) : record);
        // A valid bitmap of one row of eight black pels. It gets no record, which is what marks it
        // as never taken by the queue.
        writeFile(trayDirectory() / "000002.pbm", "P4\n8 1\n\xff");

        // The clean-up is part of printing, so one print is enough to trigger it.
        const Outcome printed = run("PRINT", {"ZEL6120", std::to_string(document)}, {.captureErrors = true});
        ASSERT_EQ(printed.exitCode, 0) << printed.output;
        std::vector<std::string> left;
        for (const fs::path& sheet : devices::sheetsIn(trayDirectory()))
            left.push_back(sheet.filename().string());
        EXPECT_EQ(left, c.left) << label;
    }
}

TEST_F(CupsPrint, ARecordLeftOfASheetThatIsGoneNeverLetsTheCleanUpTakeARefusedSheet)
{
    useQueue(kQueue);
    const HOBJ document = stored({markedPage(200, 200, 1)});
    // A clean-up that was stopped halfway took the sheet and left its long-expired record.
    writeFile(trayDirectory() / "000001.printed",
              "PDF 1 " + std::to_string(kernel::epochMilliseconds() - 30 * 86'400'000LL) + "\n");
    // The queue stops while the device is at the sheet, after the printer answered that it is ready.
    std::ofstream{printerDirectory() / "fault"} << "slow\n";
    auto refusing = Process::program("PRINT", {"ZEL6120", std::to_string(document)}, {.captureErrors = true});
    ASSERT_TRUE(eventually([] { return !fs::exists(printerDirectory() / "fault"); }));
    ASSERT_EQ(run("cupsdisable", {kQueue}).exitCode, 0);
    EXPECT_THAT(refusing.readAll(), HasSubstr("The printer is not ready. (0x6006)"));
    EXPECT_NE(refusing.wait(), 0);
    // The new sheet may get the number of the stale record. If that record were still beside it,
    // the next clean-up would take a refused sheet for one printed thirty days ago.
    const auto kept = devices::sheetsIn(trayDirectory());
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_FALSE(fs::exists(fs::path{kept[0]}.replace_extension(".printed")));

    ASSERT_EQ(run("cupsenable", {kQueue}).exitCode, 0);
    const Outcome printed = run("PRINT", {"ZEL6120", std::to_string(document)}, {.captureErrors = true});
    ASSERT_EQ(printed.exitCode, 0) << printed.output;
    const auto tray = devices::sheetsIn(trayDirectory());
    // The refused sheet and the new one. The successful print ran its clean-up and had to leave
    // the first alone.
    EXPECT_EQ(tray.size(), 2U);
    EXPECT_TRUE(std::ranges::find(tray, kept[0]) != tray.end()) << "the sheet that the queue never took";
    // Only the second print made a job; the sheet refused earlier is not sent after it.
    EXPECT_EQ(jobs(CUPS_WHICHJOBS_ALL).size(), 1U);
}

TEST_F(CupsPrint, AQueueThatCannotBeUsedIsRefusedAndNothingIsSet)
{
    struct Case {
        kernel::Arguments arguments;
        std::string_view said;
    };
    // The first name is well formed and fails only when CUPS is asked. The next two are refused
    // for their spelling, a space and a path that would lead out of a directory. The last names an
    // existing queue, but a printer that cannot use one.
    const Case cases[] = {
        {{"ZEL6120", "--cups", "NOSUCH"}, "CUPS has no queue NOSUCH; \"lpstat -p\" lists the queues."},
        {{"ZEL6120", "--cups", "a b"}, "cannot name a CUPS queue"},
        {{"ZEL6120", "--cups", "../etc"}, "cannot name a CUPS queue"},
        {{"POLAROID-VIP", "--cups", kQueue}, "only the page printer ZEL6120 prints through CUPS"},
    };
    for (const Case& c : cases) {
        kernel::Arguments arguments{"admin", "device", "printer"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome outcome = lumaris(arguments);
        EXPECT_NE(outcome.exitCode, 0) << c.said;
        EXPECT_THAT(outcome.output, HasSubstr(c.said));
        // Looked at after each case, so a setting written by a refused command is reported with
        // the message of the case that left it.
        EXPECT_FALSE(fs::exists(printerDirectory() / devices::kCupsFile)) << c.said;
    }
}

} // namespace
} // namespace lumaris::test
