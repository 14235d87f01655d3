// The fax queue manager as an operator works it: under an X server of the test's own, with real keys and
// clicks, over faxes that the fax store holds. The program runs in a helper process, so that the window
// layer's driver can say where its windows are; the helper writes a line for each thing it saw.
#include "desktop/logon/logo.h"
#include "fax/queuemgr/ids.h"
#include "fax/queuemgr/queue_manager.h"
#include "outside/desktop-common/profile.h"
#include "outside/fax-facility/fax_import.h"
#include "outside/fax-facility/fax_store.h"
#include "outside/fax-modem/fax_modem.h"
#include "outside/input-devices/spool_devices.h"
#include "outside/table-window/table_window.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing.h"
#include "platform/window/all.h"
#include "platform/window/driver.h"
#include "tests/support/documents.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/office_machine.h"
#include "tests/support/real_input.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace lumaris::test {
namespace {

using faxfacility::FaxList;
using faxfacility::FaxStore;

constexpr std::string_view kClientClass = "QueMgrClass";
constexpr const char* kTwentyDigits = "12345678901234567890";

/// The helper's side: the program on a thread of its own, real input from this one.
class Operator {
public:
    Operator()
        : program_{[this] {
              exitCode_ = faxq::runQueueManager();
              ended_ = true;
          }}
    {}

    ~Operator()
    {
        if (!ended_)
            kernel::exitProcessAtOnce(1);
        program_.join();
    }

    Operator(const Operator&) = delete;
    Operator& operator=(const Operator&) = delete;

    void say(const std::string& line) const { tellParent(line); }
    bool until(const std::function<bool()>& condition) const { return driver.waitUntil(condition); }

    void click(win::Window window, win::Point point) const { clickAt(driver, window, point); }
    void type(const std::string& text) const { typeText(driver, text); }
    void keys(const std::vector<std::string>& names) const { pressKeys(driver, names); }

    /// The client, once it shows and its reading has ended.
    win::Window client() const
    {
        win::Window found;
        until([&] {
            found = driver.find(kClientClass);
            return found && found.isVisible() && !readingShown(found);
        });
        return found;
    }

    static win::Window rowsOf(win::Window client, u16 table)
    {
        return client.child(table).child(table::kRowsId);
    }

    /// Each row as "id name dial pages status"; the date and time depend on the zone.
    static std::vector<std::string> rows(win::Window client, u16 table)
    {
        std::vector<std::string> seen;
        const win::Window owner = client.child(table);
        for (const win::RowKey key : win::Table{rowsOf(client, table)}.rows()) {
            win::RowText text{.row = key};
            owner.send(win::msg::kQueryRowText, table::kRowsId, &text);
            std::string line;
            for (const size_t column : {0, 1, 4, 5, 6})
                line += (line.empty() ? "" : " ") + (column < text.cells.size() ? text.cells[column] : "?");
            seen.push_back(line);
        }
        return seen;
    }

    void sayRows(win::Window client) const
    {
        for (const auto& [table, name] :
             {std::pair{faxq::kPendingTable, "pending"}, {faxq::kSentTable, "sent"}}) {
            std::string line = std::string{name} + ":";
            for (const std::string& row : rows(client, table))
                line += " [" + row + "]";
            say(line);
        }
    }

    void clickRow(win::Window client, u16 table, int index) const
    {
        const win::Window list = rowsOf(client, table);
        click(list, driver.itemPosition(list, index));
    }

    /// Keeps a picture of the window for a person to look at, when LUMARIS_SCREENSHOTS names a folder.
    void shot(win::Window window, const std::string& name) const
    {
        if (const char* folder = std::getenv("LUMARIS_SCREENSHOTS"))
            driver.saveScreenshot(window, std::string{folder} + "/qortqmgr-" + name + ".png");
    }

    bool hasEnded() const { return ended_; }
    int exitCode() const { return exitCode_; }

    win::Driver driver{win::Driver::Screen::Host};

private:
    /// A reading is under way while the refresh item is greyed.
    static bool readingShown(win::Window client)
    {
        return !win::Frame::around(client).menu().isItemEnabled(faxq::kRefresh);
    }

