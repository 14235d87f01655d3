// The class field: a changed text names another class, for which the form is built again with the
// values that both classes share. The item itself moves when it is saved.
#include "desktop/common/error_log.h"
#include "desktop/forms/index/block.h"
#include "desktop/forms/index/ids.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/text.h"

namespace lumaris::indexform {
namespace {

// The attribute id is the key, because the same attribute can sit in another field of the new
// class. The text is an owned copy, so it outlasts the old field buffers.
struct CarriedValue {
    oim::AttrId attribute = 0;
    std::string text;
};

// Reads the lists of the class that is being left, so it has to run before changeClass moves them
// to block.prev.
std::vector<CarriedValue> valuesToCarry(Block& block)
{
    std::vector<CarriedValue> carried;
    for (const ClassAttrEntry& attr : block.attrs()) {
        if (attr.hasField() && attr.sField < block.usFieldCount && block.field(attr.sField).value)
            carried.push_back({attr.usAttrId, std::string{block.field(attr.sField).text()}});
    }
    return carried;
}

} // namespace

const ClassListEntry* findClassByText(const Block& block, std::string_view text)
{
    return LibFindClass(block.classes(), text);
}

// For the class field the text decides: a different class rebuilds the form, the current class
// gets its listed name written back, and an unknown text is refused and replaced by the current
// class.
void fieldChanged(Block& block, i16 field)
{
    if (field != kClassField) {
        block.fChanged = true;
        reportAttribute(block, field);
        return;
    }
    ErrorLog log{fn::kFieldChanged};
    FormFieldDef& classField = block.field(kClassField);
    const ClassListEntry* entry = findClassByText(block, classField.text());
    if (entry && entry->usClass != block.usCurClass) {
        if (changeClass(block, entry->usClass, log.chain()))
            reportAttribute(block, 0);
        else
            log.failure(1, fn::kChangeClass)
                .box(block.window, text::kChangeFailed, boxhelp::kChangeFailed,
                     {fieldText(block.szClassText)});
        return;
    }
    if (entry) {
        copyIntoField(classField, fieldText(entry->szName));
    } else {
        // In these three classes an empty class field is accepted without a message.
        const bool special = block.usCurClass == block.usPendingClass ||
                             block.usCurClass == block.usBlockedClass ||
                             block.usCurClass == block.usSpareClass;
        if (special && classField.text().empty())
            return;
        const u32 opens = block.opens;
        MsgBox(block.window, text::kUnknownClass, win::box::kWarning, boxhelp::kUnknownClass,
               {fieldText(block.szClassText), std::string{classField.text()}});
        // While the box was up the window took other messages: an open or a close meanwhile has replaced
        // or emptied the fields that the box was about.
        if (block.opens != opens || block.fEmpty || block.busy(kLoading) || block.busy(kSaving))
            return;
        // The special classes are in no list, so for them the field stays empty.
        copyIntoField(block.field(kClassField), "");
        setClassField(block);
    }
    if (const FormCode code = SENDDATA(block.hwndSession, kFormDefault, kFormDefault, log.chain());
        code != FormCode::Ok)
        log.failure(2, {called::kSendData, code});
    RESETERRFLAGS(block.hwndSession, kClassField, log.chain());
}

// Until the new attribute lists are loaded, a failure puts the old class back. From prepareFields
// on, a failure ends the session and leaves usCurClass at 0.
bool changeClass(Block& block, oim::ClassId newClass, ErrorChain* chain)
{
    ErrorLog log{fn::kChangeClass, chain};
    const std::vector<CarriedValue> carried = valuesToCarry(block);
    const oim::ClassId oldClass = block.usCurClass;

    // The old lists wait in prev, from where a failed load takes them back; a completed change
    // empties prev.
    block.prev = std::move(block.lists());
    recordPosition(block);
    block.usCurClass = newClass;
    if (!LibLoadClassAttrs(block, log.chain())) {
        block.lists() = std::move(block.prev);
        block.usCurClass = oldClass;
        return log.failure(1, called::kLibLoadClassAttrs).answer(false);
    }
    if (!prepareFields(block, 0, log.chain())) {
        endSession(block);
        block.usCurClass = 0;
        return log.failure(2, fn::kPrepareFields).answer(false);
    }
    if (const FormCode code =
            REBUILDSESSION(block.hwndSession, block.parms, nullptr, block.pFields.get(), log.chain());
        code != FormCode::Ok) {
        endSession(block);
        block.usCurClass = 0;
        return log.failure(5, {called::kRebuildSession, code}).answer(false);
    }
    // A failure here is logged and the change goes on. The remembered values have to come before
    // the carried ones, which overwrite them.
    if (!loadRememberedValues(block, log.chain()))
        log.failure(4, fn::kRememberedValues);
    // If attribute 12 was in field 3 and the new class shows it in field 5, its text goes to field
    // 5. An attribute that the new class does not show is dropped. An empty text is skipped, since
    // it would wipe a remembered value.
    for (const CarriedValue& value : carried) {
        const i16 field = block.fieldOfAttr(value.attribute);
        if (field > 0 && field < block.usFieldCount && !value.text.empty())
            copyIntoField(block.field(field), value.text);
    }
    setClassField(block);
    block.window.post(kFocusFirstEmpty);
    block.prev = ClassLists{};
    hideErrorsWindow(block);
    if (newClass != oldClass) {
        block.fChanged = true;
        block.fClassChange = true;
        block.owner().send(listmsg::kClassChanged, newClass, 0);
    }
    titleForm(block, log.chain());
    return true;
}

} // namespace lumaris::indexform
