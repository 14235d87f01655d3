/*
 * Runs the dialog that stores a file or a pseudo source as an object and files it as a new item.
 * runInput starts the libraries, logs on and opens the main dialog; mainDialogProc passes messages
 * to mainCommand and mainControl, which work on one shared CdInputState. The smaller dialogs leave
 * index values, storage group and workbasket in that state, where create and fileObject find them.
 * updateButtons follows changes in the main dialog's lists and check boxes, because it derives the
 * enabled buttons and the shown path from the controls as they stand.
 */
#include "codeddata/input/input.h"

#include "base/utility/startup.h"
#include "codeddata/input/chooser.h"
#include "codeddata/input/ids.h"
#include "codeddata/library/entries.h"
#include "codeddata/utility/national.h"
#include "codeddata/utility/store_lookups.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/profile.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/queue.h"
#include "store/access.h"
#include "store/catalog.h"
#include "store/records.h"

#include <cstring>

namespace lumaris::coded::input {
namespace {

constexpr std::string_view kPositionApplication = "LM2CDINP";
constexpr std::string_view kPositionKey = "WINDOWPOSITION";
/// flags, height, width, y, x and two window handles, which are always 0 here
constexpr size_t kPositionSize = 18;
constexpr u16 kMessageSize = 256;
// Used as the entry limit of an attribute for which longestValue answers 0.
constexpr u16 kUnsizedValue = 16;
constexpr const char* kResourcesEntry = "ModuleResources";
using ResourcesEntry = const win::Resources*();

/// One attribute of the chosen index class, with what the index dialog gave it.
struct Attribute {
    oim::AttrId id = 0;
    u16 flags = 0;
    std::string name;
    oim::AttrType type = oim::AttrType::Text;
    // The most characters taken from the entry field; indexClassChosen never leaves it at 0.
    u16 longest = 0;
    // The text as entered, without trailing blanks, shown again when the attribute is next chosen.
    std::string typed;
    // What goes into the item: the normalised date or time, otherwise the typed text. If it is
    // empty, fileObject leaves the attribute out.
    std::string value;
};

// Lives in runInput for as long as the main dialog runs, and reaches the main, index, storage
// group and workbasket dialogs as a pointer in their start data. The resources and the classes are
// only borrowed, the classes until CDTERM ends the library.
struct CdInputState {
    const win::Resources* resources = nullptr;
    CdClassList* classes = nullptr;
    win::Dialog dialog;
    SourceChooser chooser;
    // 0 while no index class is loaded, which is also the case after its information could not be
    // read.
    oim::ClassId indexClass = 0;
    std::vector<Attribute> attributes;
    // 0 stands for no storage group.
    u16 storageGroup = 0;
    // Empty when the new item is to go into no workbasket.
    ItemId workbasket;
    std::vector<ItemId> workbaskets; ///< while the workbasket dialog is open
};

// A missing table and a missing text both give an empty string. errorBox depends on this when
// runInput calls it before there are resources.
std::string resourceText(const win::Resources* resources, u16 id)
{
    const auto text = resources ? resources->string(id) : std::nullopt;
    return text ? std::string{*text} : std::string{};
}

CdStatus statusOf(InputCode code, Subsystem subsystem, u16 returnCode)
{
    // The braces zero the fields that are not set below.
    CdStatus status{};
    status.code = toNumber(code);
    status.subsystem = toNumber(subsystem);
    status.returnCode = returnCode;
    return status;
}

void errorBox(win::Window owner, const win::Resources* resources, CdStatus status)
{
    // Zeroed, so the box has an empty text if CDGETMESSAGE writes nothing.
    char text[kMessageSize] = {};
    CDGETMESSAGE(status, 1, text, kMessageSize);
    const std::string title = resourceText(resources, kErrorTitle);
    win::messageBox(
        {.owner = owner, .title = title, .text = text, .style = win::box::kOk | win::box::kError});
}

void fail(const CdInputState& state, InputCode code, Subsystem subsystem, u16 returnCode)
{
    errorBox(state.dialog, state.resources, statusOf(code, subsystem, returnCode));
}

void failByItemManager(const CdInputState& state, InputCode code, Code beneath)
{
    fail(state, code, Subsystem::ItemManager, toNumber(beneath));
}

// Reads the pointer that a dialog's initialisation puts into window word 0. The index dialog sets
// no such word and works through the handles of its list instead.
CdInputState* stateOf(win::Window dialog)
{
    return dialog.word(0).as<CdInputState*>();
}

win::ListBox listOf(win::Window dialog, u16 id)
{
    return win::ListBox{dialog.child(id)};
}

bool isChecked(win::Window dialog, u16 id)
{
    return win::Button{dialog.child(id)}.isChecked();
}

// The handle is turned into a pointer unchecked, so T must match what was inserted, and the
// elements must stay in place while the list refers to them. Without a selection the answer is
// null.
template <typename T>
T* selectedHandle(win::Window dialog, u16 id)
{
    const win::ListBox list = listOf(dialog, id);
    const int index = list.selected();
    return index == win::ItemList::kNone ? nullptr : list.itemHandle(index).as<T*>();
}

const ClassEntry* selectedClass(win::Window dialog)
{
    return selectedHandle<const ClassEntry>(dialog, kClassList);
}

std::optional<oim::ClassId> selectedIndexClass(win::Window dialog)
{
    const win::ListBox list = listOf(dialog, kIndexClassList);
    const int index = list.selected();
    if (index == win::ItemList::kNone)
        return std::nullopt;
    // This list's handles hold the class number itself, not a pointer.
    return static_cast<oim::ClassId>(list.itemHandle(index).as<uptr>());
}

/// A class that converts through a content class stores no packed stream, so it takes no storage group.
bool convertsToContentClass(win::Window dialog)
{
    const ClassEntry* entry = selectedClass(dialog);
    return entry && isChecked(dialog, kConvertBox) && entry->conversion == Conversion::ContentClass;
}

void clearByteCount(win::Window dialog)
{
    dialog.child(kByteCount).setText("");
    dialog.child(kByteLabel).disable();
}

// Takes its facts from the controls and the chooser, so it has to run after classChosen,
// indexClassChosen or chooserNotice has changed them.
void updateButtons(const CdInputState& state)
{
    const win::Window dialog = state.dialog;
    const bool chosen =
        !dialog.child(kDirectoryText).text().empty() && !dialog.child(kFileText).text().empty();
    const bool creatable = chosen && selectedClass(dialog) && selectedIndexClass(dialog);
    // Size and storing by reference need a real file and no conversion on top of what Create
    // needs. With the clipboard as source, Create can be enabled while these two stay disabled.
    const bool sizable = creatable && !isPseudoSource(state.chooser) && !isChecked(dialog, kConvertBox);
    dialog.child(kCreateButton).enable(creatable);
    dialog.child(kSizeButton).enable(sizable);
    dialog.child(kReferenceBox).enable(sizable);
    // create reads the box even when it is disabled, so a tick left from an earlier choice would
    // still count.
    if (!sizable)
        win::Button{dialog.child(kReferenceBox)}.setChecked(false);
    dialog.child(kStorageButton).enable(!convertsToContentClass(dialog));
    const std::string directory = dialog.child(kDirectoryText).text();
    const std::string file = dialog.child(kFileText).text();
    std::string path = directory;
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    path += file;
    // This path is for display only; makeDocumentPath builds the one that is stored. A path of
    // kPathBuffer characters or more is shown as an empty text.
    dialog.child(kPathText).setText(chosen && path.size() < kPathBuffer ? path : std::string{});
    // A count shown earlier belongs to the choice before this change.
    clearByteCount(dialog);
}

void fillClasses(CdInputState& state)
{
    const win::ListBox list = listOf(state.dialog, kClassList);
    list.removeAll();
    // The handles point at the library's own entries, so the class list must stay loaded and
    // unchanged while this list shows it.
    for (const ClassEntry& entry : state.classes->classes)
        list.insert(entry.name, win::ItemList::kAscending, &entry);
    list.select(0);
}

// Any failure ends the filling at once: the rows inserted so far stay, and the selection at the
// end is not made.
void fillIndexClasses(CdInputState& state)
{
    const win::ListBox list = listOf(state.dialog, kIndexClassList);
    list.removeAll();
    oim::Reply all;
    if (const Code code = all.call(OIMENUMERATECLASSES, oim::kAllSystems); code != Code::Ok)
        return failByItemManager(state, InputCode::ClassesFailed, code);
    for (const oim::ClassId id : all.list<oim::ClassId>()) {
        oim::Reply info;
        if (const Code code = info.call(OIMGETCLASSINFO, id); code != Code::Ok)
            return failByItemManager(state, InputCode::ClassInfoFailed, code);
        list.insert(info.as<oim::ClassInfo>()->szName, win::ItemList::kAscending, uptr{id});
    }
    list.select(0);
}

void classChosen(CdInputState& state)
{
    const win::Window dialog = state.dialog;
    const ClassEntry* entry = selectedClass(dialog);
    SourceChooser& chooser = state.chooser;
    // Only classes that convert plain text or printer data may take a pseudo source. The others
    // get 0 offered sources, and the directory list then shows none.
    const bool convertsText =
        entry && (entry->conversion == Conversion::PlainText || entry->conversion == Conversion::PrinterData);
    chooser.offered = convertsText ? static_cast<u16>(chooser.pseudoSources.size()) : 0;
    chooser.filePatterns = entry ? entry->filePattern : std::string{};
    chooser.filterClass = entry;
    if (isPseudoSource(chooser) && !convertsText) {
        // A pseudo source that this class cannot take gives way to the directory that was current.
        chooser.sourceType = kRealDirectory;
        dialog.child(kDirectoryText).setText(chooser.currentDirectory);
    }
    // Comes after the patterns, the filter class and the offered count are set, because both lists
    // are refilled from them.
    refillDirectories(chooser, dialog);
    // Without a program the convert box is ticked and locked. With a program it starts unticked,
    // and the user can tick it only if the class has a conversion.
    const bool noProgram = !entry || entry->program.empty();
    win::Button{dialog.child(kConvertBox)}.setChecked(noProgram);
    dialog.child(kConvertBox)
        .enable(entry && entry->conversion != Conversion::None && !entry->program.empty());
}

void indexClassChosen(CdInputState& state)
{
    // Emptied before the first call that can fail, so a failure cannot leave the previous class's
    // attributes beside the new selection. Values typed for the previous class go with them.
    state.attributes.clear();
    state.indexClass = 0;
    const auto id = selectedIndexClass(state.dialog);
    state.dialog.child(kIndexButton).disable();
    if (!id)
        return;
    oim::Reply info;
    if (const Code code = info.call(OIMGETCLASSINFO, *id); code != Code::Ok)
        return failByItemManager(state, InputCode::ClassInfoFailed, code);
    // Collected apart and moved into the state at the end. If the third of five attributes cannot
    // be read, the state holds none of them instead of two.
    std::vector<Attribute> attributes;
    for (const oim::ClassAttr& pair : info.as<oim::ClassInfo>()->attrs) {
        oim::Reply described;
        if (const Code code = described.call(OIMGETATTRINFO, pair.usAttrId); code != Code::Ok)
            return failByItemManager(state, InputCode::AttributeInfoFailed, code);
        const oim::AttrInfo& attr = *described.as<oim::AttrInfo>();
        const u16 longest = oim::longestValue(attr.usType, attr.usLength);
        attributes.push_back({.id = pair.usAttrId,
                              .flags = pair.fsFlags,
                              .name = attr.szName,
                              .type = attr.usType,
                              .longest = longest == 0 ? kUnsizedValue : longest});
    }
    state.indexClass = *id;
    state.attributes = std::move(attributes);
    state.dialog.child(kIndexButton).enable(!state.attributes.empty());
}

// create passes this to CDLMSCREATEOBJECT with its state as `data`, so the cast holds only for
// that type. The start of the work enables the byte label, each member shows its path first, and
// other events show the offset reached.
u16 showProgress(u16 event, void* data, const char* path, const kernel::FileStatus*, u32, u32, u32 offset)
{
    const win::Window dialog = static_cast<CdInputState*>(data)->dialog;
    switch (static_cast<ProgressEvent>(event)) {
    case ProgressEvent::Start:
        dialog.child(kByteLabel).enable();
        break;
    case ProgressEvent::BeforeMember:
        dialog.child(kPathText).setText(path ? path : "");
        break;
    default:
        dialog.child(kByteCount).setText(std::to_string(offset));
        break;
    }
    return 0;
}

/// Files the stored object as a new item, and puts the item into the workbasket. Whatever fails leaves
/// neither the item nor the object.
bool fileObject(CdInputState& state, u32 object)
{
    // The item refers to its object by the number in decimal text, 4711 as "4711". The string has
    // a name of its own because `values` is given a pointer to its characters, which must last
    // until the item is created.
    const std::string handle = std::to_string(object);
    std::vector<oim::AttrValue> values;
    // Attributes without a value are not sent at all.
    for (const Attribute& attribute : state.attributes)
        if (!attribute.value.empty())
            values.push_back({attribute.id, attribute.value.c_str()});
    values.push_back({oim::kAttrObject, handle.c_str()});
    // The outcome of the deletion is ignored, because the message is about the failure that led to
    // it.
    const auto dropObject = [&] {
        LmsStatus status;
        (void)callSync(LmsDeleteObject, &status, static_cast<HOBJ>(object));
    };
    oim::Reply reply;
    if (const Code code = reply.call(OIMCREATEITEM, oim::ItemType::Document, state.indexClass,
                                     std::span<const oim::AttrValue>{values});
        code != Code::Ok) {
        // The object is dropped before the message box opens, so it does not wait for the user's
        // answer.
        dropObject();
        failByItemManager(state, InputCode::ItemFailed, code);
        return false;
    }
    const ItemId item = reply.id();
    if (!state.workbasket.empty()) {
        const Code code =
            oim::Reply{}.call(OIMADDWORKBASKETITEM, state.workbasket, item, i16{0}, oim::Confirmed::Yes);
        // The item goes before the object, since the item carries the object's number. Both
        // deletions come before the message.
        if (code != Code::Ok) {
            (void)oim::Reply{}.call(OIMDELETEITEM, item);
            dropObject();
            failByItemManager(state, InputCode::WorkbasketAddFailed, code);
            return false;
        }
    }
    return true;
}

void create(CdInputState& state)
{
    const win::Window dialog = state.dialog;
    const ClassEntry* entry = selectedClass(dialog);
    // A selected row is not enough: indexClass is also 0 when indexClassChosen could not read that
    // class, and then nothing is stored.
    if (!entry || state.indexClass == 0)
        return;
    const bool convert = isChecked(dialog, kConvertBox);
    const bool byReference = isChecked(dialog, kReferenceBox);
    // The return code is unsigned, so only a positive system code is passed on: 5 stays 5, while
    // kNotAvailable, which is -1, becomes 0.
    if (const int code = makeDocumentPath(state.chooser, dialog); code != 0)
        return fail(state, InputCode::SourceFailed, Subsystem::System, code > 0 ? static_cast<u16>(code) : 0);
    // Group 0 overrides the user's choice here, matching the storage button, which updateButtons
    // disables in this case.
    const u16 group = convertsToContentClass(dialog) ? 0 : state.storageGroup;
    u32 object = 0;
    CdStatus status{};
    const u16 stored = CDLMSCREATEOBJECT(
        state.classes, &object, convert ? 1 : 0, nullptr, 0, 0, group, state.chooser.documentPath.c_str(),
        entry->name.c_str(), byReference ? 1 : 0, showProgress, &state, nullptr, nullptr, nullptr, status);
    // Stands before the test of the result so that the temporary file is removed after success and
    // failure alike. For a real file it does nothing.
    dropTemporaryFile(state.chooser, dialog);
    if (stored != 0)
        return errorBox(dialog, state.resources, status);
    // The text replaces the path that the display had in this control.
    if (fileObject(state, object))
        dialog.child(kPathText).setText(resourceText(state.resources, kStoredText));
}

void size(CdInputState& state)
{
    const win::Window dialog = state.dialog;
    // An early return below then leaves no old count on the screen.
    clearByteCount(dialog);
    const ClassEntry* entry = selectedClass(dialog);
    // No temporary file has to be dropped afterwards, because updateButtons disables the size
    // button while a pseudo source is chosen. The path is that of the user's own file.
    if (!entry || makeDocumentPath(state.chooser, dialog) != 0)
        return;
    u32 length = 0;
    CdStatus status{};
    if (CDGETOBJECTSIZE(state.classes, state.chooser.documentPath.c_str(), entry->name.c_str(),
                        isChecked(dialog, kReferenceBox) ? 1 : 0, &length, nullptr, nullptr, nullptr,
                        status) != 0)
        return errorBox(dialog, state.resources, status);
    dialog.child(kByteCount).setText(std::to_string(length));
    dialog.child(kByteLabel).enable();
}

void refresh(CdInputState& state)
{
    fillClasses(state);
    fillIndexClasses(state);
    // startChooser reads this control; finding it empty, it returns to the process's current
    // directory instead of the one last chosen.
    state.dialog.child(kDirectoryText).setText("");
    state.dialog.child(kFileText).setText("");
    // Set ahead of startChooser, which already filters the file list by it. classChosen then sets
    // the patterns and fills the lists once more.
    state.chooser.filterClass = selectedClass(state.dialog);
    startChooser(state.chooser, state.dialog);
    classChosen(state);
    indexClassChosen(state);
    updateButtons(state);
}

// The index values dialog

void commitValue(win::Window dialog, Attribute& attribute)
{
    // The cut to the longest value comes before blanks are removed, so blanks in front of the
    // limit count towards it.
    std::string typed = dialog.child(kValueEntry).text().substr(0, attribute.longest);
    // "AB  " is cut at position 2. For a text of blanks only, the search gives npos, and npos + 1
    // is 0, so all of it is erased.
    typed.erase(typed.find_last_not_of(' ') + 1);
    attribute.typed = typed;
    attribute.value = typed;
    // Only dates and times have a normal form. When none can be made, the typed text itself
    // becomes the value, without a message.
    const auto normalised = attribute.type == oim::AttrType::Date   ? normaliseDate(typed)
                            : attribute.type == oim::AttrType::Time ? normaliseTime(typed)
                                                                    : std::nullopt;
    if (normalised)
        attribute.value = *normalised;
}

win::Answer indexDialogProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    const auto attribute = [&] { return selectedHandle<Attribute>(dialog, kAttributeList); };
    switch (message.id) {
    case win::msg::kInitDialog: {
        auto* const state = message.second.as<CdInputState*>();
        const win::ListBox list = listOf(dialog, kAttributeList);
        // The handles point into state->attributes, so that vector must not grow or be replaced
        // while this dialog is open.
        for (Attribute& each : state->attributes)
            list.insert(each.name, win::ItemList::kAscending, &each);
        list.select(0);
        if (Attribute* first = attribute()) {
            win::EntryField{dialog.child(kValueEntry)}.setLimit(first->longest);
            dialog.child(kValueEntry).setText(first->typed);
        }
        return 0;
    }
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        if (event.id == kAttributeList && event.notice == win::Notice::Selected) {
            if (Attribute* chosen = attribute()) {
                // The new attribute's limit is set before its text, so the text does not meet the
                // limit of the attribute shown before.
                win::EntryField{dialog.child(kValueEntry)}.setLimit(chosen->longest);
                dialog.child(kValueEntry).setText(chosen->typed);
            }
        } else if (event.id == kValueEntry && event.notice == win::Notice::FocusLost) {
            // The text goes to the attribute selected at this moment, so the focus has to leave
            // the entry before the list's selection moves on.
            if (Attribute* chosen = attribute())
                commitValue(dialog, *chosen);
        }
        return win::defaultDialogProc(message);
    }
    case win::msg::kCommand:
        // What is typed counts also when the dialog ends by a key, without the entry losing the focus.
        if (Attribute* chosen = attribute())
            commitValue(dialog, *chosen);
        // Any command ends the dialog, whatever its id, and keeps what was typed.
        dialog.end(kIndexClose);
        return 0;
    default:
        return win::defaultDialogProc(message);
    }
}