    std::atomic<bool> ended_{false};
    std::atomic<int> exitCode_{-1};
    std::thread program_;
};

void defineQueues(const std::vector<std::string>& devices)
{
    const kernel::Profile profile = kernel::Profile::system();
    for (size_t i = 0; i < devices.size(); ++i)
        ASSERT_EQ(profile.writeText(kDeviceApplication, "DEVICE" + std::to_string(i + 1), devices[i]),
                  kernel::Error::None);
}

std::string outboundFile(u16 id)
{
    return std::string{faxfacility::kOutboundDirectory} + "\\" + faxfacility::outboundId(id) + ".FCB";
}

/// Chooses Resubmit for the first row of the sent table and types "12a", which the dialog refuses; then
/// empties the field for the number that is to be typed. The dialog stays open.
win::Dialog resubmitWithANumberTheDialogRefuses(const Operator& op, win::Window client)
{
    op.clickRow(client, faxq::kSentTable, 0);
    op.keys({"alt+q", "r"});
    const win::Dialog dial = op.driver.waitForDialog(faxq::kDialDialog);
    op.say(std::string{"resubmit "} +
           (win::Frame::around(client).menu().isItemEnabled(faxq::kResubmit) ? "available" : "greyed"));
    op.type("12a");
    op.shot(dial, "dial-string");
    op.keys({"Return"});
    const auto refused = op.driver.waitForBox();
    if (refused)
        op.shot(refused->window, "dial-refused");
    op.say("box: " + (refused ? refused->text.substr(0, 41) : std::string{}));
    op.keys({"Return"});
    op.until([&] { return !op.driver.openBox(); });
    const win::EntryField field{dial.child(faxq::kDialField)};
    op.say(dial.isVisible() ? "dialog stays with the cursor at " + std::to_string(field.selection().cursor)
                            : "dialog closed");
    op.keys({"End", "BackSpace", "BackSpace", "BackSpace"});
    return dial;
}

HELPER_PROCESS(resubmitAndDelete)
{
    if (kernel::failed(kernel::attachToMachine()))
        return 1;
    const u16 sent = static_cast<u16>(std::stoi(arguments.at(0)));
    const u16 gaveUp = static_cast<u16>(std::stoi(arguments.at(1)));
    Operator op;
    const win::Window client = op.client();
    if (!op.until([&] { return Operator::rows(client, faxq::kSentTable).size() == 2; }))
        return op.say("the sent table never filled"), 1;
    op.sayRows(client);
    op.shot(win::Frame::around(client), "tables");
    const win::Menu menu = win::Frame::around(client).menu();
    const auto cascade = menu.find(faxq::kSwitchMenu);
    op.say(std::string{"switch item "} + (cascade && !cascade->isSubmenu ? "plain" : "cascade") +
           (menu.isItemEnabled(faxq::kSwitchMenu) ? " available" : " greyed"));

    // The fax that gave up shows among the sent ones, where it can be resubmitted.
    resubmitWithANumberTheDialogRefuses(op, client);
    op.type(kTwentyDigits);
    op.keys({"Return"});
    if (!op.until([&] { return Operator::rows(client, faxq::kPendingTable).size() == 2; }))
        return op.say("the resubmitted fax never came back to the pending table"), 1;
    const auto resubmitted = FaxStore{}.find(FaxList::Pending, gaveUp);
    op.say("resubmitted to " +
           (resubmitted ? resubmitted->dial + " with status " + std::to_string(resubmitted->status)
                        : std::string{"nothing"}));

    // Delete asks first.
    op.clickRow(client, faxq::kSentTable, 0);
    op.keys({"alt+q", "d"});
    const auto asked = op.driver.waitForBox();
    op.say("box: " + (asked ? asked->text : std::string{}));
    if (asked)
        op.shot(asked->window, "delete-question");
    op.keys({"shift+Tab", "space"});
    if (!op.until([&] {
            return Operator::rows(client, faxq::kSentTable).empty() &&
                   Operator::rows(client, faxq::kPendingTable).size() == 2;
        }))
        return op.say("the deleted fax stays"), 1;
    op.sayRows(client);
    op.say(FaxStore{}.find(FaxList::Sent, sent) || kernel::pathExists(outboundFile(sent)) ? "fax kept"
                                                                                          : "fax deleted");

    op.keys({"alt+q", "x"});
    op.say(op.until([&] { return op.hasEnded(); }) ? "ended with " + std::to_string(op.exitCode()) : "stays");
    return 0;
}

/// Deletes the pending table's row, and then every row of the sent table through its select-all box.
HELPER_PROCESS(deleteFromBothTables)
{
    if (kernel::failed(kernel::attachToMachine()))
        return 1;
    Operator op;
    const win::Window client = op.client();
    const auto deleteSelected = [&] {
        op.keys({"alt+q", "d"});
        const auto asked = op.driver.waitForBox();
        op.say("box: " + (asked ? asked->text : std::string{}));
        op.keys({"shift+Tab", "space"});
    };
    op.clickRow(client, faxq::kPendingTable, 0);
    deleteSelected();
    if (!op.until([&] { return Operator::rows(client, faxq::kPendingTable).empty(); }))
        return op.say("the pending row stays"), 1;
    const win::Window box = client.child(faxq::kSelectAllBox);
    op.click(box, {box.size().height / 2, box.size().height / 2});
    if (!op.until([&] {
            return win::Table{Operator::rowsOf(client, faxq::kSentTable)}.selectedRows().size() == 2;
        }))
        return op.say("the select-all box selects nothing"), 1;
    deleteSelected();
    if (!op.until([&] { return Operator::rows(client, faxq::kSentTable).empty(); }))
        return op.say("the sent rows stay"), 1;
    op.sayRows(client);
    op.keys({"alt+q", "x"});
    op.say(op.until([&] { return op.hasEnded(); }) ? "ended with " + std::to_string(op.exitCode()) : "stays");
    return 0;
}

HELPER_PROCESS(noQueue)
{
    if (kernel::failed(kernel::attachToMachine()))
        return 1;
    Operator op;
    const auto box = op.driver.waitForBox();
    op.say("box: " + (box ? box->text : std::string{}));
    if (box)
        op.shot(box->window, "no-queue");
    op.keys({"Return"});
    op.say(op.until([&] { return op.hasEnded(); }) ? "ended with " + std::to_string(op.exitCode()) : "stays");
    return 0;
}

/// Confirms the question whose default is No, once it shows: keys sent before would reach the tables.
void answerYes(const Operator& op)
{
    const auto asked = op.driver.waitForBox();
    op.keys({"shift+Tab", "space"});
    // The box that the answer brings about must not be taken for the question.
    if (asked)
        op.until([&] { return !asked->window.alive(); });
}

std::string boxText(const Operator& op, const std::string& shot)
{
    const auto box = op.driver.waitForBox();
    if (box)
        op.shot(box->window, shot);
    op.keys({"Return"});
    op.until([&] { return !op.driver.openBox(); });
    std::string text = box ? box->text : std::string{};
    // An error box leads with the message's number and ends with the way into the log: the middle is said.
    if (text.starts_with("Error ")) {
        const size_t start = text.find("\n\n") + 2;
        text = text.substr(start, text.find("\n\n", start) - start);
    }
    return "box: " + text;
}

bool rowsAre(const Operator& op, win::Window client, size_t pending, size_t sent)
{
    return op.until([&] {
        return Operator::rows(client, faxq::kPendingTable).size() == pending &&
               Operator::rows(client, faxq::kSentTable).size() == sent;
    });
}

HELPER_PROCESS(failures)
{
    if (kernel::failed(kernel::attachToMachine()))
        return 1;
    const u16 sent = static_cast<u16>(std::stoi(arguments.at(0)));
    Operator op;
    const win::Window client = op.client();
    if (!rowsAre(op, client, 2, 1))
        return op.say("the tables never filled"), 1;

    // No memory for the reading's answer is a failure to read, not an empty queue.
    kernel::testing::injectFault({.lasting = true,
                                  .site = kernel::testing::FaultSite::Allocation,
                                  .process = kernel::currentProcessId()});
    op.keys({"F5"});
    op.driver.waitForBox();
    kernel::testing::clearFault();
    op.say(boxText(op, "reading-failed"));
    op.sayRows(client);
    op.keys({"F5"});
    if (!rowsAre(op, client, 2, 1))
        return op.say("the tables never filled again"), 1;

    // A fax that left the queue after the reading is said to be gone, and the walk goes on.
    FaxStore{}.remove(FaxList::Sent, sent);
    op.clickRow(client, faxq::kSentTable, 0);
    op.keys({"alt+q", "d"});
    answerYes(op);
    op.say(boxText(op, "fax-gone"));
    if (!rowsAre(op, client, 2, 0))
        return op.say("the gone fax stays"), 1;

    // A fax that a line is sending cannot be deleted: the operator sees why.
    op.clickRow(client, faxq::kPendingTable, 0);
    op.keys({"alt+q", "d"});
    answerYes(op);
    op.say(boxText(op, "fax-on-the-line"));
    if (!rowsAre(op, client, 2, 0))
        return op.say("the tables never came back"), 1;

    op.keys({"alt+q", "x"});
    op.say(op.until([&] { return op.hasEnded(); }) ? "ended with " + std::to_string(op.exitCode()) : "stays");
    return 0;
}

/// Exit chosen by keys that come in one burst with what starts a reading of a long queue: a refresh, or the
/// Return that closes an operation's error box, after which the refresh that the operation asked for reads
/// the queue.
HELPER_PROCESS(exitInOneBurst)
{
    if (kernel::failed(kernel::attachToMachine()))
        return 1;
    Operator op;
    const win::Window client = op.client();
    if (!rowsAre(op, client, std::stoul(arguments.at(1)), 0))
        return op.say("the tables never filled"), 1;
    if (arguments.at(0) == "after an error box") {
        // The fax that a line is sending, which cannot be deleted.
        op.clickRow(client, faxq::kPendingTable, 0);
        op.keys({"alt+q", "d"});
        answerYes(op);
        if (!op.driver.waitForBox())
            return op.say("no error box"), 1;
        // Keys that come while the box closes could be lost with it: the menu is opened once it has gone,
        // while the reading that the operation asked for has begun.
        op.keys({"Return"});
        op.until([&] { return !op.driver.openBox(); });
        if (run("xdotool", {"key", "alt+q", "x"}).exitCode != 0)
            return op.say("xdotool failed"), 1;
    } else {
        xdotool(op.driver, {"key", "F5", "alt+q", "x"});
    }
    op.say(op.until([&] { return op.hasEnded(); }) ? "ended with " + std::to_string(op.exitCode()) : "stays");
    return 0;
}

HELPER_PROCESS(twoEmptyQueues)
{
    if (kernel::failed(kernel::attachToMachine()))
        return 1;
    Operator op;
    const win::Window client = op.client();
    op.sayRows(client);
    const win::Window box = client.child(faxq::kSelectAllBox);
    op.say(std::string{"select-all box "} + (box.isEnabled() ? "available" : "greyed"));
    op.say("showing " + client.child(faxq::kSlotTitle).text());
    op.shot(win::Frame::around(client), "empty");
    if (std::getenv("LUMARIS_SCREENSHOTS") != nullptr) {
        client.post(win::msg::kCommand, faxq::kProductInformation);
        const win::Dialog logo = op.driver.waitForDialog(kLogoDialog);
        op.shot(logo, "logo");
        logo.post(win::msg::kClose);
        op.until([&] { return !logo.alive(); });
    }
    // The menu is picked through the layer: on a loaded machine a key can reach a menu that is still opening
    // and be lost there, and this test is about the switch, which the keyboard tests reach by keys.
    const auto switched = [&] { return client.child(faxq::kSlotTitle).text() != "Fax queue"; };
    if (!op.driver.chooseMenuItem(win::Frame::around(client), faxq::kSecondSlotItem) || !op.until(switched))
        op.say("the other queue is not switched to");
    const win::Menu menu = win::Frame::around(client).menu();
    op.say("showing " + client.child(faxq::kSlotTitle).text() +
           (menu.isItemChecked(faxq::kSecondSlotItem) && !menu.isItemChecked(faxq::kFirstSlotItem)
                ? ", checked"
                : ", not checked"));
    op.keys({"alt+q", "x"});
    op.say(op.until([&] { return op.hasEnded(); }) ? "ended with " + std::to_string(op.exitCode()) : "stays");
    return 0;
}

HELPER_PROCESS(commandsDuringReadings)
{
    if (kernel::failed(kernel::attachToMachine()))
        return 1;
    const size_t faxes = std::stoul(arguments.at(0));
    Operator op;
    const win::Window client = op.client();
    if (!rowsAre(op, client, faxes, 0))
        return op.say("the tables never filled"), 1;
    // Each command comes as a menu pick does that was available when its menu opened, while the refresh
    // before it reads a queue long enough to be still at it.
    client.post(win::msg::kCommand, faxq::kRefresh);
    client.post(win::msg::kCommand, faxq::kSecondSlotItem);
    const win::Menu menu = win::Frame::around(client).menu();
    if (!op.until([&] { return menu.isItemChecked(faxq::kSecondSlotItem); }) ||
        !rowsAre(op, client, faxes, 0))
        op.say("the switch chosen during a reading is lost");
    op.say("showing " + client.child(faxq::kSlotTitle).text());
    client.post(win::msg::kCommand, faxq::kRefresh);
    client.post(win::msg::kCommand, faxq::kExit);
    op.say(op.until([&] { return op.hasEnded(); }) ? "ended with " + std::to_string(op.exitCode()) : "stays");
    return 0;
}

/// The kill signal, as a closing desktop sends it to the manager that it started.
HELPER_PROCESS(killSignal)
{
    if (kernel::failed(kernel::attachToMachine()))
        return 1;
    Operator op;
    op.client();
    if (kernel::failed(kernel::requestProcessEnd(kernel::currentProcessId())))
        return op.say("no signal"), 1;
    op.say(op.until([&] { return op.hasEnded(); }) ? "ended with " + std::to_string(op.exitCode()) : "stays");
    return 0;
}

/// Where the frame shows, as x,y,width,height, with what the user profile held when the program started.
HELPER_PROCESS(placed)
{
    if (kernel::failed(kernel::attachToMachine()))
        return 1;
    Operator op;
    const win::Window client = op.client();
    const win::Rect at = win::Frame::around(client).rect();
    op.say(std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(at.width) + "," +
           std::to_string(at.height));
    // And where the X server has the window inside the frame, with its origin in the upper left corner.
    const Outcome geometry = run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Fax Queues$",
                                             "getwindowgeometry", "--shell"});
    std::map<std::string, std::string> shell;
    std::istringstream lines{geometry.output};
    for (std::string line; std::getline(lines, line);)
        if (const size_t equals = line.find('='); equals != std::string::npos)
            shell[line.substr(0, equals)] = line.substr(equals + 1);
    op.say("X server: " + shell["X"] + "," + shell["Y"] + " " + shell["WIDTH"] + "x" + shell["HEIGHT"]);
    op.keys({"alt+q", "x"});
    op.say(op.until([&] { return op.hasEnded(); }) ? "ended with " + std::to_string(op.exitCode()) : "stays");
    return 0;
}

