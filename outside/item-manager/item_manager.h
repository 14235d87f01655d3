// QORTOIM, the item manager: the office's index of documents and folders, with its classes,
// workbaskets, workflows and the desktop profile. Any thread of any number of processes may call.
//
// Calls. Every entry ends with the call tail; oim::Reply (reply.h) makes a synchronous call and frees
// what it answers. An asynchronous call gives its notice for every outcome. Only OIMLOGON, OIMSEARCH
// and OIMLISTHISTORY copy what their arguments point to; for the others it must last until the notice.
//
// Results. "Aux" is the status block's auxiliary word. "Reply" is its value: one segment, which the
// caller frees, or null. An empty list is Ok with a count of 0 and no reply. A failure has no reply,
// except ItemHeld (a Holder) and LoggedOnElsewhere.
//
// Codes. Besides those named below, any call can answer NotLoggedOn, DatabaseFailed or
// ItemManagerNoMemory, one that names an item ItemGone, and one that writes DatabaseLocked. The codes
// from InvalidValue on say that the caller asked for something impossible. They and the failures of the
// database are logged. A call that fails changes nothing.
//
// Transactions. A transaction belongs to its thread, and a call outside one commits by itself. A code
// below 9000 other than AttrNotInClass rolls the thread's transaction back and ends it; see
// endsTransaction(). The write lock is taken at the first write, so reads never wait.
//
// Holding. Another holds an item when it is checked out to another user, or open for update in another
// process. That refuses an update-open, a save, a check-out, a deletion, a removal from the held folder
// and every work-in-process change with ItemHeld. A caller's own locks never block him.
#pragma once

#include "base/status.h"
#include "outside/item-manager/records.h"
#include "platform/kernel/semaphore.h"

