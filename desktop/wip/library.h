// What QORTWIP keeps once for each process: texts, the workbaskets, workflows and index classes, and the
// class defaults. All Process windows of the process and their workers share one Library, which lives
// until the last of them lets it go. Any thread may read it; each table loads once, under a lock of its own.
#pragma once

#include "outside/desktop-common/exits.h"
#include "outside/desktop-common/profile_names.h"
#include "outside/desktop-common/types.h"
#include "outside/item-manager/records.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumaris::wip {

struct WorkbasketEntry {
    ItemId id;
    std::string name; ///< At most oim::kLongestName.
    WorkbasketExit* exit = nullptr;
};

struct WorkflowEntry {
    oim::WorkflowId number = 0;
    std::string name;
    ItemId firstWorkbasket; ///< Empty when the workflow names none.
};

struct WipClassEntry {
    oim::ClassId id = 0;
    std::string name;
};

/// Where a profile value is read: on a worker inside its transaction, or elsewhere.
enum class Inside : u8 { Window, Transaction };

class Library {
public:
    /// The process's library; the first call sets it up. Null, and logged, after a failure.
    static std::shared_ptr<Library> acquire(ErrorChain* chain);
    /// Whether any Process window or worker of this process holds one.
    static bool isSetUp();

    struct Texts {
        std::string severalItems; ///< The last insert of the questions about one of several items.
        std::string unknown;
        std::string itemKind;
        std::string completeTitle;
        std::string completeOne;
        std::string completeSeveral;
        std::string noHistory;
    };

    const Texts& texts() const { return texts_; }
    bool noWorkbaskets() const { return noWorkbaskets_; }
    bool noWorkflows() const { return noWorkflows_; }

    /// Null, and logged, when a table cannot be loaded; the next use tries again.
    const std::vector<WorkbasketEntry>* workbaskets(ErrorChain* chain);
    const std::vector<WorkflowEntry>* workflows(ErrorChain* chain);
    const std::vector<WipClassEntry>* classes(ErrorChain* chain);

    /// Null when the table is not loaded or has no such entry.
    const WorkbasketEntry* findWorkbasket(const ItemId& id);
    const WorkflowEntry* findWorkflow(oim::WorkflowId number);

    /// 0 when none is stored; nothing when the profile cannot be read.
    std::optional<u16> defaultPriority(oim::ClassId classId, Inside where, ErrorChain* chain);
    std::optional<u16> defaultWorkflow(oim::ClassId classId, Inside where, ErrorChain* chain);

private:
    struct Cache {
        std::mutex lock;
        std::unordered_map<oim::ClassId, u16> values;
    };

    bool setUp(ErrorChain* chain);
    std::optional<u16> classDefault(Cache& cache, oim::ClassId classId, profile::Name key, Inside where,
                                    ErrorChain* chain);

    Texts texts_;
    bool noWorkbaskets_ = false;
    bool noWorkflows_ = false;

    std::mutex workbasketLock_, workflowLock_, classLock_;
    std::optional<std::vector<WorkbasketEntry>> workbaskets_;
    std::optional<std::vector<WorkflowEntry>> workflows_;
    std::optional<std::vector<WipClassEntry>> classes_;
    Cache priorities_;
    Cache defaultWorkflows_;
};

/// The name of the user with that number, from the desktop profile.
std::optional<std::string> userName(std::string_view userText, Inside where, ErrorChain* chain);

/// Whether the user may work in the workbasket. `userLevel` admits him everywhere.
bool mayUseWorkbasket(const ItemId& workbasket, bool userLevel, std::string_view userText, Inside where);

/// Blanks at the end of a name do not count; a long one is cut.
std::string tableName(std::string_view name);

} // namespace lumaris::wip
