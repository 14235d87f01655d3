// The rules that several families of entries share: who holds an item, and how it moves and wakes.
#pragma once

#include "outside/item-manager/engine/entry.h"

namespace lumaris::oim {

sql::Item existingItem(Context& context, const ItemId& id);
sql::Workbasket existingWorkbasket(Context& context, const ItemId& id);
/// The name of a class, an attribute or a workflow.
std::string existingName(Context& context, sql::Kind kind, u16 number);
/// Empty for sql::kNoItem.
ItemId idOf(Context& context, sql::ItemKey key);
ItemInfo describe(const sql::Item& item);
/// The handle in an object attribute, or 0.
u32 objectOf(Context& context, const sql::Item& item, AttrId attribute);

enum class Hold : u16 { CheckedOut = 0, OpenForUpdate = 1 };

[[noreturn]] void refuseAsHeld(u16 user, Hold hold);
bool isHeldByAnother(Context& context, const sql::Item& item);
void requireNotHeld(Context& context, const sql::Item& item);
/// A folder or a document that nobody else holds.
sql::Item changeableItem(Context& context, const ItemId& id);

/// Adds a line to the item's history.
void record(Context& context, const sql::Item& item, std::string event);

/// What a requested priority means for this item.
u16 resultingPriority(const sql::Item& item, i16 requested);
/// Both store the item. Arriving ignores the limit, and keeps the turn of an item that is there already.
void arrive(Context& context, sql::Item& item, const sql::Workbasket& workbasket, i16 priority);
void depart(Context& context, sql::Item& item);

/// Wakes the items whose time has come, unless it would have to wait for the write lock.
void wakeDueItems(Context& context);
/// Wakes the folder if this completes what it was waiting for.
void noteFiledDocument(Context& context, sql::Item& folder, ClassId documentClass);

} // namespace lumaris::oim
