/*
 * Turns an exit's setting in the profile into the address of a routine. The two exported functions
 * differ in the section they read and the name they log under; lookUp does the rest, from reading
 * the setting to loading the module. Only a workbasket has a built-in routine for when no exit is
 * named.
 */
#include "outside/desktop-common/exits.h"

#include "desktop/common/error_log.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/library/profile_section.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"

namespace lumaris {
namespace {

// Also the answer when no exit is named, so a caller must still test the routine for null.
constexpr u16 kLookedUp = 0;
constexpr u16 kLookUpFailed = 1;

std::string_view usualEntry(ExitKind kind)
{
    switch (kind) {
    case ExitKind::Validation:
        return "ValidationExit";
    case ExitKind::Search:
        return "SearchExit";
    case ExitKind::Index:
        return "IndexExit";
    case ExitKind::Class:
        return "ClassExit";
    case ExitKind::Route:
        return "RouteExit";
    case ExitKind::Workbasket:
        return "WorkbasketExit";
    }
    return {};
}

// Must keep the exact signature of WorkbasketExit, as callers reach it through that type.
u16 askToUseFullWorkbasket(win::Window owner, ExitType /*type*/, std::span<const ItemId> /*items*/,
                           size_t /*index*/, ExitRecord /*record*/, const ItemId& idTarget, ItemId& idChoice)
{
    std::string name;
    // A name that cannot be read does not stop the question; a substitute text takes its place.
    if (!LibItemDescription(idTarget, oim::kLongestName, name, nullptr))
        name = messageText(shared::kUnknown);

    constexpr u32 kStyle = win::box::kYesNo | win::box::kWarning | win::box::kSecondIsDefault;
    // Only a Yes confirms the target. Other answers clear the choice, which means giving up, and
    // still count as success.
    if (MsgBox(owner ? owner : win::kDesktop, shared::kWorkbasketFull, kStyle, 0, {name}) ==
        win::BoxAnswer::Yes)
        idChoice = idTarget;
    else
        LibIdClear(idChoice);
    return 0;
}

u16 lookUp(ExitKind kind, const profile::Path& section, ExitRoutine& routine, const ErrorLog& log)
{
    // Set first, so that the routine is null on each path that does not find one.
    routine = nullptr;
    qortlib::ProfileSection settings{section, log.chain()};
    const std::string setting = settings.text({profile::Name::Exit, toNumber(kind)}).value_or("");
    if (settings.failed())
        return log.failure(1, called::kLibProfileRead).answer(kLookUpFailed);

    const std::string_view named = trimmed(setting);
    if (named.empty()) {
        if (kind == ExitKind::Workbasket)
            routine = reinterpret_cast<ExitRoutine>(static_cast<WorkbasketExit*>(askToUseFullWorkbasket));
        return kLookedUp;
    }

    // The first dot separates the two names. "MYMOD.CHECK" asks MYMOD for CHECK; "MYMOD" alone,
    // for ExitKind::Index, asks it for IndexExit.
    const size_t dot = named.find('.');
    const std::string_view moduleName = named.substr(0, dot);
    const std::string_view entryName = dot == named.npos ? usualEntry(kind) : named.substr(dot + 1);
    const auto module = kernel::Module::load(moduleName);
    // A module that does not load and an entry that it lacks end in the same error, logged with
    // both names.
    const kernel::Result<ExitRoutine> entry = module ? module->entry<void()>(entryName) : module.error();
    if (!entry)
        return log
            .failure(2, {called::kNothing, entry.error()}, shared::kExitMissing, {moduleName, entryName})
            .answer(kLookUpFailed);
    routine = *entry;
    return kLookedUp;
}

} // namespace

u16 LibQueryExitById(ExitKind kind, oim::ClassId classId, ExitRoutine& routine, ErrorChain* pChain)
{
    return lookUp(kind, profile::classSection(classId), routine, ErrorLog{called::kLibQueryExitById, pChain});
}

u16 LibQueryExitByName(ExitKind kind, const ItemId& idWorkbasket, ExitRoutine& routine, ErrorChain* pChain)
{
    return lookUp(kind, profile::workbasketSection(idWorkbasket.view()), routine,
                  ErrorLog{called::kLibQueryExitByName, pChain});
}

} // namespace lumaris
