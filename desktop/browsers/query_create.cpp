// The query form's creation, building the form for a class, switching it to another class, and its end.
#include "desktop/browsers/query_block.h"
#include "desktop/browsers/query_ids.h"
#include "desktop/common/error_log.h"
#include "desktop/common/progress_indicator.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/text.h"
#include "outside/desktop-common/window_calls.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"
#include "platform/window/frame.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace lumaris {
namespace query {
namespace {

// Takes a query form from creation to its end. Creation loads the settings and the class data,
// joins the form to the others, hands its block to the window and posts the first build, so the
// form comes up only when that message is handled. The first build and a later class switch both
// go through build(), which fills the field definitions, opens or rebuilds the session and then
// places the frame. destroyForm() and windowDestroyed() can both run for one form, so the former
// clears the handles it has given back.
const ClassListEntry* entryOf(const QueryFormBlock& block, oim::ClassId classId)
{
    const auto classes = block.classList();
    const auto found = std::ranges::find(classes, classId, &ClassListEntry::usClass);
    return found == classes.end() ? nullptr : &*found;
}

/// Every attribute of the system but the excluded one, with fields in the order of their names.
bool allClassesFields(QueryFormBlock& block, const ErrorLog& log)
{
    oim::Reply listed{log.value()};
    if (listed.call(OIMENUMERATEATTRS, oim::kSystemName) != Code::Ok || listed.aux() == 0)
        return ErrorLog{fn::kAllAttributes, log.chain()}
            .failure(1, {called::kOimEnumerateAttrs, listed}, text::kNoAttribute)
            .answer(false);
    std::vector<oim::AttrId> ids{listed.list<oim::AttrId>().begin(), listed.list<oim::AttrId>().end()};
    if (const auto excluded = std::ranges::find(ids, searchSettings().excludedAttr); excluded != ids.end())
        ids.erase(excluded);

    struct Named {
        ClassAttrEntry entry;
        std::string name;
        oim::AttrInfo info;
    };
    std::vector<Named> named;
    for (const oim::AttrId id : ids) {
        oim::Reply reply{log.value()};
        if (reply.call(OIMGETATTRINFO, id) != Code::Ok)
            return ErrorLog{fn::kAllAttributes, log.chain()}
                .failure(2, {called::kOimGetAttrInfo, reply})
                .answer(false);
        // `info` refers into the reply, which ends with this pass, so what is kept is copied.
        const oim::AttrInfo& info = *reply.as<oim::AttrInfo>();
        named.push_back(
            {{id, info.usType, kNoField, info.usLength}, std::string{fieldText(info.szName)}, info});
    }
    // Names are compared by the current code page, not by byte value; equal names keep the order
    // in which the item manager listed them.
    std::ranges::stable_sort(named, [](const Named& a, const Named& b) {
        return kernel::CodePage::current().compare(a.name, b.name) < 0;
    });

    auto attrs = kernel::makeSegmentArray<ClassAttrEntry>(named.size());
    auto fields = kernel::makeSegmentArray<FormFieldDef>(named.size() + 1);
    if (!attrs || !fields)
        return false;
    LibClassFieldDef(block.classBlock, fields[kClassField]);
    // Field 0 is the class field, so attribute i gets field i + 1: three attributes make four
    // fields, and the first has `sField` 1.
    for (size_t i = 0; i < named.size(); ++i) {
        attrs[i] = named[i].entry;
        attrs[i].sField = static_cast<i16>(i + 1);
        if (!LibAttrFieldDef(named[i].entry.usAttrId, fields[i + 1], log.chain()))
            return false;
    }
    // The block takes the arrays only when every definition has been made, so a failure above
    // leaves no half-filled list in it.
    block.classBlock.pAttrs = std::move(attrs);
    block.classBlock.usAttrCount = static_cast<u16>(named.size());
    block.classBlock.pFields = std::move(fields);
    block.classBlock.usFieldCount = static_cast<u16>(named.size() + 1);
    return true;
}

bool prepareFields(QueryFormBlock& block, const ErrorLog& log)
{
    // On a class switch, switchClass() has already moved the old arrays out, so nothing that the
    // session still uses is freed here.
    block.classBlock.lists() = {};
    if (block.classBlock.usCurClass == kAllClasses) {
        if (!allClassesFields(block, log))
            return false;
    } else if (!LibLoadClassAttrs(block.classBlock, log.chain())) {
        return ErrorLog{fn::kPrepareFields, log.chain()}.failure(1, called::kLibLoadClassAttrs).answer(false);
    }
    std::span<FormFieldDef> fields = block.fields();
    // Whatever flags, audits and choices the loader set are replaced, so the attribute fields
    // behave alike and the class field alone offers a list.
    for (FormFieldDef& field : fields) {
        field.flags = FF_AUDIT;
        field.audit = nullptr;
        field.ownAudit = nullptr;
        field.choices = nullptr;
        field.choiceCount = 0;
        field.choiceStyle = 0;
    }
    FormFieldDef& classField = fields[kClassField];
    classField.flags = FF_NOTIFY;
    classField.choiceStyle = kDropDownChoice;
    classField.choiceCount = static_cast<u16>(block.classes->choices.size());
    // The field points straight into the shared list, so the session has to be gone before leave()
    // gives up the form's share.
    classField.choices = reinterpret_cast<const FieldChoice*>(block.classes->choices.data());
    return true;
}

// A folder search form stands on the desktop with its own buttons, help and cancel; a file room
// form goes under the parent of the form window, without buttons.
FormSessionParms sessionParms(const QueryFormBlock& block, const ClassListEntry& entry,
                              win::Placement placement)
{
    const bool folderSearch = block.usFormKind == QueryFormKind::FolderSearch;
    FormSessionParms parms{
        .resourceId = kFormResources,
        .resources = &desktopResources(),
        .owner = block.window,
        .parent = folderSearch ? win::kDesktop : block.window.parent(),
        .fieldCount = static_cast<i16>(block.fields().size()),
        .buttonCount = static_cast<i16>(folderSearch ? block.buttonLabels.size() : 0),
        .helpButton = folderSearch ? kHelpButton : kFormDefault,
        .cancelButton = folderSearch ? kCancelButton : kFormDefault,
        .queryMode = true,
    };
    if (placement.rect.x != kNoPosition)
        parms.rect = placement.rect;
    std::string title = block.titlePrefix;
    // For form 2 and a class named Invoice the prefix is followed by "2 - Invoice"; a folder
    // search form has no number and gets " - Invoice".
    if (!folderSearch)
        title += std::to_string(block.usFormNumber);
    title += " - ";
    title += entry.szName;
    LibCopyText(parms.title, title);
    return parms;
}

// Walks up the owners to the first visible window and disables its top-level frame, so the user
// can't work there while the search form is up. When no window in the chain is visible,
// `disabledFrame` stays empty, and the teardown has nothing to enable.
void disableOwnerFrame(QueryFormBlock& block)
{
    win::Window visible = block.window;
    while (visible && !visible.isVisible())
        visible = visible.owner();
    if (!visible)
        return;
    block.disabledFrame = visible.topLevel();
    block.disabledFrame.disable();
}

} // namespace

namespace {

// One copy for the process: each form that is created replaces it, so forms already open read the
// newer values on their next call.
struct KeptSettings {
    std::mutex lock;
    SearchSettings settings;
};

KeptSettings& keptSettings()
{
    static kernel::Immortal<KeptSettings> kept;
    return *kept;
}

/// All of it or nothing: a form without its wildcards, its excluded attribute or its result class would
/// search for something other than what the user asked.
std::optional<SearchSettings> readSearchSettings()
{
    const std::string many = messageText(shared::kManyCharactersWildcard);
    const std::string one = messageText(shared::kOneCharacterWildcard);
    // Also guards front() below, which is undefined on an empty string.
    if (many.empty() || one.empty())
        return std::nullopt;
    // The excluded attribute takes two reads: the first gives the number of the spare class, the
    // second the key attribute in that class's section.
    const std::optional<u16> spare =
        profile::readNumber(profile::Name::SpecialClasses, profile::Name::SpareClass);
    if (!spare)
        return std::nullopt;
    const std::optional<u16> excluded =
        profile::readNumber(profile::classSection(*spare), profile::Name::KeyAttr);
    const std::optional<u16> result =
        profile::readNumber(profile::Name::SpecialClasses, profile::Name::ResultClass);
    if (!excluded || !result || *result == kNoClass)
        return std::nullopt;
    return SearchSettings{.manyWildcard = many.front(),
                          .oneWildcard = one.front(),
                          .excludedAttr = *excluded,
                          .resultClass = *result};
}

} // namespace

SearchSettings searchSettings()
{
    const std::scoped_lock hold{keptSettings().lock};
    return keptSettings().settings;
}

// Text beyond the length of a class name is left out of the match; shorter text passes whole.
const ClassListEntry* findClass(const QueryFormBlock& block, std::string_view text)
{
    return LibFindClass(block.classList(), text.substr(0, kClassNameLength));
}

// Serves the first build and a class switch, told apart by whether a session exists yet.
// `usCurClass` must already name the wanted class. A failure can leave the block with the new
// fields and the session with the old ones, so the callers destroy the form after it.
bool build(QueryFormBlock& block, win::Placement placement, ErrorChain* chain)
{
    const ErrorLog log{fn::kBuild, chain};
    const ClassListEntry* entry = entryOf(block, block.classBlock.usCurClass);
    if (block.classBlock.usCurClass == kNoClass || !entry)
        return log.failure(block.classBlock.usCurClass == kNoClass ? 1 : 2, {}, text::kNotAClass)
            .answer(false);
    if (!prepareFields(block, log))
        return log.failure(3, fn::kPrepareFields).answer(false);

    FormSessionParms parms = sessionParms(block, *entry, placement);
    std::array<const char*, 5> labels{};
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i] = block.buttonLabels[i].c_str();
    if (!block.hwndSession) {
        if (const FormCode code =
                ENABLESESSION(parms, labels.data(), block.fields().data(), &block.hwndSession, log.chain());
            code != FormCode::Ok)
            return log.failure(4, {called::kEnableSession, code}).answer(false);
    } else {
        // Starts in the first attribute field; a form without attributes has only the class field,
        // number 0.
        parms.initialField = block.fields().size() > 1 ? 1 : 0;
        if (const FormCode code =
                REBUILDSESSION(block.hwndSession, parms, labels.data(), block.fields().data(), log.chain());
            code != FormCode::Ok)
            return log.failure(5, {called::kRebuildSession, code}).answer(false);
    }
    LibCopyText(block.fields()[kClassField].buffer(), entry->szName);
    if (const FormCode code = SENDDATA(block.hwndSession, parms.initialField, 0, log.chain());
        code != FormCode::Ok)
        return log.failure(6, {called::kSendData, code}).answer(false);

