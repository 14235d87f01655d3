// Automatic foldering: an item of a class that names a folder class and a key attribute is filed into
// every folder whose key has the item's value, fills their empty attributes, and leaves the folders of
// its previous value. When no folder matches, the user may make one. Runs on the save thread.
#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "desktop/forms/index/block.h"
#include "desktop/forms/index/ids.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/desktop-common/text.h"
#include "outside/desktop-common/window_calls.h"
#include "outside/item-manager/criteria.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_object.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/text.h"

namespace lumaris::indexform {
namespace {

/// How much of the folder's description the title of the list choice shows.
constexpr size_t kLongestFolderDescription = 254;

bool isLocked(const oim::Reply& reply)
{
    return reply.code() == Code::DatabaseLocked;
}

FileAnswer failedCall(const ErrorLog& log, u16 step, StringId called, const oim::Reply& reply)
{
    log.failure(step, {called, reply});
    return isLocked(reply) ? FileAnswer::Locked : FileAnswer::Failed;
}

struct FolderValue {
    oim::AttrId attribute = 0;
    std::optional<std::string> stored; ///< Nothing when the text is no value of the type.
};

/// The folders of the class whose key is exactly this stored value.
std::optional<std::vector<ItemId>> searchFolders(oim::ClassId folderClass, oim::AttrId key,
                                                 std::string_view stored, const ErrorLog& log, u16 step,
                                                 FileAnswer& failure)
{
    oim::Criteria criteria;
    criteria.addClass(folderClass).add(key, stored);
    oim::Reply reply{log.value()};
    if (reply.call(OIMSEARCH, oim::Filter{.usKind = oim::KindFilter::Folders}, oim::ClassId{0},
                   criteria.bytes(), Bytes{}, oim::ListKind::Ids, kernel::SemaphoreHandle{},
                   oim::Match::Exact) != Code::Ok) {
        failure = failedCall(log, step, called::kOimSearch, reply);
        return std::nullopt;
    }
    const auto hits = reply.list<ItemId>();
    return std::vector<ItemId>{hits.begin(), hits.end()};
}

/// The form's values of the attributes that the folder class has too.
std::optional<std::vector<FolderValue>> folderAttrList(Block& block, oim::ClassId folderClass,
                                                       const ErrorLog& outer, FileAnswer& failure)
{
    const ErrorLog log{fn::kFolderAttrList, outer.chain()};
    oim::Reply reply{log.value()};
    if (reply.call(OIMGETCLASSINFO, folderClass) != Code::Ok) {
        failure = failedCall(log, 1, called::kOimGetClassInfo, reply);
        return std::nullopt;
    }
    const auto& folderAttrs = reply.as<oim::ClassInfo>()->attrs;
    std::vector<FolderValue> values;
    for (const ClassAttrEntry& attr : block.attrs()) {
        if (!attr.hasField() || attr.sField >= block.usFieldCount ||
            std::ranges::find(folderAttrs, attr.usAttrId, &oim::ClassAttr::usAttrId) == folderAttrs.end())
            continue;
        std::string stored;
        const bool converted =
            LibAttrFromText(block.field(attr.sField).text(), attr.usType, stored, log.chain());
        values.push_back({attr.usAttrId, converted ? std::optional{stored} : std::nullopt});
    }
    if (values.empty()) {
        log.failure(2);
        failure = FileAnswer::Failed;
        return std::nullopt;
    }
    return values;
}

/// Writes the item's values into the folder's empty attributes. True when all went well.
bool fillFolder(const ItemId& folder, const std::vector<FolderValue>& values, const ErrorLog& log)
{
    oim::Reply open{log.value()};
    if (open.call(OIMOPENITEM, folder, oim::ItemAccess::Update) != Code::Ok) {
        if (open.code() != Code::ItemHeld)
            log.failure(142, {called::kOimOpenItem, open});
        return false;
    }
    const oim::ItemHandle handle = open.aux();
    bool sound = true;
    for (const FolderValue& value : values) {
        oim::Reply read{log.value()};
        if (read.call(OIMREADITEMATTR, handle, value.attribute) != Code::Ok) {
            log.failure(143, {called::kOimReadItemAttr, read});
            sound = false;
            continue;
        }
        if (!read.text().empty() || !value.stored)
            continue;
        oim::Reply write{log.value()};
        if (write.call(OIMWRITEITEMATTR, handle, value.attribute, value.stored->c_str()) != Code::Ok) {
            log.failure(144, {called::kOimWriteItemAttr, write});
            sound = false;
        }
    }
    oim::Reply close{log.value()};
    if (close.call(OIMCLOSEITEM, handle, oim::CloseMode::Save) != Code::Ok) {
        log.failure(145, {called::kOimCloseItem, close});
        sound = false;
    }
    return sound;
}

FileAnswer handleNoMatch(Block& block, oim::ClassId folderClass, std::string_view key, const ErrorLog& outer)
{
    const ErrorLog log{fn::kHandleNoMatch, outer.chain()};
    // A form that was closed meanwhile asks nobody.
    const int choice = block.window.alive() ? runNoMatchDialog(block, key) : int{kDoNotFile};
    if (choice == win::kDialogCancel)
        return FileAnswer::Cancelled;
    if (choice != kCreateFolder && choice != kCreateAndShow)
        return FileAnswer::Filed;

    FileAnswer failure = FileAnswer::Failed;
    const auto values = folderAttrList(block, folderClass, log, failure);
    if (!values) {
        log.failure(35, fn::kFolderAttrList);
        return failure;
    }
    std::vector<oim::AttrValue> list;
    for (const FolderValue& value : *values)
        list.push_back({value.attribute, value.stored ? value.stored->c_str() : nullptr});
    oim::Reply created{log.value()};
    if (created.call(OIMCREATEITEM, oim::ItemType::Folder, folderClass, std::span{list}) != Code::Ok)
        return failedCall(log, 1, called::kOimCreateItem, created);
    const ItemId folder = created.id();
    oim::Reply added{log.value()};
    if (added.call(OIMADDFOLDERITEM, folder, block.idItem) != Code::Ok)
        return failedCall(log, 3, called::kOimAddFolderItem, added);

    if (choice == kCreateAndShow) {
        LibIdCopy(block.idShow, folder);
        const int target = runTargetListDialog(block);
        if (target == win::kDialogCancel)
            LibIdClear(block.idShow);
        else if (target != win::kDialogOk)
            block.hwndTargetList = {};
    }
    routeAfterIndexing(block, folderClass, folder, true, log.chain());
    return FileAnswer::Filed;
}

/// What the no-match dialog is created with.
struct NoMatchParms {
    Block* block;
    std::string key;
};

win::Answer noMatchProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog: {
        win::alarm(win::Alarm::Warning);
        const auto* parms = message.second.as<const NoMatchParms*>();
        dialog.setWord(0, parms->block);
        const win::Window text = dialog.child(kNoMatchText);
        std::array<char, kLongestMessage + 1> filled{};
        InsertMsg(text.text(), filled, {parms->key});
        text.setText(filled.data());
        win::Button{dialog.child(kCreateFolder)}.setChecked();
        LibPositionDialog(win::kDesktop, dialog);
        return 0;
    }
    case win::msg::kCommand:
        if (win::CommandEvent::from(message).id == win::kDialogOk) {
            for (const u16 id : {kCreateFolder, kCreateAndShow, kDoNotFile}) {
                if (win::Button{dialog.child(id)}.isChecked()) {
                    dialog.end(id);
                    return 0;
                }
            }
        }
        break;
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        if (event.notice == win::Notice::DoubleClicked &&
            (event.id == kCreateFolder || event.id == kCreateAndShow || event.id == kDoNotFile)) {
            dialog.end(event.id);
            return 0;
        }
        break;
    }
    case win::msg::kQueryKeysHelp: {
        // The document frame that holds the form knows which keys are in use around it.
        const Block* block = dialog.data<Block>();
        const win::Window frame = block && block->formFrame() ? block->formFrame().parent() : win::Window{};
        return frame ? keysHelpPanel(frame) : u16{shared::kListKeysHelp};
    }
    default:
        break;
    }
    return win::defaultDialogProc(message);
}

