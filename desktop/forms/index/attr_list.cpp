// The attribute list dialog: the attributes of a user's form for a class, by name and in order, which the
// MoveButtons rearrange. The list is kept as decimal ids with commas between.
#include "desktop/forms/index/attr_list.h"

#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "desktop/forms/index/block.h"
#include "desktop/forms/index/move_button.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/text.h"
#include "outside/desktop-common/window_calls.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/text.h"

namespace lumaris::indexform {
namespace {

struct DialogParms {
    std::string_view initial;
    std::string* work = nullptr;
    const char* name = nullptr;
};

constexpr win::MessageId kEmptyNote = 10461;

std::optional<std::string> systemName(oim::AttrId id)
{
    StringId text = attrlist::kOtherName;
    switch (id) {
    case 30:
        text = attrlist::kName30;
        break;
    case oim::kAttrWorkflow:
        text = attrlist::kName5;
        break;
    case 6:
        text = attrlist::kName6;
        break;
    case oim::kAttrHolder:
        text = attrlist::kName11;
        break;
    default:
        break;
    }
    std::string name;
    if (!LibLoadString(text, name, nullptr))
        return std::nullopt;
    return name;
}

void updateTabStops(win::Window dialog)
{
    const win::Window up = dialog.child(attrlist::kUp);
    const win::Window down = dialog.child(attrlist::kDown);
    const bool downStops = down.isEnabled() || !up.isEnabled();
    SetTabStop(down, downStops);
    SetTabStop(up, !downStops);
}

void showEmptyNote(win::Window dialog)
{
    const std::string caption = messageText(attrlist::kEmptyCaption, {dialog.text()});
    const std::string insert = loadString(attrlist::kEmptyInsert);
    if (caption.empty() || insert.empty())
        return;
    win::messageBox({.owner = dialog,
                     .title = caption,
                     .text = messageText(attrlist::kEmptyNote, {insert}),
                     .style = win::box::kOk | win::box::kWarning | win::box::kHelp,
                     .id = attrlist::kEmptyNote});
}

void onCommand(win::Dialog dialog, DialogParms& parms, u16 command)
{
    const win::ListBox list{dialog.child(attrlist::kList)};
    ErrorChain chain = 0;
    std::string text;
    const u16 made = AttrListToText(list, text, &chain);
    const bool saving = command == attrlist::kSave;
    if (made == 4 && saving) {
        MsgBox(dialog, attrlist::kTooLong, win::box::kOk | win::box::kWarning | win::box::kHelp,
               attrlist::kTooLong);
        return;
    }
    if (made != 0) {
        if (saving)
            MsgBox(dialog, attrlist::kNotSaved, win::box::kOk | win::box::kWarning | win::box::kHelp,
                   attrlist::kNotSaved);
        dialog.end(attrlist::kUnchanged);
        return;
    }
    *parms.work = text;
    if (text == parms.initial) {
        dialog.end(attrlist::kUnchanged);
        return;
    }
    if (saving) {
        dialog.end(attrlist::kSaved);
        return;
    }
    if (parms.name && !AskDiscardChanges(dialog, parms.name, &chain))
        return;
    dialog.end(attrlist::kUnchanged);
}

win::Answer dialogProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    auto* parms = dialog.data<DialogParms>();
    switch (message.id) {
    case win::msg::kInitDialog: {
        const WaitPointer wait;
        parms = message.second.as<DialogParms*>();
        dialog.setWord(0, parms);
        const win::ListBox list{dialog.child(attrlist::kList)};
        ErrorChain chain = 0;
        if (!parms->initial.empty()) {
            if (const u16 code = InsertAttrNames(list, parms->initial, win::ItemList::kAtEnd, &chain);
                code != 0) {
                ErrorLog{attrlist::kFnDialog, &chain}.failure(2, {attrlist::kFnInsertNames, code});
                dialog.end(attrlist::kFailed);
                return 0;
            }
            list.select(0);
        } else {
            dialog.post(kEmptyNote);
            dialog.child(attrlist::kSave).disable();
            SetTabStop(dialog.child(attrlist::kLeave), true);
        }
        LibPositionDialog(win::kDesktop, dialog);
        list.setFocus();
        return 1;
    }
    case win::msg::kCommand: {
        const u16 command = win::CommandEvent::from(message).id;
        if (parms &&
            (command == win::kDialogCancel || command == attrlist::kLeave || command == attrlist::kSave)) {
            onCommand(dialog, *parms, command);
            return 0;
        }
        break;
    }
    case win::msg::kClose:
        dialog.post(win::msg::kCommand, win::kDialogCancel);
        return 0;
    case win::msg::kControl:
        if (win::ControlEvent::from(message).notice == win::Notice::Selected)
            updateTabStops(dialog);
        break;
    case win::msg::kKey:
        switch (win::KeyEvent::from(message).pressed()) {
        case win::Key::Tab:
        case win::Key::Backtab:
        case win::Key::Up:
        case win::Key::Right:
        case win::Key::Down:
            updateTabStops(dialog);
            break;
        default:
            break;
        }
        break;
    case kMovedNotice:
        win::ListBox{dialog.child(attrlist::kList)}.select(message.second.signedHigh());
        updateTabStops(dialog);
        return 0;
    case kEmptyNote:
        showEmptyNote(dialog);
        break;
    default:
        break;
    }
    return win::defaultDialogProc(message);
}

} // namespace

