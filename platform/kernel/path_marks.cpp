#include "platform/kernel/path_marks.h"

#include "platform/kernel/internal/path.h"
#include "platform/kernel/internal/path_marks.h"
#include "platform/kernel/internal/registry.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <mutex>
#include <vector>

namespace lumaris::kernel {
namespace {

constexpr std::string_view kMarksSettings = "Path marks";

struct MarkWord {
    std::string_view word;
    bool PathMarks::*mark;
};
constexpr MarkWord kMarkWords[] = {{"write-protected", &PathMarks::writeProtected},
                                   {"not-ready", &PathMarks::notReady},
                                   {"full", &PathMarks::full}};

struct MarkedPath {
    std::string hostPath;
    PathMarks marks;
};

/// The marks as this process last read them. A process that has joined the machine reads them again only
/// when the registry's count of edits has moved; one that has not reads them at every call.
struct MarkCache {
    std::mutex mutex;
    std::atomic<bool> isCurrent{false};
    std::atomic<bool> isEmpty{true};
    std::atomic<u32> edits{0};
    std::vector<MarkedPath> marked;
};

MarkCache& cache()
{
    static Immortal<MarkCache> marks;
    return *marks;
}

std::string formatMarks(const PathMarks& marks)
{
    std::string text;
    for (const auto& [word, mark] : kMarkWords)
        if (marks.*mark)
            text.append(text.empty() ? "" : " ").append(word);
    return text;
}

PathMarks parseMarks(std::string_view text)
{
    PathMarks marks;
    for (const std::string_view word : splitText(text, ' '))
        for (const auto& [known, mark] : kMarkWords)
            if (word == known)
                marks.*mark = true;
    return marks;
}

std::vector<MarkedPath> readMarks()
{
    const Profile settings = Profile::settings();
    std::vector<MarkedPath> marked;
    for (const std::string& key : settings.keys(kMarksSettings).valueOr({})) {
        const auto location = locateUnmarked(key);
        if (location)
            marked.push_back({location->path, parseMarks(settings.readText(kMarksSettings, key))});
    }
    return marked;
}

/// Names are found in any case, so a mark on a directory that was not there yet covers it in whatever case
/// it is made.
bool isAtOrUnder(std::string_view path, std::string_view directory)
{
    if (directory == "/")
        return true;
    return path.size() >= directory.size() &&
           equalsIgnoringCase(path.substr(0, directory.size()), directory) &&
           (path.size() == directory.size() || path[directory.size()] == '/');
}

} // namespace

Error setPathMarks(std::string_view path, const PathMarks& marks)
{
    const auto parsed = parsePath(path);
    if (!parsed)
        return parsed.error();
    if (const Error error = Registry::join(); failed(error))
        return error;
    const std::string key = upperAscii(parsed->text());
    const Profile settings = Profile::settings();
    const Error error = marks == PathMarks{} ? settings.removeKey(kMarksSettings, key)
                                             : settings.write(kMarksSettings, key, formatMarks(marks));
    Registry::ifJoined()->settingsChanges().fetch_add(1, std::memory_order_acq_rel);
    return error;
}

PathMarks marksAt(std::string_view hostPath)
{
    MarkCache& marks = cache();
    Registry* registry = Registry::ifJoined();
    const u32 edits = registry ? registry->settingsChanges().load(std::memory_order_acquire) : 0;
    const bool isCurrent = registry && marks.isCurrent && marks.edits == edits;
    if (isCurrent && marks.isEmpty)
        return {};

    const std::lock_guard guard{marks.mutex};
    if (!isCurrent) {
        // The count is read before the settings, so an edit that comes between is read at the next call.
        // The count goes last: whoever sees it sees the marks that go with it.
        marks.marked = readMarks();
        marks.isEmpty = marks.marked.empty();
        marks.isCurrent = registry != nullptr;
        marks.edits = edits;
    }
    PathMarks found;
    for (const MarkedPath& marked : marks.marked)
        if (isAtOrUnder(hostPath, marked.hostPath))
            for (const auto& [word, mark] : kMarkWords)
                found.*mark = found.*mark || marked.marks.*mark;
    return found;
}

Error markedFailure(std::string_view hostPath, Use use)
{
    const PathMarks found = marksAt(hostPath);
    if (found.notReady)
        return Error::NotReady;
    if (found.writeProtected && use != Use::Look)
        return Error::WriteProtected;
    return found.full && use == Use::Growth ? Error::DiskFull : Error::None;
}

} // namespace lumaris::kernel