    const win::Frame frame{block.formFrame()};
    if (block.usFormKind == QueryFormKind::FolderSearch) {
        // On a class switch the owner is disabled already; a second walk could meet another window
        // and lose the frame that has to be enabled again.
        if (!block.disabledFrame)
            disableOwnerFrame(block);
        frame.child(win::frame::kMinMaxId).destroy();
        frame.send(win::msg::kUpdateFrame);
    }
    win::Rect rect = placement.rect;
    if (rect.x == kNoPosition)
        rect = frame.rect();
    frame.place(rect, placement.flags | win::place::kMove | win::place::kSize | win::place::kShow);
    frame.show();
    return true;
}

void firstBuild(win::Window window, win::Placement placement)
{
    // The build was posted, so the block may be gone by the time the message is handled.
    QueryFormBlock* block = blockOf(window);
    if (!block)
        return;
    ErrorLog log{fn::kFirstBuild};
    // While this is set destroyForm() refuses, so a close request during the build can't free the
    // block in use here. It has to be cleared before the destroyForm() at the end, which would
    // otherwise refuse as well.
    block->fBuilding = true;
    bool built = false;
    const bool folderSearch = block->usFormKind == QueryFormKind::FolderSearch;
    block->titlePrefix = messageText(folderSearch ? text::kFolderSearchPrefix : text::kFileRoomPrefix);
    if (block->titlePrefix.empty()) {
        log.failure(1, fn::kTitle);
    } else {
        bool labelled = true;
        if (folderSearch) {
            for (size_t i = 0; i < block->buttonLabels.size(); ++i) {
                block->buttonLabels[i] = messageText(static_cast<StringId>(text::kFirstButton + i));
                labelled = labelled && !block->buttonLabels[i].empty();
            }
        }
        if (!labelled)
            log.failure(2, fn::kLabels);
        else if (!build(*block, placement, log.chain()))
            log.failure(3, fn::kBuild, text::kBuildFailed);
        else
            built = true;
    }
    block->fBuilding = false;
    if (built)
        return;
    ErrorLog{fn::kWindowProc, log.chain()}.failure(1, fn::kFirstBuild, text::kBuildFailed);
    // The notice goes first, since the parent is reached through the window, which destroyForm()
    // takes away.
    window.parent().post(kNotice, QueryCode::BuildFailed, log.value());
    destroyForm(*block);
}