win::Answer targetListProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog: {
        Block& block = *message.second.as<Block*>();
        dialog.setWord(0, &block);
        const win::ListBox list{dialog.child(shared::kListChoiceList)};
        const win::Window ownFrame = block.formFrame() ? block.formFrame().topLevel() : win::Window{};
        bool listed = false;
        for (const win::Window frame : win::kDesktop.children()) {
            if (frame == ownFrame || !isListObjectWindow(frame))
                continue;
            const int index = list.insert(frame.text().substr(0, 128), win::ItemList::kAscending);
            if (index < 0)
                break;
            if (frame.isVisible()) {
                list.setItemHandle(index, win::Frame{frame}.client());
                listed = true;
            }
        }
        if (!listed) {
            dialog.end(shared::kNewListButton);
            return 0;
        }
        list.select(0);
        std::string description;
        if (!LibItemDescription(block.idShow, kLongestFolderDescription, description, nullptr))
            description = " ";
        dialog.setText(messageText(shared::kShowFolderTitle, {description}));
        LibPositionDialog(win::kDesktop, dialog);
        list.setFocus();
        return 1;
    }
    case win::msg::kCommand: {
        const u16 id = win::CommandEvent::from(message).id;
        if (id == win::kDialogOk) {
            const win::ListBox list{dialog.child(shared::kListChoiceList)};
            const int selected = list.selected();
            if (selected == win::ItemList::kNone)
                return 0;
            if (auto* block = dialog.data<Block>())
                block->hwndTargetList = list.itemHandle(selected).as<win::Window>();
            dialog.end(win::kDialogOk);
            return 0;
        }
        if (id == win::kDialogCancel || id == shared::kNewListButton) {
            dialog.end(id);
            return 0;
        }
        break;
    }
    case win::msg::kControl:
        if (win::ControlEvent::from(message).notice == win::Notice::Enter) {
            dialog.post(win::msg::kCommand, win::kDialogOk);
            return 0;
        }
        break;
    default:
        break;
    }
    return win::defaultDialogProc(message);
}

} // namespace