// The storage group and workbasket dialogs

win::Answer storageDialogProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog: {
        auto* const state = message.second.as<CdInputState*>();
        // The later command message carries no state, so it is fetched from this word through
        // stateOf.
        dialog.setWord(0, state);
        std::vector<StgGroupEntry> groups;
        LmsStatus status;
        if (const Code code = storageGroups(groups, status); code != Code::Ok) {
            fail(*state, InputCode::GroupsFailed, Subsystem::Services, toNumber(code));
            // Without the groups there is nothing to choose from; the group chosen earlier stays
            // in force.
            dialog.end(win::kDialogCancel);
            return 0;
        }
        const win::ListBox list = listOf(dialog, kGroupList);
        // Id 0 is reserved for the row that means no group.
        for (const StgGroupEntry& group : groups)
            if (group.usId != 0)
                list.insert(group.szName, win::ItemList::kAscending, uptr{group.usId});
        // Inserted after the sorted names and at row 0, so that no name can come to stand above
        // it.
        list.insert(resourceText(state->resources, kNoGroupText), 0, uptr{0});
        // Row 0 stays chosen if no group was set or if the one that was set is not in the list.
        int chosen = 0;
        for (int at = 0; at < list.count(); ++at)
            if (list.itemHandle(at).as<uptr>() == state->storageGroup)
                chosen = at;
        list.select(chosen);
        return 0;
    }
    case win::msg::kCommand:
        if (win::CommandEvent::from(message).id == kStorageOk) {
            const win::ListBox list = listOf(dialog, kGroupList);
            // Without a selected row the earlier group is kept.
            if (const int at = list.selected(); at != win::ItemList::kNone)
                stateOf(dialog)->storageGroup = static_cast<u16>(list.itemHandle(at).as<uptr>());
            dialog.end(kStorageOk);
            return 0;
        }
        return win::defaultDialogProc(message);
    default:
        return win::defaultDialogProc(message);
    }
}

