// Calls the exits of exits.h. Without an exit each does nothing; a refusal, or a module that is named
// but cannot be loaded, is thrown as Code::ExitRefused.
#pragma once

#include "outside/item-manager/engine/entry.h"

namespace lumaris::oim {

/// What a save is going to store. Nothing stands for a value that is removed.
struct Changes {
    std::optional<ClassId> newClass;
    std::map<AttrId, std::optional<sql::Value>> values;
};

/// Adds what the exit changes. It may show a box, so call it before taking the write lock.
void runSaveExit(Context& context, const ItemId& id, Changes& changes);

/// Where the item should go instead of the full workbasket; empty for nowhere else.
ItemId runOverloadExit(Context& context, const ItemId& id, const ItemId& fullWorkbasket);

} // namespace lumaris::oim
