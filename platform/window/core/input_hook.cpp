// The machine's table of input hooks, and their calls in each window program.
#include "platform/window/input_hook.h"

#include "platform/kernel/ids.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/text.h"
#include "platform/window/core/core.h"
#include "platform/window/events.h"

#include <atomic>
#include <mutex>
#include <span>

namespace lumaris::win {

using namespace core;

namespace {

constexpr std::string_view kTableName = "INPUTHOOKS";
constexpr size_t kSlots = 16;
constexpr size_t kNameBytes = 64;

/// One program's registration. It counts only while its holder lives, and from the moment that the
/// holder is set, which is done last, so a program killed while it writes leaves the place free.
struct Slot {
    std::atomic<kernel::ProcessId> holder;
    char module[kNameBytes];
    char inputEntry[kNameBytes];
    char sendEntry[kNameBytes];
};

/// Shared by every program that has registered or seen a key. It goes with the last of them, so nothing
/// of a run before outlives the machine's processes.
struct HookTable {
    kernel::OwnedSemaphore lock;
    std::atomic<u32> changes; ///< Moves with each registration and removal.
    Slot slots[kSlots];
};

HookTable* table()
{
    static HookTable* const shared = kernel::librarySharedData<HookTable>(kTableName);
    return shared;
}

struct Hook {
    kernel::ProcessId holder;
    InputHook* entry;
};

/// This process's view of the table, as of its `changes`.
struct Loaded {
    std::mutex mutex;
    std::optional<u32> changes;
    std::vector<Hook> hooks;
};

Loaded& loaded()
{
    static auto& hooks = *new Loaded;
    return hooks;
}

bool isBareName(std::string_view name)
{
    return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos;
}

kernel::Error checkName(std::string_view name)
{
    if (!isBareName(name))
        return kernel::Error::BadName;
    return name.size() < kNameBytes ? kernel::Error::None : kernel::Error::NameTooLong;
}

kernel::Error checkSpec(const HookSpec& spec)
{
    for (const std::string_view name : {spec.module, spec.inputEntry, spec.sendEntry}) {
        if (const kernel::Error error = checkName(name); failed(error))
            return error;
    }
    const kernel::Result<kernel::Module> module = kernel::Module::load(spec.module);
    if (!module)
        return module.error();
    for (const std::string_view entry : {spec.inputEntry, spec.sendEntry}) {
        if (const auto bound = module->entry<InputHook>(entry); !bound)
            return bound.error();
    }
    return kernel::Error::None;
}

std::vector<Hook> readHooks(HookTable& shared)
{
    struct Named {
        kernel::ProcessId holder;
        std::string module;
        std::string entry;
    };
    std::vector<Named> named;
    {
        const kernel::SemaphoreLock lock{shared.lock};
        if (!lock)
            return {};
        for (const Slot& slot : shared.slots) {
            const kernel::ProcessId holder = slot.holder.load(std::memory_order_acquire);
            if (holder != 0 && kernel::isProcessAlive(holder))
                named.push_back(
                    {holder, std::string{fieldText(slot.module)}, std::string{fieldText(slot.inputEntry)}});
        }
    }
    std::vector<Hook> hooks;
    for (const Named& hook : named) {
        // One that cannot be had now is left out until the table changes again.
        const kernel::Result<kernel::Module> module = kernel::Module::load(hook.module);
        const auto entry = module ? module->entry<InputHook>(hook.entry) : kernel::Error::NotFound;
        if (entry)
            hooks.push_back({hook.holder, *entry});
    }
    return hooks;
}

std::vector<Hook> currentHooks()
{
    HookTable* shared = table();
    if (!shared)
        return {};
    Loaded& mine = loaded();
    const std::lock_guard lock{mine.mutex};
    const u32 changes = shared->changes.load(std::memory_order_acquire);
    if (mine.changes != changes) {
        mine.hooks = readHooks(*shared);
        mine.changes = changes;
    }
    return mine.hooks;
}

/// Runs `change` on the places under the table's lock, and then tells every program that the table has
/// changed.
template <typename Change>
kernel::Error changeTable(Change change)
{
    HookTable* shared = table();
    if (!shared)
        return kernel::Error::NoMemory;
    // A lock whose holder died while it changed the table is taken over.
    const kernel::SemaphoreLock lock{shared->lock};
    if (!lock)
        return lock.outcome();
    const kernel::Error error = change(std::span{shared->slots}, kernel::currentProcessId());
    if (!failed(error))
        shared->changes.fetch_add(1, std::memory_order_release);
    return error;
}

} // namespace

void core::callInputHooks(const Message& message)
{
    const KeyEvent key = KeyEvent::from(message);
    const u16 character = key.has(key::kCharacter) ? key.character : 0;
    for (const Hook& hook : currentHooks()) {
        // A holder that has ended leaves no trace in the table, whatever ended it.
        if (kernel::isProcessAlive(hook.holder))
            hook.entry(message.window, key.flags, character, key.scanCode);
    }
}

kernel::Error registerInputHook(const HookSpec& spec)
{
    if (const kernel::Error error = checkSpec(spec); failed(error))
        return error;
    return changeTable([&](std::span<Slot> slots, kernel::ProcessId self) {
        Slot* place = nullptr;
        for (Slot& slot : slots) {
            const kernel::ProcessId holder = slot.holder.load();
            if (holder == self || (!place && (holder == 0 || !kernel::isProcessAlive(holder))))
                place = &slot;
            if (holder == self)
                break;
        }
        if (!place)
            return kernel::Error::NoMemory;
        place->holder.store(0);
        copyText(place->module, spec.module);
        copyText(place->inputEntry, spec.inputEntry);
        copyText(place->sendEntry, spec.sendEntry);
        place->holder.store(self, std::memory_order_release);
        return kernel::Error::None;
    });
}

kernel::Error removeInputHook()
{
    return changeTable([](std::span<Slot> slots, kernel::ProcessId self) {
        for (Slot& slot : slots) {
            if (slot.holder.load() == self)
                slot.holder.store(0);
        }
        return kernel::Error::None;
    });
}

} // namespace lumaris::win