/// The operator finds the fax that gave up on a wrong number among the sent ones, types a number that the
/// dialog refuses, then the right one, and once the parent says the fax is delivered, refreshes.
HELPER_PROCESS(correctTheNumber)
{
    if (kernel::failed(kernel::attachToMachine()))
        return 1;
    const std::string number = arguments.at(0);
    Operator op;
    const win::Window client = op.client();
    if (!op.until([&] { return Operator::rows(client, faxq::kSentTable).size() == 1; }))
        return op.say("the fax that gave up is not in the sent table"), 1;
    op.sayRows(client);
    op.shot(win::Frame::around(client), "gave-up");

    const win::Dialog dial = resubmitWithANumberTheDialogRefuses(op, client);
    op.type(number);
    const win::EntryField field{dial.child(faxq::kDialField)};
    op.until([&] { return field.text() == number; });
    op.shot(dial, "dial-corrected");
    op.say("typed " + field.text());
    op.keys({"Return"});
    op.until([&] { return !dial.alive(); });
    op.say("resubmitted");

    if (awaitParent() != "delivered")
        return op.say("not delivered"), 1;
    op.keys({"F5"});
    if (!op.until([&] {
            const auto sent = Operator::rows(client, faxq::kSentTable);
            return Operator::rows(client, faxq::kPendingTable).empty() && sent.size() == 1 &&
                   sent[0].ends_with(" 0");
        }))
        return op.say("the delivered fax is not shown as sent"), 1;
    op.sayRows(client);
    op.shot(win::Frame::around(client), "delivered");
    op.keys({"alt+q", "x"});
    op.say(op.until([&] { return op.hasEnded(); }) ? "ended with " + std::to_string(op.exitCode()) : "stays");
    return 0;
}

