// The session calls: building a form's windows from the caller's field definitions, filling and
// querying it, and ending it.
#include "base/dbcs/dbcs.h"
#include "desktop/common/error_log.h"
#include "desktop/forms/manager/form_manager.h"
#include "desktop/forms/manager/ids.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/text.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"
#include "platform/window/color.h"
#include "platform/window/font.h"
#include "platform/window/system.h"

#include <algorithm>
#include <cstring>

namespace lumaris::fm {
namespace {

constexpr win::Color kRequiredBorder = win::Color::rgb(0x00FF00);

struct Library {
    std::mutex registration;
    bool registered = false;
    bool refused = false;
    FormMeasures measures;
    std::mutex creation;
};

Library& library()
{
    static const kernel::Immortal<Library> data;
    return *data;
}

FormCode registerClasses(ErrorChain* chain)
{
    Library& lib = library();
    const std::scoped_lock lock{lib.registration};
    if (!lib.registered) {
        lib.registered = true;
        const ErrorLog log{fn::kRegisterClasses, chain};
        if (!win::registerClass(kFormClass, {formProc, win::style::kSizeRedraw, 4})) {
            log.failure(1, called::kRegisterClass, text::kFormClassRefused);
            lib.refused = true;
        } else if (!win::registerClass(kListClass, {listProc, win::style::kSizeRedraw})) {
            log.failure(2, called::kRegisterClass, text::kListClassRefused);
            lib.refused = true;
        }
        registerProcedures();
        lib.measures = FormMeasures::ofSystemFont();
    }
    return lib.refused ? FormCode::SetUpFailed : FormCode::Ok;
}

/// Gives each field its buffers, or takes those of the linked form.
FormCode makeStorage(FormSession& session, const FormSession* linked, ErrorChain* chain)
{
    if (linked) {
        if (linked->fieldCount < session.fieldCount)
            return FormCode::BadArguments;
        for (i16 index = 0; index < session.fieldCount; ++index) {
            if (linked->fields[static_cast<size_t>(index)].length < session.field(index).length)
                return FormCode::BadArguments;
        }
        changeSession([&] { session.storage = linked->storage; });
        return FormCode::Ok;
    }
    auto storage = std::make_shared<FieldStorage>();
    storage->states = kernel::makeSegmentArray<FieldState>(session.fields.size());
    if (!storage->states)
        return FormCode::NoMemory;
    for (const FormFieldDef& field : session.fields) {
        auto& value = storage->values.emplace_back(kernel::makeSegmentArray<char>(field.length + size_t{1}));
        auto& choices = storage->choices.emplace_back();
        if (!value)
            return FormCode::NoMemory;
        if (field.choiceStyle == 0)
            continue;
        if (field.choiceCount == 0 || !field.choices || field.choices[0][0] == '\0') {
            ErrorLog{fn::kFieldBuffers, chain}.failure(1, called::kNothing, text::kNoChoices);
            return FormCode::NoChoices;
        }
        choices = kernel::makeSegmentArray<FieldChoice>(field.choiceCount);
        if (!choices)
            return FormCode::NoMemory;
        std::memcpy(choices.get(), field.choices, sizeof(FieldChoice) * field.choiceCount);
    }
    changeSession([&] { session.storage = std::move(storage); });
    return FormCode::Ok;
}

/// Points the library's table at the shared buffers.
void attachStorage(FormSession& session)
{
    FieldStorage& storage = *session.storage;
    for (size_t index = 0; index < session.fields.size(); ++index) {
        FormFieldDef& field = session.fields[index];
        field.value = storage.values[index].get();
        field.state = &storage.states[index];
        if (field.choiceStyle != 0)
            field.choices = storage.choices[index].get();
    }
}

std::string mnemonicOf(std::string_view label)
{
    const std::string marker = loadString(shared::kMnemonicMarker);
    const size_t at = marker.empty() ? std::string_view::npos : label.find(marker);
    if (at == std::string_view::npos || at + marker.size() >= label.size())
        return " ";
    return kernel::CodePage::current().upper(label.substr(at + marker.size(), 1));
}

win::Frame createFormFrame(const FormSessionParms& parms, ErrorChain* chain)
{
    const bool topLevel = parms.parent == win::kDesktop;
    u32 flags = topLevel ? (win::frame::kDialogBorder | win::frame::kTitleBar | win::frame::kSystemMenu)
                         : (win::frame::kTitleBar | win::frame::kSizingBorder | win::frame::kMinMax |
                            win::frame::kAccelerators);
    if (parms.resourceId != 0)
        flags |= win::frame::kIcon;
    const win::Frame frame = win::createFrame({.parent = parms.parent,
                                               .owner = parms.owner,
                                               .flags = flags,
                                               .clientClass = kFormClass,
                                               .resources = parms.resources,
                                               .id = parms.resourceId});
    if (!frame)
        ErrorLog{fn::kBuildForm, chain}.failure(4, {called::kCreateFrame, win::lastError()},
                                                text::kFrameFailed);
    return frame;
}

FormCode createList(FormSession& session, ErrorChain* chain)
{
    session.listFrame = win::createFrame({.parent = session.form,
                                          .owner = session.form,
                                          .flags = win::frame::kVerticalScroll | win::frame::kBorder,
                                          .clientClass = kListClass});
    session.list = session.listFrame.client();
    if (!session.listFrame || !session.list) {
        ErrorLog{fn::kCreateList, chain}.failure(1, {called::kCreateFrame, win::lastError()},
                                                 text::kListFailed);
        return FormCode::WindowRefused;
    }
    session.listFrame.subclass(listFrameProc);
    session.listFrame.show();
    return FormCode::Ok;
}

FormCode createFieldWindows(FormSession& session, ErrorChain* chain)
{
    const ErrorLog log{fn::kCreateFieldWindows, chain};
    const win::Font font;
    for (i16 index = 0; index < session.fieldCount; ++index) {
        FormFieldDef& field = session.field(index);
        const win::Window marker = win::createControl<win::StaticControl>(
            {.parent = session.list, .text = " ", .style = win::StaticControl::kCentered});
        const win::Window label =
            win::createControl<win::StaticControl>({.parent = session.list, .text = fieldText(field.label)});
        const auto id = static_cast<win::WindowId>(kFirstEntryId + index);
        win::Window entry;
        if (field.choiceStyle != 0) {
            const u32 choiceOnly = (field.choiceStyle & 0x3) == 3 ? win::ComboBox::kChoiceOnly : 0;
            entry = win::createControl<win::ComboBox>({.parent = session.list,
                                                       .id = id,
                                                       .text = field.text(),
                                                       .style = win::style::kTabStop | choiceOnly});
        } else {
            entry = win::createControl<win::EntryField>(
                {.parent = session.list, .id = id, .text = field.text(), .style = win::style::kTabStop});
        }
        if (!marker || !label || !entry) {
            const u16 sequence = !marker ? 1 : (!label ? 2 : 3);
            log.failure(sequence, {called::kCreateWindow, win::lastError()},
                        static_cast<StringId>(text::kMarkerFailed + sequence - 1));
            return FormCode::WindowRefused;
        }
        session.widestLabel = std::max(session.widestLabel, font.textWidth(fieldText(field.label)));
        if (field.has(FF_REQUIRED) && !session.queryMode)
            entry.setColor(win::ColorRole::Border, kRequiredBorder);
        win::EntryField{entry}.setLimit(field.length);
        if (field.choiceStyle != 0) {
            const win::ComboBox box{entry};
            for (const FieldChoice& choice : std::span{field.choices, field.choiceCount}) {
                if (box.insert(fieldText(choice), win::ItemList::kAscending) < 0) {
                    log.failure(4, called::kNothing);
                    return FormCode::ChoicesFull;
                }
            }
        }
        entry.subclass(editProc);
        session.markers.push_back(marker);
        session.labels.push_back(label);
        session.entries.push_back(entry);
    }
    return FormCode::Ok;
}

FormCode createButtons(FormSession& session, const char* const* labels, ErrorChain* chain)
{
    const FormMeasures& m = measures();
    const win::Font font;
    int x = 10;
    for (i16 index = 0; index < session.buttonCount; ++index) {
        const std::string_view label = labels && labels[index] ? labels[index] : "";
        u32 style = win::style::kTabStop;
        if (index == session.defaultButton)
            style |= win::Button::kDefault;
        if (index == session.helpButton)
            style |= win::Button::kHelp;
        const int width = font.textWidth(label) + 2 * m.border + m.averageWidth + 20;
        const win::Button button =
            win::createControl<win::Button>({.parent = session.form,
                                             .owner = session.form,
                                             .id = static_cast<win::WindowId>(kFirstButtonId + index),
                                             .text = label,
                                             .style = style | win::style::kVisible,
                                             .rect = {x, 16, width, m.buttonRowHeight - 32}});
        if (!button) {
            ErrorLog{fn::kCreateButtons, chain}.failure(1, {called::kCreateWindow, win::lastError()},
                                                        text::kButtonsFailed);
            return FormCode::WindowRefused;
        }
        button.subclass(buttonProc);
        session.buttons.push_back(button);
        session.mnemonics += mnemonicOf(label);
        session.buttonsWidth += width;
        x += width + 10;
    }
    return FormCode::Ok;
}

void placeFrame(FormSession& session, const FormSessionParms& parms, win::Rect requested)
{
    const win::Frame frame{session.form.parent()};
    const win::Size parent = parms.parent.size();
    const win::Rect rect = frameRect(measures(), shapeOf(session), requested, parent);
    const u32 state = frame.placement().flags & (win::place::kMinimize | win::place::kMaximize);
    if (state != 0)
        return;
    frame.place(rect, win::place::kMove | win::place::kSize);
}

/// Every failure after the record was filled ends the session and, unless the choices were missing,
/// its windows.
FormCode failBuild(FormSession& session, FormCode code, win::Window frame, const ErrorLog& log, u16 sequence,
                   StringId called, StringId message)
{
    if (sequence != 0)
        log.failure(sequence, {called, code}, message);
    const bool keepWindows = code == FormCode::NoChoices;
    destroySession(session, false, false);
    if (!keepWindows && frame)
        frame.destroy();
    return code;
}

template <typename Work>
void onFormThread(win::Window form, Work&& work)
{
    form.call(std::function<void()>{std::forward<Work>(work)});
}

void showTexts(FormSession& session)
{
    const std::string marker = loadString(shared::kErrorMarker);
    for (FormSession* form : [&] {
             auto all = linkedSessions(session);
             all.insert(all.begin(), &session);
             return all;
         }()) {
        for (i16 index = 0; index < form->fieldCount; ++index) {
            const FormFieldDef& field = form->field(index);
            const win::EntryField entry{form->entries[static_cast<size_t>(index)]};
            if (entry.text() != field.text())
                entry.setText(field.text());
            if (form->isChoice(index))
                selectMatchingChoice(*form, index);
            entry.select(0, 0);
            entry.setFirstVisible(0);
            const bool error = field.state && field.state->error;
            form->markers[static_cast<size_t>(index)].setText(error ? marker : std::string{" "});
            if (form->markedErrors.size() > static_cast<size_t>(index))
                form->markedErrors[static_cast<size_t>(index)] = error ? 1 : 0;
        }
    }
}

FormCode sendData(FormSession& session, i16 fieldToFocus, i16 defaultButton, ErrorChain* chain)
{
    const ErrorLog log{called::kSendData, chain};
    if (loadString(shared::kErrorMarker).empty()) {
        log.failure(2, called::kLibLoadString);
        return FormCode::Ok;
    }
    showTexts(session);
    // A field past the last is the first one; one before the first is no field, and the focus stays.
    if (fieldToFocus != kFormDefault && fieldToFocus >= 0) {
        const i16 target = session.hasField(fieldToFocus) ? fieldToFocus : i16{0};
        if (target != session.currentField && session.hasField(session.currentField)) {
            std::array<char, kMessageSize> message{};
            if (auditField(session, session.currentField, NoticeMode::Posting, message, chain) !=
                FormCode::Ok)
                return FormCode::FocusKept;
        }
        const int rows = visibleRows(measures(), shapeOf(session), session.form.size().height);
        if (target < session.topRow)
            scrollTo(session, target);
        else if (target >= session.topRow + rows)
            scrollTo(session, static_cast<i16>(target - rows + 1));
        focusField(session, target);
    }
    if (defaultButton != kFormDefault && defaultButton != session.defaultButton &&
        defaultButton < session.buttonCount && defaultButton >= 0)
        moveDefault(session, defaultButton);
    return FormCode::Ok;
}

} // namespace

const FormMeasures& measures()
{
    return library().measures;
}

FormCode buildForm(FormSession& session, const FormSessionParms& parms, const char* const* buttonLabels,
                   FormFieldDef* fields, win::Window formWindow, ErrorChain* chain)
{
    const ErrorLog log{fn::kBuildForm, chain};
    session.owner = parms.owner;
    session.parent = parms.parent;
    session.fieldCount = parms.fieldCount;
    session.buttonCount = std::max<i16>(parms.buttonCount, 0);
    session.defaultButton = parms.defaultButton;
    session.helpButton = parms.helpButton;
    session.cancelButton = parms.cancelButton;
    session.queryMode = parms.queryMode;
    session.currentField = parms.initialField;
    session.fields.assign(fields, fields + parms.fieldCount);

    const FormSession* linked = nullptr;
    if (parms.linkWindow) {
        linked = findSessionQuietly(parms.linkWindow);
        if (!linked)
            return failBuild(session, FormCode::NoSession, {}, log, 1, fn::kFindSession, text::kNoSession);
    }
    if (const FormCode code = makeStorage(session, linked, chain); code != FormCode::Ok)
        return failBuild(session, code, formWindow ? formWindow.parent() : win::Window{}, log, 3,
                         fn::kFieldBuffers, shared::kCallFailed);
    attachStorage(session);

    win::Frame frame{formWindow ? formWindow.parent() : win::Window{}};
    if (!formWindow) {
        frame = createFormFrame(parms, chain);
        if (!frame)
            return failBuild(session, FormCode::WindowRefused, {}, log, 0, 0, 0);
        frame.subclass(formFrameProc);
    }
    changeSession([&] { session.form = frame.client(); });
    session.form.hide();
    frame.setText(fieldText(parms.title));

    if (const FormCode code = createList(session, chain); code != FormCode::Ok)
        return failBuild(session, code, frame, log, 5, fn::kCreateList, text::kListFailed);
    if (const FormCode code = createFieldWindows(session, chain); code != FormCode::Ok)
        return failBuild(session, code, frame, log, 6, fn::kCreateFieldWindows, text::kFieldWindowsFailed);
    if (const FormCode code = createButtons(session, buttonLabels, chain); code != FormCode::Ok)
        return failBuild(session, code, frame, log, 7, fn::kCreateButtons, text::kButtonsFailed);

    session.markedErrors.assign(session.fields.size(), 0);
    placeFrame(session, parms, parms.rect);
    for (i16 index = 0; index < session.fieldCount; ++index) {
        FormFieldDef& own = session.field(index);
        own.audit = boundAudit(own);
        FormFieldDef& theirs = fields[index];
        theirs.value = own.value;
        theirs.state = own.state;
        if (own.choiceStyle != 0)
            theirs.choices = own.choices;
        theirs.audit = own.audit;
    }
    session.form.show();
    // Placing the frame has laid the rows out, unless its size stayed as it was.
    if (session.layouts == 0) {
        layOut(session);
        setScrollBar(session);
    }
    focusField(session, parms.initialField);
    return FormCode::Ok;
}

} // namespace lumaris::fm

