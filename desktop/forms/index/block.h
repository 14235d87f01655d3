// The insides of QORTIF: the record of one index form, its messages and resources, and the routines
// that its sources share.
//
// The record is shared by the window thread and by the load or save thread that runs; the busy bits
// keep them apart. It lives while the window or a thread holds it, so a close during a load or a save
// frees nothing under the thread.
#pragma once

#include "desktop/common/document_window.h"
#include "desktop/forms/exit_record.h"
#include "desktop/forms/form_session.h"
#include "desktop/forms/index_form.h"
#include "outside/desktop-common/classes.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace lumaris {

/// What IFPREOPEN reads ahead, in the part record. One value text for each attribute entry.
struct PrefetchBlock {
    oim::ClassId classId = 0; ///< The lists are of this class.
    ClassLists lists;
    std::vector<std::string> values; ///< Empty: none were read.
};

namespace indexform {

// Messages to the window itself
inline constexpr win::MessageId kActivateErrors = 14096;
inline constexpr win::MessageId kListCreated = 14097;
inline constexpr win::MessageId kListShown = 14098;
inline constexpr win::MessageId kSaveEnded = 14099;
inline constexpr win::MessageId kErrorsFocus = 14100;
inline constexpr win::MessageId kQueryClass = 14102;
inline constexpr win::MessageId kLoadDone = 14103;
inline constexpr win::MessageId kLoadFailed = 14104;

inline constexpr std::string_view kErrorsClass = "IndexErrors";
inline constexpr win::WindowId kErrorsField = 10020;
inline constexpr const char* kVersion = "Index Form v3.1.6";

inline constexpr u16 kSaving = 0x1;
inline constexpr u16 kLoading = 0x2;

/// The menu items that the form greys.
enum : u16 {
    kCut = 10002,
    kCopy = 10003,
    kPaste = 10004,
    kDelete = 10005,
    kClear = 10006,
};

enum : win::ResourceId {
    kFormResources = 6,
    kErrorsResources = 7,
    kMenuTemplate = 5,
};

struct Block : ClassBlock {
    win::Window window; ///< The invisible "IndexForm" window.
    bool fUpdate = false;
    bool fEmpty = true;
    oim::ItemHandle hItem = 0;
    char szUserName[oim::kLongestUserText + 1] = {};
    win::Window hwndSession;
    win::Window hwndErrors; ///< The client of the errors frame.
    bool fChanged = false;
    bool fClassChange = false;
    bool fPendingItem = false;
    win::Rect swpForm;
    ItemId idItem;
    win::Window hwndTargetList;
    ItemId idShow;
    std::atomic<u16> fsBusy = 0;
    u16 usDocValue0 = 0;
    u16 usDocValue1 = 0;
    oim::ClassId usReportedClass = 0;
    std::optional<std::string> folderKeyCopy; ///< The folder key as it was last loaded or saved.
    oim::AttrType folderKeyType = oim::AttrType::Text;
    ClassLists prev; ///< The lists of the class that a change leaves, while the new ones load.
    kernel::SegmentPtr<ExitRecord> routeRecord; ///< One segment with its entries.
    std::vector<char> valueCopy;                ///< The texts that the route record's entries point to.
    bool fNoCarryClass = false;
    bool fModeChanged = false;
    FormSessionParms parms;
    kernel::SegmentPtr<FieldChoice[]> pClassChoices;
    PartRecord* pPartRecord = nullptr;
    /// Taken from the part record when the open starts, so that the load never reads the owner's memory.
    PrefetchBlock prefetch;
    oim::ClassId partClass = 0; ///< The class that the part record named then, or 0.
    /// What the load of a kept form read for each field, which the window's thread puts in place when it
    /// takes up the load's end: the form takes input meanwhile, so its buffers are that thread's alone.
    std::vector<std::pair<i16, std::string>> loadedValues;
    /// Counts the opens taken, so that a box or a dialog of the window can tell whether one came meanwhile.
    u32 opens = 0;

    /// The end of a save, held until the window has left its saving state; a report made earlier would
    /// let the owner find the form still busy. Either thread takes it under the lock.
    struct HeldReport {
        Outcome outcome = Outcome::Done;
        ErrorChain chain = 0;
    };
    std::mutex reportLock;
    std::optional<HeldReport> heldReport;
    win::Window reportTo; ///< The owner when the save began, in case the window goes meanwhile.
    /// Under the same lock: whether the load's and the save's threads are done with the form session, and
    /// whether the window, destroyed before that, left the session for the last of them to end.
    bool loadDone = false;
    bool saveDone = false;
    bool sessionLeft = false;
    /// Also under the lock: the list library has taken a show of `idShow` and owes the window its notice,
    /// at whose end the save is reported. Whoever clears it makes that report.
    bool showPending = false;
    /// Also under the lock: the window has been destroyed, so nothing that is posted to it is heard. From
    /// then on no show is taken, and the save's thread sends its own report.
    bool windowGone = false;

