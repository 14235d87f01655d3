#include "platform/kernel/internal/folded_names.h"

#include "platform/kernel/internal/host.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

/// A volume's directory holds too many files to be read for every name that is not there.
constexpr off_t kLargestScannedDirectory = 32 * 1024;
/// Beyond this many directories the oldest knowledge is dropped, all at once.
constexpr size_t kMostDirectories = 256;
constexpr u32 kWatched =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

/// A directory itself, whichever of its paths leads to it: the host gives one watch for all of them.
struct DirectoryId {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const DirectoryId&) const = default;
};

struct DirectoryIdHash {
    size_t operator()(const DirectoryId& id) const
    {
        return std::hash<u64>{}(static_cast<u64>(id.inode) * 31 + static_cast<u64>(id.device));
    }
};

struct Folded {
    int watch = -1;
    std::multimap<std::string, std::string> names; ///< upper case to stored
};

void addName(Folded& folded, const std::string& name)
{
    folded.names.emplace(upperAscii(name), name);
}

void removeName(Folded& folded, const std::string& name)
{
    const auto [first, last] = folded.names.equal_range(upperAscii(name));
    for (auto at = first; at != last; ++at)
        if (at->second == name) {
            folded.names.erase(at);
            return;
        }
}

class FoldedNames {
public:
    /// Nothing where it knows nothing of the directory.
    std::optional<Result<std::string>> lookUp(const std::string& directory, const struct stat& status,
                                              const std::string& name);

private:
    /// Null where this host gives no notice, or the directory cannot be read.
    Folded* folded(const std::string& directory, const struct stat& status);
    void takeNotices();
    void forget(int watch);
    void forgetAll();

    std::mutex mutex_;
    UniqueFd notices_{::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
    std::unordered_map<DirectoryId, Folded, DirectoryIdHash> directories_;
    std::unordered_map<int, DirectoryId> watched_;
};

std::optional<Result<std::string>> FoldedNames::lookUp(const std::string& directory,
                                                       const struct stat& status, const std::string& name)
{
    const std::lock_guard guard{mutex_};
    Folded* known = folded(directory, status);
    if (!known)
        return std::nullopt;
    const auto [first, last] = known->names.equal_range(upperAscii(name));
    return first == last ? Result<std::string>{Error::NotFound} : first->second;
}

Folded* FoldedNames::folded(const std::string& directory, const struct stat& status)
{
    if (!notices_ || status.st_size > kLargestScannedDirectory)
        return nullptr;
    takeNotices();
    // Known by what it is rather than by its path: another directory may have come to the path, as when a
    // parent was renamed, and a link may lead to the same one.
    const DirectoryId id{status.st_dev, status.st_ino};
    if (const auto known = directories_.find(id); known != directories_.end())
        return &known->second;
    if (directories_.size() >= kMostDirectories)
        forgetAll();

    // Watched before it is read, so that no name made meanwhile is missed; one that was read and is then
    // told of again is taken in once.
    const int watch = ::inotify_add_watch(notices_.get(), directory.c_str(), kWatched);
    if (watch < 0)
        return nullptr;
    const auto names = listHostDirectory(directory + '/');
    struct stat watched {};
    // The path may have come to lead elsewhere since its status was taken.
    if (!names || ::stat((directory + '/').c_str(), &watched) != 0 || watched.st_dev != id.device ||
        watched.st_ino != id.inode) {
        // A directory that is known already has the same watch.
        if (!watched_.contains(watch))
            ::inotify_rm_watch(notices_.get(), watch);
        return nullptr;
    }
    Folded folded{watch, {}};
    for (const std::string& stored : *names)
        addName(folded, stored);
    watched_[watch] = id;
    Folded& kept = directories_[id] = std::move(folded);
    takeNotices();
    return directories_.contains(id) ? &kept : nullptr;
}

void FoldedNames::takeNotices()
{
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t size = uninterrupted([&] { return ::read(notices_.get(), buffer, sizeof buffer); });
        if (size <= 0)
            return;
        for (const char* at = buffer; at < buffer + size;) {
            const auto* notice = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + notice->len;
            if ((notice->mask & IN_Q_OVERFLOW) != 0) {
                forgetAll();
                continue;
            }
            const auto directory = watched_.find(notice->wd);
            if (directory == watched_.end())
                continue;
            Folded& folded = directories_[directory->second];
            const std::string name = notice->len != 0 ? notice->name : "";
            if ((notice->mask & (IN_CREATE | IN_MOVED_TO)) != 0)
                addName(folded, name);
            else if ((notice->mask & (IN_DELETE | IN_MOVED_FROM)) != 0)
                removeName(folded, name);
            else if ((notice->mask & (IN_DELETE_SELF | IN_IGNORED)) != 0)
                forget(notice->wd);
        }
    }
}

void FoldedNames::forget(int watch)
{
    ::inotify_rm_watch(notices_.get(), watch);
    if (const auto directory = watched_.find(watch); directory != watched_.end()) {
        directories_.erase(directory->second);
        watched_.erase(directory);
    }
}

void FoldedNames::forgetAll()
{
    for (const auto& [watch, directory] : watched_)
        ::inotify_rm_watch(notices_.get(), watch);
    watched_.clear();
    directories_.clear();
}

bool exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

Result<std::string> storedSpelling(const std::string& directory, const std::string& name)
{
    struct stat status {};
    if (::stat((directory + '/').c_str(), &status) != 0)
        return Error::PathNotFound;
    static Immortal<FoldedNames> names;
    if (auto stored = names->lookUp(directory, status, name))
        return *std::move(stored);

    if (status.st_size <= kLargestScannedDirectory) {
        for (const std::string& other : listHostDirectory(directory + '/').valueOr({}))
            if (equalsIgnoringCase(other, name))
                return other;
        return Error::NotFound;
    }
    for (const std::string& other : {upperAscii(name), lowerAscii(name)})
        if (other != name && exists(directory + '/' + other))
            return other;
    return Error::NotFound;
}

} // namespace lumaris::kernel