win::Answer workbasketDialogProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog: {
        auto* const state = message.second.as<CdInputState*>();
        dialog.setWord(0, state);
        oim::Reply all;
        if (const Code code = all.call(OIMENUMERATEWORKBASKETS, oim::kAllSystems); code != Code::Ok) {
            failByItemManager(*state, InputCode::WorkbasketsFailed, code);
            dialog.end(win::kDialogCancel);
            return 0;
        }
        // The rows refer to this vector by number, so it must stay unchanged until the choice is
        // read.
        state->workbaskets.assign(all.list<ItemId>().begin(), all.list<ItemId>().end());
        const win::ListBox list = listOf(dialog, kWorkbasketList);
        for (size_t at = 0; at < state->workbaskets.size(); ++at) {
            oim::Reply info;
            if (const Code code = info.call(OIMGETWORKBASKETINFO, state->workbaskets[at]); code != Code::Ok) {
                failByItemManager(*state, InputCode::WorkbasketInfoFailed, code);
                dialog.end(win::kDialogCancel);
                return 0;
            }
            // The handle is the position plus 1, because 0 marks the row for no workbasket: the
            // third workbasket gets handle 3 and is read back from index 2.
            list.insert(info.as<oim::WorkbasketInfo>()->szName, win::ItemList::kAscending, uptr{at + 1});
        }
        list.insert(resourceText(state->resources, kNoWorkbasketText), 0, uptr{0});
        int chosen = 0;
        // Starts below row 0, whose handle 0 would wrap round on the subtraction and index far
        // outside the vector.
        for (int at = 1; at < list.count(); ++at)
            if (state->workbaskets[list.itemHandle(at).as<uptr>() - 1] == state->workbasket)
                chosen = at;
        list.select(chosen);
        return 0;
    }
    case win::msg::kCommand:
        if (win::CommandEvent::from(message).id == kWorkbasketOk) {
            CdInputState& state = *stateOf(dialog);
            const win::ListBox list = listOf(dialog, kWorkbasketList);
            if (const int at = list.selected(); at != win::ItemList::kNone) {
                const uptr index = list.itemHandle(at).as<uptr>();
                // Copied into the state before the vector is cleared. Index 0 gives an empty id,
                // which fileObject takes as no workbasket.
                state.workbasket = index == 0 ? ItemId{} : state.workbaskets[index - 1];
            }
            state.workbaskets.clear();
            dialog.end(kWorkbasketOk);
            return 0;
        }
        return win::defaultDialogProc(message);
    default:
        return win::defaultDialogProc(message);
    }
}

