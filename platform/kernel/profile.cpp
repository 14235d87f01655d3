/*
 * Reads and changes profiles, which are files of named sections with named entries. Reads go
 * through load(), which hands out a shared, unchangeable snapshot from a cache for the whole
 * process and parses a file again only when its version differs. Changes go through update(),
 * which locks the profile's directory, lets a function edit a copy of the snapshot and replaces
 * the file if that function reports a change.
 */
#include "platform/kernel/profile.h"

#include "platform/kernel/drive.h"
#include "platform/kernel/internal/host_file.h"
#include "platform/kernel/internal/layout.h"
#include "platform/kernel/internal/profile_text.h"
#include "platform/kernel/scope.h"

#include <algorithm>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace lumaris::kernel {
namespace {

using Snapshot = std::shared_ptr<const ProfileContents>;

struct ParsedFile {
    UniqueFd file; ///< kept open, so that no later version of the profile can get the same number
    struct stat status {};
    Snapshot contents;
};

// A replaced file differs in its inode even when size and time agree. The change time is compared
// because programs can set the modification time at will.
bool isSameVersion(const struct stat& a, const struct stat& b)
{
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

Result<ParsedFile> parseFile(const std::string& path)
{
    // Status and text come from the same descriptor, so they describe the same file even if the
    // path is replaced meanwhile. The status is taken first: a later change makes it outdated, and
    // the next load() parses again.
    ParsedFile parsed{openHostFile(path, O_RDONLY)};
    if (!parsed.file || ::fstat(parsed.file.get(), &parsed.status) != 0)
        return lastError();
    const auto text = readToEnd(parsed.file.get());
    if (!text)
        return text.error();
    auto contents = parseProfile(*text);
    if (!contents)
        return Error::ProfileDamaged;
    parsed.contents = std::make_shared<const ProfileContents>(std::move(*contents));
    return parsed;
}

Result<Snapshot> load(const std::string& path)
{
    struct stat status {};
    // A profile that does not exist yet counts as empty. So reading finds no key, and update() can
    // create the file with its first entry.
    if (::stat(path.c_str(), &status) != 0)
        return errno == ENOENT ? Result{std::make_shared<const ProfileContents>()} : lastError();

    static Immortal<std::mutex> mutex;
    static Immortal<std::map<std::string, ParsedFile>> cache;
    const std::lock_guard guard{*mutex};
    // A path seen for the first time gets an entry without contents, which counts as outdated.
    ParsedFile& cached = (*cache)[path];
    if (!cached.contents || !isSameVersion(cached.status, status)) {
        auto parsed = parseFile(path);
        if (!parsed)
            return parsed.error();
        // Happens only after a successful parse, so a failed one is tried again at the next call.
        // Snapshots handed out earlier stay valid, since their holders share ownership.
        cached = std::move(*parsed);
    }
    return cached.contents;
}

/// `change` answers whether it changed anything.
template <typename Change>
Error update(const std::string& path, Change change)
{
    // The file itself is replaced, so the lock is on its directory.
    const UniqueFd directory = openHostFile(hostParentOf(path), O_RDONLY | O_DIRECTORY);
    if (!directory)
        return errno == ENOENT ? Error::PathNotFound : lastError();
    // Each call opens the directory anew, so the lock also keeps apart two threads of this
    // process, not only two processes.
    if (uninterrupted([&] { return ::flock(directory.get(), LOCK_EX); }) != 0)
        return lastError();
    const ScopeExit unlock{[&] { ::flock(directory.get(), LOCK_UN); }};

    // Must come after the lock. A snapshot taken before it could miss another writer's change,
    // which the write below would then undo.
    const auto current = load(path);
    if (!current)
        return current.error();
    // A copy, because readers may still be using the snapshot.
    ProfileContents contents = **current;
    if (!change(contents.sections))
        return Error::None;
    // Removing the last key of an application thus removes the application too.
    std::erase_if(contents.sections, [](const ProfileSection& section) { return section.entries.empty(); });
    return writeWholeHostFile(path, formatProfile(contents));
}

template <typename Item>
bool removeNamed(std::vector<Item>& items, std::string_view name)
{
    return std::erase_if(items, [&](const Item& item) { return item.name == name; }) > 0;
}

template <typename Item>
Result<std::vector<std::string>> namesOf(const std::vector<Item>& items)
{
    // An empty list is an error here, so applications() answers KeyNotFound for a profile that
    // does not exist.
    if (items.empty())
        return Error::KeyNotFound;
    std::vector<std::string> names;
    for (const Item& item : items)
        names.push_back(item.name);
    return names;
}

} // namespace

Profile Profile::user()
{
    return Profile{inMachine(kUserProfileFile)};
}

Profile Profile::system()
{
    return Profile{inMachine(kSystemProfileFile)};
}

Profile Profile::settings()
{
    return Profile{inMachine(kSettingsFile)};
}

Result<Profile> Profile::open(std::string_view path)
{
    auto host = hostPath(path);
    if (!host)
        return host.error();
    return Profile{std::move(*host)};
}

Result<std::string> Profile::read(std::string_view application, std::string_view key) const
{
    const auto contents = load(hostPath_);
    if (!contents)
        return contents.error();
    const ProfileSection* section = findNamed((*contents)->sections, application);
    const ProfileEntry* entry = section ? findNamed(section->entries, key) : nullptr;
    if (!entry)
        return Error::KeyNotFound;
    return entry->value;
}

std::string Profile::readText(std::string_view application, std::string_view key,
                              std::string_view fallback) const
{
    const auto value = read(application, key);
    // Cuts the value at its first null, so "abc" stored with a closing null gives "abc"; without a
    // null the whole value is returned. The fallback stands in for any error, a damaged file
    // included.
    return value ? value->substr(0, value->find('\0')) : std::string{fallback};
}

Result<std::vector<std::optional<std::string>>>
Profile::readSeveral(std::string_view application, std::span<const std::string_view> keys) const
{
    // One snapshot serves all the keys, so the values belong to the same version of the file. The
    // answer has one place for each key, in the order asked, and an empty one where the key is
    // missing.
    const auto contents = load(hostPath_);
    if (!contents)
        return contents.error();
    const ProfileSection* section = findNamed((*contents)->sections, application);
    std::vector<std::optional<std::string>> values;
    for (const std::string_view key : keys) {
        const ProfileEntry* entry = section ? findNamed(section->entries, key) : nullptr;
        values.push_back(entry ? std::optional{entry->value} : std::nullopt);
    }
    return values;
}

Result<std::vector<std::string>> Profile::applications() const
{
    const auto contents = load(hostPath_);
    return contents ? namesOf((*contents)->sections) : contents.error();
}

Result<std::vector<std::string>> Profile::keys(std::string_view application) const
{
    const auto contents = load(hostPath_);
    if (!contents)
        return contents.error();
    const ProfileSection* section = findNamed((*contents)->sections, application);
    return section ? namesOf(section->entries) : Error::KeyNotFound;
}

// Without an application it lists the applications, whatever the key; without a key, the
// application's keys. Each name ends with a null and no further null closes the list: "A" and "BC"
// give 5 bytes.
Result<std::string> Profile::query(const char* application, const char* key) const
{
    if (application && key)
        return read(application, key);
    const auto names = application ? keys(application) : applications();
    if (!names)
        return names.error();
    std::string list;
    for (const std::string& name : *names)
        list.append(name).push_back('\0');
    return list;
}

Result<size_t> Profile::query(const char* application, const char* key, MutableBytes buffer) const
{
    const auto value = query(application, key);
    if (!value)
        return value.error();
    // Checked before copying, so a buffer that is too small stays untouched.
    if (value->size() > buffer.size())
        return Error::BufferTooSmall;
    std::copy(value->begin(), value->end(), buffer.begin());
    return value->size();
}

Error Profile::write(std::string_view application, std::string_view key, std::string_view value) const
{
    return update(hostPath_, [&](std::vector<ProfileSection>& sections) {
        auto& entries = findOrAddNamed(sections, application).entries;
        // Writing the value that is already there leaves the file alone, so its version and the
        // cached snapshots stay current.
        if (const ProfileEntry* old = findNamed(entries, key); old && old->value == value)
            return false;
        findOrAddNamed(entries, key).value = value;
        return true;
    });
}

Error Profile::writeText(std::string_view application, std::string_view key, std::string_view text) const
{
    // The closing null is stored as part of the value, so "abc" takes 4 bytes; readText() cuts it
    // off again.
    return write(application, key, std::string{text} + '\0');
}

Error Profile::removeKey(std::string_view application, std::string_view key) const
{
    return update(hostPath_, [&](std::vector<ProfileSection>& sections) {
        ProfileSection* section = findNamed(sections, application);
        // A missing section or key counts as no change: the file is not written and the answer is
        // Error::None.
        return section && removeNamed(section->entries, key);
    });
}

Error Profile::removeApplication(std::string_view application) const
{
    return update(hostPath_,
                  [&](std::vector<ProfileSection>& sections) { return removeNamed(sections, application); });
}

} // namespace lumaris::kernel
