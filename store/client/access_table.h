// The objects that this process has open. Any thread may use the table.
#pragma once

#include "platform/kernel/file.h"
#include "store/protocol/messages.h"

#include <mutex>
#include <unordered_map>

namespace lumaris::store {

/// The state of one open, as its users see it.
struct OpenState {
    HOBJ hObj = 0;
    OpenMode openMode = OpenMode::Read;
    AccessMode accessMode = AccessMode::Normal;
    StageId stageId = kNoStage;              ///< Without one, the server knows nothing of this open.
    kernel::Handle file = kernel::kNoHandle; ///< None after a reopen that could open nothing.
};

class AccessTable {
public:
    /// A new entry, without a file yet. Nothing when the table is full.
    std::optional<HOBJACC> add(HOBJ hObj);
    void remove(HOBJACC hObjAcc);

    std::optional<OpenState> find(HOBJACC hObjAcc) const;
    std::string pathOf(HOBJACC hObjAcc) const;

    /// The newest first.
    std::vector<HOBJACC> handles() const;

    /// Records a finished staging, or with kNoStage that the staging has ended.
    void setStage(HOBJACC hObjAcc, OpenMode openMode, AccessMode accessMode, StageId stageId,
                  std::string path);

    /// Gives the entry another file, or none, and hands back the one it had.
    kernel::File exchangeFile(HOBJACC hObjAcc, kernel::File file);

private:
    struct AccessOOTEntry {
        OpenState state;
        u64 age = 0;
        std::string path;
        kernel::File file;
    };

    mutable std::mutex mutex_;
    std::unordered_map<HOBJACC, AccessOOTEntry> entries_;
    HOBJACC lastHandle_ = 0;
    u64 added_ = 0;
};

AccessTable& accessTable();

} // namespace lumaris::store
