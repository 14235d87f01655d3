// Filling the list with the contents of the item that it shows, a batch at a time.
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/window_calls.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_window.h"

namespace lumaris::lobj {
namespace {

/// Where a list stands that the user has never placed.
constexpr win::Rect kFirstPlace{80, 60, 900, 560};

} // namespace

// Ends the fill, if there is one, and answers its request. It may be called with none running, and
// then only closes a contents handle left open.
void finishFill(List& list, u16 code)
{
    if (list.toc) {
        oim::Reply{}.call(OIMCLOSETOC, list.toc);
        list.toc = 0;
    }
    // Taking the request out first marks the list as idle before the notice is posted and a row is
    // opened.
    std::unique_ptr<Request> request = std::move(list.fill);
    if (!request)
        return;
    request->record->code = code;
    postNotice(request->owner, request->notice, code, request->record);
    if (code == 0 && list.openFirstWhenFilled && list.table.count() > 0) {
        list.openFirstWhenFilled = false;
        openRow(list, list.table.rows().front(), false);
    }
}

void fillBatch(List& list)
{
    // A kFillMore still queued when the fill has ended arrives here and must do nothing.
    if (!list.fill)
        return;
    oim::Reply reply;
    const Code code = reply.call(OIMGETTOC, list.shown, &list.toc, oim::Filter{});
    if (code == Code::EndOfContents)
        return finishFill(list, 0);
    if (code != Code::Ok) {
        list.fill->record->chain = reply.logEntry();
        // Codes below kFirstListFailure are raised to it; higher ones pass unchanged.
        return finishFill(list, static_cast<u16>(std::max<u16>(toNumber(code), kFirstListFailure)));
    }
    addRows(list, reply.list<oim::ItemInfo>());
    // Selects only when nothing is selected, so later batches leave the user's choice alone.
    if (list.table.count() > 0 && list.table.selectedRows().empty()) {
        const win::RowKey first = list.table.rows().front();
        list.table.select({&first, 1});
    }
    // Posting instead of looping lets the window handle other messages between batches; list.toc
    // keeps the position.
    list.client.post(kFillMore);
}

void startFill(List& list, std::unique_ptr<Request> request)
{
    // A fill still running is ended first, and its requester is told code 0.
    finishFill(list, 0);
    list.shown = request->id;
    list.fill = std::move(request);
    list.openFirstWhenFilled = list.fill->display == ListDisplay::OpenFirstDocument || list.fill->openFirst;

    oim::Reply type;
    if (type.call(OIMGETITEMTYPE, list.shown) != Code::Ok) {
        list.fill->record->chain = type.logEntry();
        return finishFill(list, static_cast<u16>(std::max<u16>(toNumber(type.code()), kFirstListFailure)));
    }
    list.shownType = static_cast<oim::ItemType>(type.aux());
    std::string title;
    LibItemDescription(list.shown, kLongestDescription, title, nullptr);
    list.frame.setText(title.empty() ? "Items" : title);
    clearRows(list);

    // Only a hidden window is placed, so a visible one stays where the user put it.
    if (!list.frame.isVisible()) {
        if (!LibRestorePlacement(list.userNumber, kPlacementSection, kPlacementKey, list.frame, nullptr))
            list.frame.place(kFirstPlace, win::place::kMove | win::place::kSize);
        list.frame.place(win::Placement{win::place::kShow | win::place::kActivate});
        list.table.setFocus();
    }
    if (list.shownType == oim::ItemType::Document) {
        oim::Reply info;
        if (info.call(OIMGETITEMINFO, list.shown) == Code::Ok)
            addRows(list, {info.as<oim::ItemInfo>(), 1});
        // A document has no contents to fetch: its own row is the whole list and is opened at
        // once.
        list.openFirstWhenFilled = true;
        return finishFill(list, 0);
    }
    fillBatch(list);
}

void refresh(List& list)
{
    // A running fill is left to finish instead of being restarted.
    if (list.fill || list.shown.empty())
        return;
    auto request = std::make_unique<Request>();
    request->id = list.shown;
    // Static because the fill goes on after this function returns and still writes to the record.
    static ListRecord unused;
    request->record = &unused;
    startFill(list, std::move(request));
}

} // namespace lumaris::lobj
