// The file room's search for the items that a user holds: the choice of the user, the search with its
// searching box, and its end.
#include "desktop/browsers/file_room_ids.h"
#include "desktop/browsers/file_room_state.h"
#include "desktop/browsers/query_form.h"
#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/criteria.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/code_page.h"
#include "platform/window/controls.h"

namespace lumaris::fileroom {
namespace {

// searchUserItems has a dialog pick a user, starts an asynchronous OIMSEARCH for the items checked
// out to that user, and shows a box in which the search can be cancelled. The one search under way
// lives in running, which the box and userSearchDone share. The end comes to the client as
// kUserSearchDone; userSearchDone then takes the search over, closes the box and reports the
// outcome. Cancelling does not free the search: the item manager still uses its status and
// semaphore, so it stays until that message arrives.
constexpr size_t kLongestName = 253;

/// What the user dialog chose.
struct UserChoice {
    std::string number;
    std::string name;
};

/// One search for a user's items. The item manager writes its status and reads its semaphore until it ends.
struct UserSearch {
    // Its address tells userSearchDone which search a message belongs to, so a UserSearch must not
    // move in memory while it runs.
    LmsStatus status;
    kernel::RamSemaphore semCancel;
    std::vector<u8> criteria;
    std::string name;
    win::Window box;
    bool cancelled = false; ///< whatever the item manager still finds is not shown
};

// Set before OIMSEARCH and emptied by userSearchDone alone. While it is set no further search
// begins, even if the user has already cancelled this one.
std::unique_ptr<UserSearch> running;

std::optional<std::string> userName(std::string_view number)
{
    std::optional<std::string> name =
        profile::read(profile::Name::Logon, profile::Path{profile::Name::IdOfUser, number});
    if (name && name->size() > kLongestName)
        name->resize(kLongestName);
    return name;
}

// A number without a name in the profile gives false, and fillUsers then fails as a whole. The own
// user is recognized by text: with own 17, "17" is selected but "017" is not.
bool addUser(win::ComboBox users, std::string_view number, u16 own)
{
    const std::optional<std::string> name = userName(number);
    if (!name)
        return false;
    const int line = users.insert(*name, win::ItemList::kAscending);
    if (number == std::to_string(own))
        users.select(line);
    return true;
}

bool fillUsers(win::Dialog dialog, const State& room)
{
    const win::ComboBox users{dialog.child(kUserCombo)};
    users.removeAll();
    const std::optional<u16> kind =
        profile::readNumber(profile::userSection(room.usUserNumber), profile::Name::AccessLevel);
    if (!kind)
        return false;
    // At access level 1 the list holds the user's own name and nothing else.
    if (*kind == 1) {
        dialog.child(kUserOwnLabel).disable();
        return addUser(users, std::to_string(room.usUserNumber), room.usUserNumber);
    }
    const std::optional<std::string> listed =
        profile::read(profile::Name::Directory, profile::Name::AllUsers);
    if (!listed)
        return false;
    size_t start = 0;
    // Splits at commas and skips empty parts. For "3,,17" start goes 0, 2, 3, 6 and the parts are
    // "3", "" and "17"; 6 is past the length of 5 and ends the loop. At the last part find gives
    // npos, which min turns into the length.
    while (start <= listed->size() && !listed->empty()) {
        const size_t comma = std::min(listed->find(',', start), listed->size());
        const std::string number = listed->substr(start, comma - start);
        if (!number.empty() && !addUser(users, number, room.usUserNumber))
            return false;
        start = comma + 1;
    }
    // Sorted inserts can move a line that addUser selected earlier, so the own name is looked up
    // again in the finished list. Not finding it is no failure.
    if (const std::optional<std::string> own = userName(std::to_string(room.usUserNumber))) {
        if (const int line = users.find(*own, win::Case::Ignored); line != win::ItemList::kNone)
            users.select(line);
    }
    return true;
}

// The lookup key is the name in upper case, while choice.name keeps it as entered. On false the
// name is already set but the number is not, so the choice counts only after true.
bool chooseUser(win::Dialog dialog, UserChoice& choice)
{
    choice.name = dialog.child(kUserCombo).text().substr(0, kLongestName);
    const std::string upper = kernel::CodePage::current().upper(choice.name);
    std::optional<std::string> number =
        profile::read(profile::Name::Logon, profile::Path{profile::Name::NumberOfUser, upper});
    if (!number)
        return false;
    choice.number = std::move(*number);
    return true;
}

win::Answer userDialogProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog: {
        const WaitPointer wait;
        // Keeps the pointer to the caller's UserChoice for kUserOk to fill in. It points to a
        // local of searchUserItems, which outlives the dialog because it waits for the dialog to
        // end.
        dialog.setWord(0, message.second);
        if (!fillUsers(dialog, state())) {
            ErrorLog log{fn::kUserList};
            log.failure(1, fn::kFillUsers, text::kUsersNotListed)
                .box(dialog, text::kUsersNotListed, 0, {log.value()});
            dialog.end(1);
            return 1;
        }
        const win::ComboBox users{dialog.child(kUserCombo)};
        // OK is open only while the text matches a line of the list, ignoring case; the control
        // event below repeats the test at each change.
        dialog.child(kUserOk).enable(users.find(users.text(), win::Case::Ignored) != win::ItemList::kNone);
        LibPositionDialog(win::kDesktop, dialog, DialogPlace::Centered);
        return 1;
    }
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        if (event.id == kUserCombo &&
            (event.notice == win::Notice::Changed || event.notice == win::Notice::Selected)) {
            const win::ComboBox users{event.control};
            dialog.child(kUserOk).enable(users.find(users.text(), win::Case::Ignored) !=
                                         win::ItemList::kNone);
        }
        return win::defaultDialogProc(message);
    }
    case win::msg::kCommand:
        switch (win::CommandEvent::from(message).id) {
        case kUserOk:
            if (!chooseUser(dialog, *dialog.data<UserChoice>(0))) {
                ErrorLog log{fn::kUserList};
                log.failure(2, fn::kChooseUser, text::kUserUnknown)
                    .box(dialog, text::kUserUnknown, 0, {log.value()});
                // The user has been told, so the dialog ends as if cancelled and searchUserItems
                // returns true.
                dialog.end(kUserCancel);
                return 0;
            }
            dialog.end(kUserOk);
            return 0;
        case kUserCancel:
        case win::kDialogCancel:
            dialog.end(kUserCancel);
            return 0;
        default:
            return win::defaultDialogProc(message);
        }
    default:
        return win::defaultDialogProc(message);
    }
}

