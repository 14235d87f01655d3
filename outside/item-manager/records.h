// The records and numbers that the item manager exchanges with its callers. Texts are in the
// machine's code page and end with a NUL. In a reply, every pointer leads into the reply's own block.
#pragma once

#include "outside/item-manager/item_id.h"
#include "platform/kernel/clock.h"

namespace lumaris::oim {

// Sessions

inline constexpr const char* kDefaultDatabase = "QORTDB";
/// The system to which all definitions belong. An enumeration takes either name.
inline constexpr const char* kSystemName = "LUMARIS";
inline constexpr const char* kAllSystems = "ALL";

/// The flags of a logon: one of the first two, and for a user any of the others.
inline constexpr u16 kLogonExclusive = 0x01;
inline constexpr u16 kLogonShared = 0x02;
inline constexpr u16 kLogonOneMachine = 0x04;
inline constexpr u16 kLogonMayCheckInAll = 0x08;

/// Of a user id, a password, and a user's number in decimal.
inline constexpr size_t kLongestUserText = 8;

enum class TransactionEnd : u16 { BackOut = 0, Commit = 1 };

// Definitions

using ClassId = u16;    ///< from 1
using AttrId = u16;     ///< from kFirstDefinedAttr; the lower ones are the system attributes
using WorkflowId = u16; ///< from 1

inline constexpr size_t kLongestName = 20;
/// Fill it with copyText(), and read it with fieldText() or as a C string.
using Name = char[kLongestName + 1];

/// The attributes that every class has. Only the first two can be written.
inline constexpr AttrId kAttrObject = 51;     ///< the document's object handle, in decimal
inline constexpr AttrId kAttrNoteObject = 52; ///< its note's
inline constexpr AttrId kAttrClass = 2;
inline constexpr AttrId kAttrWorkflow = 5;      ///< "0" when it is in none
inline constexpr AttrId kAttrHolder = 11;       ///< who has checked it out, or "0"
inline constexpr AttrId kAttrInWorkflow = 14;   ///< "1" or "0"
inline constexpr AttrId kAttrObjectOrZero = 15; ///< as kAttrObject, but "0" when there is none
inline constexpr AttrId kAttrCreationTime = 20;
inline constexpr AttrId kAttrCreationDate = 21;
inline constexpr AttrId kFirstDefinedAttr = 100;

/// Every value is a text. All types but Text are compared by what the text means.
enum class AttrType : u16 {
    Text = 1,
    Integer = 2, ///< digits, perhaps after a sign
    LongInteger = 3,
    Real = 4, ///< the same, perhaps with a "."
    Date = 5, ///< MM/DD/YYYY
    Time = 6, ///< HH:MM:SS
};

inline constexpr u16 kDefaultTextLength = 64;
inline constexpr u16 kIntegerLength = 16;
inline constexpr u16 kRealLength = 24;
inline constexpr u16 kDateLength = 10;
inline constexpr u16 kTimeLength = 8;

/// Defines an attribute, and describes one.
struct AttrInfo {
    Name szName{};
    AttrType usType = AttrType::Text;
    u16 usLength = 0; ///< A text's bytes; 0 defines kDefaultTextLength. The other types report 0.
};

/// The most bytes that a value can have.
constexpr u16 longestValue(AttrType type, u16 textLength)
{
    switch (type) {
    case AttrType::Integer:
    case AttrType::LongInteger:
        return kIntegerLength;
    case AttrType::Real:
        return kRealLength;
    case AttrType::Date:
        return kDateLength;
    case AttrType::Time:
        return kTimeLength;
    case AttrType::Text:
        break;
    }
    return textLength;
}

struct ClassAttr {
    AttrId usAttrId = 0;
    u16 fsFlags = 0; ///< Kept for the definer. The item manager gives them no meaning.
};

/// Defines an index class, and describes one.
struct ClassInfo {
    Name szName{};
    std::span<const ClassAttr> attrs; ///< in the order of the definition, without system attributes
};

inline constexpr u32 kDefaultWorkbasketLimit = 100;

/// Defines a workbasket, and describes one.
struct WorkbasketInfo {
    Name szName{};
    u32 ulLimit = kDefaultWorkbasketLimit; ///< It is full with this many items, so always with 0.
};

/// Defines a workflow, and describes one.
struct WorkflowInfo {
    Name szName{};
    std::span<const ItemId> workbaskets; ///< its steps: at least one, all different
};

// Items

enum class ItemType : u16 { Folder = 1, Document = 2, Workbasket = 3 };

enum class WorkflowState : u16 { NeverStarted = 0, InWorkflow = 1, Completed = 2, Removed = 3 };

/// An open item. It belongs to the process, and is never 0.
using ItemHandle = u16;

enum class ItemAccess : u16 { Read = 2, Update = 4 };
enum class CloseMode : u16 { Save = 0, Discard = 1 };

struct AttrValue {
    AttrId usAttrId = 0;
    const char* pszValue = nullptr; ///< null or empty for no value
};

/// A user's number in decimal, or "0" for nobody.
using UserNumberText = char[kLongestUserText + 1];

/// The reply that comes with Code::ItemHeld.
struct Holder {
    UserNumberText szUserNumber{}; ///< "0" when it is a program that has no user
    u16 fOpenForUpdate = 0;        ///< 1: he has it open; 0: he has checked it out
};

/// The highest priority that a user may give an item in a workbasket; the lowest is 1.
inline constexpr u16 kHighestPriority = 999;

/// What one look-up tells of an item. It is also an entry of a table of contents.
struct ItemInfo {
    ItemId id;
    ItemType usType = ItemType::Document;
    ClassId usClass = 0;       ///< 0 for a workbasket
    UserNumberText szHolder{}; ///< who has checked it out
    WorkflowState usWorkflowState = WorkflowState::NeverStarted;
    u16 fSuspended = 0;
    WorkflowId usWorkflow = 0; ///< 0 unless it is in one
    u16 usPriority = 0;        ///< 0 unless it is in a workbasket
};

struct SnapshotAttr {
    AttrId usAttrId = 0;
    AttrType usType = AttrType::Text;
    const char* pszValue = nullptr; ///< null for no value
};

/// All that is stored of an item.
struct ItemSnapshot {
    ItemInfo info;
    ItemId idWorkbasket; ///< empty when it is in none
    kernel::DateTime created;
    u32 ulObject = 0; ///< 0 for none, as with the note
    u32 ulNoteObject = 0;
    /// Either, when 1, says that the item cannot be suspended. This item manager leaves both 0.
    u16 fSuspendBarred = 0;
    u16 fSuspendBarredByWorkflow = 0;
    std::span<const SnapshotAttr> attrs; ///< every attribute of its class, in the class's order
};

enum class XrefKind : u16 { Folders = 1, Workbasket = 2 };

/// The text is a block of its own, which the caller frees besides the reply.
struct History {
    u32 ulLength = 0;      ///< of the text, with all its NULs
    char* pText = nullptr; ///< Lines, oldest first, each ended by a NUL. An empty line ends the list.
};

// Contents and searches

enum class KindFilter : u16 { Any = 0, Folders = 1, Documents = 2 };
enum class RangeFilter : u16 { Any = 0, Active = 2, Suspended = 4 };

constexpr u16 stateBit(WorkflowState state)
{
    return static_cast<u16>(2U << toNumber(state));
}

/// Which items a search, a listing or a count takes. `{}` takes all.
struct Filter {
    KindFilter usKind = KindFilter::Any;
    u16 fsStates = 0; ///< stateBit() of each wanted state, or 0 for all
    RangeFilter usRange = RangeFilter::Any;
};

/// A listing in progress. It belongs to the process; 0 is none.
using TocHandle = u16;
inline constexpr u16 kTocBatch = 256;

enum class ListKind : u16 { ResultFolder = 0, Ids = 1 };

enum class Match : u16 {
    Pattern = 0, ///< Case does not count. "%" is any characters and "_" is one; nothing escapes them.
    Exact = 1,
};

inline constexpr u16 kMostHits = 4095;
/// Where every count stops.
inline constexpr u16 kLargestCount = 0xFFFF;

/// Both mean "earlier than".
enum class ComplexOperator : u16 { DateBefore = 1, TimeBefore = 2 };

struct ComplexCriterion {
    AttrId usAttrId = kAttrCreationDate; ///< or kAttrCreationTime
    ComplexOperator usOperator = ComplexOperator::DateBefore;
    const char* pszValue = nullptr;
};

/// The items of a class that meet any of the criteria.
struct SearchExpression {
    ClassId usClass = 0;
    std::span<const ComplexCriterion> criteria;
};

// Work in process

/// Whether the caller wants the workbasket even when it is full.
enum class Confirmed : u16 { No = 0, Yes = 1 };

enum class SuspendKind : u16 {
    UntilTime = 1,
    UntilAnyDocument = 2,  ///< or until a document of any listed class is filed into the folder
    UntilAllDocuments = 3, ///< or until one of each has been
};

inline constexpr u16 kMostAwaitedClasses = 8;

struct SuspendCriteria {
    SuspendKind usKind = SuspendKind::UntilTime;
    ItemId idWakeWorkbasket; ///< where it goes when the time has come
    kernel::DateTime wakeTime;
    ItemId idArrivalWorkbasket; ///< where it goes when the documents have come; unused with UntilTime
    u16 usClassCount = 0;
    std::array<ClassId, kMostAwaitedClasses> ausClasses{};
};

} // namespace lumaris::oim