/// A sent fax, one that gave up and one that waits.
struct ThreeFaxes {
    u16 sent = 0;
    u16 gaveUp = 0;
    u16 waits = 0;
};

ThreeFaxes submitThreeFaxes(FaxStore& store)
{
    ThreeFaxes faxes;
    faxes.sent = store.submit("Order", "5551009", 4, 100);
    store.finish(*store.takeDue(100), true, 0, 300, {});
    faxes.gaveUp = store.submit("Reminder", "5551003", 2, 200);
    store.finish(*store.takeDue(200), false, 23, 400, {});
    faxes.waits = store.submit("Invoices", "5551002", 1, 500);
    return faxes;
}

/// An X server of the test's own, 1280 by 1024, for the helpers' windows.
class Screen {
public:
    void start()
    {
        ASSERT_EQ(kernel::makeDirectories(faxfacility::kOutboundDirectory), kernel::Error::None);
        // No logo waits at the start.
        ASSERT_EQ(kernel::Profile::user().writeText(kControlPanelApplication, kLogoDisplayTimeKey, "0"),
                  kernel::Error::None);
        server_.emplace(
            Process::program("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-noreset"}));
        display_ = server_->readLine();
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    }

    Process helper(const std::string& name, const kernel::Arguments& arguments = {}) const
    {
        return Process::helper(name, arguments,
                               {.environment = {"DISPLAY=:" + display_, "QT_QPA_PLATFORM=xcb",
                                                "WAYLAND_DISPLAY", win::kUnattendedVariable},
                                .captureErrors = true});
    }

    /// All that the helper said, once it has ended well.
    std::string transcript(const std::string& name, const kernel::Arguments& arguments = {}) const
    {
        Process process = helper(name, arguments);
        std::string lines = process.readAll();
        EXPECT_EQ(process.wait(), 0) << lines;
        return lines;
    }

