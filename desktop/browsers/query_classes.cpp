// The search forms of a process: their count, the numbers of the file room's forms, and the class list
// that they all share, made for the first form and dropped with the last. Any form's thread may call.
#include "desktop/browsers/query_block.h"
#include "desktop/browsers/query_ids.h"
#include "desktop/common/error_log.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/text.h"
#include "platform/kernel/scope.h"

#include <mutex>

namespace lumaris::query {
namespace {

// Keeps the class list and the form counts of the process in step through one pair of calls:
// join() when a form is created and leave() when it goes. Both work under the one lock, so neither
// can see the list half made or half given up. The list is built from the joining form's own class
// block, is not changed afterwards, and is shared by every form that has joined. A form that
// failed to join holds no share, which leave() takes as its sign to do nothing.
struct Process {
    std::mutex lock;
    u16 live = 0;
    u16 numbered = 0;
    u16 next = 1;
    std::shared_ptr<SharedClasses> classes;
};

Process& process()
{
    static kernel::Immortal<Process> state;
    return *state;
}

std::optional<ClassListEntry> allClassesEntry()
{
    ClassListEntry entry{.usClass = kAllClasses};
    const std::string name = messageText(text::kAllClassesName);
    const std::string code = messageText(text::kAllClassesCode);
    if (name.empty() || code.empty())
        return std::nullopt;
    LibCopyText(entry.szName, name);
    LibCopyText(entry.szCode, code);
    LibCopyText(entry.szTitle, messageText(shared::kClassTitle, {name, code}));
    return entry;
}

std::optional<ClassListEntry> pendingClassEntry(const ErrorLog& log)
{
    const std::optional<u16> pending =
        profile::readNumber(profile::Name::SpecialClasses, profile::Name::PendingClass, log.chain());
    ClassListEntry entry;
    if (!pending || !LibLoadClassEntry(*pending, entry, log.chain())) {
        log.failure(33, called::kOimGetClassInfo);
        return std::nullopt;
    }
    return entry;
}

/// The list of the first form, with the two entries that every form offers beside the classes.
std::shared_ptr<SharedClasses> makeClasses(const ClassBlock& classBlock, const ErrorLog& log)
{
    auto shared = std::make_shared<SharedClasses>();
    shared->entries.assign(classBlock.classes().begin(), classBlock.classes().end());
    const std::optional<ClassListEntry> all = allClassesEntry();
    const std::optional<ClassListEntry> pending = all ? pendingClassEntry(log) : std::nullopt;
    if (!all || !pending) {
        log.failure(9, fn::kClassList);
        return nullptr;
    }
    shared->entries.push_back(*all);
    shared->entries.push_back(*pending);
    for (const ClassListEntry& entry : shared->entries) {
        // Each title sits in a block as large as a FieldChoice, since the class field reads the
        // vector's storage as an array of those.
        std::array<char, sizeof(FieldChoice)> choice{};
        LibCopyText(choice, entry.szTitle);
        shared->choices.push_back(choice);
    }
    return shared;
}

} // namespace

bool join(QueryFormBlock& block, const ErrorLog& log)
{
    Process& state = process();
    const std::scoped_lock hold{state.lock};
    if (!state.classes) {
        // A failed build leaves the pointer null and nothing counted, so the next form to join
        // tries again.
        state.classes = makeClasses(block.classBlock, log);
        if (!state.classes)
            return false;
    }
    block.classes = state.classes;
    // The form's own copy goes; from here on classList() reads the shared one.
    block.classBlock.pClassList.reset();
    block.classBlock.usClassCount = 0;
    ++state.live;
    if (block.usFormKind == QueryFormKind::FileRoom) {
        if (state.numbered == 0)
            state.next = 1;
        ++state.numbered;
        block.usFormNumber = std::max<u16>(state.next, 1);
        ++state.next;
    }
    return true;
}

void leave(QueryFormBlock& block)
{
    if (!block.classes)
        return;
    Process& state = process();
    const std::scoped_lock hold{state.lock};
    block.classes.reset();
    --state.live;
    if (block.usFormKind == QueryFormKind::FileRoom) {
        --state.numbered;
        // Only the newest number is handed out again: with forms 1, 2 and 3 open `next` is 4, so
        // closing 3 sets it to 3, while closing 1 leaves it at 4.
        if (block.usFormNumber + 1 == state.next)
            --state.next;
    }
    if (state.live == 0)
        state.classes.reset();
}

} // namespace lumaris::query
