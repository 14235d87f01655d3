// The insides of QORTFM: the session table, the national conventions, the layout arithmetic and the
// audit cycle that its entries share.
//
// The table and the conventions are per process and guarded by their own locks. A session record is
// used by its form's thread; SENDDATA, SENDFLAGS and QUERYMODFLAGS hand their work to that thread whole.
#pragma once

#include "desktop/forms/form_session.h"
#include "desktop/forms/manager/ids.h"
#include "outside/desktop-common/national.h"
#include "platform/kernel/memory.h"
#include "platform/window/frame.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumaris::fm {

inline constexpr std::string_view kFormClass = "FM_CLASS";
inline constexpr std::string_view kListClass = "FM_LISTBOX";

inline constexpr win::WindowId kFirstEntryId = 100;
inline constexpr win::WindowId kFirstButtonId = 200;
inline constexpr size_t kMessageSize = 128;

/// The library's own messages.
inline constexpr win::MessageId FM_AUDITFAILED = 13197; ///< To an entry; first: the field.
inline constexpr win::MessageId FM_TABFORWARD = 13198;  ///< To the list; first: the entry.
inline constexpr win::MessageId FM_FOCUSFIRST = 13200;  ///< To the form window.
inline constexpr win::MessageId FM_AUDITFIELD = 13201;  ///< To a choice list; first: the field.

/// What linked sessions share, field by field. It lives while any of them does.
struct FieldStorage {
    std::vector<kernel::SegmentPtr<char[]>> values;
    kernel::SegmentPtr<FieldState[]> states;
    std::vector<kernel::SegmentPtr<FieldChoice[]>> choices;
};

struct FormSession {
    win::Window owner;
    win::Window parent;
    win::Window form; ///< Null marks a free record.
    win::Frame listFrame;
    win::Window list;
    std::vector<FormFieldDef> fields; ///< The library's own copy of the caller's definitions.
    i16 fieldCount = 0;
    i16 buttonCount = 0;
    i16 currentField = 0;
    i16 defaultButton = 0;
    i16 helpButton = kFormDefault;
    i16 cancelButton = kFormDefault;
    i16 topRow = 0;
    std::vector<win::Window> markers;
    std::vector<win::Window> entries;
    std::vector<win::Window> labels;
    std::vector<win::Window> buttons;
    bool dialogActive = false;
    std::string leftMessage; ///< Of the audit of the field that was left last.
    std::string mnemonics;   ///< One upper-case character for each button, or a blank for none.
    bool queryMode = false;
    int widestLabel = 0; ///< Measured once for each build.
    int layouts = 0;
    std::vector<char> markedErrors; ///< What each marker shows now: whether it is the error marker.
    int buttonsWidth = 0;
    std::shared_ptr<FieldStorage> storage;

    FormFieldDef& field(i16 index) { return fields[static_cast<size_t>(index)]; }
    bool hasField(i32 index) const { return index >= 0 && index < fieldCount; }
    bool isChoice(i16 index) const { return fields[static_cast<size_t>(index)].choiceStyle != 0; }
};

// The session table. Records keep their addresses while it grows.

/// Logs a miss, as every entry does.
FormSession* findSession(win::Window form, ErrorChain* chain);
FormSession* findSessionQuietly(win::Window form);
/// The session of the form that holds this entry, list client, list frame or form window.
FormSession* sessionAround(win::Window window);
/// A free record, claimed for the caller.
FormSession* allocateSession();
/// Other threads' lookups read every record's form window and storage, so these change only in here.
void changeSession(const std::function<void()>& change);
/// Every other live session that shares this one's values.
std::vector<FormSession*> linkedSessions(const FormSession& session);
/// Frees the record; with `destroyWindows` the form's frame goes too.
void destroySession(FormSession& session, bool destroyWindows, bool freeSettings);
bool anySessionLive();

// National conventions and character classes.

struct CharacterClasses {
    int bytesPerCharacter = 1;
    std::string alphanumeric;
    std::string extended;
    std::string alphabetic;
    std::string integer;
    std::string real;
    std::string digits;
};

struct Conventions {
    NationalSettings national;
    CharacterClasses classes;
    std::string manyWildcard = "*";
    std::string oneWildcard = "?";
    i32 currentYear = 0;
};

/// The room of a class; more is refused with kClassTooLong.
inline constexpr size_t kClassRoom = 254;
inline constexpr u16 kClassTooLong = 9501;

/// Reads the settings and builds the classes. Nothing after a failure, which it has logged.
std::shared_ptr<const Conventions> loadConventions(ErrorChain* chain);
/// What the audits use: the loaded ones, or else a fresh load.
std::shared_ptr<const Conventions> currentConventions(ErrorChain* chain);
bool installConventions(ErrorChain* chain);
void freeConventions();

// The audits, as plain functions of a value.

enum class Check : u16 { Alphanumeric, Alphabetic, Integer, Real, Digits, Date, Time, Other, Extended };

