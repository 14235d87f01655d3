/*
 * Reads and writes the profiles of this machine. For each store that a query names, openStore
 * takes the process-wide lock and opens the profile, and lookUpIn or applyWrite does the work. A
 * search for one value ends at the first store that has it, while a query without a key or an
 * application gathers the answers of all the named stores one behind the other. The text of a
 * default is used only after every named store has answered not found.
 */
#include "base/utility/config.h"
#include "base/utility/config/query.h"
#include "base/utility/state.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cstring>

namespace lumaris::config {
namespace {

using kernel::Error;
using kernel::Profile;

constexpr Routine kOpenStore = utility::internalRoutine("open_prf_handle", 15090);

// The order is a precedence: a value in the product profile hides the same key in the other two.
constexpr u16 kStoresInSearchOrder[] = {kProductProfile, kUserProfile, kSystemProfile};
constexpr kernel::Milliseconds kStoreTimeout = 60'000;
constexpr size_t kLongestProductDirectory = 57;
constexpr std::string_view kDefaultProductDirectory = "C:\\";

constinit kernel::RamSemaphore storeInUse;

/// A profile, and the sole use of the stores within this process.
struct Store {
    // Declared before the profile so that it is destroyed after it. The profile is thus closed
    // while the lock is still held.
    kernel::SemaphoreLock lock;
    std::optional<Profile> profile;
};

// The product profile's directory is itself an entry of the user profile. If it is missing or
// empty, a write records the default directory and goes on, while a read or a size query changes
// nothing and ends with NoProductDirectory.
Code openProductProfile(Call& call, Operation operation, Store& store)
{
    const auto [application, key] = kProductDirectoryKey;
    const auto stored = Profile::user().read(application, key);
    if (!stored && stored.error() != Error::KeyNotFound)
        return call.fail(Code::SystemFailure, Site{1}, {"PrfQueryProfileString", stored.error()});

    std::string directory{stored ? fieldText(*stored) : ""};
    // A directory of 57 characters passes and one of 58 is refused.
    if (directory.size() > kLongestProductDirectory)
        return call.fail(Code::BufferTooSmall, Site{2}, {"PrfQueryProfileString", Error::BufferTooSmall});
    if (directory.empty()) {
        if (operation != Operation::Write)
            return call.finish(Code::NoProductDirectory);
        directory = kDefaultProductDirectory;
        if (const Error error = Profile::user().writeText(application, key, directory); failed(error))
            return call.fail(Code::SystemFailure, Site{3}, {"PrfWriteProfileString", error});
    }

    auto profile = Profile::open(kernel::joinPath(directory, kProductProfileName));
    if (!profile)
        return call.fail(Code::SystemFailure, Site{4}, {"PrfOpenProfile", profile.error()});
    store.profile = std::move(*profile);
    return call.finish(Code::Ok);
}

// Tests single bits, so a write can pass its whole location, machine bits included. If several
// store bits are set, the product profile wins over the user profile, and the system profile is
// what remains.
Code openStore(u16 which, Operation operation, Store& store, LmsStatus* pStatus)
{
    Call call{kOpenStore, pStatus};
    store.lock = kernel::SemaphoreLock{storeInUse, kStoreTimeout};
    if (!store.lock)
        return call.finish(Code::NoLock);
    if ((which & kProductProfile) != 0)
        return openProductProfile(call, operation, store);
    store.profile = (which & kUserProfile) != 0 ? Profile::user() : Profile::system();
    return call.finish(Code::Ok);
}

bool namesOneValue(const Query& query)
{
    return query.application != nullptr && query.key != nullptr;
}

/// Adds what one store has to the `total` bytes that are in the buffer already.
Code lookUpIn(Call& call, const Profile& profile, const Query& query, size_t& total)
{
    const bool isRead = query.operation == Operation::Read;
    const char* const called = isRead ? "PrfQueryProfileData" : "PrfQueryProfileSize";

    const auto value = profile.query(query.application, query.key);
    if (value.error() == Error::KeyNotFound) {
        // The profile gives the same error for a missing key and a missing application, so the
        // application's keys are asked for to tell them apart. A query without both names always
        // gets ApplicationNotFound.
        const bool applicationExists = namesOneValue(query) && profile.keys(query.application);
        return call.finish(applicationExists ? Code::KeyNotFound : Code::ApplicationNotFound);
    }
    if (!value)
        return call.fail(Code::SystemFailure, Site{1}, {called, value.error()});

    if (isRead) {
        // The total is never above the buffer's size, because each addition has passed this test,
        // so the subtraction cannot wrap. With 100 bytes of buffer and 60 used, 40 more fit and 41
        // fail.
        if (value->size() > query.buffer.size() - total)
            return call.fail(Code::BufferTooSmall, Site{2}, {called, Error::BufferTooSmall});
        std::copy(value->begin(), value->end(), query.buffer.subspan(total).begin());
    } else if (value->empty()) {
        return call.finish(Code::ApplicationNotFound);
    }
    total += value->size();
    return call.finish(Code::Ok);
}

/// The code stays, which tells the caller that the text is its own default.
Code useDefault(Call& call, const Query& query)
{
    const size_t length = std::strlen(query.defaultText);
    // The NUL needs room too: a default of 9 characters wants a buffer of 10. It is copied but not
    // counted, so ulValue is 9.
    if (length >= query.buffer.size())
        return call.fail(Code::BufferTooSmall, Site{3}, "pszDefault");
    std::memcpy(query.buffer.data(), query.defaultText, length + 1);
    call.status()->ulValue = length;
    return call.code();
}

// The key is tested before the value because writeQuery leaves the value out when the key is null.
// In the other order, removing an application would turn into removing a null key.
Error applyWrite(const Profile& profile, const Query& query)
{
    if (query.application == nullptr)
        return Error::BadArgument;
    if (query.key == nullptr)
        return profile.removeApplication(query.application);
    if (!query.value)
        return profile.removeKey(query.application, query.key);
    return profile.write(query.application, query.key, asText(*query.value));
}

} // namespace

Code lookUpLocally(Call& call, const Query& query)
{
    size_t total = 0;
    bool found = false;
    for (const u16 which : kStoresInSearchOrder) {
        // A list goes on after a hit, so a name that is in two stores appears twice.
        if ((query.location & which) == 0 || (found && namesOneValue(query)))
            continue;
        // Lives for one round of the loop, which gives the lock back before the next openStore
        // asks for it.
        Store store;
        // A store that cannot be opened ends the search, even if a later one might have the value.
        // Only a not-found answer lets it go on.
        if (const Code code = openStore(which, query.operation, store, call.status()); code != Code::Ok)
            return call.passOn(code, Site{4}, kOpenStore.name);
        const Code code = lookUpIn(call, *store.profile, query, total);
        if (code != Code::Ok && !isNotFound(code))
            return code;
        found = found || code == Code::Ok;
    }
    // Needed because the last store may have left a not-found code in the frame after an earlier
    // one had an answer.
    if (found)
        return call.succeed(0, total);
    // A list has no default, even if the caller gave one.
    const bool hasDefault = query.defaultText != nullptr && namesOneValue(query);
    return hasDefault && isNotFound(call.code()) ? useDefault(call, query) : call.code();
}

Code writeLocally(Call& call, const Query& query)
{
    Store target;
    if (const Code code = openStore(query.location, query.operation, target, call.status()); code != Code::Ok)
        return call.passOn(code, Site{5}, kOpenStore.name);
    if (const Error error = applyWrite(*target.profile, query); failed(error))
        return call.fail(Code::SystemFailure, Site{6}, {"PrfWriteProfileData", error});
    return call.succeed();
}

} // namespace lumaris::config
