// The file room's start on a thread of its own, its frame, and the layout of its forms that it restores
// and saves.
#include "desktop/browsers/file_room_ids.h"
#include "desktop/browsers/file_room_state.h"
#include "desktop/browsers/query_form.h"
#include "desktop/common/error_log.h"
#include "desktop/common/mdi_calls.h"
#include "desktop/common/progress_indicator.h"
#include "desktop/common/thread.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/task_list.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/scope.h"
#include "platform/window/frame.h"
#include "platform/window/menu.h"
#include "platform/window/queue.h"

#include <algorithm>

namespace lumaris {
namespace fileroom {
namespace {

// STARTFILEROOM claims the running flag under the start lock and launches fileRoomThread, which
// fills the shared State, has buildFrame make the window, posts kReady to the owner and runs the
// message loop until closing is set. buildFrame reads the profile, restores the frame's place and
// has restoreForms reopen the saved search forms. saveLayout writes the keys that restoreForms
// reads, so the two must change together: the first form keeps its place under "Form_0" and its
// class under index 0. When the thread function returns, its exit handler clears the frame and the
// flag.
std::string formPlacementKey(size_t index)
{
    return messageText(text::kFormPlacement) + "_" + std::to_string(index);
}

profile::Path formClassKey(size_t index)
{
    return {profile::Name::QueryFormClass, static_cast<unsigned>(index)};
}

// The order of the keys is the order of State::excluded: folderClass() takes element 3, so
// ResultClass must stay last. One unreadable class fails the whole start, since buildFrame gives
// up on false.
bool readExcluded(State& room, const ErrorLog& log)
{
    using profile::Name;
    const std::array keys{Name::BlockedClass, Name::PendingClass, Name::SpareClass, Name::ResultClass};
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::optional<u16> id = profile::readNumber(Name::SpecialClasses, keys[i], log.chain());
        if (!id)
            return log.failure(6, fn::kTexts).answer(false);
        room.excluded[i] = *id;
    }
    return true;
}

// Rights 3 and 4 let the user choose: a saved 0 opens the first document, while another value, or
// none, gives ListOnly. With a different right the display is fixed to OpenFirstDocument and the
// menu item is disabled. A right that cannot be read fails the start.
bool readDisplayOption(State& room, win::Frame frame, const ErrorLog& log)
{
    const std::optional<u16> right = profile::readNumber(profile::userSection(room.usUserNumber),
                                                         profile::Name::FileRoomRight, log.chain());
    if (!right)
        return log.failure(7, fn::kDisplayOption).answer(false);
    const win::Menu menu = frame.menu();
    if (*right == 3 || *right == 4) {
        const u16 option = profile::readNumber(profile::preferencesSection(room.usUserNumber),
                                               profile::Name::ListDisplay, log.chain())
                               .value_or(1);
        room.display = option == 0 ? ListDisplay::OpenFirstDocument : ListDisplay::ListOnly;
    } else {
        room.display = ListDisplay::OpenFirstDocument;
        menu.enableItem(kListDisplay, false);
    }
    menu.checkItem(kListDisplay, room.display == ListDisplay::OpenFirstDocument);
    return true;
}

// Needs room.excluded, so readExcluded must have run before. A failed enumeration and a list of
// nothing but excluded classes both give nullopt, each logged under its own number.
std::optional<oim::ClassId> firstOpenClass(const State& room, const ErrorLog& log)
{
    oim::Reply reply{log.value()};
    if (reply.call(OIMENUMERATECLASSES, oim::kSystemName) != Code::Ok) {
        ErrorLog{fn::kRestoreForms, log.chain()}.failure(3, {called::kOimEnumerateClasses, reply});
        return std::nullopt;
    }
    for (const oim::ClassId id : reply.list<oim::ClassId>()) {
        if (std::ranges::count(room.excluded, id) == 0)
            return id;
    }
    ErrorLog{fn::kRestoreForms, log.chain()}.failure(4, {}, text::kNoClass);
    return std::nullopt;
}

bool restoreForms(State& room, const ErrorLog& log)
{
    const profile::Path preferences = profile::preferencesSection(room.usUserNumber);
    const std::optional<u16> saved = profile::readNumber(preferences, profile::Name::QueryFormCount);
    // At least one form is opened: without a saved count, or with a saved 0, count becomes 1.
    const u16 count = std::max<u16>(saved.value_or(1), 1);
    room.formCounter = count;
    const std::string placementName = messageText(text::kPlacementName);
    for (u16 i = 0; i < count; ++i) {
        std::optional<oim::ClassId> formClass = profile::readNumber(preferences, formClassKey(i));
        // A form without a saved class falls back to the first class that is not excluded. If
        // there is none, the restore fails, and with it the start.
        if (!formClass)
            formClass = firstOpenClass(room, log);
        if (!formClass)
            return false;
        room.nextFormClass = *formClass;
        win::Placement placement{win::place::kMove | win::place::kSize | win::place::kShow, kNoRect};
        // Places are looked up only when a count was saved; otherwise the form is created with
        // kNoRect.
        if (saved && !LibQueryPlacement(room.usUserNumber, placementName, formPlacementKey(i), placement,
                                        log.chain())) {
            ErrBox(win::kDesktop, text::kPlacementFailed, win::box::kError, 0, log.value());
            return false;
        }
        placement.flags |= win::place::kMove | win::place::kSize | win::place::kShow;
        if (!QFCREATEQUERYFORMWIN(room.client, *formClass, QueryFormKind::FileRoom, room.usUserNumber,
                                  placement, log.chain())) {
            ErrorLog{fn::kRestoreForms, log.chain()}
                .failure(2, called::kCreateQueryForm, text::kFormFailed)
                .box(win::kDesktop, text::kFormFailed);
            return false;
        }
    }
    return true;
}

void fileRoomThread(win::Window owner, u16 usUserNumber)
{
    State& room = state();
    room.owner = owner;
    room.usUserNumber = usUserNumber;
    room.display = ListDisplay::ListOnly;
    room.openLists = 0;
    room.formCounter = 0;
    room.searching = false;
    room.closing = false;
    // Declared before the anchor block and the queue, so it runs after both are destroyed, on the
    // early returns too. The flag falls last and under the lock, so that STARTFILEROOM cannot
    // start a new thread while this one still uses the shared state.
    const kernel::ScopeExit ended{[&room] {
        if (room.taskEntry != 0)
            SmRemoveTaskEntry(std::exchange(room.taskEntry, 0));
        const std::scoped_lock hold{room.startLock};
        room.frame = {};
        room.running = false;
    }};

    ErrorLog log{fn::kThread};
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    if (!queue) {
        log.failure(2, {called::kCreateMessageQueue, win::lastError()});
        ErrBox(win::kDesktop, text::kStartFailed, win::box::kError, 0, log.value());
        // The owner gets kReady on the two failing paths as well as on the good one; without it an
        // owner that waits for the end of the start would wait on.
        owner.post(kReady);
        return;
    }
    if (!buildFrame(room, log.chain())) {
        log.failure(1, fn::kBuildFrame, text::kFrameFailed);
        ErrBox(win::kDesktop, text::kStartFailed, win::box::kError, 0, log.value());
        owner.post(kReady);
        win::Window{room.frame}.destroy();
        return;
    }
    owner.post(kReady);
    for (;;) {
        win::runMessageLoop();
        if (room.closing)
            break;
        // A quit that nobody agreed to, such as the end of the session, becomes a close request.
        win::cancelShutdown();
        win::Window{room.frame}.post(win::msg::kClose);
    }
    win::Window{room.frame}.destroy();
}

} // namespace

State& state()
{
    static kernel::Immortal<State> room;
    return *room;
}

// The order of the steps matters: the window class must be registered before createFrame names it,
// and the client must be stored before parentInit and restoreForms use it. On false a frame may
// already exist, which fileRoomThread then destroys.
bool buildFrame(State& room, ErrorChain* chain)
{
    const ErrorLog log{fn::kBuildFrame, chain};
    if (!readExcluded(room, log))
        return false;
    if (!registerProgressIndicator())
        return log.failure(9, {called::kRegisterClass, win::lastError()}).answer(false);
    if (!win::registerClass(kWindowClass, {fileRoomProc, 0, sizeof(u32)}))
        return log.failure(3, {called::kRegisterClass, win::lastError()}).answer(false);
    const win::Frame frame = win::createFrame({.flags = win::frame::kStandard,
                                               .clientClass = kWindowClass,
                                               .resources = &desktopResources(),
                                               .id = kFrameResources});
    if (!frame)
        return log.failure(4, {called::kCreateFrame, win::lastError()}).answer(false);
    {
        // STARTFILEROOM may read the frame from another thread at this moment, so the write needs
        // the lock.
        const std::scoped_lock hold{room.startLock};
        room.frame = frame;
    }
    room.client = frame.client();
    if (!mdi::parentInit(room.client, kWindowMenu, kLastFixedWindowItem, log.chain()))
        return false;

    const std::string title = messageText(text::kTitle);
    frame.setText(title);
    room.taskEntry = SmAddTaskEntry(frame, std::string_view{title}.substr(0, kTaskTitleLength));

    // Only whether the logon id can be read matters here; the value itself is dropped.
    if (!profile::read(profile::userSection(room.usUserNumber), profile::Name::LogonId, log.chain()))
        return false;
    // Done before the frame is shown, so that it does not appear in one place and then jump to
    // another.
    if (!LibRestorePlacement(room.usUserNumber, messageText(text::kPlacementName), {}, frame, log.chain()))
        return log.failure(5, called::kLibRestorePlacement).answer(false);
    frame.show();
    if (!readDisplayOption(room, frame, log) || !restoreForms(room, log))
        return false;
    // Missing help is logged but does not fail the start.
    if (!LibHelpAttach(frame, log.chain()))
        log.failure(8, called::kLibHelpAttach);
    return true;
}

// Stops at the first failure, and what was written up to then stays in the profile.
bool saveLayout(State& room, const win::Message& command, ErrorChain* chain)
{
    const ErrorLog log{fn::kSaveLayout, chain};
    const std::string placementName = messageText(text::kPlacementName);
    if (!LibSavePlacement(room.usUserNumber, placementName, {}, room.frame, log.chain()))
        return log.failure(1, called::kLibSavePlacement, text::kLayoutNotSaved).answer(false);
    const profile::Path preferences = profile::preferencesSection(room.usUserNumber);
    u16 saved = 0;
    for (const win::Window child : room.client.children()) {
        if (child.className() != query::kWindowClass)
            continue;
        // The form gets its one-based number along with the command: the first form gets 1, while
        // its class and place are stored under index 0. The command is sent, not posted, so the
        // form has handled it before the queries below.
        child.send(win::msg::kCommand, win::Param::words(command.first.low(), static_cast<u16>(saved + 1)),
                   command.second);
        const u16 formClass = child.send(query::kQueryClass).low();
        if (!profile::write(preferences, formClassKey(saved), static_cast<i32>(formClass), log.chain()))
            return log.failure(2, called::kLibProfileWrite).answer(false);
        const win::Window formFrame = child.send(query::kQueryFrame).as<win::Window>();
        if (!LibSavePlacement(room.usUserNumber, placementName, formPlacementKey(saved), formFrame,
                              log.chain()))
            return log.failure(4, called::kLibSavePlacement, text::kFormPlacementNotSaved).answer(false);
        ++saved;
    }
    // Written last, once each counted form has its class and place stored. If five forms were
    // saved before and two now, entries 2 to 4 are left as they were, but the count of 2 makes
    // restoreForms read only entries 0 and 1.
    if (!profile::write(preferences, profile::Name::QueryFormCount, static_cast<i32>(saved), log.chain()))
        return log.failure(3, called::kLibProfileWrite).answer(false);
    return true;
}

} // namespace fileroom

using namespace fileroom;

extern "C" FileRoomStart STARTFILEROOM(win::Window owner, u16 usUserNumber, win::Window* pFrame,
                                       ErrorChain* pChain)
{
    State& room = state();
    const std::scoped_lock hold{room.startLock};
    if (pFrame)
        *pFrame = {};
    if (room.running) {
        if (pFrame)
            *pFrame = room.frame;
        return FileRoomStart::AlreadyRunning;
    }
    // The flag is taken here, under the lock, so that a second call cannot start a second thread.
    room.running = true;
    if (StartThread(fileRoomThread, kLargeStack, owner, usUserNumber) == kNoThread) {
        room.running = false;
        ErrorLog log{fn::kStart, pChain};
        ErrBox(win::kDesktop, text::kStartFailed, win::box::kError, text::kStartFailed, log.value(),
               {log.value()});
        log.returning(1).failure(1, {called::kStartThread, kNoThread}, text::kStartFailed);
        return FileRoomStart::Failed;
    }
    return FileRoomStart::Started;
}

} // namespace lumaris
