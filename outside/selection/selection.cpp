// The stand-in for the selection library: it reads the folders of a search's result into the folder
// manager's tables, fills the two lists of the select-folder dialog from them and paints their headers.
#include "outside/selection/selection.h"

#include "desktop/common/error_log.h"
#include "outside/desktop-common/classes.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/window_calls.h"
#include "outside/item-manager/item_manager.h"
#include "platform/window/controls.h"
#include "platform/window/painter.h"

#include <algorithm>

namespace lumaris {
namespace {

constexpr size_t kLongestDescription = 128;

// Appends to both tables, which the caller has cleared. OIMGETTOC yields the entries in batches,
// called with the same handle until it answers EndOfContents. Another code but Ok is logged and
// sets failed; the entries read so far stay for the caller to discard.
void readFolders(const ItemId& idResult, FolderManagerBlock& block, const ErrorLog& log, bool& failed)
{
    oim::TocHandle handle = 0;
    oim::Reply reply{log.value()};
    while (reply.call(OIMGETTOC, idResult, &handle, oim::Filter{}) != Code::EndOfContents) {
        if (reply.code() != Code::Ok) {
            log.failure(1, {called::kOimGetToc, reply});
            failed = true;
            break;
        }
        for (const oim::ItemInfo& entry : reply.list<oim::ItemInfo>()) {
            if (entry.usType != oim::ItemType::Folder)
                continue;
            FolderEntry folder{.id = entry.id};
            LibItemDescription(entry.id, kLongestDescription, folder.description, nullptr);
            // A class gets its group with its first folder, so no group is empty and sortTables
            // finds one for each folder.
            const auto group = std::ranges::find(block.groups, entry.usClass, &FolderGroup::usClass);
            if (group == block.groups.end()) {
                ClassListEntry name;
                LibLoadClassEntry(entry.usClass, name, nullptr);
                block.groups.push_back({.usClass = entry.usClass, .name = name.szName});
            }
            folder.usGroup = entry.usClass; // Turned into the group's index once the groups are sorted.
            block.folders.push_back(std::move(folder));
        }
    }
    // Reached after a failure too, since the loop is left by break.
    oim::Reply{}.call(OIMCLOSETOC, handle);
}

/// Groups by name, and the folders by group and then by description, with each folder's group index.
void sortTables(FolderManagerBlock& block)
{
    std::ranges::sort(block.groups, {}, &FolderGroup::name);
    for (FolderEntry& folder : block.folders) {
        // usGroup still holds a class number here, so the tables can be sorted only once per
        // reading. With class 9 "Mail" and class 4 "Bills", Bills sorts to 0 and Mail to 1, and a
        // folder carrying 9 gets 1. The folder sort below compares these indexes and must follow.
        const auto group = std::ranges::find(block.groups, folder.usGroup, &FolderGroup::usClass);
        folder.usGroup = static_cast<u16>(group - block.groups.begin());
        ++group->usFolders;
    }
    std::ranges::sort(block.folders, [](const FolderEntry& a, const FolderEntry& b) {
        return std::tie(a.usGroup, a.description) < std::tie(b.usGroup, b.description);
    });
}

std::string groupLine(const FolderGroup& group)
{
    return messageText(selection::text::kGroupLine, {group.name, group.usSelected, group.usFolders});
}

/// The folders of the group, with their selection from the table.
void fillFolderList(const FolderManagerBlock& block, int group)
{
    const win::ListBox folders{block.folderList};
    folders.enableUpdate(false);
    folders.removeAll();
    for (size_t i = 0; i < block.folders.size(); ++i) {
        const FolderEntry& folder = block.folders[i];
        if (group != win::ItemList::kNone && folder.usGroup != group)
            continue;
        const int line = folders.insert(folder.description, win::ItemList::kAtEnd, i);
        if (folder.fSelected)
            folders.select(line);
    }
    folders.enableUpdate(true);
}

void emptyLists(FolderManagerBlock& block)
{
    win::ListBox{block.groupList}.removeAll();
    win::ListBox{block.folderList}.removeAll();
    block.folders.clear();
    block.groups.clear();
}

void paintHeader(win::Window header)
{
    auto painter = win::Painter::beginPaint(header);
    const win::Rect bounds = header.bounds();
    painter.fill(bounds, win::systemColor(win::SystemColor::Dialog));
    // The background is already filled, so a header without a record shows as a blank bar.
    const auto* record = header.data<const HeaderRecord>(0);
    if (!record)
        return;
    int x = record->usLeadingWidth;
    for (const HeaderColumn& column : record->columns) {
        // Width 0 takes the rest of the bar: at 300 wide with a leading width of 4, a sole column
        // starts at 4 and gets 296. Such a column has to come last.
        const int width = column.usWidth != 0 ? column.usWidth : bounds.width - x;
        painter.drawText({x, bounds.y, width, bounds.height}, column.title, win::Align::Left);
        x += width;
    }
}

} // namespace

extern "C" {

void SelInit(FolderManagerBlock* pBlock)
{
    // Halves are cut to whole numbers: a box of 7 by 16 gives a margin of 7, a gap of 8 and a
    // leading width of 3.
    const win::Size box = LibQueryCharBox();
    pBlock->usMargin = static_cast<u16>(box.width);
    pBlock->usGap = static_cast<u16>(box.height / 2);
    pBlock->usColumnGap = static_cast<u16>(box.width);
    pBlock->usLeadingWidth = static_cast<u16>(box.width / 2);
    pBlock->usItemHeight = static_cast<u16>(LibQueryLineHeight());
}

FolderManagerBlock* SelQueryData(win::Window window)
{
    return window.word(0).as<FolderManagerBlock*>();
}

// The notice is posted only after a successful reading, with 0 when there are folders and 1 when
// there are none; both cases return 0. A return of 1 has posted nothing.
u16 SelPrompt(win::Window objectWindow, const PromptRecord* pPrompt, ErrorChain* pChain,
              win::MessageId notice, u16 /*reserved*/)
{
    FolderManagerBlock* block = SelQueryData(objectWindow);
    if (!block || !pPrompt)
        return 1;
    const ErrorLog log{selection::fn::kPrompt, pChain};
    // readFolders appends, so entries left from an earlier search would mix with the new ones.
    block->folders.clear();
    block->groups.clear();
    bool failed = false;
    readFolders(pPrompt->idResult, *block, log, failed);
    if (failed) {
        block->folders.clear();
        block->groups.clear();
        return 1;
    }
    sortTables(*block);
    block->groupHeaderRecord.columns = {{messageText(selection::text::kGroupColumn), 0}};
    block->folderHeaderRecord.columns = {{messageText(selection::text::kFolderColumn), 0}};
    if (block->folders.empty()) {
        MsgBox(objectWindow, selection::text::kNoFolder, win::box::kInformation);
        objectWindow.post(notice, 1);
        return 0;
    }
    objectWindow.post(notice, 0);
    return 0;
}

// Needs the tables from SelPrompt and both list windows in the block, or it returns 0 and leaves
// the lists alone. Each group line carries its table index, which SelRefreshGroups and
// SelControlNotify read back.
u16 SelQueryChoice(win::Window dialog, ErrorChain* /*pChain*/)
{
    FolderManagerBlock* block = SelQueryData(dialog);
    if (!block || !block->groupList || !block->folderList)
        return 0;
    const win::ListBox groups{block->groupList};
    groups.removeAll();
    for (size_t i = 0; i < block->groups.size(); ++i)
        groups.insert(groupLine(block->groups[i]), win::ItemList::kAtEnd, i);
    if (!block->groups.empty())
        groups.select(0);
    // With a single group, kNone lists the whole table, which is the same folders; with several, 0
    // matches the line selected above.
    fillFolderList(*block, block->groups.size() > 1 ? 0 : win::ItemList::kNone);
    return 1;
}

void SelRefreshGroups(win::Window dialog)
{
    FolderManagerBlock* block = SelQueryData(dialog);
    if (!block)
        return;
    const win::ListBox groups{block->groupList};
    // The texts use usSelected as it stands, so the counts must be updated before the call.
    for (int line = 0; line < groups.count(); ++line) {
        const auto index = groups.itemHandle(line).as<size_t>();
        if (index < block->groups.size())
            groups.setItemText(line, groupLine(block->groups[index]));
    }
}

// The folder list is rebuilt from fSelected, so a selection made in the list must reach the table
// before the group changes, or it is gone when the group is shown again. With no group selected
// the list stays as it is.
void SelControlNotify(win::Window dialog, ErrorChain* /*pChain*/)
{
    FolderManagerBlock* block = SelQueryData(dialog);
    if (!block)
        return;
    const int selected = win::ListBox{block->groupList}.selected();
    if (selected != win::ItemList::kNone)
        fillFolderList(*block, win::ListBox{block->groupList}.itemHandle(selected).as<int>());
}

void SelSetState(win::Window window, win::Window objectWindow, u16 flag)
{
    if (flag != 1)
        return;
    FolderManagerBlock* block = SelQueryData(window);
    if (!block)
        block = SelQueryData(objectWindow);
    if (block)
        emptyLists(*block);
}

void SelEnd(win::Window dialog, u16 /*reserved*/, u16 flag, ErrorChain* /*pChain*/)
{
    SelSetState(dialog, {}, flag);
}

win::Answer SelHeaderWndProc(const win::Message& message)
{
    if (message.id == win::msg::kPaint) {
        paintHeader(message.window);
        return 0;
    }
    return win::defaultProc(message);
}

} // extern "C"

} // namespace lumaris