win::Answer searchingBoxProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog:
        if (running)
            running->box = dialog;
        dialog.setText(messageText(text::kSearchingTitle));
        LibPositionDialog(dialog.parent(), dialog, DialogPlace::Centered);
        return 1;
    case win::msg::kClose:
        dialog.post(win::msg::kCommand, kSearchingCancel);
        return 0;
    case win::msg::kCommand:
        if (win::CommandEvent::from(message).id == kSearchingCancel ||
            win::CommandEvent::from(message).id == win::kDialogCancel) {
            // When userSearchDone closes the box it has already emptied running, so the same
            // command then only ends the dialog. With a search still under way it is a real
            // cancel.
            if (running) {
                running->cancelled = true;
                running->semCancel.clear();
            }
            dialog.end(1);
            return 0;
        }
        return win::defaultDialogProc(message);
    default:
        return win::defaultDialogProc(message);
    }
}

win::Answer noItemProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog:
        dialog.child(kNoItemText).setText(*message.second.as<const std::string*>());
        win::StaticControl{dialog.child(kNoItemIcon)}.setIcon(win::systemIcon(win::SystemIcon::Information));
        LibPositionDialog(dialog.parent(), dialog, DialogPlace::Centered);
        return 1;
    case win::msg::kClose:
        dialog.post(win::msg::kCommand, kNoItemOk);
        return 0;
    case win::msg::kCommand:
        // Whatever command arrives ends the dialog, since there is nothing to choose.
        dialog.end(1);
        return 0;
    default:
        return win::defaultDialogProc(message);
    }
}

} // namespace

