/*
 * Finds the address of a content handler's entry point, loading the handler's module when its
 * class is first used. bindHandlerEntry gets the class's node from OasLoadModule and looks the
 * name up in that module. Modules and addresses are both kept, so later calls for the same class
 * and slot skip the loading and the lookup.
 */
#include "access/services/handlers.h"

#include "access/services/library.h"
#include "platform/kernel/module.h"
#include "platform/kernel/scope.h"

#include <map>
#include <mutex>

namespace lumaris::access {
namespace {

constexpr Routine kOasLoadModule{"OasLoadModule", traceInternal(1153, 1653)};
constexpr u16 kAlreadyLoadedEvent = 1654;

struct HandlerModuleNode {
    kernel::Module module;
    // Atomic because bindHandlerEntry reads and fills these without the list's lock.
    std::array<std::atomic<void*>, kHandlerEntryCount> entries{};
};

/// The lock is held across a load, so that a class's handler is loaded only once.
struct ModuleList {
    std::mutex lock;
    // A map keeps its nodes in place when others are added, so a pointer to one stays usable after
    // the lock is released.
    std::map<u8, HandlerModuleNode> nodes;
};

ModuleList& moduleList()
{
    static kernel::Immortal<ModuleList> list;
    return *list;
}

Code OasLoadError(kernel::Error error)
{
    static constexpr Translation<kernel::Error> kLoadErrors[]{
        {kernel::Error::NotFound, Code::HandlerNotFound},
        {kernel::Error::TooManyHandles, Code::TooManyOpenFiles},
        {kernel::Error::NoMemory, Code::NoMemory},
        {kernel::Error::BadModule, Code::BadHandler},
        {kernel::Error::EntryNotFound, Code::BadHandler},
    };
    return translate(error, kLoadErrors, Code::SystemFailure);
}

/// Nothing is kept of a failed load, so the next call tries again.
Code OasLoadModule(u8 classId, HandlerModuleNode*& node, LmsStatus* pStatus)
{
    Call call{kOasLoadModule, pStatus, traced(classId)};
    ModuleList& list = moduleList();
    const std::lock_guard lock{list.lock};
    if (const auto loaded = list.nodes.find(classId); loaded != list.nodes.end()) {
        node = &loaded->second;
        call.traceExitAs(kAlreadyLoadedEvent);
        return call.finish(Code::Ok);
    }

    const ContentClassEntry* contentClass = findContentClass(classId);
    if (!contentClass)
        return call.fail(Code::SystemFailure, Site{1});

    std::string failedModule;
    const auto module = kernel::Module::load(contentClass->szModuleName, &failedModule);
    if (!module) {
        const Code code = OasLoadError(module.error());
        const Cause cause{"DosLoadModule", module.error()};
        // These two codes concern a particular file, so the name of the module that failed goes
        // with them.
        if (code == Code::HandlerNotFound || code == Code::BadHandler)
            return call.fail(code, Site{2}, cause, {failedModule.c_str()});
        return call.fail(code, Site{3}, cause);
    }
    // The node is made only now, since a node in the map means that its module is loaded.
    node = &list.nodes[classId];
    node->module = *module;
    return call.finish(Code::Ok);
}

} // namespace

// Returns null after a failure, with the code left in `call`. A slot must always be used with the
// same name, because a filled slot is returned without looking at `name`.
void* bindHandlerEntry(Call& call, u8 classId, size_t slot, const char* name)
{
    HandlerModuleNode* node = nullptr;
    if (const Code code = OasLoadModule(classId, node, call.status()); code != Code::Ok) {
        call.passOn(code, Site{}, "OasLoadModule");
        return nullptr;
    }
    if (void* address = node->entries[slot])
        return address;

    const auto entry = node->module.entry<void>(name);
    if (!entry) {
        call.fail(Code::HandlerEntryMissing, Site{}, {"DosGetProcAddr", entry.error()});
        return nullptr;
    }
    // Two threads may both get here for one slot. They look up the same name in the same module,
    // so the second store changes nothing.
    return node->entries[slot] = *entry;
}

} // namespace lumaris::access