// Reads the wanted class from the text of the class field. With Failed the form may have been
// destroyed, and with NotFound it may have gone while the message box was up, so after either a
// caller can't rely on the block.
Switch switchClass(QueryFormBlock& block, ErrorChain* chain)
{
    const ErrorLog log{fn::kSwitchClass, chain};
    std::span<FormFieldDef> fields = block.fields();
    const ClassListEntry* current = entryOf(block, block.classBlock.usCurClass);
    const ClassListEntry* chosen = findClass(block, fields[kClassField].text());
    if (!chosen || !current) {
        MsgBox(block.hwndSession, text::kNotAClass, win::box::kWarning);
        // A destroy while the box was up has taken the session, and with the last form the class list
        // that `current` lies in.
        if (!block.window.alive())
            return Switch::NotFound;
        if (current)
            LibCopyText(fields[kClassField].buffer(), current->szName);
        if (SENDDATA(block.hwndSession, kFormDefault, kFormDefault, log.chain()) != FormCode::Ok) {
            log.failure(1, called::kSendData).box(block.hwndSession, text::kFormFailed);
            return Switch::Failed;
        }
        return Switch::NotFound;
    }
    // Nothing is rebuilt, so the typed values stay. The list's own spelling of the name is still
    // written back, and the class field's error flags are reset.
    if (chosen->usClass == block.classBlock.usCurClass) {
        LibCopyText(fields[kClassField].buffer(), chosen->szName);
        if (SENDDATA(block.hwndSession, kFormDefault, kFormDefault, log.chain()) != FormCode::Ok ||
            RESETERRFLAGS(block.hwndSession, kClassField, log.chain()) != FormCode::Ok) {
            log.failure(3, called::kSendData).box(block.hwndSession, text::kFormFailed);
            return Switch::Failed;
        }
        return Switch::Done;
    }

    // Values are kept by attribute id, not by field number, since the same attribute can be field
    // 2 in one class and field 5 in the next.
    std::map<oim::AttrId, std::string> typed;
    for (const ClassAttrEntry& attr : block.attrs()) {
        if (attr.hasField())
            typed[attr.usAttrId] = std::string{fields[static_cast<size_t>(attr.sField)].text()};
    }
    // The old fields stay until the new form is up, as the session still shows them.
    const ClassLists old = std::move(block.classBlock.lists());
    const oim::ClassId previous = block.classBlock.usCurClass;
    block.classBlock.usCurClass = chosen->usClass;
    const win::Frame frame{block.formFrame()};
    if (!build(block, win::Placement{win::place::kMove | win::place::kSize, frame.rect()}, log.chain())) {
        // The class number goes back but the old fields do not, so the form is destroyed below.
        // `old` lives until this function returns, which is after that.
        block.classBlock.usCurClass = previous;
        log.failure(2, fn::kBuild, text::kBuildFailed).box(block.hwndSession, text::kRebuildFailed);
        // A parent that destroyed the form during the box has no failed form to hear of.
        if (block.window.alive()) {
            block.window.parent().post(kNotice, QueryCode::BuildFailed, log.value());
            destroyForm(block);
        }
        return Switch::Failed;
    }
    // `fields` still refers to the old class's array, so the span is taken again.
    std::span<FormFieldDef> now = block.fields();
    for (const ClassAttrEntry& attr : block.attrs()) {
        const auto kept = typed.find(attr.usAttrId);
        if (!attr.hasField() || kept == typed.end() || kept->second.empty())
            continue;
        FormFieldDef& field = now[static_cast<size_t>(attr.sField)];
        // Cut to the new field's length: of 20 characters typed before, a field of length 12 gets
        // the first 12.
        LibCopyText(field.buffer(), std::string_view{kept->second}.substr(0, field.length));
    }
    // A failure here leaves the rebuilt form standing with its new class, unlike a failed build.
    if (SENDDATA(block.hwndSession, kFormDefault, kFormDefault, log.chain()) != FormCode::Ok) {
        ErrorLog{fn::kRestore, log.chain()}
            .failure(1, called::kSendData)
            .box(block.hwndSession, text::kClearFailed);
        return Switch::Failed;
    }
    return Switch::Done;
}

