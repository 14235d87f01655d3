// One field of a form, as the form manager QORTFM and its callers share it. A field belongs to the thread
// of its form, or to a worker while the form is read-only.
#pragma once

#include "outside/desktop-common/types.h"

namespace lumaris {

enum class FieldType : u16 {
    Alphanumeric = 0,
    Alphabetic = 1,
    Integer = 2,
    Real = 3,
    Digits = 4,
    Date = 5,
    Time = 6,
    Other = 7,
    Extended = 8,      ///< Alphanumeric, and the installation's extra characters.
    ClassChoice = 100, ///< Like any type above Extended, it has no audit routine of its own.
};

/// Whether the blanks around a value are dropped before its audit.
constexpr bool isTrimmed(FieldType type)
{
    return type >= FieldType::Integer && type <= FieldType::Time;
}

inline constexpr u16 FF_REQUIRED = 0x1;
inline constexpr u16 FF_READONLY = 0x2;
inline constexpr u16 FF_NOTIFY = 0x4; ///< The owner is told of every accepted change.
inline constexpr u16 FF_AUDIT = 0x8;

/// The codes of the session calls and of the audit routines.
enum class FormCode : u16 {
    Ok = 0,
    NoMemory = 8,
    NoSession = 9000,
    WindowRefused = 9001,
    FocusKept = 9002, ///< The current field failed its audit.
    SetUpFailed = 9003,
    AuditFailed = 9004, ///< The message says why.
    AuditBroken = 9005, ///< The routine itself failed, and has logged that.
    NoChoices = 9006,
    ChoicesFull = 9007,
    BadArguments = 9008,
    OwnerRefused = 9009,
};

struct FieldState {
    bool modified = false; ///< Changed by the user, and not yet audited or accepted.
    bool error = false;    ///< Its last audit failed.
};

inline constexpr size_t kFieldLabelLength = 32;
inline constexpr size_t kFieldBoundLength = 24;

using FieldChoice = char[64];

/// The choice style of a drop-down list with an editable entry. 0 is a plain entry field.
inline constexpr u32 kDropDownChoice = 2;

struct FormFieldDef;

/// Never changes the value.
using FieldAuditRoutine = FormCode(const FormFieldDef& field, std::span<char> message, bool queryMode,
                                   ErrorChain* pChain);

struct FormFieldDef {
    char label[kFieldLabelLength + 1] = {};
    FieldType type = FieldType::Alphanumeric;
    u16 length = 0; ///< The most bytes of the value.
    /// For numbers the bounds of the value, for texts those of its length. Both empty means no bounds.
    char minimum[kFieldBoundLength + 1] = {};
    char maximum[kFieldBoundLength + 1] = {};
    u16 flags = 0;

    /// The form manager's, set when the form is built and valid until its session ends.
    char* value = nullptr; ///< `length` bytes and a NUL.
    FieldState* state = nullptr;

    u32 choiceStyle = 0;
    u16 choiceCount = 0;
    const FieldChoice* choices = nullptr; ///< Replaced by the form manager's copy.

    FieldAuditRoutine* audit = nullptr;    ///< Set by the form manager.
    FieldAuditRoutine* ownAudit = nullptr; ///< The caller's, run when the first has passed.

    bool has(u16 flag) const { return (flags & flag) != 0; }
    std::string_view text() const { return value ? value : ""; }
    std::span<char> buffer() const { return {value, value ? length + size_t{1} : 0}; }
};

} // namespace lumaris
