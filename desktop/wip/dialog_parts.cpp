/*
 * Supplies the pieces from which the process dialogs are built. storeBlock ties a ProcessBlock to
 * the dialog when it is set up, and blockIn gets it back for later messages. The fill functions
 * load combo boxes from the library's tables and attach a handle to each row; the choice functions
 * turn the text in the field back into that handle. The combo must therefore be filled before a
 * choice is read or preset.
 */
#include "desktop/wip/dialog_parts.h"

#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "desktop/wip/dialogs.h"
#include "desktop/wip/ids.h"
#include "outside/desktop-common/items.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/text.h"

namespace lumaris::wip::dialogparts {

ProcessBlock* blockIn(win::Window dialog)
{
    return dialog.data<ProcessBlock>();
}

win::Window control(win::Window dialog, u16 id)
{
    return dialog.child(id);
}

bool hasText(win::Window dialog, u16 id)
{
    return !trimmed(control(dialog, id).text()).empty();
}

bool isChecked(win::Window dialog, u16 id)
{
    return win::Button{control(dialog, id)}.isChecked();
}

void check(win::Window dialog, u16 id, bool checked)
{
    win::Button{control(dialog, id)}.setChecked(checked);
}

void enable(win::Window dialog, u16 id, bool enabled)
{
    control(dialog, id).enable(enabled);
}

// Meant for the dialog's set-up message, whose second parameter carries the block. On false the
// dialog has already been ended with kDialogInitFailed, so the caller should do no more set-up.
bool storeBlock(win::Window dialog, const win::Message& message, StringId function)
{
    if (dialog.setWord(0, message.second))
        return true;
    ErrorLog log{function};
    log.failure(1, {called::kSetDialogWord, win::lastError()});
    win::Dialog{dialog}.end(kDialogInitFailed);
    return false;
}

// The box is ticked exactly when check-in is offered, and otherwise it is both cleared and
// disabled.
void applyCheckIn(win::Window dialog, u16 id, const ProcessBlock& block)
{
    const bool offered = offersCheckIn(block);
    check(dialog, id, offered);
    enable(dialog, id, offered);
}

void showIcon(win::Window dialog, u16 id)
{
    win::StaticControl icon{control(dialog, id)};
    // The mask limits the change to the bits for the kind of control; the other style bits stay.
    icon.setStyle(win::StaticControl::kIcon, win::StaticControl::kKindMask);
    icon.setIcon(win::systemIcon(win::SystemIcon::Warning));
}

void place(win::Window dialog)
{
    LibPositionDialog(win::kDesktop, dialog, DialogPlace::Centered);
}

win::Answer common(const win::Message& message, Ids ids)
{
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kClose:
        // Posted as a command so that closing the window takes the same path as the cancel button.
        dialog.post(win::msg::kCommand, ids.cancel);
        return 0;
    case win::msg::kCommand: {
        const u16 id = win::CommandEvent::from(message).id;
        // Both ways of cancelling end the dialog with the dialog's own cancel id, so its caller
        // has one value to test.
        if (id == ids.cancel || id == win::kDialogCancel) {
            dialog.end(ids.cancel);
            return 0;
        }
        return 0;
    }
    default:
        return win::defaultDialogProc(message);
    }
}

bool tabKeys(const win::Message& message, u16 ok, u16 cancel, u16 first, u16 last)
{
    if (message.id != win::msg::kKey)
        return false;
    const win::KeyEvent key = win::KeyEvent::from(message);
    if (key.pressed() != win::Key::Tab && key.pressed() != win::Key::Backtab)
        return false;
    return LibDlgTabKeys(message.window, key, ok, cancel, first, last);
}

bool isChange(const win::Message& message)
{
    if (message.id != win::msg::kControl)
        return false;
    const win::Notice notice = win::ControlEvent::from(message).notice;
    return notice == win::Notice::Changed || notice == win::Notice::Clicked ||
           notice == win::Notice::Selected;
}

