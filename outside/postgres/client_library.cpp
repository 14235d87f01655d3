/*
 * Binds the client library's entries at run time and hands them out as one table of function
 * pointers. libpq() runs load() once, under a once_flag, and load() leaves either a full table or
 * a reason in `failure`. Later calls only read that outcome, so a failed load is not tried again
 * in the same process. clientLibraryLoaded() asks the loader itself and touches none of this
 * state.
 */
#include "outside/postgres/client_library.h"

#include "outside/postgres/postgres.h"
#include "outside/sqlite/database.h"

#include <cstring>
#include <mutex>
#include <string>

#include <dlfcn.h>

namespace lumaris::postgres {
namespace {

std::once_flag loading;
ClientLibrary entries;
std::string failure;
bool loaded = false;

void load()
{
    // The library stays mapped for the process: connections and results made through it may outlive any
    // one caller.
    void* library = ::dlopen(LUMARIS_CLIENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        failure = reason ? reason : LUMARIS_CLIENT_LIBRARY;
        return;
    }
    // Filled aside and copied to `entries` only when complete, so one missing name leaves the
    // shared table all null.
    ClientLibrary found;
    struct Slot {
        const char* name;
        void* pointer; // where `found` keeps the entry
    };
#define LUMARIS_CLIENT_SLOT(name) Slot{#name, &found.name},
    const Slot slots[] = {LUMARIS_CLIENT_ENTRIES(LUMARIS_CLIENT_SLOT)};
#undef LUMARIS_CLIENT_SLOT
    for (const Slot& slot : slots) {
        void* const address = ::dlsym(library, slot.name);
        if (address == nullptr) {
            failure = std::string{LUMARIS_CLIENT_LIBRARY} + " lacks " + slot.name;
            return;
        }
        // The slots have different function pointer types, so the address is copied as bytes
        // rather than assigned through a cast.
        std::memcpy(slot.pointer, &address, sizeof address);
    }
    entries = found;
    loaded = true;
}

} // namespace

const ClientLibrary& libpq()
{
    std::call_once(loading, load);
    if (!loaded)
        throw sqlite::Error{sqlite::ErrorKind::Other,
                            "the database server's client library cannot be loaded: " + failure};
    return entries;
}

bool clientLibraryLoaded()
{
    // RTLD_NOLOAD maps nothing, but a handle it returns counts as one more reference, which
    // dlclose gives back.
    void* library = ::dlopen(LUMARIS_CLIENT_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (library)
        ::dlclose(library);
    return library != nullptr;
}

} // namespace lumaris::postgres
