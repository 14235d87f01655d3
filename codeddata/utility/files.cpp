#include "codeddata/utility/files.h"

#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace lumaris::coded {
namespace {

using kernel::Error;

constexpr u32 kLastCounter = 99'999'998;

std::string rootOf(const std::string& root, const std::string& variable)
{
    std::string chosen = root;
    if (chosen.empty() && !variable.empty())
        chosen = kernel::environmentVariable(variable).value_or("");
    if (!chosen.empty() && chosen.back() != '\\' && chosen.back() != '/')
        chosen += '\\';
    return chosen;
}

std::string counterName(const std::string& root, u32 counter, std::string_view suffix)
{
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%08u", counter);
    return root + digits + (suffix.empty() ? "" : "." + std::string{suffix});
}

/// The first counter that no name of the directory has, so that many copies need no probe each.
u32 firstFreeCounter(const std::string& root, std::string_view suffix)
{
    const auto names = kernel::listDirectory(root.empty() ? std::string{"."} : root);
    if (!names)
        return 0;
    std::vector<u32> taken;
    for (const std::string& name : *names) {
        const std::string_view text{name};
        if (text.size() < 8 || !std::all_of(text.begin(), text.begin() + 8, [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) != 0;
            }))
            continue;
        const std::string_view rest = text.substr(8);
        const bool matches = suffix.empty() ? rest.empty()
                                            : rest.size() == suffix.size() + 1 && rest[0] == '.' &&
                                                  equalsIgnoringCase(rest.substr(1), suffix);
        if (matches)
            taken.push_back(parseNumber<u32>(text.substr(0, 8)).value_or(0));
    }
    std::sort(taken.begin(), taken.end());
    u32 counter = 0;
    for (const u32 number : taken) {
        if (number == counter)
            ++counter;
        else if (number > counter)
            break;
    }
    return counter;
}

template <typename Make>
Error uniqueName(const std::string& root, const std::string& variable, std::string_view suffix,
                 std::string& name, Make make)
{
    const std::string directory = rootOf(root, variable);
    for (u32 counter = firstFreeCounter(directory, suffix); counter <= kLastCounter; ++counter) {
        const auto full = kernel::fullPath(counterName(directory, counter, suffix));
        if (!full)
            return full.error();
        const Error error = make(*full);
        // Only a name that really exists is passed over: an access denied for another reason must not
        // make the search run through all numbers.
        if (error == Error::FileExists || (error == Error::AccessDenied && kernel::pathExists(*full)))
            continue;
        if (!failed(error))
            name = *full;
        return error;
    }
    return Error::AccessDenied;
}

} // namespace

Error uniqueFile(const std::string& root, const std::string& variable, std::string_view suffix,
                 std::string& name, std::optional<kernel::File>* handle)
{
    return uniqueName(root, variable, suffix, name, [&](const std::string& path) {
        auto file = kernel::File::open(
            path, {kernel::Access::ReadWrite, kernel::Disposition::CreateNew, kernel::Deny::All});
        if (!file)
            return file.error();
        if (handle)
            handle->emplace(std::move(*file));
        return Error::None;
    });
}

Error uniqueDirectory(const std::string& root, const std::string& variable, std::string_view suffix,
                      std::string& name)
{
    return uniqueName(root, variable, suffix, name, [](const std::string& path) {
        const Error error = kernel::makeDirectory(path);
        return error == Error::AccessDenied && kernel::pathExists(path) ? Error::FileExists : error;
    });
}

namespace {

struct Walker {
    std::vector<std::string> patterns;
    u16 attributes;
    u16 options;
    const WalkRoutine& routine;
    WalkCounts& counts;
    size_t rootLength = 0;

    int raise(WalkEvent event, const std::string& path, const kernel::FileStatus* status = nullptr)
    {
        const std::string name = path.size() > rootLength ? path.substr(rootLength) : std::string{};
        counts.lastResult = routine(event, path, name, status);
        return counts.lastResult == 0 ? 0 : -1;
    }

