// The names under which the desktop's settings are stored in the desktop profile, a table of the
// folder database. A value is found by a section (its "application") and a key.
//
// The texts are stored data: they never change and are never translated. Numbers and ids are
// appended to them, so none may be the beginning of another. Each is also a string of QORTRES,
// under the id that its enumerator has. Header only; any thread may use it.
#pragma once

#include "platform/kernel/types.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace lumaris::profile {

/// Each group begins with its section; the keys of that section follow.
enum class Name : u16 {
    Logon = 17000,
    NumberOfUser = 17001, ///< Followed by the user's id in upper case.
    IdOfUser = 17002,     ///< Followed by the user's number.
    AttemptLimit = 17003,
    AllowedOnServer = 17124,
    SeveralMachines = 17125, ///< 0: a user may be logged on at one machine only.

    Documents = 17010,
    PageEditing = 17011, ///< 1: the viewer may delete and move pages.
    FreeNotes = 17012,   ///< 0: a note can only be appended to.
    ContentClass = 17014,
    Compression = 17015,

    Counters = 17020,
    NextUser = 17021,

    SpecialClasses = 17030,
    ClassLabel = 17031,   ///< The label of a form's class field.
    PendingClass = 17032, ///< Items that await indexing.
    BlockedClass = 17033, ///< New folders; nothing is saved under it.
    ResultClass = 17035,  ///< Folders that hold the hits of a search.
    SpareClass = 17036,   ///< The users' personal lists.

    Class = 17040, ///< Followed by the class's number.
    RequiredAttrs = 17043,
    KeyAttr = 17044,
    FormAttrs = 17045, ///< The attributes that have a field, in the form's order.
    Workflow = 17046,
    Priority = 17047,
    FolderClass = 17048,
    FolderKeyAttr = 17049,
    ListAttrs = 17050,
    SortAttr = 17051,
    SortOrder = 17052, ///< 0 unsorted, 1 ascending, 2 descending.
    PrintAttrs = 17053,
    DocumentGroup = 17054, ///< A storage group, as is NoteGroup.
    ShortName = 17055,
    NoteGroup = 17056,
    SourceAttr = 17057, ///< This and the next three: the attributes of the pending class.
    OriginAttr = 17058,
    DateAttr = 17059,
    TimeAttr = 17092,
    RouteByWorkflow = 17300,
    PersonalNameAttr = 17301,

    Attribute = 17070, ///< Followed by the attribute's number.
    FieldType = 17071,
    Maximum = 17072,
    Minimum = 17073,

    Workbasket = 17110, ///< Followed by the workbasket's id.
    StorageGroup = 17102,
    OpenMode = 17103, ///< 1: a restricted user's list opens its first document at once.
    ShownClasses = 17104,
    ShownStates = 17105,
    RemoveAfterIndexing = 17106,
    AllowedUsers = 17111, ///< User numbers with commas between, or "0" for all. Devices have it too.

    Directory = 17120,
    AllUsers = 17121,

    Device = 17122, ///< Followed by the device's name, "_" and its number.
    Enabled = 17123,

    User = 17200, ///< Followed by the user's number.
    LogonId = 17201,
    Verifier = 17202,
    FileRoomRight = 17204,
    WorkbasketRight = 17205,
    AccessLevel = 17206,
    PrintRight = 17580,
    ScanRight = 17581,
    FaxRight = 17582,
    ExportRight = 17583,

    Preferences = 17260, ///< Followed by the user's number.
    FitPages = 17221,
    MarkedPageMode = 17222,
    ListDisplay = 17264,
    QueryOptions = 17270, ///< Followed by "_" and the form's number.
    FolderQueryOptions = 17271,
    CountFilter = 17272,
    QueryFormCount = 17285,
    QueryFormClass = 17286, ///< Followed by the form's index.
    PersonalList = 17302,
    Placement = 17310, ///< Followed by the window's name, "/" and its key.

    /// Followed by the class's number, "_" and the user's. It also holds the user's own FormAttrs,
    /// ListAttrs, PrintAttrs, SortAttr and SortOrder.
    ClassOfUser = 17280,
    Remembered = 17252, ///< Followed by the attribute's number.
    LastFolderClass = 17281,

    /// In a class's or a workbasket's section, followed by the exit's kind: "MODULE" or "MODULE.ENTRY".
    Exit = 17320,

    Characters = 17500,
    BytesPerCharacter = 17501,
    LetterCount = 17502,
    DigitCount = 17503,
    Letters = 17504,
    Digits = 17505,
    Extras = 17506,
    ExtraCount = 17507,
};

struct NameText {
    Name name;
    std::string_view text;
};

