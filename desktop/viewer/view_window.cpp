// The view window: its creation, its procedure in document mode, its menu, keys and busy counters.
#include "desktop/common/mdi_calls.h"
#include "desktop/common/window_tools.h"
#include "desktop/viewer/view.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resources.h"
#include "platform/window/events.h"
#include "platform/window/queue.h"

#include <algorithm>

namespace lumaris {

using namespace viewer;

namespace viewer {
namespace {

constexpr unsigned kBlockWord = 4;
constexpr unsigned kWordBytes = 8;
constexpr u32 kFrameFlags = win::frame::kTitleBar | win::frame::kSystemMenu | win::frame::kSizingBorder |
                            win::frame::kMinMax | win::frame::kVerticalScroll |
                            win::frame::kHorizontalScroll | win::frame::kIcon | win::frame::kAccelerators;
constexpr u16 kCloseItem = toNumber(win::SystemCommand::Close);
constexpr std::chrono::milliseconds kRelayoutRetry{250};

profile::Path viewKey(profile::Name name, u16 viewNumber)
{
    return {name, viewNumber};
}

bool readSettings(ViewWindow& view, ErrorLog& log)
{
    using profile::Name;
    const auto contentClass = profile::readNumber(Name::Documents, Name::ContentClass);
    if (!contentClass)
        return log.failure(3, called::kLibProfileReadByIdInsert, shared::kProfileValueMissing).answer(false);
    view.contentClass = *contentClass;
    const auto compression = profile::readNumber(Name::Documents, Name::Compression);
    view.compression = compression ? static_cast<Compression>(*compression)
                                   : lumaris::defaultCompression(static_cast<u8>(view.contentClass & 0xFF));
    readFitFlag(view);
    view.markedPageMode =
        profile::readNumber(Name::Preferences, viewKey(Name::MarkedPageMode, view.viewNumber))
            .value_or(kDefaultMarkedPageMode);
    return true;
}

void postScrollIfEnabled(ViewWindow& view, bool vertical, win::ScrollCommand command)
{
    const win::ScrollBar bar = vertical ? view.frame.verticalScrollBar() : view.frame.horizontalScrollBar();
    if (bar.isEnabled())
        view.client.post(win::ScrollEvent{command, bar.position()}.message(
            vertical ? win::msg::kVerticalScroll : win::msg::kHorizontalScroll));
}

void onKey(ViewWindow& view, const win::KeyEvent& key)
{
    using win::Key;
    using win::ScrollCommand;
    if (!key.has(win::key::kVirtual) || !key.isPress())
        return;
    const bool ctrl = (key.modifiers() & win::key::kCtrl) != 0;
    const bool alt = (key.modifiers() & win::key::kAlt) != 0;
    switch (key.virtualKey) {
    case Key::PageUp:
    case Key::PageDown:
        if (!alt)
            postScrollIfEnabled(view, !ctrl,
                                key.virtualKey == Key::PageUp ? ScrollCommand::PageBack
                                                              : ScrollCommand::PageForward);
        break;
    case Key::Up:
        postScrollIfEnabled(view, true, ScrollCommand::LineBack);
        break;
    case Key::Down:
        postScrollIfEnabled(view, true, ScrollCommand::LineForward);
        break;
    case Key::Left:
        postScrollIfEnabled(view, false, ScrollCommand::LineBack);
        break;
    case Key::Right:
        postScrollIfEnabled(view, false, ScrollCommand::LineForward);
        break;
    default:
        break;
    }
}

void onActivate(ViewWindow& view, const win::Message& message)
{
    const bool active = message.first.as<bool>();
    const win::Frame top = topFrame(view);
    if (active && view.frame.isVisible()) {
        LibMenuInsert(top, kMenuTemplate, kMenu);
        LibFrameAttach(top, kAccelerators);
        mdi::activate(view.client, true, &view.chain);
        updateMenu(view);
        if (display().present()) {
            display().shown = view.client;
            repaint(view);
        }
    } else if (!active) {
        LibMenuRemove(top, kMenu);
        LibFrameDetach(top, kFirstCommand, kLastKeyedCommand);
        mdi::activate(view.client, false, &view.chain);
    }
}

void onCommand(ViewWindow& view, u16 command)
{
    // The menu greys every command while busy, but a key may have passed its check before the busy time
    // began.
    if (isBusy(view))
        return;
    PageEntry* entry = currentEntry(view);
    switch (command) {
    case cmd::kNextPage:
        showPage(view, Step::Next, 0, true);
        break;
    case cmd::kPreviousPage:
        showPage(view, Step::Previous, 0, true);
        break;
    case cmd::kGoToPage:
        goToPage(view);
        break;
    case cmd::kDeletePage:
        if (!deletePage(view))
            ErrBox(view.client, text::kNotDeleted, win::box::kInformation, text::kNotDeleted, view.chain);
        break;
    case cmd::kMovePage:
        if (!movePage(view))
            ErrBox(view.client, text::kNotMoved, win::box::kInformation, text::kNotMoved, view.chain);
        break;
    case cmd::kRotate:
        if (entry)
            rotate(view, *entry);
        break;
    case cmd::kZoomIn:
        if (display().present())
            displayZoom(view, entry, true);
        else
            zoomIn(view, entry, false);
        break;
    case cmd::kDisplayZoomOut:
        if (display().present())
            displayZoom(view, entry, false);
        break;
    case cmd::kZoomOut:
    case cmd::kNormalSize:
        zoomOut(view, entry, command == cmd::kNormalSize);
        break;
    case cmd::kInvert:
        if (entry)
            invert(view, *entry);
        break;
    case cmd::kFit:
        toggleFit(view);
        break;
    case cmd::kZoomAtPoint:
        zoomIn(view, entry, true);
        break;
    default:
        break;
    }
}

void onTimer(ViewWindow& view, u16 timer)
{
    view.client.stopTimer(timer);
    if (timer == kBusyTimer) {
        LibBusyShow(view.busyIndication.get());
    } else if (timer == kRelayoutTimer) {
        view.relayoutPending = false;
        view.client.post(kRelayout, win::place::kSize, view.relayoutOldSize);
    } else if (timer == kModeTimer) {
        view.client.post(kSetMode, view.pendingMode);
    }
}

win::Answer onCreate(const win::Message& message)
{
    auto* view = win::CreateEvent::from(message).data.as<ViewWindow*>();
    view->client = message.window;
    message.window.setWord(kBlockWord, view);
    return mdi::childInit(message.window, &view->chain) ? 0 : 1;
}

void onDestroy(ViewWindow& view)
{
    if (display().present() && display().shown == view.client)
        clearDisplay();
    mdi::destroy(view.client, &view.chain);
    // Nothing may complete into a freed block: the calls under way end first.
    for (const auto& request : view.requests) {
        while (poll(*request) == Code::Pending)
            kernel::sleep(kernel::Milliseconds{1});
        if (request->record) {
            LmsStatus status;
            callSync(LmsFreePageMem, &status, &request->record);
        }
    }
    view.requests.clear();
    releaseTable(view, nullptr);
    if (view.single.record) {
        LmsStatus status;
        callSync(LmsFreePageMem, &status, &view.single.record);
    }
    if (view.hClsObj != 0)
        closeClassObject(view, fn::kClose, 1);
    view.client.setWord(kBlockWord, nullptr);
    delete &view;
}

} // namespace

ViewWindow* blockOf(win::Window client)
{
    return client.data<ViewWindow>(kBlockWord);
}

NotifyHandle notifyOf(const ViewWindow& view)
{
    return view.client.handle();
}

Request* newRequest(ViewWindow& view, u32 page, bool show)
{
    auto request = std::make_unique<Request>();
    request->page = page;
    request->show = show;
    view.requests.push_back(std::move(request));
    return view.requests.back().get();
}

std::unique_ptr<Request> takeRequest(ViewWindow& view, const win::Message& message)
{
    auto* wanted = message.second.as<Request*>();
    const auto found =
        std::ranges::find_if(view.requests, [wanted](const auto& held) { return held.get() == wanted; });
    if (found == view.requests.end())
        return nullptr;
    auto request = std::move(*found);
    view.requests.erase(found);
    if (request->background && view.backgroundLoads > 0)
        --view.backgroundLoads;
    return request;
}

void dropRequest(ViewWindow& view, Request* request)
{
    std::erase_if(view.requests, [request](const auto& held) { return held.get() == request; });
}

void beginBusy(ViewWindow& view, Counter counter)
{
    if (counter == kPages && view.busy[kPages] == 0) {
        view.frame.verticalScrollBar().disable();
        view.frame.horizontalScrollBar().disable();
    }
    ++view.busy[counter];
}

void endBusy(ViewWindow& view, Counter counter)
{
    if (view.busy[counter] > 0)
        --view.busy[counter];
    if (counter == kPages && view.busy[kPages] == 0) {
        // Only a bar with somewhere to go: a fitted page has nothing to scroll.
        for (const win::ScrollBar bar : {view.frame.verticalScrollBar(), view.frame.horizontalScrollBar()}) {
            const win::ScrollState state = bar.state();
            bar.enable(state.maximum > state.minimum);
        }
    }
    if (!isBusy(view))
        updateMenu(view);
}

bool isBusy(const ViewWindow& view)
{
    return view.busy[kPages] != 0 || view.busy[kDocuments] != 0;
}

void repaint(ViewWindow& view)
{
    view.client.invalidate();
    if (view.mode == Mode::ShowPages)
        view.client.post(win::msg::kPaint);
}

bool waitUntilIdle(ViewWindow& view)
{
    const win::Window client = view.client;
    return win::dispatchUntil([&view, client] {
               return !client.alive() || (!isBusy(view) && !loadingInBackground(view));
           }) &&
           client.alive();
}

win::Frame topFrame(const ViewWindow& view)
{
    return win::Frame{view.frame.parent().parent()};
}

void writeFitFlag(const ViewWindow& view)
{
    profile::write(profile::Name::Preferences, viewKey(profile::Name::FitPages, view.viewNumber),
                   view.fit ? 1 : 0);
}

bool readFitFlag(ViewWindow& view)
{
    view.fit =
        profile::readNumber(profile::Name::Preferences, viewKey(profile::Name::FitPages, view.viewNumber))
            .value_or(0) != 0;
    return view.fit;
}

void setTitle(ViewWindow& view, u32 page, u32 count)
{
    std::array<char, 256> title{};
    if (LoadMsg(text::kPageTitle, title, nullptr, {page, count}))
        view.frame.setText(title.data());
    else
        ErrorLog{fn::kPaint, &view.chain}.failure(3, called::kLoadMsg);
}

win::Size viewSize(const ViewWindow& view)
{
    const win::Size size = view.client.size();
    return {std::max(size.width, kSmallestView), std::max(size.height, kSmallestView)};
}

void updateMenu(ViewWindow& view)
{
    const win::Menu menu = topFrame(view).menu();
    if (!menu.contains(kMenu))
        return;
    const auto grey = [&menu](std::initializer_list<u16> items, bool greyed) {
        for (const u16 item : items)
            LibMenuEnableItem(menu, item, greyed);
    };
    const bool hasDisplay = display().present();
    const bool single = view.mode != Mode::Document;
    const PageEntry* entry = single ? &view.single : currentEntry(view);
    const bool shown = entry && entry->record && entry->state == EntryState::Prepared;
    const bool idle = !isBusy(view);

    // Paging needs a current page; the rest needs its record too, which a page that failed lacks.
    const bool noPaging = !idle || view.current == 0 || single;
    const bool noEditing = !idle || !shown;
    grey({cmd::kNextPage, cmd::kPreviousPage, cmd::kGoToPage, cmd::kDeletePage, cmd::kMovePage}, noPaging);
    grey({cmd::kRotate, cmd::kZoomIn, cmd::kDisplayZoomOut, cmd::kZoomOut, cmd::kNormalSize, cmd::kInvert,
          cmd::kZoomAtPoint},
         noEditing);
    // A move stores the page's record.
    grey({cmd::kMovePage}, noPaging || !shown);

    u16 attributes = 0;
    if (shown) {
        LmsStatus status;
        if (callSync(LmsQueryPageAttrs, &status, entry->record) == Code::Ok) {
            attributes = status.valueAs<NormPageAttrs>()->textOnly;
            LibMemFree(status.valueAs<void>());
        }
    }
    if (!noPaging) {
        const bool editable = view.options.has(OpenOptions::kUpdate) && view.editMode && !view.valuesWritten;
        grey({cmd::kDeletePage}, !editable || loadingInBackground(view));
        grey({cmd::kMovePage}, !editable || loadingInBackground(view) || !shown);
        grey({cmd::kNextPage, cmd::kPreviousPage, cmd::kGoToPage}, loadingInBackground(view));
        if (view.pageCount < 2)
            grey({cmd::kNextPage, cmd::kPreviousPage, cmd::kGoToPage, cmd::kDeletePage, cmd::kMovePage},
                 true);
    }
    if (!noEditing) {
        if (single)
            grey({cmd::kZoomAtPoint}, true);
        if (view.fit && !hasDisplay && (!single || attributes == 0)) {
            grey({cmd::kZoomIn, cmd::kZoomAtPoint, cmd::kZoomOut, cmd::kNormalSize}, true);
        } else {
            grey({cmd::kZoomOut, cmd::kNormalSize}, entry->step < 2);
            if (hasDisplay) {
                grey({cmd::kZoomIn}, entry->step > 1);
                grey({cmd::kDisplayZoomOut}, entry->step < 2);
            } else if (entry->step > kHighestStep - 1) {
                grey({cmd::kZoomIn, cmd::kZoomAtPoint}, true);
            }
        }
    }
    grey({cmd::kFit}, !idle || loadingInBackground(view) || attributes != 0);
    menu.checkItem(cmd::kFit, view.fit);
    if (hasDisplay) {
        for (const u16 item : {cmd::kFit, cmd::kZoomAtPoint, cmd::kFitSeparator})
            menu.remove(item);
    } else {
        menu.remove(cmd::kDisplayZoomOut);
    }
}

win::Answer commonProc(ViewWindow& view, const win::Message& message)
{
    switch (message.id) {
    case DOCWIN_OPEN:
        return openDocument(view, message);
    case DOCWIN_REOPEN:
        return saveDocument(view);
    case DOCWIN_QUERYSTATE:
        return answerQueryState(view);
    case DOCWIN_CLOSE:
        return closeDocument(view, message);
    case DOCWIN_UNLOAD:
        return unloadDocument(view);
    case DOCWIN_RELEASE:
        return releaseDocument(view, message);
    case DOCWIN_WRITEVALUES:
        view.valuesWritten = true;
        updateMenu(view);
        return view.hClsObj;
    case DOCWIN_CLEARWRITTEN:
        view.valuesWritten = false;
        updateMenu(view);
        return 0;
    case kDocumentOpened:
        documentOpened(view, message);
        return 0;
    case kDocumentCreated:
        documentCreated(view, message);
        return 0;
    case kPageFetched:
        pageFetched(view, message);
        return 0;
    case kPageRotated:
        pageRotated(view, message);
        return 0;
    case kPageInverted:
        pageInverted(view, message);
        return 0;
    case kPointerOutside:
        return pointerOutside(view, message);
    case kSetMode:
        setMode(view, message.first.as<Mode>());
        return 0;
    case kQueryShownPage:
        return view.mode == Mode::Document ? nullptr : view.single.record;
    case win::msg::kTimer:
        onTimer(view, message.first.low());
        return 0;
    case win::msg::kHelp:
        showHelp(view.client, kHelpPanel);
        return 0;
    case win::msg::kClose:
        writeFitFlag(view);
        postCloseRequest(view.owner, PartKind::Viewer);
        return 0;
    case win::msg::kInitMenu:
        if (message.first.low() == kMenu)
            updateMenu(view);
        return 0;
    case win::msg::kActivate:
        view.client.post(kActivateLater, message.first, message.second);
        return win::defaultProc(message);
    case kActivateLater:
        onActivate(view, message);
        return 0;
    case win::msg::kPositionChanged:
        view.client.post(kRelayout, message.first, message.second);
        return 0;
    case kRelayout:
        relayout(view, message);
        return 0;
    case win::msg::kKey:
        onKey(view, win::KeyEvent::from(message));
        return win::defaultProc(message);
    default:
        return win::defaultProc(message);
    }
}

win::Answer viewProc(const win::Message& message)
{
    if (message.id == win::msg::kCreate)
        return onCreate(message);
    ViewWindow* view = blockOf(message.window);
    if (!view)
        return win::defaultProc(message);
    switch (message.id) {
    case win::msg::kDestroy:
        onDestroy(*view);
        return win::defaultProc(message);
    case win::msg::kCommand:
        onCommand(*view, win::CommandEvent::from(message).id);
        return 0;
    case win::msg::kPaint:
        paint(*view);
        return 0;
    case win::msg::kVerticalScroll:
    case win::msg::kHorizontalScroll:
        scroll(*view, currentEntry(*view), message);
        return 0;
    case kPagePrepared:
        pagePrepared(*view, message);
        return 0;
    default:
        return commonProc(*view, message);
    }
}

void scheduleRelayout(ViewWindow& view)
{
    if (!view.relayoutPending) {
        view.relayoutPending = true;
        view.client.startTimer(kRelayoutTimer, kRelayoutRetry);
    }
}

} // namespace viewer

win::Answer VWVIEWWNDPROC(const win::Message& message)
{
    return viewer::viewProc(message);
}

win::Window VWCREATEVIEWWINDOW(win::Window parent, win::Placement placement, u16 usUserNumber,
                               ErrorChain* pChain)
{
    ErrorLog log{fn::kCreateWindow, pChain};
    auto view = std::make_unique<ViewWindow>();
    static const bool registered =
        win::registerClass(kWindowClass, {VWVIEWWNDPROC, win::style::kSizeRedraw, kWordBytes});
    if (!registered)
        return log.failure(1, called::kRegisterClass).answer(win::Window{});

    view->owner = parent;
    view->viewNumber = usUserNumber;
    view->initialTitle = messageText(text::kInitialTitle);
    ViewWindow* block = view.get();
    const win::Frame frame = win::createFrame({.parent = parent,
                                               .flags = kFrameFlags,
                                               .title = block->initialTitle,
                                               .clientClass = kWindowClass,
                                               .resources = &desktopResources(),
                                               .id = kMenuTemplate,
                                               .data = block});
    if (!frame || !frame.client())
        return log.failure(2, {shared::kCallFailed, win::lastError()}).answer(win::Window{});
    // From here the client owns the block, and its destruction frees it.
    view.release();
    block->frame = frame;
    frame.place(placement);

    if (!readSettings(*block, log)) {
        frame.destroy();
        return {};
    }
    if (!display().setUp)
        setUpDisplay(*block);

    const auto ownerType = static_cast<u16>(parent.send(DOCWIN_QUERYTYPE).value());
    if (ownerType == toNumber(OwnerType::FileRoom) || ownerType == toNumber(OwnerType::Panel)) {
        const auto editMode = profile::readNumber(profile::Name::Documents, profile::Name::PageEditing);
        if (!editMode) {
            log.failure(7, called::kLibProfileReadByIdInsert, shared::kProfileValueMissing);
            frame.destroy();
            return {};
        }
        block->editMode = *editMode == 1;
    } else {
        block->editMode = true;
        LibMenuEnableItem(frame.systemMenu(), kCloseItem, true);
    }
    return block->client;
}

} // namespace lumaris