/// A dialog of a search refers to the form, so it goes first.
void endSearchDialog(QueryFormBlock& block)
{
    // A search can outlive the form, so each one lets go of the dialog's handle before the dialog
    // is destroyed.
    for (const auto& run : block.searches)
        run->dialog = {};
    // The handle is cleared before the call, so a later pass from windowDestroyed() finds nothing
    // to destroy.
    if (block.hwndSearchDlg)
        std::exchange(block.hwndSearchDlg, {}).destroy();
}

// The order matters: first the dialog, then the session that reads the class list, then the form's
// share of that list. The window comes last, because its end frees `block` itself; callers must
// not use the block after true.
bool destroyForm(QueryFormBlock& block)
{
    if (block.fBuilding)
        return false;
    endSearchDialog(block);
    if (block.hwndSession) {
        // The frame is enabled while the form still exists, so that it can take the activation
        // when the form goes. build() disables a frame only once a session exists, so without a
        // session there is none to enable.
        if (block.disabledFrame)
            std::exchange(block.disabledFrame, {}).enable();
        DISABLESESSION(std::exchange(block.hwndSession, {}), nullptr);
    }
    leave(block);
    block.window.destroy();
    return true;
}

// `count` is passed on as the caller gives it, not taken from the size of `ids`. The ids are
// copied into the notice, so the span need only last for this call.
bool notify(const QueryFormBlock& block, QueryCode code, std::span<const ItemId> ids, u16 count,
            oim::ListKind kind, ErrorChain chain)
{
    QueryNotice notice{.code = code,
                       .count = count,
                       .ids = {ids.begin(), ids.end()},
                       .usClass = block.classBlock.usCurClass,
                       .window = block.window,
                       .listKind = kind,
                       .chain = chain};
    return notice.post(block.window.parent());
}