struct Verdict {
    FormCode code = FormCode::Ok;
    StringId message = 0; ///< 0 with AuditFailed: no text.
    std::vector<std::string> inserts = {};

    static Verdict pass() { return {}; }
    static Verdict fail(StringId message, std::vector<std::string> inserts = {})
    {
        return {FormCode::AuditFailed, message, std::move(inserts)};
    }
    bool passed() const { return code == FormCode::Ok; }
};

Verdict auditValue(Check check, const FormFieldDef& field, bool queryMode, const Conventions& conventions);
Verdict auditMinMax(const FormFieldDef& field, std::string_view decimalSeparator, bool queryMode,
                    const Conventions& conventions);
/// Formats the verdict into the buffer, cut to it.
FormCode reportVerdict(const Verdict& verdict, std::span<char> message, ErrorChain* chain);
FieldAuditRoutine* boundAudit(const FormFieldDef& field);

// The layout arithmetic, in signed pixels with y upwards.

struct FormMeasures {
    int averageWidth = 0;
    int cellWidth = 0;
    int emHeight = 0;
    int rowBase = 0;
    int markerColumn = 0;
    int buttonRowHeight = 0;
    int scrollBar = 0;
    int border = 0;
    int sizingBorder = 0;
    int titleBar = 0;

    static FormMeasures ofSystemFont();
    int rowPitch() const { return rowBase - 2 * border + 16; }
};

struct FormShape {
    int fieldCount = 0;
    int buttonCount = 0;
    int widestLabel = 0;
    int longestField = 0;
    int buttonsWidth = 0; ///< The sum of the buttons' widths.

    int buttonPart(const FormMeasures& m) const { return buttonCount > 0 ? m.buttonRowHeight : 0; }
    int labelArea(const FormMeasures& m) const
    {
        return m.scrollBar + 4 * m.border + m.markerColumn + widestLabel + 20;
    }
};

int visibleRows(const FormMeasures& m, const FormShape& shape, int formHeight);
/// The frame's place for the requested one, whose kFormDefault parts are computed or centred.
win::Rect frameRect(const FormMeasures& m, const FormShape& shape, win::Rect requested, win::Size parent);

struct RowPlace {
    win::Rect label;
    win::Rect marker;
    win::Rect entry;
};

struct FieldExtent {
    int length = 0;
    int choiceCount = 0;
    bool isChoice = false;
};

struct RowLayout {
    win::Rect listFrame;
    int topRow = 0;
    int rows = 0;
    int widenFrameTo = 0;         ///< 0: the frame keeps its width.
    std::vector<RowPlace> places; ///< For the fields from topRow on.
};

RowLayout layoutRows(const FormMeasures& m, const FormShape& shape, std::span<const FieldExtent> fields,
                     win::Size form, int topRow);

/// The form's measures, taken once when its classes are registered.
const FormMeasures& measures();
FormShape shapeOf(const FormSession& session);

// What the windows do, shared by the entries and the procedures.

enum class NoticeMode { Posting, Sending };

/// Audits a field that is left: 0, AuditFailed, AuditBroken or OwnerRefused.
FormCode auditField(FormSession& session, i16 index, NoticeMode mode, std::span<char> message,
                    ErrorChain* chain);
/// Kept as kFixChosen or kIgnoreChosen, the ids of the dialog's buttons, or kFormGone when the form or the
/// field was ended or rebuilt meanwhile.
int fixOrIgnore(FormSession& session, i16 index, std::string_view message);
inline constexpr int kFixChosen = kFixButton;
inline constexpr int kIgnoreChosen = kIgnoreButton;
inline constexpr int kFormGone = 0;

void postNotice(const FormSession& session, u16 code, u16 index);
/// The warning alarm, unless the user has turned the beep off.
void warningBeep();
void layOut(FormSession& session);
void setScrollBar(const FormSession& session);
void focusField(FormSession& session, i16 index);
void scrollTo(FormSession& session, i16 topRow);
void moveDefault(FormSession& session, i16 button);
void selectMatchingChoice(const FormSession& session, i16 index);
/// The user changed the entry's text: take it, or put it back on a read-only field.
void takeText(FormSession& session, i16 index);
void fitChoiceLists(FormSession& session);

void registerProcedures();
win::Answer formProc(const win::Message& message);
win::Answer listProc(const win::Message& message);
win::Answer editProc(const win::Message& message);
win::Answer buttonProc(const win::Message& message);
win::Answer listFrameProc(const win::Message& message);
win::Answer formFrameProc(const win::Message& message);
win::Answer fixIgnoreProc(const win::Message& message);

/// Builds a form's windows into the record. `formWindow` is null for a new form.
FormCode buildForm(FormSession& session, const FormSessionParms& parms, const char* const* buttonLabels,
                   FormFieldDef* fields, win::Window formWindow, ErrorChain* chain);

} // namespace lumaris::fm