void SetTabStop(win::Window control, bool stop)
{
    const u32 bits = win::style::kGroup | win::style::kTabStop;
    control.setStyle(stop ? bits : 0, bits);
}

u16 InsertAttrNames(win::ListBox list, std::string_view text, int position, ErrorChain* chain)
{
    for (const std::string_view token : tokensOf(text, ",")) {
        const auto id = parseNumber<oim::AttrId>(trimmed(token));
        if (!id)
            continue;
        std::string name;
        if (*id < oim::kFirstDefinedAttr) {
            const auto fixed = systemName(*id);
            if (!fixed)
                return 1;
            name = *fixed;
        } else {
            oim::Reply reply;
            if (reply.call(OIMGETATTRINFO, *id) != Code::Ok) {
                ErrorLog{attrlist::kFnInsertNames, chain}
                    .returning(reply.code())
                    .failure(1, {called::kOimGetAttrInfo, reply});
                return toNumber(reply.code());
            }
            name = reply.as<oim::AttrInfo>()->szName;
        }
        if (LibListInsertItem(list, position, name, *id) < 0)
            return 1;
    }
    return 0;
}

u16 AttrListToText(win::ListBox list, std::string& text, ErrorChain* chain)
{
    text.clear();
    for (int index = 0; index < list.count(); ++index) {
        const auto id = list.itemHandle(index).as<u16>();
        if (id == 0) {
            ErrorLog{attrlist::kFnToText, chain}.returning(1).failure(1);
            return 1;
        }
        const std::string number = std::to_string(id);
        if (text.size() + 1 + number.size() > attrlist::kLongestList)
            return 4;
        LibAppendToList(text, number);
    }
    return 0;
}

bool AskDiscardChanges(win::Window dialog, std::string_view name, ErrorChain* chain)
{
    std::string insert{name};
    if (insert.empty()) {
        insert = loadString(attrlist::kUnnamed);
        if (insert.empty()) {
            ErrorLog{attrlist::kFnAskDiscard, chain}.failure(1, called::kLoadMsg);
            return true;
        }
    }
    return MsgBox(dialog, attrlist::kDiscard,
                  win::box::kYesNo | win::box::kQuestion | win::box::kSecondIsDefault, attrlist::kDiscardHelp,
                  {insert}) == win::BoxAnswer::Yes;
}

int EditAttrList(win::Window owner, char* list, const char* name)
{
    if (!list)
        return attrlist::kFailed;
    const std::string_view initial{list};
    // A list longer than the profile keeps it would be cut when it is stored.
    if (initial.size() > kLongestMessage)
        return attrlist::kFailed;
    std::string work{initial};
    DialogParms parms{initial, &work, name};
    ErrorChain chain = 0;
    RegisterMoveButton(&chain);
    const int result = runDesktopDialog(attrlist::kDialog, dialogProc, owner, &parms);
    if (result == attrlist::kSaved)
        LibCopyText({list, kLongestMessage + 1}, work);
    return result == attrlist::kSaved || result == attrlist::kUnchanged ? result : attrlist::kFailed;
}

} // namespace lumaris::indexform
