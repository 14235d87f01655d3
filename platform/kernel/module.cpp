#include "platform/kernel/module.h"

#include "platform/kernel/internal/host.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <deque>
#include <mutex>

#include <dlfcn.h>
#include <link.h>

namespace lumaris::kernel {
namespace {

using Routine = void (*)();

/// The host constructs a library's objects after those of the libraries that it links, so the routines
/// arrive dependencies first.
struct Startup {
    std::mutex mutex;
    std::deque<Routine> pending;
    bool hasBegun = false;
};

Startup& startup()
{
    static Immortal<Startup> state;
    return *state;
}

/// Where the routines go while this thread loads a module that is to be started at once.
thread_local std::vector<Routine>* routinesOfLoad = nullptr;

Routine takePending()
{
    const std::lock_guard guard{startup().mutex};
    startup().hasBegun = true;
    if (startup().pending.empty())
        return nullptr;
    const Routine routine = startup().pending.front();
    startup().pending.pop_front();
    return routine;
}

bool startupHasBegun()
{
    const std::lock_guard guard{startup().mutex};
    return startup().hasBegun;
}

Result<std::string> findModuleFile(std::string_view name)
{
    return findInstalled("lib", name, ".DLL", ".so");
}

/// The host's complaint begins with the file at fault.
std::string moduleNamedIn(std::string_view complaint)
{
    const std::string_view file = complaint.substr(0, complaint.find(".so"));
    return std::string{file.substr(file.rfind('/') + 1)};
}

/// Held from a load to the end of its start-up, so that nobody gets a module that has not started.
std::recursive_mutex& loadMutex()
{
    static Immortal<std::recursive_mutex> mutex;
    return *mutex;
}

} // namespace

StartupRoutine::StartupRoutine(void (*routine)())
{
    if (routinesOfLoad) {
        routinesOfLoad->push_back(routine);
        return;
    }
    const std::lock_guard guard{startup().mutex};
    startup().pending.push_back(routine);
}

void runStartupRoutines()
{
    while (const Routine routine = takePending())
        routine();
}

Result<Module> Module::load(std::string_view name, std::string* failedModule)
{
    const auto fail = [&](Error error, std::string_view culprit) {
        if (failedModule)
            *failedModule = culprit;
        return error;
    };
    const auto file = findModuleFile(name);
    if (!file)
        return fail(Error::NotFound, name);

    const std::lock_guard guard{loadMutex()};
    std::vector<Routine> routines;
    routinesOfLoad = startupHasBegun() ? &routines : nullptr;
    void* handle = ::dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    routinesOfLoad = nullptr;
    if (!handle) {
        const std::string culprit = moduleNamedIn(::dlerror());
        return fail(findModuleFile(culprit) ? Error::BadModule : Error::NotFound, culprit);
    }
    for (const Routine routine : routines)
        routine();
    return Module{handle};
}

Result<Module> Module::findLoaded(std::string_view name)
{
    const auto file = findModuleFile(name);
    const std::lock_guard guard{loadMutex()};
    void* handle = file ? ::dlopen(file->c_str(), RTLD_NOW | RTLD_NOLOAD) : nullptr;
    if (!handle)
        return Error::NotFound;
    return Module{handle};
}

void* Module::entryAddress(std::string_view name) const
{
    void* address = handle_ ? ::dlsym(handle_, upperAscii(name).c_str()) : nullptr;

    // The host goes on searching in the libraries that the module links.
    link_map* own = nullptr;
    void* found = nullptr;
    Dl_info symbol{};
    if (!address || ::dlinfo(handle_, RTLD_DI_LINKMAP, &own) != 0 ||
        ::dladdr1(address, &symbol, &found, RTLD_DL_LINKMAP) == 0)
        return nullptr;
    return found == own ? address : nullptr;
}

std::optional<std::string_view> Module::text(u16 id) const
{
    if (const auto table = entry<StringTable()>("ModuleStrings"))
        for (const NumberedText& numbered : (*table)())
            if (numbered.id == id)
                return numbered.text;
    return std::nullopt;
}

} // namespace lumaris::kernel