private:
    std::optional<Process> server_;
    std::string display_;
};

class QueueManager : public ::testing::Test {
protected:
    void SetUp() override { screen_.start(); }

    std::string transcript(const std::string& helper, const kernel::Arguments& arguments = {}) const
    {
        return screen_.transcript(helper, arguments);
    }

private:
    Screen screen_;
};

TEST_F(QueueManager, ResubmitsAFaxThatGaveUpToANewNumberAndDeletesASentOneWithItsFiles)
{
    defineQueues({"5,3,0,Fax,FAXQ", "6,0,1,Scanner,SCAN1"});
    FaxStore store;
    const auto [sent, gaveUp, waits] = submitThreeFaxes(store);
    ASSERT_EQ(kernel::writeWholeFile(outboundFile(sent), "x"), kernel::Error::None);

    const std::string id = std::to_string(sent);
    const std::string up = std::to_string(gaveUp);
    const std::string wait = std::to_string(waits);
    EXPECT_EQ(transcript("resubmitAndDelete", {id, up}),
              "pending: [" + wait +
                  " Invoices 5551002 1 0]\n"
                  "sent: [" +
                  up + " Reminder 5551003 2 23] [" + id +
                  " Order 5551009 4 0]\n"
                  "switch item plain greyed\n"
                  "resubmit available\n"
                  "box: A fax number may hold only digits, blanks\n"
                  "dialog stays with the cursor at 2\n"
                  "resubmitted to " +
                  kTwentyDigits +
                  " with status 0\n"
                  "box: Delete the selected faxes? Their pages are deleted with them.\n"
                  "pending: [" +
                  up + " Reminder " + kTwentyDigits + " 2 0] [" + wait +
                  " Invoices 5551002 1 0]\n"
                  "sent:\n"
                  "fax deleted\n"
                  "ended with 0\n");
}