void runSubDialog(CdInputState& state, u16 id, win::WindowProc procedure)
{
    win::runDialog({.resources = state.resources,
                    .id = id,
                    .procedure = procedure,
                    .owner = state.dialog,
                    .data = &state});
    // Covers the ways out that do not pass through the OK button, such as a cancelled dialog or
    // one that ended because a call failed.
    state.workbaskets.clear();
}

// The window's position

void savePosition(const CdInputState& state)
{
    const win::Dialog& frame = state.dialog;
    const win::Rect where = frame.restoreRect();
    u16 flags = 0;
    if (frame.isMinimized())
        flags |= win::place::kMinimize;
    if (frame.isMaximized())
        flags |= win::place::kMaximize;
    // restorePosition reads the fields back in this order: five of 2 bytes and two of 4 make the
    // 18 of kPositionSize. A change here has to be made there and in the constant too, or the
    // stored record is ignored.
    ByteWriter record;
    record.writeU16(flags);
    record.writeI16(static_cast<i16>(where.height));
    record.writeI16(static_cast<i16>(where.width));
    record.writeI16(static_cast<i16>(where.y));
    record.writeI16(static_cast<i16>(where.x));
    record.writeU32(0);
    record.writeU32(0);
    (void)kernel::Profile::system().write(kPositionApplication, kPositionKey, asText(record.bytes()));
}