inline constexpr auto kNames = std::to_array<NameText>({
    {Name::Logon, "Logon"},
    {Name::NumberOfUser, "NumberOf_"},
    {Name::IdOfUser, "IdOf_"},
    {Name::AttemptLimit, "AttemptLimit"},
    {Name::AllowedOnServer, "AllowedOnServer"},
    {Name::SeveralMachines, "SeveralMachines"},
    {Name::Documents, "Documents"},
    {Name::PageEditing, "PageEditing"},
    {Name::FreeNotes, "FreeNotes"},
    {Name::ContentClass, "ContentClass"},
    {Name::Compression, "Compression"},
    {Name::Counters, "Counters"},
    {Name::NextUser, "NextUser"},
    {Name::SpecialClasses, "SpecialClasses"},
    {Name::ClassLabel, "Label"},
    {Name::PendingClass, "Pending"},
    {Name::BlockedClass, "Blocked"},
    {Name::ResultClass, "Results"},
    {Name::SpareClass, "Spare"},
    {Name::Class, "Class_"},
    {Name::RequiredAttrs, "RequiredAttrs"},
    {Name::KeyAttr, "KeyAttr"},
    {Name::FormAttrs, "FormAttrs"},
    {Name::Workflow, "Workflow"},
    {Name::Priority, "Priority"},
    {Name::FolderClass, "FolderClass"},
    {Name::FolderKeyAttr, "FolderKeyAttr"},
    {Name::ListAttrs, "ListAttrs"},
    {Name::SortAttr, "SortAttr"},
    {Name::SortOrder, "SortOrder"},
    {Name::PrintAttrs, "PrintAttrs"},
    {Name::DocumentGroup, "DocumentGroup"},
    {Name::ShortName, "ShortName"},
    {Name::NoteGroup, "NoteGroup"},
    {Name::SourceAttr, "SourceAttr"},
    {Name::OriginAttr, "OriginAttr"},
    {Name::DateAttr, "DateAttr"},
    {Name::TimeAttr, "TimeAttr"},
    {Name::RouteByWorkflow, "RouteByWorkflow"},
    {Name::PersonalNameAttr, "PersonalNameAttr"},
    {Name::Attribute, "Attribute_"},
    {Name::FieldType, "FieldType"},
    {Name::Maximum, "Maximum"},
    {Name::Minimum, "Minimum"},
    {Name::Workbasket, "Workbasket_"},
    {Name::StorageGroup, "StorageGroup"},
    {Name::OpenMode, "OpenMode"},
    {Name::ShownClasses, "ShownClasses"},
    {Name::ShownStates, "ShownStates"},
    {Name::RemoveAfterIndexing, "RemoveAfterIndexing"},
    {Name::AllowedUsers, "AllowedUsers"},
    {Name::Directory, "Directory"},
    {Name::AllUsers, "AllUsers"},
    {Name::Device, "Device_"},
    {Name::Enabled, "Enabled"},
    {Name::User, "User_"},
    {Name::LogonId, "UserId"},
    {Name::Verifier, "Verifier"},
    {Name::FileRoomRight, "FileRoomRight"},
    {Name::WorkbasketRight, "WorkbasketRight"},
    {Name::AccessLevel, "AccessLevel"},
    {Name::PrintRight, "PrintRight"},
    {Name::ScanRight, "ScanRight"},
    {Name::FaxRight, "FaxRight"},
    {Name::ExportRight, "ExportRight"},
    {Name::Preferences, "Preferences_"},
    {Name::FitPages, "FitPages"},
    {Name::MarkedPageMode, "MarkedPageMode"},
    {Name::ListDisplay, "ListDisplay"},
    {Name::QueryOptions, "QueryOptions"},
    {Name::FolderQueryOptions, "FolderQueryOptions"},
    {Name::CountFilter, "CountFilter"},
    {Name::QueryFormCount, "QueryFormCount"},
    {Name::QueryFormClass, "QueryFormClass_"},
    {Name::PersonalList, "PersonalList"},
    {Name::Placement, "Placement_"},
    {Name::ClassOfUser, "UserClass_"},
    {Name::Remembered, "Remembered_"},
    {Name::LastFolderClass, "LastFolderClass"},
    {Name::Exit, "Exit_"},
    {Name::Characters, "Characters"},
    {Name::BytesPerCharacter, "BytesPerCharacter"},
    {Name::LetterCount, "LetterCount"},
    {Name::DigitCount, "DigitCount"},
    {Name::Letters, "Letters"},
    {Name::Digits, "Digits"},
    {Name::Extras, "Extras"},
    {Name::ExtraCount, "ExtraCount"},
});

static_assert(std::ranges::all_of(kNames,
                                  [](const NameText& stem) {
                                      return std::ranges::count_if(kNames, [&](const NameText& other) {
                                                 return other.text.starts_with(stem.text);
                                             }) == 1;
                                  }),
              "no name may be the beginning of another");

/// Empty for a number that names nothing.
constexpr std::string_view textOf(Name name)
{
    const auto* found = std::ranges::find(kNames, name, &NameText::name);
    return found == kNames.end() ? std::string_view{} : found->text;
}

/// A whole section or key. A Name converts to one, so a call reads
///     read(classSection(classId), Name::KeyAttr)
class Path {
public:
    Path(Name name) : text_(textOf(name)) {} // NOLINT(google-explicit-constructor)
    Path(Name name, std::string_view suffix) : Path(name) { text_ += suffix; }
    Path(Name name, unsigned number) : Path(name, std::to_string(number)) {}

    /// For the few values whose names are not in the table.
    explicit Path(std::string_view text) : text_(text) {}

    const std::string& text() const { return text_; }
    const char* c_str() const { return text_.c_str(); }

private:
    std::string text_;
};

inline Path classSection(u16 classId)
{
    return {Name::Class, classId};
}

inline Path attributeSection(u16 attributeId)
{
    return {Name::Attribute, attributeId};
}

/// `id` is the workbasket's 16 characters.
inline Path workbasketSection(std::string_view id)
{
    return {Name::Workbasket, id};
}

/// The device name of every fax queue's section.
inline constexpr std::string_view kFaxQueueDevice = "FAXQRECD";

inline Path deviceSection(std::string_view deviceName, u16 number)
{
    return {Name::Device, std::string(deviceName) + '_' + std::to_string(number)};
}

inline Path userSection(u16 userNumber)
{
    return {Name::User, userNumber};
}

inline Path preferencesSection(u16 userNumber)
{
    return {Name::Preferences, userNumber};
}

inline Path classOfUserSection(u16 classId, u16 userNumber)
{
    return {Name::ClassOfUser, std::to_string(classId) + '_' + std::to_string(userNumber)};
}

} // namespace lumaris::profile