bool searchUserItems(State& room, ErrorChain* chain)
{
    const ErrorLog log{fn::kUserSearch, chain};
    UserChoice choice;
    const int chosen = runDesktopDialog(kUserDialog, userDialogProc, room.frame, &choice);
    // 1 is what userDialogProc ends with when the users could not be listed.
    if (chosen == 1 || chosen == win::kDialogFailed)
        return ErrorLog{fn::kUserDialog, chain}
            .failure(1, {called::kRunDialog, win::lastError()})
            .answer(false);
    if (chosen != kUserOk || running)
        return true;

    running = std::make_unique<UserSearch>();
    running->criteria = oim::checkedOutTo(choice.number);
    running->name = choice.name;
    running->status = log.status();
    // The status and the semaphore must be ready before OIMSEARCH, which may use them as soon as
    // it is called. The semaphore stays set while the search is wanted, and clearing it asks for
    // the end.
    running->semCancel.set();
    room.searching = true;
    OIMSEARCH(oim::Filter{}, room.folderClass(), {}, running->criteria, oim::ListKind::ResultFolder,
              kernel::SemaphoreHandle{running->semCancel}, oim::Match::Exact, kAsynchronous,
              room.client.handle(), kUserSearchDone, &running->status);
    if (runDesktopDialog(kSearchingBox, searchingBoxProc, room.client, {}) == win::kDialogFailed) {
        ErrorLog{fn::kSearchingBox, chain}
            .failure(1, {called::kLoadDialog, win::lastError()}, text::kSearchingBoxFailed)
            .box(room.client, text::kSearchingBoxFailed, 0, {log.value()});
        // Without a box the user could not stop the search, so it is cancelled here. It is not
        // freed, because its completion is still to come.
        if (running) {
            running->cancelled = true;
            running->semCancel.clear();
        }
        return false;
    }
    return true;
}

bool userSearchDone(State& room, const win::Message& message, ErrorChain* chain)
{
    // A message that belongs to no search, or to another than the current one, is ignored.
    if (!running || message.second.as<const LmsStatus*>() != &running->status)
        return true;
    // Emptied before the box is told to close: otherwise searchingBoxProc would take the command
    // below for a cancel by the user. The local pointer keeps the search alive until this function
    // returns.
    const std::unique_ptr<UserSearch> search = std::move(running);
    room.searching = false;
    search->box.post(win::msg::kCommand, kSearchingCancel);

    ErrorChain own = search->status.ulLogEntry;
    const ErrorLog log{fn::kUserSearchDone, &own};
    *chain = own;
    const oim::Reply reply{search->status};
    switch (search->status.usReturnCode) {
    case Code::Ok:
    case Code::HitsCapped: {
        // The item manager may have made its result folder after the user cancelled.
        if (search->cancelled) {
            oim::Reply deleted{own};
            // usAux is the number of hits. With 0 there is no folder to delete; a failed delete is
            // logged, but the user is not bothered with it.
            if (search->status.usAux != 0 && deleted.call(OIMDELETEITEM, reply.id()) != Code::Ok)
                log.failure(5, {called::kOimDeleteItem, deleted});
            return true;
        }
        // With no hits the user sees a message with the name that was chosen; with 3 hits, say, a
        // notice with count 3 and the result folder's id goes to the client.
        if (search->status.usAux == 0) {
            const std::string none = messageText(text::kNoItemsOf, {search->name});
            if (runDesktopDialog(kNoItemDialog, noItemProc, room.client, &none) == win::kDialogFailed)
                return log.failure(1, {called::kLoadDialog, win::lastError()}, text::kNoItemBoxFailed)
                    .box(room.client, text::kNoItemBoxFailed)
                    .answer(false);
            return true;
        }
        const QueryNotice notice{.count = search->status.usAux,
                                 .ids = {reply.id()},
                                 .listKind = oim::ListKind::ResultFolder,
                                 .chain = own};
        return notice.post(room.client);
    }
    case Code::SearchFailed:
        log.failure(3, {called::kNothing, Code::SearchFailed}, text::kSearchFailed)
            .box(room.client, text::kSearchFailed);
        return true;
    case Code::ItemManagerNoMemory:
        // No box of its own, unlike the cases around it, because LibReportNoMemory does the
        // reporting.
        log.failure(2, {called::kNothing, Code::ItemManagerNoMemory}, text::kSearchNoMemory);
        LibReportNoMemory(log.chain());
        return true;
    // A stopped call is an expected end after a cancel, so nothing is logged or shown.
    case Code::CallStopped:
        return true;
    default:
        log.failure(4, {called::kNothing, search->status.usReturnCode}, text::kOtherSearchFailure)
            .box(room.client, text::kOtherSearchFailure);
        return true;
    }
}

} // namespace lumaris::fileroom

// searchUserItems passes userDialogProc itself to runDesktopDialog, so this exported name is a
// second way to the same code.
extern "C" lumaris::win::Answer lumaris::LISTITEMSDLGPROC(const win::Message& message)
{
    return fileroom::userDialogProc(message);
}

// Works on the same running search as the box that searchUserItems opens.
extern "C" lumaris::win::Answer lumaris::SEARCHLISTDLGPROC(const win::Message& message)
{
    return fileroom::searchingBoxProc(message);
}

extern "C" lumaris::win::Answer lumaris::NOITEMDLGPROC(const win::Message& message)
{
    return fileroom::noItemProc(message);
}