void restorePosition(const CdInputState& state)
{
    const auto stored = kernel::Profile::system().read(kPositionApplication, kPositionKey);
    // Without a record of exactly the expected size the window stays where the dialog put it.
    if (!stored || stored->size() != kPositionSize)
        return;
    ByteReader record{asBytes(*stored)};
    const u16 flags = record.readU16();
    // Passes over height and width, 2 bytes each: the position is restored, but the size is not.
    record.skip(4);
    const int y = record.readI16();
    const int x = record.readI16();
    win::Window{state.dialog}.place(win::Placement{win::place::kMove, win::Rect{x, y, 0, 0}});
    // The window is moved first and then minimised or maximised. If both flags were set,
    // minimising would win.
    if (flags & win::place::kMinimize)
        state.dialog.minimize();
    else if (flags & win::place::kMaximize)
        state.dialog.maximize();
}

void addSystemMenuItems(const CdInputState& state)
{
    const win::Menu menu = state.dialog.systemMenu();
    // Keeps a second call from adding the items twice.
    if (menu.contains(kAboutItem))
        return;
    menu.insert(win::separator(), win::frame::kSystemMenuId);
    // Both added items are carried out in mainCommand, beside the buttons.
    menu.insert(win::menuItem(kSavePositionItem, resourceText(state.resources, kSavePositionText)),
                win::frame::kSystemMenuId);
    menu.insert(win::menuItem(kAboutItem, resourceText(state.resources, kAboutItemText)),
                win::frame::kSystemMenuId);
}