// Delete acts on the rows of either table, of both lists, and takes each fax's files along.
TEST_F(QueueManager, DeletesTheRowsOfEitherTableWithTheirFiles)
{
    defineQueues({"5,3,0,Fax,FAXQ"});
    FaxStore store;
    const auto [sent, gaveUp, waits] = submitThreeFaxes(store);
    for (const u16 id : {sent, gaveUp, waits})
        ASSERT_EQ(kernel::writeWholeFile(outboundFile(id), "x"), kernel::Error::None);

    const std::string question = "box: Delete the selected faxes? Their pages are deleted with them.\n";
    EXPECT_EQ(transcript("deleteFromBothTables"), question + question +
                                                      "pending:\n"
                                                      "sent:\n"
                                                      "ended with 0\n");
    EXPECT_TRUE(store.pending().empty());
    EXPECT_TRUE(store.sent().empty());
    for (const u16 id : {sent, gaveUp, waits})
        EXPECT_FALSE(kernel::pathExists(outboundFile(id))) << id;
}

TEST_F(QueueManager, AFailedReadingAGoneFaxAndAFaxOnTheLineAreSaidAndExitStillEnds)
{
    defineQueues({"5,3,0,Fax,FAXQ"});
    FaxStore store;
    const u16 sent = store.submit("Order", "5551009", 4, 100);
    store.finish(*store.takeDue(100), true, 0, 150, {});
    const u16 onTheLine = store.submit("On the line", "5551005", 1, 200);
    ASSERT_EQ(store.takeDue(200)->id, onTheLine);
    store.submit("Invoices", "5551002", 1, 300);

    EXPECT_EQ(
        transcript("failures", {std::to_string(sent)}),
        "box: The fax queue could not be read. Choose Refresh to try again.\n"
        "pending:\n"
        "sent:\n"
        "box: Fax " +
            std::to_string(sent) +
            " is no longer in the queue.\n"
            "box: The faxes could not all be deleted (code 2179). 0 of the selected rows were dealt with.\n"
            "ended with 0\n");
}

TEST_F(QueueManager, EmptyQueuesShowEmptyTablesAndTheSecondIsSwitchedTo)
{
    defineQueues({"5,3,0,Fax,FAXQ", "7,3,1,Fax,FAXQ2"});
    EXPECT_EQ(transcript("twoEmptyQueues"), "pending:\n"
                                            "sent:\n"
                                            "select-all box greyed\n"
                                            "showing Fax queue\n"
                                            "showing Second fax queue, checked\n"
                                            "ended with 0\n");
}

// Exit by keys in one burst right behind what starts a reading, so that it comes while the reading of a long
// queue runs: the program ends once the reading is through, also when it follows an operation's error box.
TEST_F(QueueManager, ExitTypedRightAfterARefreshOrAnOperationsErrorBoxEndsIt)
{
    defineQueues({"5,3,0,Fax,FAXQ"});
    FaxStore store;
    const u16 onTheLine = store.submit("On the line", "5551005", 1, 50);
    ASSERT_EQ(store.takeDue(60)->id, onTheLine);
    constexpr int kFaxes = 600;
    for (int i = 0; i < kFaxes; ++i)
        store.submit("Invoice " + std::to_string(i), "5551002", 1, 100 + i);
    const std::string rows = std::to_string(kFaxes + 1);
    EXPECT_EQ(transcript("exitInOneBurst", {"after a refresh", rows}), "ended with 0\n");
    EXPECT_EQ(transcript("exitInOneBurst", {"after an error box", rows}), "ended with 0\n");
}