    bool busy(u16 bit) const { return (fsBusy & bit) != 0; }
    win::Window owner() const { return window.owner(); }
    /// The document frame, whose menu bar the form's pull-down joins.
    win::Window documentFrame() const { return window.owner().parent(); }
    win::Window formFrame() const { return hwndSession ? hwndSession.parent() : win::Window{}; }
    FormFieldDef& field(i16 index) { return fields()[static_cast<size_t>(index)]; }
    /// The field of the first entry of that attribute, or kNoField.
    i16 fieldOfAttr(oim::AttrId attribute) const;
    /// The first attribute entry that this field shows.
    const ClassAttrEntry* attrOfField(i16 field) const;
};

using BlockPtr = std::shared_ptr<Block>;

/// Null for another window, or after the destruction.
BlockPtr blockOf(win::Window window);

win::Answer indexFormProc(const win::Message& message);
win::Answer errorsProc(const win::Message& message);

/// Copies a text into a field, cut to its length.
void copyIntoField(FormFieldDef& field, std::string_view text);

// Opening
void startOpen(const BlockPtr& block, const OpenRequest& request, OpenOptions options);
void completeLoad(const BlockPtr& block, bool kept);
void failLoad(const BlockPtr& block, bool close, bool destroy);
bool prepareFields(Block& block, i16 initialField, ErrorChain* chain);
bool loadRememberedValues(Block& block, ErrorChain* chain);
bool loadItemValues(Block& block, ErrorChain* chain);
void setClassField(Block& block);
void reportAttribute(Block& block, i16 changedField);
bool keepFolderKeyCopy(Block& block, ErrorChain* chain);
bool titleForm(Block& block, ErrorChain* chain);
void recordPosition(Block& block);
void endSession(Block& block);
void attachMenus(Block& block);
/// For a window that is destroyed: the threads of kLoading and kSaving that still run. They take over the
/// form session, whose fields the load fills and the save reads, and the last of them ends it.
u16 leaveSessionToThreads(Block& block);
/// For the load's or the save's thread, named by its busy bit, when it is done with the form session and
/// before it tells the window; the last of them ends a session that the window left.
void leaveRecord(Block& block, u16 thread);

// Commands and closing
bool clearValues(Block& block, i16 fieldToFocus);
void closeForm(const BlockPtr& block, bool destroy);
void hideErrorsWindow(Block& block);

// Saving
win::Answer writeValues(Block& block);
void startSave(const BlockPtr& block, PartRecord* part);
void endSave(Block& block);
/// Posts the report that the save holds, if any; for a window that is destroyed before it saw the end.
void postHeldReport(Block& block);
void onListCreated(Block& block, const win::Message& message);
void onListShown(Block& block, const win::Message& message);
/// For a window that is destroyed: a notice of the show that is still owed can no longer come, so the
/// save, which is done, is reported now.
void abandonShow(Block& block);
/// The save's end with its report: success, or failure with or without the error box.
enum class SaveEnd { Success, FailureWithBox, FailureQuietly };
void reportSave(Block& block, SaveEnd end, ErrorChain chain);

// Class field and change of class
void fieldChanged(Block& block, i16 field);
const ClassListEntry* findClassByText(const Block& block, std::string_view text);
bool changeClass(Block& block, oim::ClassId newClass, ErrorChain* chain);

// Value check and errors window
/// True when the save may go on; otherwise it has ended the save.
bool checkFormValues(Block& block, ErrorChain* chain);
win::Window createErrorsWindow(win::Window parent, ErrorChain* chain);

// Class settings
std::optional<u16> readReportAttr(oim::ClassId classId, ErrorChain* chain);
std::optional<u16> readFolderNumber(oim::ClassId classId, ErrorChain* chain);
std::optional<u16> readFolderKeyAttr(oim::ClassId classId, ErrorChain* chain);

// Exits
enum class ValueMode { Live, Copy };
/// A record of the form's item, one segment with its entries and without values.
kernel::SegmentPtr<ExitRecord> buildExitRecord(Block& block, ErrorChain* chain);
/// For the route record of the block, in the kept copy or the live buffers.
bool prepareRouteRecord(Block& block, ValueMode mode, ErrorChain* chain);
/// Gives the record's entries a detached copy of the values, which the record's deleter frees.
bool fillDetachedValues(Block& block, ExitRecord& record, ErrorChain* chain);

struct ValidationResult {
    kernel::SegmentPtr<char[]> messages;
    kernel::SegmentPtr<oim::AttrId[]> attributes;
};
bool callValidationExit(Block& block, ValidationResult& result, ErrorChain* chain);
bool callIndexExit(Block& block, ErrorChain* chain);

/// A folder's record for the route and workbasket exits: made on the caller's stack, filled by them.
struct FolderExitRecord {
    ExitRecord record;
    std::vector<ExitAttrEntry> entries;
    std::vector<std::string> values;
};
bool callRouteExit(Block& block, const ItemId& item, oim::WorkflowId& workflow, ItemId& workbasket,
                   FolderExitRecord* folder, ErrorChain* chain);
bool callWorkbasketExit(Block& block, const ItemId& item, const ItemId& workbasket, ItemId& choice,
                        FolderExitRecord* folder, ErrorChain* chain);

// Routing and foldering, which run on the save thread
enum class RouteAnswer : u16 { Done = 0, Failed = 1, Locked = 4 };
RouteAnswer routeAfterIndexing(Block& block, oim::ClassId classId, const ItemId& id, bool isFolder,
                               ErrorChain* chain);

enum class FileAnswer : u16 { Filed = 0, Failed = 1, Cancelled = 2, Unchanged = 3, Locked = 4 };
struct HitList {
    std::vector<ItemId> ids;
};
FileAnswer fileIntoFolders(Block& block, HitList& hits, ErrorChain* chain);
FileAnswer removeFromOldFolders(Block& block, const HitList& hits, ErrorChain* chain);

/// The dialogs of the foldering: the choice when no folder matches, and the list window to show it in.
int runNoMatchDialog(Block& block, std::string_view key);
int runTargetListDialog(Block& block);
bool isListObjectWindow(win::Window frame);

/// The attribute list dialog: 1 saved with a change, 2 left without one, 3 failed.
int EditAttrList(win::Window owner, char* list, const char* name);

} // namespace indexform

} // namespace lumaris