// The main dialog

void initMain(win::Dialog dialog, CdInputState& state)
{
    // Has to come first, since the filling below reaches the controls through state.dialog and
    // later messages find the state through the window word.
    state.dialog = dialog;
    dialog.setWord(0, &state);
    dialog.setIcon(state.resources->icon(kPointer));
    state.chooser = chooserTemplate();
    addSystemMenuItems(state);
    fillClasses(state);
    fillIndexClasses(state);
    win::Button{dialog.child(kConvertBox)}.setChecked(false);
    win::Button{dialog.child(kReferenceBox)}.setChecked(false);
    restorePosition(state);
    // classChosen refills the lists from currentDirectory, which is set only here, and
    // updateButtons comes last because it reads what the others have left in the controls.
    startChooser(state.chooser, dialog);
    classChosen(state);
    indexClassChosen(state);
    updateButtons(state);
}

void mainCommand(CdInputState& state, u16 id)
{
    switch (id) {
    case kCreateButton:
        create(state);
        break;
    case kSizeButton:
        size(state);
        break;
    case kRefreshButton:
        refresh(state);
        break;
    case kIndexButton:
        runSubDialog(state, kIndexDialog, indexDialogProc);
        break;
    case kStorageButton:
        runSubDialog(state, kStorageDialog, storageDialogProc);
        break;
    case kWorkbasketButton:
        runSubDialog(state, kWorkbasketDialog, workbasketDialogProc);
        break;
    case kSavePositionItem:
        savePosition(state);
        break;
    case kAboutItem:
        win::runDialog({.resources = state.resources, .id = kAboutDialog, .owner = state.dialog});
        break;
    default:
        break;
    }
}