bool fillWorkbaskets(win::Window dialog, u16 id, ProcessBlock& block)
{
    ErrorLog log{fn::kFillWorkbaskets};
    const auto* table = block.library->workbaskets(log.chain());
    if (!table)
        return false;
    win::ComboBox list{control(dialog, id)};
    list.entry().setLimit(oim::kLongestName);
    for (const WorkbasketEntry& entry : *table) {
        // The row's handle points into the library's table, so that table must stay in place while
        // the dialog is open.
        const int at = LibListInsertItem(list, win::ItemList::kAscending, entry.name, &entry);
        if (at < 0)
            return log.failure(1, {called::kInsertListItem, at}).answer(false);
    }
    return true;
}

bool fillWorkflows(win::Window dialog, u16 id, ProcessBlock& block)
{
    ErrorLog log{fn::kFillWorkflows};
    const auto* table = block.library->workflows(log.chain());
    if (!table)
        return false;
    win::ComboBox list{control(dialog, id)};
    list.entry().setLimit(oim::kLongestName);
    for (const WorkflowEntry& entry : *table) {
        // Here the handle is the workflow's number, not a pointer to its entry.
        const int at = LibListInsertItem(list, win::ItemList::kAscending, entry.name, entry.number);
        if (at < 0)
            return log.failure(1, {called::kInsertListItem, at}).answer(false);
    }
    return true;
}

// Works from the text in the field, so a typed name counts as much as a picked one. With a row
// "Claims", typing " claims " finds it; blank text or a name that isn't listed gives nothing.
std::optional<win::Param> chosen(win::Window dialog, u16 id)
{
    const win::ComboBox list{control(dialog, id)};
    const std::string text{trimmed(list.text()).substr(0, oim::kLongestName)};
    if (text.empty())
        return std::nullopt;
    const int found = list.find(text, win::Case::Ignored);
    if (found == win::ItemList::kNone)
        return std::nullopt;
    return list.itemHandle(found);
}

// Only for a combo filled by fillWorkbaskets. A workflow row holds a number, which would be taken
// for a pointer here.
const WorkbasketEntry* chosenWorkbasket(win::Window dialog, u16 id)
{
    const auto handle = chosen(dialog, id);
    return handle ? handle->as<const WorkbasketEntry*>() : nullptr;
}

void selectWorkbasket(win::Window dialog, u16 id, const ItemId& workbasket)
{
    const win::ComboBox list{control(dialog, id)};
    for (int i = 0; i < list.count(); ++i)
        if (const auto* entry = list.itemHandle(i).as<const WorkbasketEntry*>();
            entry && LibIdEqual(entry->id, workbasket)) {
            list.select(i);
            // The name is also written into the field because chosen reads the field's text. If no
            // row matches, the combo stays as it was.
            list.setText(entry->name);
            return;
        }
}

std::optional<u32> readPriority(win::Window dialog, u16 id)
{
    u32 value = 0;
    // Both limits are themselves valid priorities.
    if (!LibQueryNumericField(dialog, id, value) || value < kLowestPriority || value > kHighestPriority)
        return std::nullopt;
    return value;
}

// Asks for the first selected item only, so the selection must not be empty. Nothing with `failed`
// untouched means that the item is in no workbasket. `failed` is never set to false here, so the
// caller must do that first.
std::optional<u16> storedPriority(const ProcessBlock& block, StringId function, u16 sequence, bool& failed)
{
    ErrorLog log{function};
    oim::Reply reply{log.value()};
    const Code code = reply.call(OIMGETWORKBASKETITEMPRIORITY, block.id(0));
    if (code == Code::Ok)
        return reply.aux();
    if (code != Code::NotInWorkbasket) {
        log.failure(sequence, {called::kOimGetWorkbasketItemPriority, reply});
        failed = true;
    }
    return std::nullopt;
}

void comboOkRule(win::Window dialog, u16 combo, u16 ok)
{
    // Any text that isn't blank enables the button, even a name that isn't listed, so the choice
    // still has to be checked afterwards.
    enable(dialog, ok, hasText(dialog, combo));
}

} // namespace lumaris::wip::dialogparts
