#include "store/client/access_table.h"

#include "platform/kernel/scope.h"
#include "store/access.h"

#include <algorithm>

namespace lumaris::store {

std::optional<HOBJACC> AccessTable::add(HOBJ hObj)
{
    const std::scoped_lock lock{mutex_};
    if (entries_.size() >= kMaxOpenObjects)
        return std::nullopt;
    // Handles go round, so that a stale one is refused instead of naming somebody else's open.
    do
        ++lastHandle_;
    while (lastHandle_ == 0 || entries_.contains(lastHandle_));

    AccessOOTEntry& entry = entries_[lastHandle_];
    entry.state.hObj = hObj;
    entry.age = ++added_;
    return lastHandle_;
}

void AccessTable::remove(HOBJACC hObjAcc)
{
    const std::scoped_lock lock{mutex_};
    entries_.erase(hObjAcc);
}

std::optional<OpenState> AccessTable::find(HOBJACC hObjAcc) const
{
    const std::scoped_lock lock{mutex_};
    const auto found = entries_.find(hObjAcc);
    if (found == entries_.end())
        return std::nullopt;
    return found->second.state;
}

std::string AccessTable::pathOf(HOBJACC hObjAcc) const
{
    const std::scoped_lock lock{mutex_};
    const auto found = entries_.find(hObjAcc);
    return found == entries_.end() ? std::string{} : found->second.path;
}

std::vector<HOBJACC> AccessTable::handles() const
{
    const std::scoped_lock lock{mutex_};
    std::vector<HOBJACC> handles;
    handles.reserve(entries_.size());
    for (const auto& entry : entries_)
        handles.push_back(entry.first);
    std::sort(handles.begin(), handles.end(),
              [&](HOBJACC a, HOBJACC b) { return entries_.at(a).age > entries_.at(b).age; });
    return handles;
}

void AccessTable::setStage(HOBJACC hObjAcc, OpenMode openMode, AccessMode accessMode, StageId stageId,
                           std::string path)
{
    const std::scoped_lock lock{mutex_};
    const auto found = entries_.find(hObjAcc);
    if (found == entries_.end())
        return;
    AccessOOTEntry& entry = found->second;
    entry.state.openMode = openMode;
    entry.state.accessMode = accessMode;
    entry.state.stageId = stageId;
    entry.path = std::move(path);
}

kernel::File AccessTable::exchangeFile(HOBJACC hObjAcc, kernel::File file)
{
    const std::scoped_lock lock{mutex_};
    const auto found = entries_.find(hObjAcc);
    if (found == entries_.end())
        return {};
    found->second.state.file = file.handle();
    return std::exchange(found->second.file, std::move(file));
}

AccessTable& accessTable()
{
    static const kernel::Immortal<AccessTable> table;
    return *table;
}

} // namespace lumaris::store