void mainControl(CdInputState& state, const win::ControlEvent& event)
{
    const bool selected = event.notice == win::Notice::Selected;
    const bool entered = event.notice == win::Notice::Enter;
    switch (event.id) {
    case kClassList:
        if (selected)
            classChosen(state);
        break;
    case kIndexClassList:
        if (selected)
            indexClassChosen(state);
        break;
    case kDirectoryList:
    case kFileList:
        // The chooser needs to know which it was: a selection in the directory list only shows a
        // name, while Enter moves into it.
        if (selected || entered)
            chooserNotice(state.chooser, state.dialog, event.id, entered);
        break;
    case kConvertBox:
    case kReferenceBox:
        // Other notices from the boxes, such as a change of focus, must not clear the byte count
        // through updateButtons.
        if (event.notice != win::Notice::Clicked)
            return;
        break;
    default:
        return;
    }
    // Runs after the handlers above, so the buttons reflect the class, the file and the attributes
    // now in force.
    if (selected || entered || event.notice == win::Notice::Clicked)
        updateButtons(state);
}

win::Answer mainDialogProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    // Null until initMain has filled the window word, so commands and control notices that arrive
    // earlier go to the default procedure.
    CdInputState* const state = stateOf(dialog);
    switch (message.id) {
    case win::msg::kInitDialog:
        initMain(dialog, *message.second.as<CdInputState*>());
        return 0;
    case win::msg::kCommand: {
        const u16 id = win::CommandEvent::from(message).id;
        // Cancel is left to the default procedure, because mainCommand would do nothing with it.
        if (!state || id == win::kDialogCancel)
            return win::defaultDialogProc(message);
        mainCommand(*state, id);
        return 0;
    }
    case win::msg::kControl:
        if (state)
            mainControl(*state, win::ControlEvent::from(message));
        return win::defaultDialogProc(message);
    case win::msg::kPositionChanged:
        // Index values stays out of sight while the dialog is minimised.
        dialog.child(kIndexButton).show(!dialog.isMinimized());
        return win::defaultDialogProc(message);
    default:
        return win::defaultDialogProc(message);
    }
}

