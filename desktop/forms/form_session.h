// QORTFM, the form manager: a frame with one row for each field and perhaps a row of buttons. A form is
// named by its form window. The calls belong to that window's thread, except SENDDATA, SENDFLAGS and
// QUERYMODFLAGS, which any thread may make.
//
// ENABLESESSION gives the fields their buffers; the caller fills them and shows them with SENDDATA.
#pragma once

#include "desktop/forms/form_field.h"
#include "platform/window/resources.h"

namespace lumaris {

/// As an index: none, or no change. As a position or a size: centred, or as large as the fields need.
inline constexpr i16 kFormDefault = 0x7FFF;

inline constexpr size_t kFormTitleLength = 64;

struct FormSessionParms {
    win::ResourceId resourceId = 0; ///< Of the frame's icon and accelerators; 0 for none.
    const win::Resources* resources = nullptr;
    win::Window linkWindow; ///< A form whose values, states and choices this one shares.
    win::Window owner;      ///< Gets the notices and help requests.
    win::Window parent = win::kDesktop;
    i16 fieldCount = 0;
    i16 buttonCount = 0;
    win::Rect rect{kFormDefault, kFormDefault, kFormDefault, kFormDefault};
    i16 initialField = 0;
    i16 defaultButton = 0;
    i16 helpButton = kFormDefault;
    i16 cancelButton = kFormDefault;
    char title[kFormTitleLength + 1] = {};
    bool queryMode = false; ///< Wildcards are allowed, and no field is marked as required.
};

/// To the form's owner; see FormNotice.
inline constexpr win::MessageId FM_NOTICE = 13098;

/// A change was accepted. When it is sent before a button acts, a nonzero answer stops that button.
inline constexpr u16 FMN_FIELD = 1;
inline constexpr u16 FMN_BUTTON = 2;
inline constexpr u16 FMN_ACTIVATE = 3;
inline constexpr u16 FMN_CLOSE = 4; ///< The form stays open until its owner ends the session.
inline constexpr u16 FMN_DEACTIVATE = 5;

struct FormNotice {
    u16 code = 0;
    u16 index = 0; ///< Of the field or the button.
    win::Window form = {};

    static constexpr FormNotice from(const win::Message& m)
    {
        return {m.first.low(), m.first.high(), m.second.as<win::Window>()};
    }
    constexpr win::Message message() const { return {{}, FM_NOTICE, win::Param::words(code, index), form}; }
};

/// The answers of QUERYMODFLAGS that are no field.
inline constexpr i32 kNothingModified = -1;
inline constexpr i32 kModFlagsNoSession = toNumber(FormCode::NoSession);

extern "C" {

/// `buttonLabels` has `buttonCount` texts and `fields` has `fieldCount` definitions.
FormCode ENABLESESSION(const FormSessionParms& parms, const char* const* buttonLabels, FormFieldDef* fields,
                       win::Window* pForm, ErrorChain* pChain);

/// Replaces all fields and buttons, and keeps the form window and its frame.
FormCode REBUILDSESSION(win::Window form, const FormSessionParms& parms, const char* const* buttonLabels,
                        FormFieldDef* fields, ErrorChain* pChain);

FormCode DISABLESESSION(win::Window form, ErrorChain* pChain);

/// Shows the value buffers and the error marks, and may move the focus and the default emphasis.
/// kFormDefault or a negative field leaves the focus where it is; a field past the last focuses the first.
FormCode SENDDATA(win::Window form, i16 fieldToFocus, i16 defaultButton, ErrorChain* pChain);

/// Takes over the flags of the caller's definitions.
FormCode SENDFLAGS(win::Window form, const FormFieldDef* fields, ErrorChain* pChain);

/// The first field that is modified or in error.
i32 QUERYMODFLAGS(win::Window form, ErrorChain* pChain);

FormCode RESETERRFLAGS(win::Window form, i16 field, ErrorChain* pChain);

/// The current field's selection as a block that the caller frees, or null.
char* QUERYMARKEDTEXT(win::Window form, ErrorChain* pChain);
bool DELETEMARKEDTEXT(win::Window form, ErrorChain* pChain);

/// Pastes the clipboard's text into the current field.
bool INSERTTEXT(win::Window form, ErrorChain* pChain);

/// The audit routines. Each may be bound to a field or called on one; AUDITREQUIRED is for callers.
FieldAuditRoutine AUDITAN, AUDITANEXT, AUDITALPHA, AUDITINTEGER, AUDITREAL, AUDITDIGITS, AUDITDATE, AUDITTIME,
    AUDITOTHER, AUDITCOMBOBOX, AUDITREQUIRED;

/// The bounds alone. The separator is the decimal one for a real field, and empty otherwise.
FormCode AUDITMINMAX(const FormFieldDef& field, std::span<char> message, const char* pszDecimalSeparator,
                     bool queryMode, ErrorChain* pChain);

/// The procedures of the form's windows and of the fix-or-ignore dialog, for callers that bind them by name.
win::Answer WINPROCFORM(const win::Message& message);
win::Answer WINPROCLISTBOX(const win::Message& message);
win::Answer WINPROCEDIT(const win::Message& message);
win::Answer WINPROCBUTTON(const win::Message& message);
win::Answer WINPROCLISTFRAME(const win::Message& message);
win::Answer WINPROCFORMFRAME(const win::Message& message);
win::Answer DLGPROCFIXIGNORE(const win::Message& message);

} // extern "C"

} // namespace lumaris