namespace lumaris {

namespace oim {

inline constexpr u16 kFirstHarmlessCode = 9000;

/// Whether a call with this outcome has rolled the thread's transaction back and ended it.
constexpr bool endsTransaction(Code code)
{
    return code != Code::Ok && code != Code::AttrNotInClass && toNumber(code) < kFirstHarmlessCode;
}

} // namespace oim

extern "C" {

// Databases and sessions

/// Makes an empty database in the directory `pszPath` ("C:" is that drive's root), with the verifiers
/// of the machine's system identities, and records it in the machine's settings. DatabaseExists.
Code OIMCREATEDB(const char* pszDatabase, const char* pszPath, u16 fOptions, NotifyHandle hNotify,
                 u16 usNotifyMsg, LmsStatus* pStatus);
/// Ends the caller's session, if any. NoSuchDatabase; LogonConflict while another process is logged on.
Code OIMDELETEDB(const char* pszDatabase, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                 LmsStatus* pStatus);

/// Logs the process on as a system identity (settings.h), until OIMLOGOFF or its end. A process that
/// has done so can then log on as a user of the desktop profile, with his number in decimal as the
/// password. A refusal leaves the session as it was. NoSuchDatabase, LogonConflict, LogonRefused;
/// LoggedOnElsewhere, whose reply is the other machine's name.
Code OIMLOGON(const char* pszDatabase, const char* pszSystem, const char* pszUserId, const char* pszPassword,
              u16 fsFlags, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
/// Ends both logons, backs out every open transaction and discards every handle.
Code OIMLOGOFF(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// Backs out a transaction that the thread still has open.
Code OIMSTARTTRANSACTION(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
/// Without a transaction a back-out succeeds, and a commit answers NoTransaction.
Code OIMENDTRANSACTION(oim::TransactionEnd usEnd, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                       LmsStatus* pStatus);

// Definitions. A name is unique within its kind without regard to case (DuplicateName). Enumerations
// take oim::kSystemName or oim::kAllSystems, and list in the order of definition.

/// Aux: its number.
Code OIMCREATEATTR(const oim::AttrInfo& definition, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                   LmsStatus* pStatus);
/// Aux: the count. Reply: AttrId[], without the system attributes.
Code OIMENUMERATEATTRS(const char* pszSystem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                       LmsStatus* pStatus);
/// Reply: AttrInfo. UnknownAttr.
Code OIMGETATTRINFO(oim::AttrId usAttrId, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus);
/// The classes that have the attribute. Aux: the count. Reply: ClassId[].
Code OIMXREFATTR(oim::AttrId usAttrId, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                 LmsStatus* pStatus);

/// Aux: its number.
Code OIMCREATECLASS(const oim::ClassInfo& definition, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus);
/// Replaces the name and the attributes. One for which an item has a value cannot be left out.
Code OIMMODIFYCLASS(oim::ClassId usClass, const oim::ClassInfo& definition, u16 fOptions,
                    NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
/// Aux: the count. Reply: ClassId[].
Code OIMENUMERATECLASSES(const char* pszSystem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                         LmsStatus* pStatus);
/// Reply: ClassInfo. UnknownClass.
Code OIMGETCLASSINFO(oim::ClassId usClass, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus);

/// Reply: its ItemId.
Code OIMCREATEWORKBASKET(const oim::WorkbasketInfo& definition, u16 fOptions, NotifyHandle hNotify,
                         u16 usNotifyMsg, LmsStatus* pStatus);
/// Aux: the count. Reply: ItemId[].
Code OIMENUMERATEWORKBASKETS(const char* pszSystem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                             LmsStatus* pStatus);
/// Reply: WorkbasketInfo. UnknownWorkbasket.
Code OIMGETWORKBASKETINFO(const ItemId& idWorkbasket, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                          LmsStatus* pStatus);

/// Aux: its number.
Code OIMCREATEWORKFLOW(const oim::WorkflowInfo& definition, u16 fOptions, NotifyHandle hNotify,
                       u16 usNotifyMsg, LmsStatus* pStatus);
/// Aux: the count. Reply: WorkflowId[].
Code OIMENUMERATEWORKFLOWS(const char* pszSystem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                           LmsStatus* pStatus);
/// Reply: WorkflowInfo. UnknownWorkflow.
Code OIMGETWORKFLOWINFO(oim::WorkflowId usWorkflow, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                        LmsStatus* pStatus);

// Items. A value that is too long or not of its type is refused with InvalidValue, and an attribute that
// the class lacks with AttrNotInClass.

/// Makes a folder or a document. Of two values for one attribute the first wins. Reply: its ItemId.
Code OIMCREATEITEM(oim::ItemType usType, oim::ClassId usClass, std::span<const oim::AttrValue> values,
                   u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
/// After the commit it also deletes the item's object and note. A folder's members stay.
Code OIMDELETEITEM(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                   LmsStatus* pStatus);

/// Aux: the handle. Opening for reading an item that another holds answers OpenedWhileHeld, a success.
Code OIMOPENITEM(const ItemId& idItem, oim::ItemAccess usAccess, u16 fOptions, NotifyHandle hNotify,
                 u16 usNotifyMsg, LmsStatus* pStatus);
/// The handle's own change, else what is stored now. Reply: the text, or none for no value.
Code OIMREADITEMATTR(oim::ItemHandle hItem, oim::AttrId usAttrId, u16 fOptions, NotifyHandle hNotify,
                     u16 usNotifyMsg, LmsStatus* pStatus);
/// Kept in the handle until it is saved. A null or empty value removes the value.
Code OIMWRITEITEMATTR(oim::ItemHandle hItem, oim::AttrId usAttrId, const char* pszValue, u16 fOptions,
                      NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
/// Kept in the handle too. The new class's attributes can be written at once; the save drops the values
/// of those that it lacks.
Code OIMCHANGEINDEXCLASS(oim::ItemHandle hItem, oim::ClassId usClass, u16 fOptions, NotifyHandle hNotify,
                         u16 usNotifyMsg, LmsStatus* pStatus);
/// Stores the handle's changes. After a failure, such as ExitRefused, it keeps them for another try.
Code OIMSAVEITEM(oim::ItemHandle hItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                 LmsStatus* pStatus);
/// The handle is closed even when saving fails.
Code OIMCLOSEITEM(oim::ItemHandle hItem, oim::CloseMode usMode, u16 fOptions, NotifyHandle hNotify,
                  u16 usNotifyMsg, LmsStatus* pStatus);

/// One look-up; also for a workbasket. Reply: ItemInfo.
Code OIMGETITEMINFO(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus);
/// Aux: the ItemType.
Code OIMGETITEMTYPE(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus);
/// The folders or the one workbasket that the item is in. Aux: the count. Reply: ItemId[].
Code OIMGETITEMXREF(const ItemId& idItem, oim::XrefKind usKind, u16 fOptions, NotifyHandle hNotify,
                    u16 usNotifyMsg, LmsStatus* pStatus);
/// Reply: ItemSnapshot.
Code OIMITEMSNAPSHOT(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus);

/// Lasts beyond the session, and needs a user's logon. AlreadyCheckedOut when it is his already.
Code OIMCHECKOUTITEM(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus);
/// NotCheckedOut. ItemHeld for another's item, unless the logon had oim::kLogonMayCheckInAll.
Code OIMCHECKINITEM(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus);

/// One line for each work-in-process change. The mode is ignored. `hCancel` is null or set; clearing it
/// ends the call with CallStopped. Reply: History. NoHistory.
Code OIMLISTHISTORY(const ItemId& idItem, u16 usMode, kernel::SemaphoreHandle hCancel, u16 fOptions,
                    NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

// Folders and contents

/// AlreadyInFolder, UnknownFolder. A document may wake a folder that was suspended for it.
Code OIMADDFOLDERITEM(const ItemId& idFolder, const ItemId& idItem, u16 fOptions, NotifyHandle hNotify,
                      u16 usNotifyMsg, LmsStatus* pStatus);
/// Adds many in one transaction, passing over those that are gone or there already. Aux: how many.
Code OIMINSERTFOLDERITEMS(const ItemId& idFolder, std::span<const ItemId> items, u16 fOptions,
                          NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
/// FolderGone, NotInFolder; ItemHeld when another holds the folder.
Code OIMREMOVEFOLDERITEM(const ItemId& idFolder, const ItemId& idItem, u16 fOptions, NotifyHandle hNotify,
                         u16 usNotifyMsg, LmsStatus* pStatus);

/// The next batch, of at most oim::kTocBatch, of a folder (in the order of filing) or a workbasket (by
/// falling priority, then by arrival). `*phToc` is 0 for the first batch and then receives the handle,
/// which keeps the container and the filter. Aux: the count. Reply: ItemInfo[]. A call that has nothing
/// left answers EndOfContents; when that is the first, `*phToc` stays 0.
Code OIMGETTOC(const ItemId& idContainer, oim::TocHandle* phToc, oim::Filter filter, u16 fOptions,
               NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
/// Closing 0 succeeds.
Code OIMCLOSETOC(oim::TocHandle hToc, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                 LmsStatus* pStatus);
/// Aux: the number of items. It is so quick that it never looks at `hStop`.
Code OIMTOCCOUNT(const ItemId& idContainer, oim::Filter filter, kernel::SemaphoreHandle hStop, u16 fOptions,
                 NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

// Searching

/// criteria.h builds both kinds of criteria; either may be empty, but not both. `hCancel` is null or
/// set; clearing it ends the call with CallStopped. Aux: the number of hits. Reply, unless there are
/// none: ItemId[] of the hits, or the ItemId of a new folder of `usResultClass` that holds them.
/// With more than oim::kMostHits it answers HitsCapped and that many, except for a search by system
/// criteria alone. SearchFailed.
Code OIMSEARCH(oim::Filter filter, oim::ClassId usResultClass, Bytes criteria, Bytes systemCriteria,
               oim::ListKind usListKind, kernel::SemaphoreHandle hCancel, oim::Match usMatch, u16 fOptions,
               NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
/// Searches by the date and time of creation. Aux: the count. Reply: ItemId[].
Code OIMCOMPLEXSEARCH(oim::Filter filter, const oim::SearchExpression& expression, u16 fOptions,
                      NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

// Work in process. An item is in at most one workbasket. A priority of 0 or less keeps the item's
// present one; an item without one gets the magnitude, at least 1.

/// Moves the item there. WorkbasketFull unless confirmed. AlreadyInWorkbasket is a success, which still
/// sets the priority and the workflow's step.
Code OIMADDWORKBASKETITEM(const ItemId& idWorkbasket, const ItemId& idItem, i16 sPriority,
                          oim::Confirmed fConfirmed, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                          LmsStatus* pStatus);
/// The same for an item that is in a workflow; else NotInWorkflow. Mind the order of the arguments.
Code OIMROUTEWIPITEM(const ItemId& idItem, const ItemId& idWorkbasket, oim::Confirmed fConfirmed,
                     i16 sPriority, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
/// NotInWorkbasket, as for the next two.
Code OIMREMOVEWORKBASKETITEM(const ItemId& idWorkbasket, const ItemId& idItem, u16 fOptions,
                             NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
/// Aux: the priority.
Code OIMGETWORKBASKETITEMPRIORITY(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                                  LmsStatus* pStatus);
Code OIMSETWORKBASKETITEMPRIORITY(const ItemId& idItem, i16 sPriority, u16 fOptions, NotifyHandle hNotify,
                                  u16 usNotifyMsg, LmsStatus* pStatus);

/// None of these four moves the item. AlreadyInWorkflow.
Code OIMSTARTWORKFLOW(const ItemId& idItem, oim::WorkflowId usWorkflow, u16 fOptions, NotifyHandle hNotify,
                      u16 usNotifyMsg, LmsStatus* pStatus);
/// AlreadyInThatWorkflow; NotInWorkflow, as for the next three.
Code OIMCHANGEWORKFLOW(const ItemId& idItem, oim::WorkflowId usWorkflow, u16 fOptions, NotifyHandle hNotify,
                       u16 usNotifyMsg, LmsStatus* pStatus);
Code OIMCOMPLETEWORKFLOW(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                         LmsStatus* pStatus);
Code OIMREMOVEFROMWORKFLOW(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                           LmsStatus* pStatus);
/// The workflow's first workbasket after a start or a change, else the one after the last of its
/// workbaskets at which the item arrived. Aux: 1, or 0 after the last step. Reply: the ItemId.
Code OIMNEXTWORKBASKETINWORKFLOW(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                                 LmsStatus* pStatus);

/// Replaces any earlier criteria, and leaves the item where it is. No timer runs: items that are due
/// wake at a logon and before a listing, count or search.
Code OIMSUSPENDITEM(const ItemId& idItem, const oim::SuspendCriteria& criteria, u16 fOptions,
                    NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
/// Reply: SuspendCriteria. NotSuspended, as for the next.
Code OIMGETSUSPENDCRITERIA(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                           LmsStatus* pStatus);
Code OIMACTIVATEITEM(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus);

// The desktop profile, which joins the thread's transaction. Names are compared exactly.

/// Reply: the text, which may be empty; none when the value is absent. The code is Ok either way.
Code OIMREADPROFILE(const char* pszSection, const char* pszKey, u16 fOptions, NotifyHandle hNotify,
                    u16 usNotifyMsg, LmsStatus* pStatus);
/// A null value deletes the key, and a null key the whole section.
Code OIMWRITEPROFILE(const char* pszSection, const char* pszKey, const char* pszValue, u16 fOptions,
                     NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
/// The keys of a section or, for null, the sections. Aux: the count. Reply: const char*[].
Code OIMLISTPROFILE(const char* pszSection, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus);

// Maintenance

/// Checks the database and, when it is sound, compacts it. It needs no logon. NoSuchDatabase,
/// DatabaseDamaged; LogonConflict while anybody is logged on.
Code OIMREORGANIZEDB(const char* pszDatabase, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus);
/// Changes a system identity's password, in the database and in this machine's settings together. It
/// needs a session and no open transaction. UnknownIdentity.
Code OIMSETSYSTEMPASSWORD(const char* pszUserId, const char* pszPassword, u16 fOptions, NotifyHandle hNotify,
                          u16 usNotifyMsg, LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris
