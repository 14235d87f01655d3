// Opening an item: the hooks that read its values ahead, the load thread that decides whether the form
// can stay or must be built anew for the item's class, and the completion on the window thread, which
// builds the session and fills the values.
#include "desktop/common/error_log.h"
#include "desktop/common/thread.h"
#include "desktop/forms/index/block.h"
#include "desktop/forms/index/ids.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/text.h"
#include "outside/desktop-common/window_calls.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/text.h"

#include <functional>

namespace lumaris::indexform {
namespace {

using profile::Name;

/// A form frame needs some size before its owner gives it one.
constexpr int kSmallestSide = 10;

/// Where a load writes the value of a field: its buffer in the form, or a copy of the same size.
using FieldBuffer = std::function<std::span<char>(i16 field)>;

// The function returned here holds a reference to block, so it must not be used after the block is
// gone. Each call hands out the form's own storage, and whatever is written there is at once the
// field's value.
FieldBuffer formBuffers(Block& block)
{
    return [&block](i16 field) { return block.field(field).buffer(); };
}

// Reads one profile entry per attribute from the section of the current class and user. A missing
// entry counts as an empty text, so a value left from an earlier item is overwritten rather than
// kept.
bool readRememberedValues(Block& block, const FieldBuffer& into)
{
    const profile::Path section = profile::classOfUserSection(block.usCurClass, block.usUserNumber);
    for (const ClassAttrEntry& attr : block.attrs()) {
        if (!attr.hasField() || attr.sField >= block.usFieldCount || !block.field(attr.sField).value)
            continue;
        const auto value = profile::read(section, profile::Path{Name::Remembered, attr.usAttrId});
        // The text is cut to the field's length first: with a length of 5, a remembered "Northern"
        // arrives as "North".
        LibCopyText(into(attr.sField),
                    std::string_view{value.value_or("")}.substr(0, block.field(attr.sField).length));
    }
    return true;
}

// Looks up the current class in the class list and writes its name. If the class is not in the
// list, into is not called at all, so the field keeps its text and loadValuesAside makes no copy
// for it.
void putClassField(Block& block, const FieldBuffer& into)
{
    if (block.usFieldCount == 0 || !block.field(kClassField).value)
        return;
    for (const ClassListEntry& entry : block.classes()) {
        if (entry.usClass == block.usCurClass) {
            LibCopyText(into(kClassField),
                        fieldText(entry.szName).substr(0, block.field(kClassField).length));
            return;
        }
    }
}

// Takes the values from the prefetch if it holds exactly one for each attribute, and otherwise
// asks the item for each field. The first failure ends the loop with the earlier buffers already
// written, so a caller that must keep its form intact passes copies.
bool readItemValues(Block& block, const FieldBuffer& into, ErrorChain* chain)
{
    const ErrorLog log{fn::kItemValues, chain};
    PrefetchBlock& prefetch = block.prefetch;
    const auto attrs = block.attrs();
    // Values and attributes are paired by position alone, so a list of another size could put
    // values into the wrong fields.
    if (!prefetch.values.empty() && prefetch.values.size() == attrs.size()) {
        // The values are moved out, so they serve one load; a later load of the same block reads
        // the item itself.
        const std::vector<std::string> values = std::exchange(prefetch.values, {});
        for (size_t index = 0; index < attrs.size(); ++index) {
            const ClassAttrEntry& attr = attrs[index];
            if (!attr.hasField() || attr.sField >= block.usFieldCount)
                continue;
            const std::span<char> buffer = into(attr.sField);
            char* shown = buffer.data();
            size_t size = buffer.size();
            // As when the load reads a value itself: a field left empty or cut would be saved over it.
            if (!LibAttrReadValue(values[index].c_str(), attr.usType, &shown, &size, log.chain()))
                return log.failure(2, called::kLibAttrReadValue).answer(false);
        }
    } else {
        for (const ClassAttrEntry& attr : attrs) {
            if (!attr.hasField() || attr.sField >= block.usFieldCount)
                continue;
            const Code code =
                LibAttrLoadField(block.hItem, attr.usAttrId, attr.usType, into(attr.sField), log.chain());
            if (code != Code::Ok)
                return log.failure(1, {called::kLibAttrLoadField, code}).answer(false);
        }
    }
    return true;
}

bool readValues(Block& block, const FieldBuffer& into, ErrorChain* chain)
{
    // An item of the pending class has no values for the class that the form shows. With pending
    // class 7 and the form at class 12, the remembered values of class 12 are read; with the form
    // at class 7, the item's own.
    const bool remembered = block.fPendingItem && block.usCurClass != block.usPendingClass;
    if (!(remembered ? readRememberedValues(block, into) : readItemValues(block, into, chain)))
        return false;
    putClassField(block, into);
    return true;
}

// Writes straight into the fields, as completeLoad needs after it has enabled or rebuilt the
// session. The load thread uses loadValuesAside instead.
bool loadValues(Block& block, ErrorChain* chain)
{
    return readValues(block, formBuffers(block), chain);
}

/// For the load's thread: the values go into copies, which the window's thread puts in place.
bool loadValuesAside(Block& block, ErrorChain* chain)
{
    // The spans handed out point into the inner vectors. When the outer vector grows it moves
    // those, and a moved vector keeps its storage, so earlier spans stay valid.
    std::vector<std::pair<i16, std::vector<char>>> copies;
    const FieldBuffer into = [&](i16 field) -> std::span<char> {
        const FormFieldDef& def = block.field(field);
        if (!def.value)
            return {};
        // One more than the length leaves room for the terminator, and the zeros make an unwritten
        // copy read as an empty text. A length of 20 gives 21 bytes.
        copies.emplace_back(field, std::vector<char>(def.length + size_t{1}));
        return copies.back().second;
    };
    // Cleared before the read, so that a failed load leaves no values of an earlier one for
    // putLoadedValues.
    block.loadedValues.clear();
    if (!readValues(block, into, chain))
        return false;
    for (const auto& [field, copy] : copies)
        block.loadedValues.emplace_back(field, std::string{copy.data()});
    return true;
}

/// The values of a kept form's load, and the state of a form that shows them as stored.
void putLoadedValues(Block& block)
{
    // The exchange empties the list, so the same values cannot be put in place a second time.
    for (const auto& [field, text] : std::exchange(block.loadedValues, {}))
        copyIntoField(block.field(field), text);
    // Field 0 is left out; completeLoad clears just its modified flag afterwards.
    for (i16 index = 1; index < block.usFieldCount; ++index) {
        if (FieldState* state = block.field(index).state)
            *state = FieldState{};
    }
}

// The window is tested first, so the form manager is asked only about a window that still exists.
bool sessionLost(const Block& block)
{
    return !block.hwndSession.alive() || QUERYMODFLAGS(block.hwndSession, nullptr) == kModFlagsNoSession;
}

/// A rebuild that the form manager refused for want of choices ends the session but leaves the form's frame,
/// which nothing else would destroy.
void dropForm(Block& block)
{
    if (block.hwndSession.alive())
        block.hwndSession.parent().destroy();
    // Cleared even if the window was already gone: completeLoad takes an empty handle as the sign
    // to enable a new session instead of rebuilding one.
    block.hwndSession = {};
}

/// A failure that leaves no lists or no session also leaves no class, so the next open builds anew.
void forgetClass(Block& block)
{
    // With class 0 the keep test in load fails, and no class can be carried over to an item of the
    // pending class.
    block.usCurClass = 0;
    block.lists() = ClassLists{};
}

/// What the window hears at the end of a load: kLoadDone with whether the form was kept, or kLoadFailed
/// with whether it must close.
struct LoadEnd {
    win::MessageId id = kLoadFailed;
    bool first = false;
};

// Settles the item's class, then takes one of two ways. A kept form gets its new values as copies;
// otherwise the class lists and field definitions are made ready, and completeLoad builds the
// session from them. The result tells the window which way was taken.
LoadEnd load(Block& block)
{
    ErrorLog log{fn::kLoadThread};
    const auto fail = [&](u16 sequence, StringId called, bool close, StringId message = shared::kCallFailed) {
        log.failure(sequence, called, message);
        return LoadEnd{kLoadFailed, close};
    };

    // A part record that does not know the class yet leaves it to the item.
    oim::ClassId itemClass = block.partClass;
    if (itemClass == 0) {
        u32 value = 0;
        if (const Code code = LibItemQuery(block.hItem, oim::kAttrClass, value, log.chain());
            code != Code::Ok) {
            log.failure(1, {called::kLibItemQuery, code}, text::kLoadFailed);
            return LoadEnd{kLoadFailed, false};
        }
        itemClass = static_cast<oim::ClassId>(value);
    }
    // For an item of the pending class the form keeps the class it already shows. With pending
    // class 7 and the form at class 12, itemClass becomes 12, so the form may be kept, and both
    // flags mark the difference from the stored class as a change.
    if (itemClass == block.usPendingClass) {
        block.fPendingItem = true;
        if (block.usCurClass != 0 && block.usCurClass != block.usPendingClass && !block.fNoCarryClass) {
            block.fClassChange = true;
            block.fChanged = true;
            itemClass = block.usCurClass;
        }
    }
    // The flag holds for one load, whether or not this item was of the pending class.
    block.fNoCarryClass = false;

    PrefetchBlock& prefetch = block.prefetch;
    // Class, lists, session and mode must all still fit. A change of mode rules out keeping the
    // form, because prepareFields sets the read-only flag of the fields before the session is
    // built.
    const bool keep = block.usCurClass != 0 && block.usCurClass == itemClass && !block.fModeChanged &&
                      block.hwndSession && block.pFields;
    if (keep) {
        // Without prefetched values, readItemValues goes to the item for each field.
        prefetch = PrefetchBlock{};
        // The values went into copies, so a failure here has not touched the form's fields, and
        // the window is told that it need not close.
        if (!loadValuesAside(block, log.chain())) {
            forgetClass(block);
            return fail(block.fPendingItem && block.usCurClass != block.usPendingClass ? 4 : 5,
                        block.fPendingItem ? fn::kRememberedValues : fn::kItemValues, false);
        }
        return LoadEnd{kLoadDone, true};
    }

    block.prev = ClassLists{};
    block.usCurClass = itemClass;
    block.lists() = ClassLists{};
    // A prefetch of another class, as when the class was carried over, is no use.
    if (prefetch.classId == itemClass && prefetch.lists.pAttrs)
        block.lists() = std::move(prefetch.lists);
    else
        prefetch = PrefetchBlock{};
    // Skipped when the prefetch supplied the lists. Its values stay in block.prefetch, where
    // readItemValues finds them once completeLoad has the session. From here on a failure asks for
    // the form to close, since the lists it was built from are already replaced.
    if (!block.pAttrs && !LibLoadClassAttrs(block, log.chain())) {
        forgetClass(block);
        return fail(6, called::kLibLoadClassAttrs, true);
    }
    if (!prepareFields(block, 0, log.chain())) {
        forgetClass(block);
        return fail(7, fn::kPrepareFields, true);
    }
    return LoadEnd{kLoadDone, false};
}

// The window handle is copied at the start, so the post at the end needs nothing from the block
// after leaveRecord.
void loadThread(BlockPtr holder)
{
    const win::Window window = holder->window;
    const LoadEnd end = load(*holder);
    // Done before the window hears of it, so that the next load it starts is never taken for this one.
    leaveRecord(*holder, kLoading);
    window.post(end.id, end.first, 0);
}

} // namespace

// Sets up everything the load thread reads, then starts it. A refusal or a failed start is posted
// to the owner from here; the outcome of a load that did start comes from completeLoad or
// failLoad.
void startOpen(const BlockPtr& block, const OpenRequest& request, OpenOptions options)
{
    Block& b = *block;
    // The load or the save that runs owns the item, its lists and its fields until its end has been taken
    // up here; an open in their place would change them under its thread.
    if (b.busy(kLoading) || b.busy(kSaving)) {
        ErrorLog log{fn::kOpen};
        log.failure(2);
        postOpened(b.owner(), PartKind::IndexForm, OpenOutcome::Failed, 0, log.value());
        return;
    }
    ++b.opens;
    const bool update = options.has(OpenOptions::kUpdate);
    // Compared before fUpdate takes its new value below. A form opened read-only and now opened
    // for update gives true, and load then builds it anew.
    b.fModeChanged = update != b.fUpdate;
    LibIdCopy(b.idItem, request.idItem);
    b.hItem = request.hItem;
    b.fChanged = false;
    b.fClassChange = false;
    b.fUpdate = update;
    b.fPendingItem = false;
    b.usDocValue0 = 0;
    b.usDocValue1 = 0;
    b.pPartRecord = request.pPartRecord;
    // Class 0 stands for "not known yet" and makes load query the item.
    b.partClass = request.pPartRecord ? request.pPartRecord->usClass : oim::ClassId{0};
    b.prefetch = PrefetchBlock{};
    // The part record keeps an empty block in exchange, so its prefetch is used once, and
    // IFPRECLOSE still has the block to delete.
    if (request.pPartRecord && request.pPartRecord->pIndexPrefetch)
        b.prefetch = std::exchange(*request.pPartRecord->pIndexPrefetch, PrefetchBlock{});

    {
        const std::scoped_lock hold{b.reportLock};
        b.loadDone = false;
    }
    // Set here, so that a close that comes before the thread runs already finds the load.
    b.fsBusy |= kLoading;
    if (StartThread(loadThread, kWorkerStack, block) == kNoThread) {
        // No thread will report an end, so the flag is taken back here; left set, it would make
        // each later open be refused as busy.
        b.fsBusy &= static_cast<u16>(~kLoading);
        ErrorLog log{fn::kOpen};
        log.failure(1, called::kStartThread);
        postOpened(b.owner(), PartKind::IndexForm, OpenOutcome::Failed, 0, log.value());
    }
}

// Finishes on the window thread what load began; kept is the answer that load gave. The steps sit
// in a lambda so that each failure can return early and still reach the common closing and
// reporting below.
void completeLoad(const BlockPtr& holder, bool kept)
{
    Block& block = *holder;
    ErrorLog log{fn::kCompleteOpen};
    const auto succeeded = [&] {
        if (!kept) {
            FormCode code = FormCode::Ok;
            if (!block.hwndSession) {
                code =
                    ENABLESESSION(block.parms, nullptr, block.pFields.get(), &block.hwndSession, log.chain());
                if (code != FormCode::Ok) {
                    // An empty handle also tells the failure path below to forget the class.
                    block.hwndSession = {};
                    log.failure(4, {called::kEnableSession, code});
                    return false;
                }
            } else if (code = REBUILDSESSION(block.hwndSession, block.parms, nullptr, block.pFields.get(),
                                             log.chain());
                       code != FormCode::Ok) {
                log.failure(5, {called::kRebuildSession, code});
                // A refused rebuild may leave the old session alive. Only if it is lost is the
                // frame dropped, which empties hwndSession and so makes the failure path forget
                // the class.
                if (sessionLost(block))
                    dropForm(block);
                return false;
            }
            if (!loadValues(block, log.chain())) {
                log.failure(block.fPendingItem ? 2 : 3,
                            block.fPendingItem ? fn::kRememberedValues : fn::kItemValues);
                return false;
            }
        } else {
            putLoadedValues(block);
            attachMenus(block);
        }
        // A missing title is logged but does not fail the open; the same holds for the folder key
        // copy below, whose answer is ignored.
        if (!titleForm(block, log.chain()))
            log.failure(9, fn::kTitle);
        // The class name was put there by the load and not typed, so it must not count as an edit.
        if (block.usFieldCount > 0 && block.field(0).state)
            block.field(0).state->modified = false;
        block.fEmpty = false;
        keepFolderKeyCopy(block, log.chain());
        // While the form shows a carried class, the item itself is still in the pending one. With
        // pending class 7 and the form at 12, 7 is recorded; for an item that is not pending, 12.
        block.usReportedClass = block.fPendingItem && block.usCurClass != block.usPendingClass
                                    ? block.usPendingClass
                                    : block.usCurClass;
        return true;
    };
    if (succeeded()) {
        postOpened(block.owner(), PartKind::IndexForm, OpenOutcome::Opened);
    } else {
        if (!block.hwndSession)
            forgetClass(block);
        closeForm(holder, false);
        postOpened(block.owner(), PartKind::IndexForm, OpenOutcome::Failed, 0, 0);
    }
    // Cleared last, so that startOpen refuses another open until the form and its state are
    // settled.
    block.fsBusy &= static_cast<u16>(~kLoading);
}

// Ends a load that failed on its thread. destroy matters only together with close.
void failLoad(const BlockPtr& holder, bool close, bool destroy)
{
    Block& block = *holder;
    if (close)
        closeForm(holder, destroy);
    // A form left as it was still shows the item before, but the open has taken the new item's handle;
    // until the next open it counts as showing nothing, so that no save stores or routes that item.
    block.fEmpty = true;
    postOpened(block.owner(), PartKind::IndexForm, OpenOutcome::Failed, 0, 0);
    block.fsBusy &= static_cast<u16>(~kLoading);
}

// Fills the session parameters and the field definitions for the current class. The class and
// attribute lists must be loaded before, and the result is used by the next ENABLESESSION or
// REBUILDSESSION.
bool prepareFields(Block& block, i16 initialField, ErrorChain* chain)
{
    FormSessionParms& parms = block.parms;
    parms = FormSessionParms{};
    parms.resourceId = kFormResources;
    parms.resources = &desktopResources();
    parms.owner = block.window;
    parms.parent = block.window.owner();
    parms.fieldCount = static_cast<i16>(block.usFieldCount);
    parms.rect = block.swpForm;
    // A side of zero or less is replaced on its own: 0 by 300 becomes 10 by 300.
    if (parms.rect.width <= 0)
        parms.rect.width = kSmallestSide;
    if (parms.rect.height <= 0)
        parms.rect.height = kSmallestSide;
    parms.initialField = initialField;
    parms.defaultButton = 0;
    parms.helpButton = 0;
    parms.cancelButton = 0;

    // Without fields there is no class field to set up below, and without classes it would have no
    // choices.
    if (block.usFieldCount == 0 || block.usClassCount == 0)
        return false;
    const u16 readOnly = block.fUpdate ? 0 : FF_READONLY;
    FormFieldDef& classField = block.field(kClassField);
    classField.flags = FF_NOTIFY | readOnly;
    classField.ownAudit = nullptr;
    // Built once and reused while it exists. Choice n is the title of class list entry n, so the
    // two lists must keep the same order.
    if (!block.pClassChoices) {
        block.pClassChoices = kernel::makeSegmentArray<FieldChoice>(block.usClassCount);
        if (!block.pClassChoices)
            return ErrorLog{fn::kPrepareFields, chain}.failure(1, called::kLibMemAlloc).answer(false);
        for (size_t index = 0; index < block.usClassCount; ++index)
            LibCopyText(block.pClassChoices[index], fieldText(block.classes()[index].szTitle));
    }
    classField.choiceStyle = kDropDownChoice;
    classField.choiceCount = block.usClassCount;
    classField.choices = block.pClassChoices.get();

    for (i16 index = 1; index < block.usFieldCount; ++index) {
        FormFieldDef& field = block.field(index);
        // A field that no attribute belongs to gives null here and is then not marked as required.
        const ClassAttrEntry* attr = block.attrOfField(index);
        field.flags = FF_AUDIT | FF_NOTIFY | readOnly | (attr && attr->fRequired ? FF_REQUIRED : 0);
        field.audit = nullptr;
        field.ownAudit = nullptr;
        field.choiceStyle = 0;
    }
    return true;
}

// Unlike readValues, this does not test whether the item is pending; the caller has already
// decided that remembered values are wanted.
bool loadRememberedValues(Block& block, ErrorChain*)
{
    readRememberedValues(block, formBuffers(block));
    putClassField(block, formBuffers(block));
    return true;
}

// Writes into the form directly. On a failure the fields read so far have their new values, while
// the class field is left alone.
bool loadItemValues(Block& block, ErrorChain* chain)
{
    if (!readItemValues(block, formBuffers(block), chain))
        return false;
    putClassField(block, formBuffers(block));
    return true;
}

void setClassField(Block& block)
{
    putClassField(block, formBuffers(block));
}

// Tells the owner the value of the class's key attribute. A changedField of 0 reports it in any
// case; if the attribute is in field 3, a change of field 3 is reported and one of field 5 is not.
void reportAttribute(Block& block, i16 changedField)
{
    ErrorLog log{fn::kReportAttribute};
    const auto attribute = readReportAttr(block.usCurClass, log.chain());
    if (!attribute) {
        log.failure(1, fn::kReadReportAttr);
        return;
    }
    const i16 field = block.fieldOfAttr(*attribute);
    if (field <= 0 || field >= block.usFieldCount) {
        log.failure(3);
        return;
    }
    if (changedField == 0 || changedField == field)
        block.owner().send(listmsg::kKeyValueChanged, block.field(field).value, 0);
}

// Keeps the folder key's text and type as they are now, apart from the form, whose buffer changes
// as the user types. A key attribute without a field on the form is no failure.
bool keepFolderKeyCopy(Block& block, ErrorChain* chain)
{
    const ErrorLog log{fn::kFolderKeyCopy, chain};
    const auto attribute = readFolderKeyAttr(block.usCurClass, log.chain());
    if (!attribute)
        return log.failure(1, fn::kReadFolderKeyAttr).answer(false);
    const i16 field = block.fieldOfAttr(*attribute);
    if (field <= 0 || field >= block.usFieldCount)
        return true;
    for (const ClassAttrEntry& attr : block.attrs()) {
        if (attr.usAttrId == *attribute)
            block.folderKeyType = attr.usType;
    }
    block.folderKeyCopy = std::string{block.field(field).text()};
    return true;
}

// Asks the item manager for the class name, cuts it to 253 characters and sets it into the title
// text. An empty result counts as a failure and leaves the old title standing.
bool titleForm(Block& block, ErrorChain* chain)
{
    const ErrorLog log{fn::kTitle, chain};
    oim::Reply reply{log.value()};
    if (reply.call(OIMGETCLASSINFO, block.usCurClass) != Code::Ok)
        return log.failure(1, {called::kOimGetClassInfo, reply}).answer(false);
    const std::string title =
        messageText(text::kFormTitle, {std::string_view{reply.as<oim::ClassInfo>()->szName}.substr(0, 253)});
    if (title.empty())
        return log.failure(2, called::kLoadMsg).answer(false);
    block.formFrame().setText(title);
    return true;
}

// prepareFields gives this rectangle to the next session. A minimized or maximized frame supplies
// its restore rectangle, so the next form does not open at the size of an icon or of the whole
// screen.
void recordPosition(Block& block)
{
    const win::Frame frame{block.formFrame()};
    if (!frame)
        return;
    block.swpForm = frame.isMinimized() || frame.isMaximized() ? frame.restoreRect() : frame.rect();
}

void endSession(Block& block)
{
    if (block.hwndSession) {
        recordPosition(block);
        // Asked before DISABLESESSION, because afterwards a session that this call ended could not
        // be told from one lost earlier. The position is likewise taken while the frame still
        // exists.
        const bool lost = sessionLost(block);
        ErrorChain chain = 0;
        // A failure is logged and the rest is still released.
        if (const FormCode code = DISABLESESSION(block.hwndSession, &chain); code != FormCode::Ok)
            ErrorLog{fn::kEndSession, &chain}.failure(1, {called::kDisableSession, code});
        if (lost)
            dropForm(block);
        block.hwndSession = {};
    }
    block.lists() = ClassLists{};
    block.folderKeyCopy.reset();
}

// Tests for the menu first, so that calling this again for a kept form does not insert it twice.
void attachMenus(Block& block)
{
    const win::Window frame = block.documentFrame();
    if (win::Frame{frame}.menu().contains(kMenu))
        return;
    LibMenuInsert(frame, kMenuTemplate, kMenu);
    LibFrameAttach(frame, kMenuTemplate);
}

// Here a missing number is a failure, whereas readFolderNumber and readFolderKeyAttr answer 0 for
// it.
std::optional<u16> readReportAttr(oim::ClassId classId, ErrorChain* chain)
{
    const auto value = profile::readNumber(profile::classSection(classId), Name::KeyAttr, chain);
    if (!value)
        ErrorLog{fn::kReadReportAttr, chain}.failure(2, called::kLibProfileRead);
    return value;
}

std::optional<u16> readFolderNumber(oim::ClassId classId, ErrorChain* chain)
{
    return profile::readNumber(profile::classSection(classId), Name::FolderClass, chain).value_or(0);
}

std::optional<u16> readFolderKeyAttr(oim::ClassId classId, ErrorChain* chain)
{
    return profile::readNumber(profile::classSection(classId), Name::FolderKeyAttr, chain).value_or(0);
}

} // namespace lumaris::indexform