namespace lumaris {

using fm::FormSession;

FormCode ENABLESESSION(const FormSessionParms& given, const char* const* buttonLabels, FormFieldDef* fields,
                       win::Window* pForm, ErrorChain* pChain)
{
    ErrorLog log{called::kEnableSession, pChain};
    if (given.fieldCount <= 0 || !fields)
        return log.returning(FormCode::BadArguments)
            .failure(4, called::kNothing, fm::text::kBadFieldCount)
            .answer(FormCode::BadArguments);
    if (given.initialField < 0 || given.initialField >= given.fieldCount)
        return log.returning(FormCode::BadArguments)
            .failure(5, called::kNothing, fm::text::kBadInitialField)
            .answer(FormCode::BadArguments);
    if (fm::registerClasses(log.chain()) != FormCode::Ok)
        return log.returning(FormCode::SetUpFailed)
            .failure(1, fm::fn::kRegisterClasses, fm::text::kClassRegistration)
            .answer(FormCode::SetUpFailed);
    if (!fm::anySessionLive() && !fm::installConventions(log.chain()))
        return log.returning(FormCode::SetUpFailed)
            .failure(2, fm::fn::kLoadNational, fm::text::kSetUpFailed)
            .answer(FormCode::SetUpFailed);

    FormSessionParms parms = given;
    win::Rect& rect = parms.rect;
    if (rect.x < 0)
        rect.x = kFormDefault;
    if (rect.y < 0)
        rect.y = kFormDefault;
    if (rect.width <= 0)
        rect.width = kFormDefault;
    if (rect.height <= 0)
        rect.height = kFormDefault;

    FormSession* session = nullptr;
    {
        const std::scoped_lock creating{fm::library().creation};
        session = fm::allocateSession();
    }
    const FormCode code = fm::buildForm(*session, parms, buttonLabels, fields, {}, log.chain());
    if (code != FormCode::Ok) {
        if (!fm::anySessionLive())
            fm::freeConventions();
        return log.returning(code)
            .failure(3, {fm::fn::kBuildForm, code}, fm::text::kBuildFailed)
            .answer(code);
    }
    if (pForm)
        *pForm = session->form;
    return FormCode::Ok;
}

FormCode REBUILDSESSION(win::Window form, const FormSessionParms& parms, const char* const* buttonLabels,
                        FormFieldDef* fields, ErrorChain* pChain)
{
    const ErrorLog log{called::kRebuildSession, pChain};
    FormSession* session = fm::findSession(form, log.chain());
    if (!session) {
        log.failure(1, fm::fn::kFindSession, fm::text::kNoSession);
        return FormCode::NoSession;
    }
    if (parms.fieldCount <= 0 || !fields || parms.initialField < 0 || parms.initialField >= parms.fieldCount)
        return FormCode::BadArguments;
    if (parms.linkWindow) {
        const FormSession* linked = fm::findSessionQuietly(parms.linkWindow);
        if (!linked || linked->fieldCount < parms.fieldCount)
            return FormCode::BadArguments;
    }

    for (const auto* windows : {&session->markers, &session->labels, &session->entries, &session->buttons}) {
        for (const win::Window window : *windows)
            window.destroy();
    }
    session->listFrame.destroy();
    {
        const std::scoped_lock lock{fm::library().creation};
        fm::changeSession([&] {
            *session = FormSession{};
            session->form = form;
        });
    }
    const FormCode code = fm::buildForm(*session, parms, buttonLabels, fields, form, log.chain());
    if (code != FormCode::Ok) {
        if (!fm::findSessionQuietly(form))
            log.failure(2, fm::fn::kFindSession, fm::text::kNoSession);
        return code;
    }
    form.post(win::msg::kSize, win::packSize(form.size()), win::packSize(form.size()));
    return FormCode::Ok;
}

FormCode DISABLESESSION(win::Window form, ErrorChain* pChain)
{
    const ErrorLog log{called::kDisableSession, pChain};
    FormSession* session = fm::findSession(form, log.chain());
    if (!session) {
        log.failure(1, fm::fn::kFindSession, fm::text::kNoSession);
        return FormCode::Ok;
    }
    fm::destroySession(*session, true, true);
    return FormCode::Ok;
}

FormCode SENDDATA(win::Window form, i16 fieldToFocus, i16 defaultButton, ErrorChain* pChain)
{
    FormCode code = FormCode::Ok;
    fm::onFormThread(form, [&] {
        FormSession* session = fm::findSession(form, pChain);
        if (!session) {
            ErrorLog{called::kSendData, pChain}.failure(1, fm::fn::kFindSession, fm::text::kNoSession);
            return;
        }
        code = fm::sendData(*session, fieldToFocus, defaultButton, pChain);
    });
    return code;
}

FormCode SENDFLAGS(win::Window form, const FormFieldDef* fields, ErrorChain* pChain)
{
    fm::onFormThread(form, [&] {
        FormSession* session = fm::findSession(form, pChain);
        if (!session || !fields) {
            ErrorLog{called::kSendFlags, pChain}.failure(1, fm::fn::kFindSession, fm::text::kNoSession);
            return;
        }
        auto all = fm::linkedSessions(*session);
        all.push_back(session);
        for (FormSession* each : all) {
            for (i16 index = 0; index < std::min(each->fieldCount, session->fieldCount); ++index)
                each->field(index).flags = fields[index].flags;
        }
    });
    return FormCode::Ok;
}

i32 QUERYMODFLAGS(win::Window form, ErrorChain*)
{
    i32 answer = kModFlagsNoSession;
    fm::onFormThread(form, [&] {
        const FormSession* session = fm::findSessionQuietly(form);
        if (!session)
            return;
        answer = kNothingModified;
        for (i16 index = 0; index < session->fieldCount; ++index) {
            const FieldState* state = session->fields[static_cast<size_t>(index)].state;
            if (state && (state->modified || state->error)) {
                answer = index;
                return;
            }
        }
    });
    return answer;
}

FormCode RESETERRFLAGS(win::Window form, i16 field, ErrorChain* pChain)
{
    FormCode code = FormCode::NoSession;
    fm::onFormThread(form, [&] {
        FormSession* session = fm::findSession(form, pChain);
        if (!session) {
            ErrorLog{called::kResetErrFlags, pChain}
                .returning(FormCode::NoSession)
                .failure(1, fm::fn::kFindSession, fm::text::kNoSession);
            return;
        }
        code = FormCode::Ok;
        if (session->hasField(field))
            *session->field(field).state = {};
    });
    return code;
}

char* QUERYMARKEDTEXT(win::Window form, ErrorChain* pChain)
{
    char* copy = nullptr;
    fm::onFormThread(form, [&] {
        FormSession* session = fm::findSession(form, pChain);
        if (!session || !session->hasField(session->currentField))
            return;
        const win::EntryField entry{session->entries[static_cast<size_t>(session->currentField)]};
        const std::string text = entry.text();
        const win::TextSelection selection = entry.selection();
        if (selection.empty())
            return;
        const auto first = static_cast<size_t>(std::min(selection.anchor, selection.cursor));
        const auto last =
            std::min(static_cast<size_t>(std::max(selection.anchor, selection.cursor)), text.size());
        const std::string_view marked = dbcs::cut(std::string_view{text}.substr(first), last - first);
        copy = static_cast<char*>(LibMemAlloc(marked.size() + 1, pChain));
        if (copy)
            std::ranges::copy(marked, copy);
    });
    return copy;
}

namespace {

/// A request of the entry's own that changes its text, handled as typing is.
bool editCurrent(win::Window form, win::MessageId request, ErrorChain* pChain)
{
    bool done = false;
    fm::onFormThread(form, [&] {
        FormSession* session = fm::findSession(form, pChain);
        if (!session || !session->hasField(session->currentField))
            return;
        const win::Window entry = session->entries[static_cast<size_t>(session->currentField)];
        const std::string before = entry.text();
        entry.send(request);
        done = entry.text() != before;
        if (done)
            fm::takeText(*session, session->currentField);
    });
    return done;
}

} // namespace

bool DELETEMARKEDTEXT(win::Window form, ErrorChain* pChain)
{
    return editCurrent(form, win::msg::kClear, pChain);
}

bool INSERTTEXT(win::Window form, ErrorChain* pChain)
{
    return editCurrent(form, win::msg::kPaste, pChain);
}

} // namespace lumaris