TEST_F(QueueManager, WithoutAFaxQueueItSaysSoAndEnds)
{
    defineQueues({"6,0,1,Scanner,SCAN1"});
    EXPECT_EQ(transcript("noQueue"),
              "box: This machine has no fax queue, so there is nothing to show.\nended with 0\n");
}

TEST_F(QueueManager, AKillSignalEndsItAsExitDoesAndItsPlacementIsKept)
{
    defineQueues({"5,3,0,Fax,FAXQ"});
    EXPECT_EQ(transcript("killSignal"), "ended with 0\n");
    const std::string placement = kernel::Profile::user().readText("QORT", "FAXQMGR_WINSIZEDATA");
    ASSERT_EQ(std::count(placement.begin(), placement.end(), ','), 4) << placement;
    EXPECT_NE(placement.front(), ' ') << "the blanks that are written first stay";
}

// The real program, started with a saved placement: one that does not fit is moved onto the screen, never to
// negative coordinates, and the blanks written before a save count as none. The frame's origin is its lower
// left corner; the window that the X server has lies inside the frame's border and title bar, so a frame
// taller than the screen keeps its lower left corner on it and reaches past the top.
TEST_F(QueueManager, AtItsStartASavedPlacementIsFittedToTheScreen)
{
    defineQueues({"5,3,0,Fax,FAXQ"});
    const struct {
        std::string saved;
        const char* shown;
    } cases[] = {
        {"1000,900,600,400,0", "680,624,600,400\nX server: 684,30 592x366"},
        {"-40,-30,2000,1500,0", "0,0,2000,1500\nX server: 4,-446 1992x1466"},
        {std::string(25, ' '), "10,10,1260,1004\nX server: 14,40 1252x970"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(kernel::Profile::user().writeText("QORT", "FAXQMGR_WINSIZEDATA", c.saved),
                  kernel::Error::None);
        EXPECT_EQ(transcript("placed"), std::string{c.shown} + "\nended with 0\n") << "saved: " << c.saved;
    }
}

TEST(QueueManagerPlacement, ASavedPlacementFitsTheScreenAndBlanksCountAsNone)
{
    const win::Size screen{1280, 1024};
    struct Case {
        std::string_view value;
        std::optional<win::Rect> rect;
    };
    const Case cases[] = {
        {"100,50,600,400,0", win::Rect{100, 50, 600, 400}},
        {"1000,900,600,400,0", win::Rect{680, 624, 600, 400}},
        {"-40,-30,2000,1500,0", win::Rect{0, 0, 2000, 1500}},
        {"                         ", std::nullopt},
        {"1,2,3,4", std::nullopt},
        {"", std::nullopt},
        {"1,2,x,4,0", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto placement = faxq::savedPlacement(c.value, screen);
        ASSERT_EQ(placement.has_value(), c.rect.has_value()) << c.value;
        if (c.rect) {
            EXPECT_EQ(placement->rect, *c.rect) << c.value;
        }
    }
    EXPECT_EQ(faxq::savedPlacement("1,2,3,4,2048", screen)->flags & win::place::kMaximize,
              win::place::kMaximize)
        << "a maximised frame is maximised again";
    EXPECT_EQ(faxq::defaultPlacement(screen).rect, (win::Rect{10, 10, 1260, 1004}));
}

TEST(QueueManagerDial, OnlyTheDialCharactersPass)
{
    EXPECT_EQ(faxq::firstBadDialCharacter(kTwentyDigits), std::nullopt);
    EXPECT_EQ(faxq::firstBadDialCharacter("(555) 1002-*#,;TP!"), std::nullopt);
    EXPECT_EQ(faxq::firstBadDialCharacter("12a"), 2U);
    EXPECT_EQ(faxq::firstBadDialCharacter("t1"), 0U) << "the letters count in capitals only";
}

TEST_F(QueueManager, ASwitchOrExitChosenWhileAReadingRunsIsCarriedOutWhenItEnds)
{
    defineQueues({"5,3,0,Fax,FAXQ", "7,3,1,Fax,FAXQ2"});
    constexpr int kFaxes = 150;
    FaxStore store;
    for (int i = 0; i < kFaxes; ++i)
        store.submit("Invoice " + std::to_string(i), "5551002", 1, 100 + i);
    EXPECT_EQ(transcript("commandsDuringReadings", {std::to_string(kFaxes)}), "showing Second fax queue\n"
                                                                              "ended with 0\n");
}

/// The queue manager over faxes that real facilities carry: LINE1 of one sends, LINE2 of another receives,
/// and the receive exit makes each fax an item of the fax workbasket.
class QueueManagerOnTheLines : public OfficeMachine {
protected:
    /// As long a number as the dial-string dialog takes.
    static constexpr const char* kReceivingNumber = "98765432109876543210";

    void SetUp() override
    {
        OfficeMachine::SetUp();
        screen.start();
        constexpr const char* copies = "C:\\OMS_DATA\\";
        ASSERT_EQ(kernel::makeDirectories(copies), kernel::Error::None);
        ASSERT_EQ(kernel::setMachineVariable("LM2IMP-VOLPATH", copies), kernel::Error::None);
        ASSERT_EQ(kernel::makeDirectories(faxfacility::kInboundDirectory), kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile("C:\\LUMARIS\\FAX\\RECVOUTS.FIL", "LMXFFRCV RECEIVEDFAX\n"),
                  kernel::Error::None);
        faxBasket = makeWorkbasket("Fax");
        const auto settings = kernel::Profile::settings();
        const std::array<std::array<std::string_view, 3>, 6> values{{
            {faxmodem::kSettings, "LINE1", "5551001"},
            {faxmodem::kSettings, "LINE2", kReceivingNumber},
            {faxfacility::kFacilitySettings, "LINE1", "SEND"},
            {faxfacility::kFacilitySettings, "LINE2", "RECEIVE"},
            {faxfacility::kFacilitySettings, "WORKBASKET", "Fax"},
            {faxfacility::kFacilitySettings, "RETRIES", "0"},
        }};
        for (const auto& [application, key, value] : values)
            ASSERT_EQ(settings.writeText(application, key, value), kernel::Error::None);
        defineQueues({"5,3,0,Fax,FAXQ"});
    }

    /// Submits a letter of two pages to the number, as a person does, and gives its entry id.
    static u16 submitLetter(const std::string& number)
    {
        const oim::AttrId key = makeAttribute("Letter key");
        const oim::ClassId letters = makeClass("Letters", {key});
        Document document;
        EXPECT_EQ(document.create(kModcaClass), Code::Ok);
        for (u32 page = 1; page <= 2; ++page)
            EXPECT_EQ(document.insert(samplePels(page, {400, 300, 1})), Code::Ok);
        EXPECT_EQ(document.close(), Code::Ok);
        makeDocumentFor(document.hObj, letters, {{key, "7"}});
        const Outcome sent =
            run("LMXFSEND", {"Letters", "Letter key", "7", number, "Letters"}, {.captureErrors = true});
        EXPECT_EQ(sent.exitCode, 0) << sent.output;
        return static_cast<u16>(std::stoi(sent.output));
    }

    static Process facility(const std::string& line)
    {
        auto process = Process::program("LMXFAX", {line});
        EXPECT_EQ(process.readLine(), "LMXFAX: serving " + line);
        return process;
    }

    Screen screen;
    ItemId faxBasket;
};

TEST_F(QueueManagerOnTheLines, AFaxThatGaveUpOnAWrongNumberIsResubmittedToTheRightOneAndDelivered)
{
    const u16 id = submitLetter("5551999");
    auto receiver = facility("LINE2");
    auto sender = facility("LINE1");
    ASSERT_TRUE(eventually([id] {
        const auto waiting = FaxStore{}.find(FaxList::Pending, id);
        return waiting && waiting->status != 0;
    }));

    Process op = screen.helper("correctTheNumber", {kReceivingNumber});
    std::string lines;
    for (std::string line; line != "resubmitted";) {
        line = op.readLine();
        ASSERT_FALSE(line.empty()) << lines;
        lines += line + "\n";
    }
    const bool delivered = eventually([&] {
        const auto sent = FaxStore{}.find(FaxList::Sent, id);
        return sent && sent->status == 0 && contentsOf(faxBasket).size() == 1;
    });
    op.writeLine(delivered ? "delivered" : "lost");
    lines += op.readAll();
    EXPECT_EQ(op.wait(), 0) << lines;
    const std::string shown = std::to_string(id) + " Letters ";
    EXPECT_EQ(lines, "pending:\n"
                     "sent: [" +
                         shown +
                         "5551999 2 4]\n"
                         "resubmit available\n"
                         "box: A fax number may hold only digits, blanks\n"
                         "dialog stays with the cursor at 2\n"
                         "typed " +
                         std::string{kReceivingNumber} +
                         "\n"
                         "resubmitted\n"
                         "pending:\n"
                         "sent: [" +
                         shown + kReceivingNumber +
                         " 2 0]\n"
                         "ended with 0\n");
    ASSERT_TRUE(delivered);
    const auto received = FaxStore{}.received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].pages, 2);
    EXPECT_EQ(received[0].caller, "5551001");
    sender.signal(SIGTERM);
    receiver.signal(SIGTERM);
    EXPECT_EQ(sender.wait(), 0);
    EXPECT_EQ(receiver.wait(), 0);
}

} // namespace
} // namespace lumaris::test