/// The window's end, also when it goes with its parent: what destroyForm() gives back is given back here.
void windowDestroyed(win::Window window)
{
    // The pointer takes over the block and frees it on return. The window word is cleared before
    // the teardown, so a message that arrives meanwhile finds no block.
    std::unique_ptr<QueryFormBlock> block{blockOf(window)};
    window.setWord(kBlockWord, {});
    if (!block)
        return;
    endSearchDialog(*block);
    if (block->hwndSession) {
        if (block->disabledFrame)
            block->disabledFrame.enable();
        DISABLESESSION(block->hwndSession, nullptr);
    }
    releaseSearches(*block);
    // Does nothing after destroyForm(), which has given up the share already; it counts when the
    // window goes with its parent.
    leave(*block);
}

} // namespace query

using namespace query;

// Returns once the window exists and the build is posted. A build that fails later reaches the
// parent as a BuildFailed notice, not as an empty window here.
extern "C" win::Window QFCREATEQUERYFORMWIN(win::Window owner, oim::ClassId usClass, QueryFormKind kind,
                                            u16 usUserNumber, win::Placement placement, ErrorChain* pChain)
{
    const ErrorLog log{fn::kCreate, pChain};
    const std::optional<SearchSettings> settings = readSearchSettings();
    if (!settings)
        return log.failure(7, fn::kSettings).answer(win::Window{});
    {
        const std::scoped_lock hold{keptSettings().lock};
        keptSettings().settings = *settings;
    }
    if (!win::registerClass(kWindowClass, {queryFormProc, 0, sizeof(u32)}))
        return log.failure(1, {called::kRegisterClass, win::lastError()}).answer(win::Window{});
    if (!registerProgressIndicator())
        return log.failure(2, {called::kRegisterClass, win::lastError()}).answer(win::Window{});

    auto block = std::make_unique<QueryFormBlock>();
    block->usFormKind = kind;
    block->classBlock.usMsgBase = text::kCaption;
    block->classBlock.usCurClass = usClass;
    block->classBlock.usUserNumber = usUserNumber;
    // Each form loads the class list, though join() uses it only when no shared one exists; an
    // empty list ends the creation.
    if (!LibLoadClassInfo(block->classBlock, log.chain()) || block->classBlock.usClassCount == 0)
        return log.failure(3, called::kLibLoadClassInfo).answer(win::Window{});
    if (!join(*block, log))
        return {};
    // Covers the returns between join() and the hand-over. It is declared after `block` and so
    // runs before the block is freed; once release() has emptied the pointer, leave() is up to
    // windowDestroyed().
    kernel::ScopeExit undo{[&block] {
        if (block)
            leave(*block);
    }};
    // The options are kept under the form's number, which it has only now.
    if (!readOptions(*block, log.chain()))
        log.failure(91, fn::kReadOptions);

    const win::Window window =
        win::createWindow({.className = kWindowClass, .parent = owner, .owner = owner, .behind = true});
    if (!window)
        return log.failure(6, {called::kCreateWindow, win::lastError()}).answer(win::Window{});
    block->window = window;
    // Without its block the window frees nothing when it is destroyed, so on failure `undo` and
    // the pointer still give everything back.
    if (!window.setWord(kBlockWord, block.get())) {
        window.destroy();
        return log.failure(8, called::kSetWindowWord).answer(win::Window{});
    }
    block.release(); // The window owns it from here on.
    // The placement travels as a heap copy, since the parameter ends with this call; the function
    // passed beside the message deletes that copy.
    window.post({{}, kFirstBuild, new win::Placement{placement}},
                [](const win::Message& m) { delete m.first.as<win::Placement*>(); });
    return window;
}

extern "C" win::Answer QUERYFORMWINPROC(const win::Message& message)
{
    return queryFormProc(message);
}

extern "C" win::Answer PROGINDWINPROC(const win::Message& message)
{
    return progressIndicatorProc(message);
}

} // namespace lumaris
