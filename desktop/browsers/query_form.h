// QORTQF: search forms for the file room and the folder manager. A query form is an invisible child of its
// owner, with a form session for its face, and belongs to the thread that created it.
#pragma once

#include "outside/desktop-common/types.h"
#include "outside/item-manager/records.h"
#include "platform/window/message.h"

namespace lumaris {

enum class QueryFormKind : u16 {
    FileRoom = 0,     ///< Numbered, inside its owner, and worked by the owner's menus.
    FolderSearch = 1, ///< A top-level form with buttons, which disables the frame around its owner.
};

inline constexpr oim::ClassId kAllClasses = 0xFFFF;

/// The procedures of the form's window, its options and searching dialogs, and the progress indicator.
extern "C" {
win::Answer QUERYFORMWINPROC(const win::Message& message);
win::Answer OPTIONSDLGPROC(const win::Message& message);
win::Answer SEARCHINGDLGPROC(const win::Message& message);
win::Answer PROGINDWINPROC(const win::Message& message);
}

/// The form builds and shows itself later. With kNoPosition for x it chooses its own place.
extern "C" win::Window QFCREATEQUERYFORMWIN(win::Window owner, oim::ClassId usClass, QueryFormKind kind,
                                            u16 usUserNumber, win::Placement placement, ErrorChain* pChain);

enum class QueryCode : u16 {
    Hits = 0,
    CloseWanted = 2,
    // After each of these the form has destroyed itself.
    DialogFailed = 5,
    BuildFailed = 7,
    SearchFailed = 8005, ///< It has told the user, as for NoMemory.
    NoMemory = 8006,
};

/// What a form tells its owner.
struct QueryNotice {
    QueryCode code = QueryCode::Hits;
    u16 count = 0;                ///< Of the hits.
    std::vector<ItemId> ids = {}; ///< The hits, or with ListKind::ResultFolder that folder alone.
    oim::ClassId usClass = 0;
    win::Window window = {};
    oim::ListKind listKind = oim::ListKind::ResultFolder;
    ErrorChain chain = 0;

    /// Frees what the message carries, so call it exactly once.
    static QueryNotice take(const win::Message& message);
    bool post(win::Window owner) const;
};

namespace query {

inline constexpr std::string_view kWindowClass = "QueryForm";

/// Posted to the owner. first: the QueryCode; second: for QueryNotice::take.
inline constexpr win::MessageId kNotice = 15096;

// Sent to a form.
inline constexpr win::MessageId kQueryFrame = 15097;
inline constexpr win::MessageId kDestroy = 15098; ///< Answers 0 while the form is being built.
inline constexpr win::MessageId kQueryClass = 15099;
inline constexpr win::MessageId kIsSearching = 15100;
inline constexpr win::MessageId kFocusClassField = 15101;
inline constexpr win::MessageId kResetClassField = 15102;

// Its commands.
inline constexpr u16 kSearch = 5510;
inline constexpr u16 kOptions = 5530;
inline constexpr u16 kClear = 5540;
inline constexpr u16 kSaveOptions = 5610; ///< The high word of the first parameter is the form's number.

} // namespace query

} // namespace lumaris