bool isListObjectWindow(win::Window frame)
{
    const win::Window client = win::Frame{frame}.client();
    return client && client.isVisible() && client.className() == kListWindowClass;
}

int runNoMatchDialog(Block& block, std::string_view key)
{
    const NoMatchParms parms{&block, std::string{key}};
    return runDesktopDialog(kNoMatchDialog, noMatchProc, block.window, &parms);
}

int runTargetListDialog(Block& block)
{
    return runDesktopDialog(shared::kListChoiceDialog, targetListProc, block.window, &block);
}

FileAnswer fileIntoFolders(Block& block, HitList& hits, ErrorChain* chain)
{
    ErrorLog log{fn::kFileIntoFolders, chain};
    log.returning(1);
    const auto folderClass = readFolderNumber(block.usCurClass, log.chain());
    if (!folderClass)
        return log.failure(1, fn::kReadFolderNumber).answer(FileAnswer::Failed);
    if (*folderClass == 0)
        return block.usCurClass == block.usReportedClass ? FileAnswer::Unchanged : FileAnswer::Filed;
    const auto key = readFolderKeyAttr(block.usCurClass, log.chain());
    if (!key)
        return log.failure(2, fn::kReadFolderKeyAttr).answer(FileAnswer::Failed);
    if (*key == 0)
        return FileAnswer::Failed;
    const i16 field = block.fieldOfAttr(*key);
    if (field <= 0 || field >= block.usFieldCount)
        return FileAnswer::Failed;
    const std::string value{block.field(field).text()};
    if (value.empty())
        return FileAnswer::Filed;
    if (block.folderKeyCopy && block.usCurClass == block.usReportedClass && *block.folderKeyCopy == value)
        return FileAnswer::Unchanged;

    const ClassAttrEntry* attr = block.attrOfField(field);
    std::string stored;
    if (!attr || !LibAttrFromText(value, attr->usType, stored, log.chain()))
        return log.failure(15).answer(FileAnswer::Failed);
    FileAnswer failure = FileAnswer::Failed;
    const auto found = searchFolders(*folderClass, *key, stored, log, 5, failure);
    if (!found)
        return failure;
    if (found->empty())
        return handleNoMatch(block, *folderClass, value, log);

    const auto values = folderAttrList(block, *folderClass, log, failure);
    if (!values)
        return log.failure(53, {fn::kFolderAttrList, failure}).answer(failure);
    bool warn = false;
    for (const ItemId& folder : *found) {
        oim::Reply added{log.value()};
        const Code code = added.call(OIMADDFOLDERITEM, folder, block.idItem);
        if (code != Code::Ok && code != Code::AlreadyInFolder)
            return failedCall(log, 14, called::kOimAddFolderItem, added);
        warn |= !fillFolder(folder, *values, log);
    }
    if (warn) {
        const ScopedHelp help{block.window};
        MsgBox(block.window, text::kFolderWarning, win::box::kOk | win::box::kWarning | win::box::kHelp,
               text::kFolderWarning);
    }
    hits.ids = *found;
    return FileAnswer::Filed;
}