// The resource module hands out its table through a function found by name. If that function is
// missing the answer is null, which runInput reports.
const win::Resources* resourcesOf(const kernel::Module& module)
{
    const auto entry = module.entry<ResourcesEntry>(kResourcesEntry);
    return entry ? (*entry)() : nullptr;
}

} // namespace

int runInput()
{
    // Made before the first step that can show a message box, and kept until the function returns.
    const win::MessageQueue queue;
    CdStatus status{};
    CdClassList* classes = nullptr;
    // The one early exit that does not call endLibrary, since the library has not started.
    if (CDINIT(nullptr, nullptr, &classes, status) != 0) {
        errorBox(win::kDesktop, nullptr, status);
        return 1;
    }
    // The exits after this point call this once each. Only the last one uses the answer: after an
    // earlier failure the exit code is 1 in any case.
    const auto endLibrary = [&] {
        CdStatus ended{};
        return CDTERM(classes, ended) == 0;
    };
    LmsStatus services;
    if (const Code code = LmsInit(&services); code != Code::Ok) {
        errorBox(win::kDesktop, nullptr,
                 statusOf(InputCode::ServicesFailed, Subsystem::Services, toNumber(code)));
        endLibrary();
        return 1;
    }
    if (const Code code = oim::logOn(oim::Role::CodedDataInput, oim::kLogonShared, &services);
        code != Code::Ok) {
        errorBox(win::kDesktop, nullptr,
                 statusOf(InputCode::LogonFailed, Subsystem::ItemManager, toNumber(code)));
        endLibrary();
        return 1;
    }
    // Declared here and not inside the condition below, so that the module outlives the dialog
    // that uses its resources.
    kernel::Module module;
    CdInputState state;
    state.classes = classes;
    if (CDGETRESOURCEHANDLE(&module, status) == 0)
        state.resources = resourcesOf(module);
    // Catches both a module that could not be had and one without the resource function.
    if (!state.resources) {
        // Without its texts there is nothing to show a message with but its number.
        errorBox(win::kDesktop, nullptr,
                 statusOf(InputCode{toNumber(CdCode::NoResources)}, Subsystem::None, 0));
        endLibrary();
        return 1;
    }
    win::runDialog(
        {.resources = state.resources, .id = kMainDialog, .procedure = mainDialogProc, .data = &state});
    // The exit code is 0 only if the library also ended without an error.
    return endLibrary() ? 0 : 1;
}

} // namespace lumaris::coded::input