namespace lumaris {

// Reads the class lists and the item's values into a block that hangs on the part record.
// startOpen takes the content over, and IFPRECLOSE deletes the block.
HookOutcome IFPREOPEN(PartRecord* pPartRecord)
{
    ErrorLog log{indexform::fn::kPreOpen};
    log.returning(HookOutcome::Failed);
    if (!pPartRecord)
        return HookOutcome::Failed;
    if (!pPartRecord->pIndexPrefetch)
        pPartRecord->pIndexPrefetch = new PrefetchBlock;
    PrefetchBlock& prefetch = *pPartRecord->pIndexPrefetch;

    ClassBlock block;
    block.usMsgBase = indexform::text::kFormName;
    block.usCurClass = pPartRecord->usClass;
    if (block.usCurClass == 0) {
        u32 value = 0;
        if (LibItemQuery(pPartRecord->hItem, oim::kAttrClass, value, log.chain()) != Code::Ok)
            return log.failure(2, called::kLibItemQuery).answer(HookOutcome::Failed);
        block.usCurClass = static_cast<oim::ClassId>(value);
    }
    block.usUserNumber = pPartRecord->usUserNumber;
    if (!LibLoadClassInfo(block, log.chain()))
        return log.failure(2, called::kLibLoadClassInfo).answer(HookOutcome::Failed);
    if (!LibLoadClassAttrs(block, log.chain()))
        return log.failure(3, called::kLibLoadClassAttrs).answer(HookOutcome::Failed);

    // Set only after both lists have loaded. load compares it with the class it settles on before
    // it takes the lists.
    prefetch.classId = block.usCurClass;
    prefetch.values.clear();
    std::vector<std::string> values;
    for (const ClassAttrEntry& attr : block.attrs()) {
        oim::Reply reply;
        const Code code = reply.call(OIMREADITEMATTR, pPartRecord->hItem, attr.usAttrId);
        // A failed read keeps no values at all, so that the open reads them itself rather than take an
        // empty one that a save would store.
        if (code != Code::Ok && code != Code::AttrNotInClass) {
            values.clear();
            break;
        }
        // An attribute that the class lacks still adds an entry, which keeps values[n] matched to
        // attribute n. Of four attributes with the second lacking, four entries remain; if the
        // third read fails, none do.
        values.push_back(reply.text());
    }
    prefetch.lists = std::move(block.lists());
    // The lists were moved just above, so the count is taken from their new place. After a failed
    // read the sizes differ, and prefetch.values stays empty.
    if (values.size() == prefetch.lists.attrs().size())
        prefetch.values = std::move(values);
    return HookOutcome::Done;
}

// Frees nothing; the prefetch block lives until IFPRECLOSE.
HookOutcome IFPREFREE(PartRecord*)
{
    return HookOutcome::Done;
}

// Setting the pointer to null after the delete makes a second call harmless, and a later IFPREOPEN
// allocates a new block.
HookOutcome IFPRECLOSE(PartRecord* pPartRecord)
{
    if (pPartRecord) {
        delete pPartRecord->pIndexPrefetch;
        pPartRecord->pIndexPrefetch = nullptr;
    }
    return HookOutcome::Done;
}

} // namespace lumaris
