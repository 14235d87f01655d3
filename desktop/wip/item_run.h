// The per-item frame that the work-in-process operations are built on. It is made for one operation and
// used on that operation's worker thread alone.
//
// Each item runs in attempts. An attempt opens a transaction, runs the operation's steps and commits; its
// result entries are held apart until the commit, so that the list hears only of changes that were made.
// A step answers a Step. The item manager has already rolled back after a code below 9000 (such as a lock
// or a vanished item), so the frame backs out only after the others.
#pragma once

#include "desktop/wip/ids.h"
#include "desktop/wip/operations.h"
#include "desktop/wip/result_list.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"

#include <functional>

namespace lumaris::wip {

enum class Step : u16 {
    Next = 0,
    Fail = 1,
    Skip = 2,
    Stop = 3,
    Locked = 10,
    Redo = 13,
    Declined = 14,
};

constexpr Code kNothingTolerated = Code::Ok;

/// One operation's run over the selection.
class ItemRun {
public:
    ItemRun(ProcessBlock& block, const OwnerLink& owner, StringId function, ErrorChain* chain)
        : block_(block), owner_(owner), library_(*block.library), function_(function),
          chain_(chain ? chain : &own_)
    {}

    ~ItemRun();

    ItemRun(const ItemRun&) = delete;
    ItemRun& operator=(const ItemRun&) = delete;

    using Steps = std::function<Step()>;

    /// Runs `steps` for each item in its transaction. `before` runs ahead of each attempt's transaction.
    Outcome forEachItem(const Steps& steps, const Steps& before = {});

    void takeResults(std::vector<ItemResultEntry>& entries) const { committed_.appendTo(entries); }

    // What the steps work on
    const ItemId& item() const { return block_.id(index_); }
    ItemState& state() { return block_.items[index_]; }
    const ItemId& workbasket() const { return workbasket_; }
    /// The item's workflow, as the last item refresh found it.
    oim::WorkflowId workflow() const { return workflow_; }
    bool inWorkflow() const { return (block_.items[index_].flags & state::kInWorkflow) != 0; }
    void add(ItemResult code) { pending_.add(code, item()); }

    /// The first code when the list shows no workbasket or shows `where`, else Left.
    void addByContainer(ItemResult code, const ItemId& where);

    /// Left when the list shows a workbasket other than `where`.
    void addLeftUnlessShown(const ItemId& where);

    // Shared steps. Each answers Next to go on with the item's steps.

    /// An item manager answer: Ok and `tolerated` go on; a lock, a vanished item and an item that another
    /// user holds have steps of their own; anything else is logged and fails.
    Step classify(Code code, const oim::Reply& reply, StringId called, Code tolerated = kNothingTolerated);
    /// As classify, and records `result` when the call did its work rather than find it done already.
    Step classifyAndRecord(Code code, const oim::Reply& reply, StringId called, Code tolerated,
                           ItemResult result);
    /// Drops the attempt's results and backs out of its transaction, if it is still open.
    Step backOut();
    /// Asks with the several-items text added: Yes skips the item, anything else stops.
    Step question(StringId message, std::vector<std::string> inserts, u32 style);
    /// A refusal of the item manager that the user hears of: back out, then ask.
    Step refused(StringId message);
    Step itemGone();
    Step heldQuestion(const std::optional<oim::Holder>& holder);
    /// Whether the user may work on the item in its workbasket; asks when not.
    Step access();
    /// Asks before taking an item from a workbasket that is neither the target nor the one shown.
    Step notThere();
    /// Asks whether to go ahead with the item, No being the default and Cancel offered when there are
    /// several. Yes keeps the item in `confirmed`, so that the step runs again without asking.
    Step confirm(StringId message, u32 style, win::WindowId help, const std::vector<std::string>& inserts,
                 std::optional<ItemId>& confirmed, Step onNo);
    /// Reads the item's state and workflow afresh.
    Step refreshItem();
    /// Asks whether to check in an item that another user holds; only a user who may do so is asked.
    Step heldCheckInQuestion();
    /// Checks the item in when the dialog asked for it.
    Step checkIn();
    /// The steps after a workflow change: activate, route, and take the item out of its workbasket.
    Step postSteps(ExitType type, bool forceRoute);
    /// Sends the item to the target: along its workflow, or else by a plain move.
    Step route(ExitType type);
    /// The class default, negated when the item is to keep a priority that it has. Nothing, after a back
    /// out, when it cannot be read.
    std::optional<i16> classPriority(bool negated);
    /// Moves the item from its workbasket, if any, into the target; with no priority chosen it keeps the one
    /// that it had there, or takes its class default.
    Step move(ExitType type);
    /// The target is full: its exit confirms it, names another, or gives up.
    Step full(ExitType type);

private:
    /// Runs the attempts for the current item until one settles it.
    Step runItem(const Steps& steps, const Steps& before);
    Step attemptOnce(const Steps& steps);

    ProcessBlock& block_;
    const OwnerLink& owner_;
    Library& library_;
    StringId function_;
    ErrorChain own_ = 0;
    ErrorChain* chain_;

    size_t index_ = 0;
    ItemId workbasket_;
    oim::WorkflowId workflow_ = 0;
    bool open_ = false;
    oim::Confirmed confirmed_ = oim::Confirmed::No;
    std::optional<ItemId> notThereConfirmed_, checkInConfirmed_, checkInDeclined_;
    ResultList pending_, committed_;
};

} // namespace lumaris::wip
