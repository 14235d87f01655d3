// The query form's own record, held in window word 0 of its "QueryForm" window, what all forms of a
// process share, and the routines that its sources share. A form belongs to the thread that made it.
#pragma once

#include "base/status.h"
#include "desktop/browsers/query_form.h"
#include "desktop/forms/form_session.h"
#include "outside/desktop-common/classes.h"
#include "platform/kernel/semaphore.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

namespace lumaris {
class ErrorLog;
}

namespace lumaris::query {

inline constexpr oim::ClassId kNoClass = 0;

/// The forms of a process, their numbers and the class list of the first. One lock guards it all, as the
/// file room's forms and those of every list window's folder manager live on different threads.
struct SharedClasses {
    std::vector<ClassListEntry> entries;
    std::vector<std::array<char, sizeof(FieldChoice)>>
        choices; ///< The title of each entry, for the class field.
};

using ClassesPtr = std::shared_ptr<const SharedClasses>;

/// One search: the item manager holds its status block and its cancel semaphore until it ends.
struct SearchCompletion {
    LmsStatus status;
    kernel::RamSemaphore semSearch; ///< Set while it may run; clearing it stops it.
    std::atomic<bool> fCancelled = false;
    std::vector<u8> criteria;
    oim::ListKind listKind = oim::ListKind::Ids;
    bool fromExit = false;
    ItemId idResult;    ///< Of a search exit.
    win::Window dialog; ///< Its searching dialog, while that is up.
};

struct QueryFormBlock {
    u16 usFormNumber = 1;
    QueryFormKind usFormKind = QueryFormKind::FileRoom;
    win::Window window;
    win::Window hwndSession;
    ClassBlock classBlock;
    ClassesPtr classes; ///< This form's share of the process list.

    u16 usOptions = 0; ///< 0: not read yet.
    win::Window hwndSysMenu;
    win::Window hwndMinMax;
    win::Window hwndTitleBar;
    bool fSearching = false;
    win::Window hwndSearchDlg;
    bool fBuilding = false;
    /// A class switch is under way. Its boxes take the focus from field 0, and the form manager then tells of
    /// the same change again, while the old fields may be gone already.
    bool fSwitching = false;

    /// The searches that have not yet completed; the last one is the current one.
    std::list<std::shared_ptr<SearchCompletion>> searches;

    std::string titlePrefix;
    std::array<std::string, 5> buttonLabels;
    win::Window disabledFrame; ///< What a folder search form has disabled while it is up.

    std::span<const ClassListEntry> classList() const
    {
        return classes ? std::span{classes->entries} : std::span<const ClassListEntry>{};
    }
    std::span<FormFieldDef> fields() const { return classBlock.fields(); }
    std::span<ClassAttrEntry> attrs() const { return classBlock.attrs(); }
    win::Window formFrame() const { return hwndSession.parent(); }
};

inline constexpr unsigned kBlockWord = 0;

inline QueryFormBlock* blockOf(win::Window window)
{
    return window.data<QueryFormBlock>(kBlockWord);
}

// Private messages
inline constexpr win::MessageId kFirstBuild = 15116;
inline constexpr win::MessageId kSearchCompleted = 15117;
inline constexpr win::MessageId kProcessSearch = 15120;
/// To the no-hits dialog: gives the focus back to the window in the first parameter.
inline constexpr win::MessageId kNoHitsFocusBack = 15121;

/// The settings of every search of the process.
struct SearchSettings {
    char manyWildcard = '*';
    char oneWildcard = '?';
    oim::AttrId excludedAttr = 0;
    oim::ClassId resultClass = 0;
};

/// As the last form of the process read them when it was made.
SearchSettings searchSettings();

/// Builds or rebuilds the session for the current class. False after a logged failure.
bool build(QueryFormBlock& block, win::Placement placement, ErrorChain* chain);
/// The first build; on failure the owner is told and the form destroyed.
void firstBuild(win::Window window, win::Placement placement);
enum class Switch : u16 { Done = 0, Failed = 1, NotFound = 2 };
Switch switchClass(QueryFormBlock& block, ErrorChain* chain);
const ClassListEntry* findClass(const QueryFormBlock& block, std::string_view text);
/// Refused while the form is being built.
bool destroyForm(QueryFormBlock& block);
/// For the window's msg::kDestroy: frees the block and gives back what the form holds.
void windowDestroyed(win::Window window);

/// Joins the forms of the process: counts it, numbers it, and gives it its share of the class list.
bool join(QueryFormBlock& block, const ErrorLog& log);
/// Gives back what join() gave. Harmless when it has done so already.
void leave(QueryFormBlock& block);

/// The notice to the owner; false when it could not be posted.
bool notify(const QueryFormBlock& block, QueryCode code, std::span<const ItemId> ids = {}, u16 count = 0,
            oim::ListKind kind = oim::ListKind::ResultFolder, ErrorChain chain = 0);

// Options
bool readOptions(QueryFormBlock& block, ErrorChain* chain);
bool writeOptions(const QueryFormBlock& block, u16 formNumber, ErrorChain* chain);
oim::Filter filterOf(u16 options);
int runOptionsDialog(QueryFormBlock& block);

// Searching
enum class Start : u16 { Started = 0, Failed = 1, NoCriteria = 2, NoClass = 3 };
Start startSearch(QueryFormBlock& block, ErrorChain* chain);
void searchCompleted(QueryFormBlock& block, const win::Message& message);
bool processSearch(QueryFormBlock& block, const win::Message& message, ErrorChain* chain);
/// The window goes: searches that still run keep what they use until they end.
void releaseSearches(QueryFormBlock& block);

win::Answer queryFormProc(const win::Message& message);

} // namespace lumaris::query