    int walkDirectory(const std::string& directory)
    {
        ++counts.directories;
        const std::string prefix = withSeparator(directory);
        for (const std::string& pattern : patterns) {
            auto search = kernel::FileSearch::begin(prefix + pattern, attributes);
            if (!search)
                return toNumber(search.error());
            for (auto entry = search->next(); entry; entry = search->next()) {
                if ((entry->name == "." && (options & kReportDot) == 0) ||
                    (entry->name == ".." && (options & kReportDotDot) == 0))
                    continue;
                ++counts.files;
                if (raise(WalkEvent::File, prefix + entry->name, &entry->status) != 0)
                    return -1;
            }
        }
        if ((options & kDescend) == 0)
            return 0;
        auto search = kernel::FileSearch::begin(prefix + "*", attributes | kernel::kAttributeDirectory);
        if (!search)
            return toNumber(search.error());
        for (auto entry = search->next(); entry; entry = search->next()) {
            if (!entry->status.isDirectory() || entry->name == "." || entry->name == "..")
                continue;
            const std::string sub = prefix + entry->name;
            if (raise(WalkEvent::EnterDirectory, sub, &entry->status) != 0)
                return -1;
            if (const int result = walkDirectory(sub); result != 0)
                return result;
            if (raise(WalkEvent::LeaveDirectory, sub, &entry->status) != 0)
                return -1;
        }
        return 0;
    }
};

} // namespace

int walk(std::string_view roots, std::string_view patterns, u16 attributes, u16 options,
         const WalkRoutine& routine, WalkCounts& counts)
{
    counts = {};
    Walker walker{{}, attributes, options, routine, counts};
    for (const std::string_view pattern : splitText(patterns.empty() ? "*" : patterns, ';'))
        walker.patterns.emplace_back(pattern);
    if (walker.raise(WalkEvent::Begin, {}) != 0)
        return -1;
    int result = 0;
    for (std::string_view given : splitText(roots.empty() ? "." : roots, ';')) {
        std::string root{given};
        if (root.size() == 2 && root[1] == ':')
            root = kernel::currentDirectory(root[0]).valueOr(root + "\\");
        if (root.size() > 3 && (root.back() == '\\' || root.back() == '/'))
            root.pop_back();
        const auto full = kernel::fullPath(root);
        if (!full) {
            result = toNumber(full.error());
            break;
        }
        const auto status = kernel::fileStatus(*full);
        if (full->size() > 3 && (!status || !status->isDirectory())) {
            result = toNumber(Error::PathNotFound);
            break;
        }
        walker.rootLength = withSeparator(*full).size();
        if (walker.raise(WalkEvent::EnterDirectory, *full, status ? &*status : nullptr) != 0)
            return -1;
        if ((result = walker.walkDirectory(*full)) != 0)
            break;
        if (walker.raise(WalkEvent::LeaveDirectory, *full, status ? &*status : nullptr) != 0)
            return -1;
    }
    if (result == -1)
        return -1;
    walker.raise(result == 0 ? WalkEvent::EndWell : WalkEvent::EndBadly, {});
    return result;
}

Error deleteTree(const std::string& directory)
{
    Error failure = Error::None;
    WalkCounts counts;
    const int result = walk(
        // Hidden and system entries too, else a tree with one could never go.
        directory, "*", kernel::kAttributeHidden | kernel::kAttributeSystem, kDescend,
        [&](WalkEvent event, const std::string& path, const std::string&, const kernel::FileStatus*) {
            Error error = Error::None;
            if (event == WalkEvent::File)
                error = kernel::deleteFile(path);
            else if (event == WalkEvent::LeaveDirectory)
                error = kernel::removeDirectory(path);
            if (failed(error))
                failure = error;
            return failed(error) ? 1 : 0;
        },
        counts);
    if (result > 0)
        return static_cast<Error>(result);
    return failure;
}

void deleteIfStillMade(const std::string& path, const kernel::FileIdentity& made)
{
    const auto now = kernel::fileStatus(path);
    if (now && now->identity == made)
        (void)kernel::deleteFile(path);
}

std::string withSeparator(std::string path)
{
    if (path.size() > 1 && path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path;
}

} // namespace lumaris::coded
