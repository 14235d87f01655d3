// What the work-in-process commands tell the user of an item: its description, and the style and texts of
// the questions asked about it.
#pragma once

#include "desktop/wip/owner_link.h"
#include "desktop/wip/process_block.h"

namespace lumaris::wip {

/// How much of an item's description a question shows.
constexpr size_t kLongestDescription = oim::kLongestName * 3;

/// The several-items text, or nothing for one item.
std::string severalItemsText(const ProcessBlock& block);

/// The list's description of an item, else the item manager's, else the unknown text.
std::string describe(const ProcessBlock& block, const OwnerLink& owner, const ItemId& item);

/// The notice that an item is gone: a box, and a result for it alone. Answers as a question does.
win::BoxAnswer noticeItemGone(const ProcessBlock& block, const OwnerLink& owner, const ItemId& item);

/// An information box: Yes or No when there are several items, OK for one.
u32 questionStyle(const ProcessBlock& block);

} // namespace lumaris::wip
