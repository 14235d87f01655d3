// The desktop's user exits: routines of an installation's own modules, which the desktop profile names
// in the section of a class or a workbasket, under profile::Name::Exit and the kind's number. The value
// is "MODULE.ENTRY", or "MODULE" for the entry that has the name of the type below.
//
// An exit answers 0 for success. It runs on the thread of its caller, and may show dialogs owned by the
// window that it gets. Any thread may look one up.
#pragma once

#include "desktop/forms/exit_record.h"
#include "platform/kernel/types.h"

#include <optional>

namespace lumaris {

enum class ExitKind : u16 { Validation = 0, Search = 2, Index = 3, Class = 4, Route = 5, Workbasket = 10 };

/// The operation that asks.
enum class ExitType : u16 { Indexing = 1, Forward = 2, StartWorkflow = 3, ChangeWorkflow = 4 };

/// May leave two blocks, which the caller frees: texts that an empty one ends, and an attribute for each.
using ValidationExit = u16(win::Window form, ExitRecord record, char** ppMessages,
                           oim::AttrId** ppAttributes);

/// Leaves the id of a folder with the hits, or an empty id.
using SearchExit = u16(win::Window form, const char* pszUserId, oim::Filter filter,
                       oim::ClassId usResultClass, Bytes criteria, ItemId& idResult);

/// May change the storage groups of the item's document and note.
using IndexExit = u16(win::Window form, ExitRecord record, u16& usDocumentGroup, u16& usNoteGroup);

/// May change the target. Before a forward it may also ask to complete the workflow, or clear `fGoOn`.
using ClassExit = u16(win::Window owner, ExitType type, std::span<const ItemId> items, ExitRecord record,
                      ItemId& idWorkbasket, u16& fComplete, u16& fGoOn);

/// May change the workflow, to 0 for none, and name the first workbasket.
using RouteExit = u16(win::Window form, const ItemId& idItem, ExitRecord record, oim::WorkflowId& usWorkflow,
                      ItemId& idWorkbasket);

/// The target is full. The choice is the target to confirm it, another workbasket, or empty to give up.
using WorkbasketExit = u16(win::Window owner, ExitType type, std::span<const ItemId> items, size_t index,
                           ExitRecord record, const ItemId& idTarget, ItemId& idChoice);

using ExitRoutine = void (*)();

extern "C" {

/// 0, with a null routine where no exit is named. 1, and logged, for one that cannot be loaded.
u16 LibQueryExitById(ExitKind kind, oim::ClassId classId, ExitRoutine& routine, ErrorChain* pChain);

/// The same for a workbasket. Its default exit asks whether to use the full workbasket anyway.
u16 LibQueryExitByName(ExitKind kind, const ItemId& idWorkbasket, ExitRoutine& routine, ErrorChain* pChain);

} // extern "C"

/// `findExit<IndexExit>(ExitKind::Index, classId, chain)`: nothing after a failure, null for no exit.
template <typename Exit>
std::optional<Exit*> findExit(ExitKind kind, oim::ClassId classId, ErrorChain* chain)
{
    ExitRoutine routine = nullptr;
    if (LibQueryExitById(kind, classId, routine, chain) != 0)
        return std::nullopt;
    return reinterpret_cast<Exit*>(routine);
}

/// The same for a workbasket's exit.
inline std::optional<WorkbasketExit*> findWorkbasketExit(const ItemId& idWorkbasket, ErrorChain* chain)
{
    ExitRoutine routine = nullptr;
    if (LibQueryExitByName(ExitKind::Workbasket, idWorkbasket, routine, chain) != 0)
        return std::nullopt;
    return reinterpret_cast<WorkbasketExit*>(routine);
}

} // namespace lumaris