FileAnswer removeFromOldFolders(Block& block, const HitList& hits, ErrorChain* chain)
{
    ErrorLog log{fn::kRemoveFromOldFolders, chain};
    log.returning(1);
    if (!block.folderKeyCopy || block.folderKeyCopy->empty())
        return FileAnswer::Filed;
    const auto folderClass = readFolderNumber(block.usReportedClass, log.chain());
    if (!folderClass)
        return log.failure(1, fn::kReadFolderNumber).answer(FileAnswer::Failed);
    if (*folderClass == 0)
        return FileAnswer::Filed;
    const auto key = readFolderKeyAttr(block.usReportedClass, log.chain());
    if (!key)
        return log.failure(2, fn::kReadFolderKeyAttr).answer(FileAnswer::Failed);
    if (*key == 0)
        return FileAnswer::Failed;
    std::string stored;
    if (!LibAttrFromText(*block.folderKeyCopy, block.folderKeyType, stored, log.chain()))
        return FileAnswer::Failed;
    FileAnswer failure = FileAnswer::Failed;
    const auto old = searchFolders(*folderClass, *key, stored, log, 3, failure);
    if (!old)
        return failure;
    for (const ItemId& folder : *old) {
        if (std::ranges::any_of(hits.ids, [&](const ItemId& hit) { return LibIdEqual(hit, folder); }))
            continue;
        oim::Reply removed{log.value()};
        const Code code = removed.call(OIMREMOVEFOLDERITEM, folder, block.idItem);
        if (code == Code::ItemHeld)
            MsgBox(block.window, text::kOldFolderHeld, win::box::kOk | win::box::kWarning,
                   boxhelp::kOldFolderHeld);
        else if (code != Code::Ok && code != Code::NotInFolder)
            log.failure(8, {called::kOimRemoveFolderItem, removed});
    }
    return FileAnswer::Filed;
}

} // namespace lumaris::indexform

namespace lumaris {

win::Answer FOLDERNOMATCHDLGPROC(const win::Message& message)
{
    return indexform::noMatchProc(message);
}

win::Answer SELECTLOWDLGPROC(const win::Message& message)
{
    return indexform::targetListProc(message);
}

} // namespace lumaris
