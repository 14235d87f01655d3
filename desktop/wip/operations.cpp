// The per-item frame and the eleven operations built on it.
//
// Each item runs in attempts. An attempt opens a transaction, runs the operation's steps and commits; its
// result entries are held apart until the commit, so that the list hears only of changes that were made.
// A step answers a Step. The item manager has already rolled back after a code below 9000 (such as a lock
// or a vanished item), so the frame backs out only after the others.
#include "desktop/wip/operations.h"

#include "desktop/common/error_log.h"
#include "desktop/wip/ids.h"
#include "desktop/wip/selection.h"
#include "outside/desktop-common/items.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_menus.h"
#include "platform/kernel/text.h"

#include <unordered_map>

namespace lumaris::wip {
namespace {

enum class Step : u16 {
    Next = 0,
    Fail = 1,
    Skip = 2,
    Stop = 3,
    Locked = 10,
    Redo = 13,
    Declined = 14,
};

constexpr int kAttempts = 6;
constexpr int kFirstPausedAttempt = 4;
constexpr kernel::Milliseconds kLockPause = 2000;
constexpr Code kNothingTolerated = Code::Ok;
/// How much of an item's description a question shows.
constexpr size_t kLongestDescription = oim::kLongestName * 3;

/// Result entries by the rules of the list: a departure (Left) replaces the item's other entries and
/// admits no more, and no entry comes twice. Lookups go by item, so a long run stays linear.
class ResultList {
public:
    void add(ItemResult code, const ItemId& id)
    {
        std::vector<size_t>& mine = byItem_[id];
        for (const size_t slot : mine) {
            if (!slots_[slot].alive)
                continue;
            if (slots_[slot].entry.code == ItemResult::Left || slots_[slot].entry.code == code)
                return;
        }
        if (code == ItemResult::Left)
            for (const size_t slot : mine)
                slots_[slot].alive = false;
        mine.push_back(slots_.size());
        slots_.push_back({{code, id}, true});
    }

    void clear()
    {
        slots_.clear();
        byItem_.clear();
    }

    void addAll(const ResultList& other)
    {
        for (const Slot& slot : other.slots_)
            if (slot.alive)
                add(slot.entry.code, slot.entry.id);
    }

    void appendTo(std::vector<ItemResultEntry>& entries) const
    {
        for (const Slot& slot : slots_)
            if (slot.alive)
                entries.push_back(slot.entry);
    }

private:
    struct Slot {
        ItemResultEntry entry;
        bool alive = true;
    };
    std::vector<Slot> slots_;
    std::unordered_map<ItemId, std::vector<size_t>> byItem_;
};

std::string functionName(StringId function, const Library& library)
{
    const std::string text{trimmed(messageText(function, {""}))};
    return text.empty() ? library.texts().unknown : text;
}

u32 questionStyle(const ProcessBlock& block)
{
    return win::box::kInformation | (block.count() > 1 ? win::box::kYesNo : win::box::kOk);
}

/// Yes to one of several items skips it and goes on; anything else stops.
Step questionStep(win::BoxAnswer answer)
{
    return answer == win::BoxAnswer::Yes ? Step::Skip : Step::Stop;
}

/// One operation's run over the selection.
class ItemRun {
public:
    ItemRun(ProcessBlock& block, const OwnerLink& owner, StringId function, ErrorChain* chain)
        : block_(block), owner_(owner), library_(*block.library), function_(function),
          chain_(chain ? chain : &own_)
    {}

    ~ItemRun()
    {
        if (open_) {
            oim::Reply reply;
            reply.call(OIMENDTRANSACTION, oim::TransactionEnd::BackOut);
        }
    }

    ItemRun(const ItemRun&) = delete;
    ItemRun& operator=(const ItemRun&) = delete;

    using Steps = std::function<Step()>;

    /// Runs `steps` for each item in its transaction. `before` runs ahead of each attempt's transaction.
    Outcome forEachItem(const Steps& steps, const Steps& before = {})
    {
        for (index_ = 0; index_ < block_.count(); ++index_) {
            const Step step = runItem(steps, before);
            if (step == Step::Fail)
                return Outcome::Failed;
            if (step == Step::Stop)
                return Outcome::Stopped;
        }
        return Outcome::Done;
    }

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
    void addByContainer(ItemResult code, const ItemId& where)
    {
        add(block_.idContainer.empty() || LibIdEqual(block_.idContainer, where) ? code : ItemResult::Left);
    }

    /// Left when the list shows a workbasket other than `where`.
    void addLeftUnlessShown(const ItemId& where)
    {
        if (!block_.idContainer.empty() && !LibIdEqual(block_.idContainer, where))
            add(ItemResult::Left);
    }

    // Shared steps

    Step classify(Code code, const oim::Reply& reply, StringId called, Code tolerated = kNothingTolerated)
    {
        if (code == Code::Ok || (tolerated != Code::Ok && code == tolerated))
            return Step::Next;
        switch (code) {
        case Code::DatabaseLocked:
            open_ = false;
            return Step::Locked;
        case Code::ItemGone:
            open_ = false;
            return itemGone();
        case Code::ItemHeld: {
            const std::optional<oim::Holder> holder =
                reply.as<oim::Holder>() ? std::optional{*reply.as<oim::Holder>()} : std::nullopt;
            if (backOut() == Step::Fail)
                return Step::Fail;
            return heldQuestion(holder);
        }
        default:
            break;
        }
        if (!oim::endsTransaction(code)) {
            if (backOut() == Step::Fail)
                return Step::Fail;
        } else {
            open_ = false;
        }
        ErrorLog log{fn::kClassify, chain_};
        return log.returning(1)
            .failure(1, {called, code, reply.logEntry()}, kTransactionFailed,
                     {functionName(function_, library_)})
            .answer(Step::Fail);
    }

    Step backOut()
    {
        pending_.clear();
        if (!open_)
            return Step::Next;
        open_ = false;
        ErrorLog log{fn::kEndTransaction, chain_};
        oim::Reply reply{log.value()};
        if (reply.call(OIMENDTRANSACTION, oim::TransactionEnd::BackOut) != Code::Ok)
            return log
                .failure(1, {called::kOimEndTransaction, reply}, kTransactionFailed,
                         {functionName(function_, library_)})
                .answer(Step::Fail);
        return Step::Next;
    }

    Step question(StringId message, std::vector<std::string> inserts, u32 style)
    {
        inserts.push_back(severalItemsText(block_));
        return questionStep(owner_.ask(message, style, 0, inserts));
    }

    /// A refusal of the item manager that the user hears of: back out, then ask.
    Step refused(StringId message)
    {
        if (backOut() == Step::Fail)
            return Step::Fail;
        return question(message, {library_.texts().itemKind, describe(block_, owner_, item())},
                        questionStyle(block_));
    }

    Step itemGone()
    {
        pending_.clear();
        return questionStep(noticeItemGone(block_, owner_, item()));
    }

    Step heldQuestion(const std::optional<oim::Holder>& holder)
    {
        const std::string userText = holder ? std::string{fieldText(holder->szUserNumber)} : std::string{};
        const std::string name =
            userName(userText, Inside::Window, nullptr).value_or(library_.texts().unknown);
        const StringId message = holder && holder->fOpenForUpdate != 0 ? kHeldOpen : kHeldCheckedOut;
        return question(message, {library_.texts().itemKind, describe(block_, owner_, item()), name},
                        questionStyle(block_));
    }

    Step access()
    {
        const Access found = itemAccess(block_, item(), Inside::Transaction, chain_);
        workbasket_ = found.workbasket;
        if (found.answer == Access::Answer::ItemGone) {
            open_ = false;
            return itemGone();
        }
        if (found.answer == Access::Answer::Failed) {
            if (!oim::endsTransaction(found.code)) {
                if (backOut() == Step::Fail)
                    return Step::Fail;
            } else {
                open_ = false;
                pending_.clear();
            }
            return Step::Fail;
        }
        if (found.granted)
            return Step::Next;

        if (backOut() == Step::Fail)
            return Step::Fail;
        std::string name = library_.texts().unknown;
        if (library_.workbaskets(chain_))
            if (const WorkbasketEntry* entry = library_.findWorkbasket(workbasket_))
                name = entry->name;
        if (name == library_.texts().unknown) {
            ErrorLog log{fn::kUnknownBasket, chain_};
            log.failure(1, {}, kUnknownWorkbasket);
        }
        return question(kNoAccess, {library_.texts().itemKind, describe(block_, owner_, item()), name},
                        questionStyle(block_));
    }

    Step notThere()
    {
        if (notThereConfirmed_ == item())
            return Step::Next;
        if (workbasket_.empty() || LibIdEqual(workbasket_, block_.idTarget) ||
            (!block_.idContainer.empty() && LibIdEqual(workbasket_, block_.idContainer)))
            return Step::Next;
        if (backOut() == Step::Fail)
            return Step::Fail;

        std::string description;
        if (!LibItemDescriptionAlt(item(), kLongestDescription, description, nullptr))
            description = describe(block_, owner_, item());
        std::string name = library_.texts().unknown;
        if (const WorkbasketEntry* entry = library_.findWorkbasket(workbasket_))
            name = entry->name.substr(0, oim::kLongestName);
        return confirm(kNotThere, win::box::kHelp, kNotThere,
                       {library_.texts().itemKind, description, name, severalItemsText(block_)},
                       notThereConfirmed_, Step::Skip);
    }

    /// Asks whether to go ahead with the item, No being the default and Cancel offered when there are
    /// several. Yes keeps the item in `confirmed`, so that the step runs again without asking.
    Step confirm(StringId message, u32 style, win::WindowId help, const std::vector<std::string>& inserts,
                 std::optional<ItemId>& confirmed, Step onNo)
    {
        style |= win::box::kWarning | win::box::kSecondIsDefault |
                 (block_.count() > 1 ? win::box::kYesNoCancel : win::box::kYesNo);
        switch (owner_.ask(message, style, help, inserts)) {
        case win::BoxAnswer::Yes:
            confirmed = item();
            return Step::Redo;
        case win::BoxAnswer::No:
            return onNo;
        default:
            return Step::Stop;
        }
    }

    Step refreshItem()
    {
        oim::Reply info{*chain_};
        const Step step = classify(info.call(OIMGETITEMINFO, item()), info, called::kOimGetItemInfo);
        if (step != Step::Next)
            return step;
        if (const auto* found = info.as<oim::ItemInfo>()) {
            state() = {stateOf(*found), std::string{fieldText(found->szHolder)}, found->usClass};
            workflow_ = found->usWorkflow;
        }
        return Step::Next;
    }

    /// Asks whether to check in an item that another user holds; only a user who may do so is asked.
    Step heldCheckInQuestion()
    {
        if (checkInConfirmed_ == item() || !block_.userLevel || !heldByOther(state(), block_.userText))
            return Step::Next;
        if (backOut() == Step::Fail)
            return Step::Fail;
        const std::string holder =
            userName(state().holder, Inside::Window, nullptr).value_or(library_.texts().unknown);
        return confirm(kCheckInHeld, 0, 0,
                       {library_.texts().itemKind, describe(block_, owner_, item()), holder},
                       checkInConfirmed_, Step::Declined);
    }

    Step checkIn()
    {
        if ((block_.fsOptions & option::kCheckIn) == 0 || checkInDeclined_ == item())
            return Step::Next;
        if (const Step asked = heldCheckInQuestion(); asked != Step::Next)
            return asked;
        oim::Reply reply{*chain_};
        const Code code = reply.call(OIMCHECKINITEM, item());
        if (const Step step = classify(code, reply, called::kOimCheckInItem, Code::NotCheckedOut);
            step != Step::Next)
            return step;
        if (code != Code::NotCheckedOut)
            add(ItemResult::Changed);
        return Step::Next;
    }

    /// The steps after a workflow change: activate, route, and take the item out of its workbasket.
    Step postSteps(ExitType type, bool forceRoute)
    {
        oim::Reply reply{*chain_};
        if ((block_.fsOptions & option::kActivate) != 0) {
            const Code code = reply.call(OIMACTIVATEITEM, item());
            if (const Step step = classify(code, reply, called::kOimActivateItem, Code::NotSuspended);
                step != Step::Next)
                return step;
            if (code != Code::NotSuspended)
                add(ItemResult::Activated);
        }
        if ((block_.fsOptions & option::kRoute) != 0 || forceRoute) {
            if (const Step step = route(type); step != Step::Next)
                return step;
            addLeftUnlessShown(block_.idTarget);
        }
        if ((block_.fsOptions & option::kRemoveFromWorkbasket) != 0 && !workbasket_.empty()) {
            if (const Step step = classify(reply.call(OIMREMOVEWORKBASKETITEM, workbasket_, item()), reply,
                                           called::kOimRemoveWorkbasketItem, Code::NotInWorkbasket);
                step != Step::Next)
                return step;
            if (!block_.idContainer.empty())
                add(ItemResult::Left);
        }
        return Step::Next;
    }

    /// Sends the item to the target: along its workflow, or else by a plain move.
    Step route(ExitType type)
    {
        if (!inWorkflow())
            return move(type);
        oim::Reply reply{*chain_};
        const Code code = reply.call(OIMROUTEWIPITEM, item(), block_.idTarget, confirmed_, block_.sPriority);
        if (code == Code::NotInWorkflow)
            return refused(kRouteRefused);
        if (code == Code::WorkbasketFull)
            return full(type);
        return classify(code, reply, called::kOimRouteWipItem, Code::AlreadyInWorkbasket);
    }

    /// The class default, negated when the item is to keep a priority that it has.
    std::optional<i16> classPriority(bool negated)
    {
        const auto value = library_.defaultPriority(state().usClass, Inside::Transaction, chain_);
        if (!value)
            return std::nullopt;
        const auto priority = static_cast<i16>(*value);
        return negated ? static_cast<i16>(-priority) : priority;
    }

    Step move(ExitType type)
    {
        oim::Reply reply{*chain_};
        i16 priority = block_.sPriority;
        bool keptOwn = false;
        if (workbasket_.empty()) {
            if (priority < 0) {
                const auto fallback = classPriority(false);
                if (!fallback) {
                    backOut();
                    return Step::Fail;
                }
                priority = *fallback;
            }
        } else if (priority < 0) {
            const Code code = reply.call(OIMGETWORKBASKETITEMPRIORITY, item());
            if (code == Code::DatabaseLocked) {
                open_ = false;
                return Step::Locked;
            }
            if (code == Code::NotInWorkbasket) {
                const auto fallback = classPriority(false);
                if (!fallback) {
                    backOut();
                    return Step::Fail;
                }
                priority = *fallback;
            } else if (code != Code::Ok) {
                if (!oim::endsTransaction(code))
                    backOut();
                else
                    open_ = false;
                ErrorLog log{fn::kMove, chain_};
                return log.returning(1)
                    .failure(2, {called::kOimGetWorkbasketItemPriority, reply})
                    .answer(Step::Fail);
            } else {
                priority = static_cast<i16>(reply.aux());
                keptOwn = true;
            }
        }

        if (!workbasket_.empty())
            if (const Step step = classify(reply.call(OIMREMOVEWORKBASKETITEM, workbasket_, item()), reply,
                                           called::kOimRemoveWorkbasketItem, Code::NotInWorkbasket);
                step != Step::Next)
                return step;
        const Code code = reply.call(OIMADDWORKBASKETITEM, block_.idTarget, item(), priority, confirmed_);
        if (code == Code::WorkbasketFull)
            return full(type);
        if (const Step step = classify(code, reply, called::kOimAddWorkbasketItem, Code::AlreadyInWorkbasket);
            step != Step::Next)
            return step;
        if (workbasket_.empty() || !keptOwn)
            add(ItemResult::Changed);
        return Step::Next;
    }

    /// The target is full: its exit confirms it, names another, or gives up.
    Step full(ExitType type)
    {
        if (backOut() == Step::Fail)
            return Step::Fail;
        ErrorLog log{fn::kWorkbasketExit, chain_};
        if (!library_.workbaskets(chain_))
            return Step::Fail;
        const WorkbasketEntry* entry = library_.findWorkbasket(block_.idTarget);
        if (!entry)
            return log.returning(1)
                .failure(1, {}, kBasketNotInTable, {block_.idTarget.text()})
                .answer(Step::Fail);
        auto record = exitRecordFor(block_, owner_, type, Inside::Transaction, chain_);
        if (!record)
            return Step::Fail;
        if (!block_.semStop.isSet())
            return Step::Stop;

        ItemId choice;
        LibIdClear(choice);
        const u16 answer =
            entry->exit(owner_.window, type, block_.selection.ids, index_, *record, block_.idTarget, choice);
        record.reset();
        if (answer != 0)
            return log.returning(1).failure(2, {}, kExitNeeded).answer(Step::Fail);
        if (choice.empty()) {
            confirmed_ = oim::Confirmed::No;
            return Step::Stop;
        }
        if (LibIdEqual(choice, block_.idTarget)) {
            confirmed_ = oim::Confirmed::Yes;
        } else {
            confirmed_ = oim::Confirmed::No;
            block_.idTarget = choice;
        }
        return Step::Redo;
    }

    /// The transaction must be open when a step runs.
    bool isOpen() const { return open_; }

private:
    Step runItem(const Steps& steps, const Steps& before)
    {
        int attempt = 0;
        while (true) {
            ++attempt;
            if (attempt >= kFirstPausedAttempt)
                kernel::sleep(kLockPause);
            if (!block_.semStop.isSet())
                return Step::Stop;

            Step step = Step::Next;
            if (before)
                step = before();
            if (step == Step::Next)
                step = attemptOnce(steps);

            switch (step) {
            case Step::Next:
            case Step::Skip:
            case Step::Fail:
            case Step::Stop:
                return step;
            case Step::Declined:
                checkInDeclined_ = item();
                attempt = 0;
                break;
            case Step::Redo:
                attempt = 0;
                break;
            case Step::Locked:
                if (attempt >= kAttempts)
                    return question(shared::kItemLocked,
                                    {library_.texts().itemKind, describe(block_, owner_, item())},
                                    questionStyle(block_));
                break;
            }
        }
    }

    Step attemptOnce(const Steps& steps)
    {
        pending_.clear();
        ErrorLog log{fn::kStartTransaction, chain_};
        oim::Reply reply{log.value()};
        if (reply.call(OIMSTARTTRANSACTION) != Code::Ok)
            return log
                .failure(1, {called::kOimStartTransaction, reply}, kTransactionFailed,
                         {functionName(function_, library_)})
                .answer(Step::Fail);
        open_ = true;

        const Step step = steps();
        if (step != Step::Next) {
            if (open_ && backOut() == Step::Fail)
                return Step::Fail;
            pending_.clear();
            return step;
        }

        open_ = false;
        ErrorLog endLog{fn::kEndTransaction, chain_};
        if (reply.call(OIMENDTRANSACTION, oim::TransactionEnd::Commit) != Code::Ok) {
            pending_.clear();
            return endLog
                .failure(1, {called::kOimEndTransaction, reply}, kTransactionFailed,
                         {functionName(function_, library_)})
                .answer(Step::Fail);
        }
        committed_.addAll(pending_);
        pending_.clear();
        return Step::Next;
    }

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

// The operations

Outcome checkOut(ItemRun& run)
{
    return run.forEachItem([&] {
        oim::Reply reply;
        const Step step = run.classify(reply.call(OIMCHECKOUTITEM, run.item()), reply,
                                       called::kOimCheckOutItem, Code::AlreadyCheckedOut);
        if (step == Step::Next)
            run.add(ItemResult::Changed);
        return step;
    });
}

Outcome checkIn(ItemRun& run)
{
    const auto ask = [&] {
        const Step step = run.heldCheckInQuestion();
        if (step == Step::Redo)
            return Step::Next;
        return step == Step::Declined ? Step::Skip : step;
    };
    return run.forEachItem(
        [&] {
            oim::Reply reply;
            const Step step = run.classify(reply.call(OIMCHECKINITEM, run.item()), reply,
                                           called::kOimCheckInItem, Code::NotCheckedOut);
            if (step == Step::Next)
                run.add(ItemResult::Changed);
            return step;
        },
        ask);
}

Outcome forward(ItemRun& run, ProcessBlock& block, ErrorChain* chain)
{
    if (!block.library->workbaskets(chain))
        return Outcome::Failed;
    return run.forEachItem([&] {
        for (const auto& step :
             {&ItemRun::access, &ItemRun::notThere, &ItemRun::refreshItem, &ItemRun::checkIn})
            if (const Step answer = (run.*step)(); answer != Step::Next)
                return answer;
        const i16 chosen = block.sPriority;
        if (run.inWorkflow()) {
            if (block.sPriority < 0) {
                const auto fallback = run.classPriority(true);
                if (!fallback) {
                    run.backOut();
                    return Step::Fail;
                }
                block.sPriority = *fallback;
            }
            const Step routed = run.route(ExitType::Forward);
            block.sPriority = chosen;
            if (routed != Step::Next)
                return routed;
            run.addByContainer(ItemResult::Changed, block.idTarget);
        } else {
            if (const Step moved = run.move(ExitType::Forward); moved != Step::Next)
                return moved;
            run.addLeftUnlessShown(block.idTarget);
        }
        return run.postSteps(ExitType::Forward, false);
    });
}

Outcome pend(ItemRun& run, ProcessBlock& block)
{
    if (!block.criteria)
        return Outcome::Failed;
    return run.forEachItem([&] {
        for (const auto& step : {&ItemRun::access, &ItemRun::checkIn})
            if (const Step answer = (run.*step)(); answer != Step::Next)
                return answer;
        oim::Reply reply;
        if (const Step step = run.classify(reply.call(OIMSUSPENDITEM, run.item(), *block.criteria), reply,
                                           called::kOimSuspendItem);
            step != Step::Next)
            return step;
        run.addByContainer(ItemResult::Suspended, run.workbasket());
        return Step::Next;
    });
}

Outcome activate(ItemRun& run)
{
    return run.forEachItem([&] {
        if (const Step answer = run.access(); answer != Step::Next)
            return answer;
        oim::Reply reply;
        if (const Step step = run.classify(reply.call(OIMACTIVATEITEM, run.item()), reply,
                                           called::kOimActivateItem, Code::NotSuspended);
            step != Step::Next)
            return step;
        run.addByContainer(ItemResult::Activated, run.workbasket());
        return Step::Next;
    });
}

/// Yes to one of several items that cannot be changed goes on with the others; anything else ends the
/// command without an error box.
Step cannotChange(const ProcessBlock& block, const OwnerLink& owner, StringId message,
                  std::vector<std::string> inserts)
{
    inserts.push_back(severalItemsText(block));
    if (owner.ask(message, questionStyle(block), 0, inserts) == win::BoxAnswer::Yes)
        return Step::Skip;
    return Step::Stop;
}

Outcome setPriority(ItemRun& run, ProcessBlock& block, const OwnerLink& owner)
{
    return run.forEachItem([&] {
        if (const Step answer = run.access(); answer != Step::Next)
            return answer;
        if (run.workbasket().empty()) {
            if (run.backOut() == Step::Fail)
                return Step::Fail;
            return cannotChange(block, owner, kNotInWorkbasket,
                                {block.library->texts().itemKind, describe(block, owner, run.item())});
        }
        oim::Reply reply;
        if (const Step step =
                run.classify(reply.call(OIMSETWORKBASKETITEMPRIORITY, run.item(), block.sPriority), reply,
                             called::kOimSetWorkbasketItemPriority, Code::NotInWorkbasket);
            step != Step::Next)
            return step;
        run.addByContainer(ItemResult::Changed, run.workbasket());
        return Step::Next;
    });
}

Outcome removeFromWorkbasket(ItemRun& run, ProcessBlock& block, const OwnerLink& owner, ErrorChain* chain)
{
    return run.forEachItem([&] {
        for (const auto& step : {&ItemRun::access, &ItemRun::refreshItem, &ItemRun::checkIn})
            if (const Step answer = (run.*step)(); answer != Step::Next)
                return answer;
        if (run.inWorkflow()) {
            if (run.backOut() == Step::Fail || !block.library->workflows(chain))
                return Step::Fail;
            const WorkflowEntry* workflow = block.library->findWorkflow(run.workflow());
            if (!workflow) {
                ErrorLog log{fn::kRemoveBasket, chain};
                return log.returning(1)
                    .failure(1, {}, kWorkflowMissing, {run.item().text()})
                    .answer(Step::Fail);
            }
            return cannotChange(
                block, owner, kInWorkflowStays,
                {block.library->texts().itemKind, describe(block, owner, run.item()), workflow->name});
        }
        if (!run.workbasket().empty()) {
            oim::Reply reply;
            if (const Step step =
                    run.classify(reply.call(OIMREMOVEWORKBASKETITEM, run.workbasket(), run.item()), reply,
                                 called::kOimRemoveWorkbasketItem, Code::NotInWorkbasket);
                step != Step::Next)
                return step;
            run.add(block.idContainer.empty() ? ItemResult::Changed : ItemResult::Left);
        }
        return Step::Next;
    });
}

/// The first workbasket of the chosen workflow becomes the target, which the class exit may change.
bool prepareWorkflow(ProcessBlock& block, const OwnerLink& owner, ExitType type, ErrorChain* chain)
{
    ErrorLog log{fn::kWorkflowExit, chain};
    if (!block.library->workflows(chain))
        return false;
    const WorkflowEntry* workflow = block.library->findWorkflow(block.usWorkflow);
    if (!workflow)
        return log.returning(1)
            .failure(1, {}, kWorkflowMissing, {block.count() > 0 ? block.id(0).text() : std::string{}})
            .answer(false);
    block.idTarget = workflow->firstWorkbasket;
    u16 complete = 0;
    return callClassExit(block, owner, type, block.idTarget, complete, chain) == ClassExitAnswer::GoOn;
}

/// Puts the item into the chosen workflow, by a start or a change as its state asks.
Step enterWorkflow(ItemRun& run, ProcessBlock& block, StringId refusal)
{
    const auto priority = run.classPriority(false);
    if (!priority) {
        run.backOut();
        return Step::Fail;
    }
    oim::Reply reply;
    if (run.inWorkflow()) {
        block.sPriority = static_cast<i16>(-*priority);
        const Code code = reply.call(OIMCHANGEWORKFLOW, run.item(), block.usWorkflow);
        if (code == Code::NotInWorkflow)
            return run.refused(refusal);
        if (const Step step =
                run.classify(code, reply, called::kOimChangeWorkflow, Code::AlreadyInThatWorkflow);
            step != Step::Next)
            return step;
        run.add(ItemResult::WorkflowChanged);
        return Step::Next;
    }
    block.sPriority = run.workbasket().empty() ? *priority : static_cast<i16>(-*priority);
    const Code code = reply.call(OIMSTARTWORKFLOW, run.item(), block.usWorkflow);
    if (code == Code::AlreadyInWorkflow)
        return run.refused(refusal);
    if (const Step step = run.classify(code, reply, called::kOimStartWorkflow); step != Step::Next)
        return step;
    run.state().flags = static_cast<u16>((run.state().flags & ~state::kNotInWorkflow) | state::kInWorkflow);
    run.add(ItemResult::WorkflowStarted);
    return Step::Next;
}

Outcome startWorkflow(ItemRun& run, ProcessBlock& block, const OwnerLink& owner, ErrorChain* chain)
{
    if (!prepareWorkflow(block, owner, ExitType::StartWorkflow, chain) || !block.library->workbaskets(chain))
        return Outcome::Failed;
    return run.forEachItem([&] {
        for (const auto& step :
             {&ItemRun::access, &ItemRun::notThere, &ItemRun::refreshItem, &ItemRun::checkIn})
            if (const Step answer = (run.*step)(); answer != Step::Next)
                return answer;
        if (const Step step = enterWorkflow(run, block, kStartRefused); step != Step::Next)
            return step;
        if (const Step step = run.route(ExitType::StartWorkflow); step != Step::Next)
            return step;
        run.addLeftUnlessShown(block.idTarget);
        return Step::Next;
    });
}

Outcome changeWorkflow(ItemRun& run, ProcessBlock& block, const OwnerLink& owner, ErrorChain* chain)
{
    if (!prepareWorkflow(block, owner, ExitType::ChangeWorkflow, chain) || !block.library->workbaskets(chain))
        return Outcome::Failed;
    return run.forEachItem([&] {
        for (const auto& step : {&ItemRun::access, &ItemRun::refreshItem, &ItemRun::checkIn})
            if (const Step answer = (run.*step)(); answer != Step::Next)
                return answer;
        if (const Step step = enterWorkflow(run, block, kChangeRefused); step != Step::Next)
            return step;
        const bool force = (block.fsOptions & option::kRoute) == 0 &&
                           (run.workbasket().empty() || LibIdEqual(run.workbasket(), block.idTarget));
        return run.postSteps(ExitType::ChangeWorkflow, force);
    });
}

Outcome leaveWorkflow(ItemRun& run, bool complete)
{
    return run.forEachItem([&] {
        for (const auto& step : {&ItemRun::access, &ItemRun::checkIn})
            if (const Step answer = (run.*step)(); answer != Step::Next)
                return answer;
        oim::Reply reply;
        const Code code = reply.call(complete ? OIMCOMPLETEWORKFLOW : OIMREMOVEFROMWORKFLOW, run.item());
        if (const Step step = run.classify(
                code, reply, complete ? called::kOimCompleteWorkflow : called::kOimRemoveFromWorkflow,
                Code::NotInWorkflow);
            step != Step::Next)
            return step;
        run.add(complete ? ItemResult::WorkflowCompleted : ItemResult::RemovedFromWorkflow);
        return run.postSteps(ExitType::ChangeWorkflow, false);
    });
}

} // namespace

std::optional<OperationName> operationName(u16 command)
{
    struct Named {
        u16 command;
        OperationName name;
    };
    // The sequence is that of the entry that the worker logs when the operation fails.
    static constexpr Named kNames[] = {
        {listmenu::kCheckIn, {fn::kCheckIn, 1, kCheckInFailed}},
        {listmenu::kCheckOut, {fn::kCheckOut, 2, kCheckOutFailed}},
        {listmenu::kForward, {fn::kForward, 3, kForwardFailed}},
        {listmenu::kSetPriority, {fn::kPriority, 4, kPriorityFailed}},
        {listmenu::kActivate, {fn::kActivate, 5, kActivateFailed}},
        {listmenu::kPend, {fn::kPend, 6, kPendFailed}},
        {listmenu::kStartWorkflow, {fn::kStart, 7, kStartFailed}},
        {listmenu::kChangeWorkflow, {fn::kChange, 8, kChangeFailed}},
        {listmenu::kRemoveFromWorkflow, {fn::kRemoveFlow, 9, kRemoveFlowFailed}},
        {listmenu::kRemoveFromWorkbasket, {fn::kRemoveBasket, 10, kRemoveBasketFailed}},
        {listmenu::kCompleteWorkflow, {fn::kComplete, 11, kCompleteFailed}},
    };
    const auto* found = std::ranges::find(kNames, command, &Named::command);
    return found == std::end(kNames) ? std::nullopt : std::optional{found->name};
}

Outcome runOperation(u16 command, ProcessBlock& block, const OwnerLink& owner,
                     std::vector<ItemResultEntry>& results, ErrorChain* chain)
{
    const auto name = operationName(command);
    if (!name || !block.library || block.items.size() != block.count())
        return Outcome::Failed;

    ItemRun run{block, owner, name->function, chain};
    Outcome outcome = Outcome::Failed;
    switch (command) {
    case listmenu::kCheckIn:
        outcome = checkIn(run);
        break;
    case listmenu::kCheckOut:
        outcome = checkOut(run);
        break;
    case listmenu::kForward:
        outcome = forward(run, block, chain);
        break;
    case listmenu::kPend:
        outcome = pend(run, block);
        break;
    case listmenu::kActivate:
        outcome = activate(run);
        break;
    case listmenu::kSetPriority:
        outcome = setPriority(run, block, owner);
        break;
    case listmenu::kRemoveFromWorkbasket:
        outcome = removeFromWorkbasket(run, block, owner, chain);
        break;
    case listmenu::kStartWorkflow:
        outcome = startWorkflow(run, block, owner, chain);
        break;
    case listmenu::kChangeWorkflow:
        outcome = changeWorkflow(run, block, owner, chain);
        break;
    case listmenu::kRemoveFromWorkflow:
        outcome = leaveWorkflow(run, false);
        break;
    case listmenu::kCompleteWorkflow:
        outcome = leaveWorkflow(run, true);
        break;
    default:
        break;
    }
    run.takeResults(results);
    return outcome;
}

std::string severalItemsText(const ProcessBlock& block)
{
    return block.count() > 1 ? block.library->texts().severalItems : std::string{};
}

std::string describe(const ProcessBlock& block, const OwnerLink& owner, const ItemId& item)
{
    if (owner.describe)
        if (auto text = owner.describe(item); text && !text->empty())
            return *text;
    std::string description;
    if (LibItemDescription(item, kLongestDescription, description, nullptr) && !description.empty())
        return description;
    return block.library->texts().unknown;
}

win::BoxAnswer noticeItemGone(const ProcessBlock& block, const OwnerLink& owner, const ItemId& item)
{
    std::string description = block.library->texts().unknown;
    if (owner.describe)
        if (auto text = owner.describe(item); text && !text->empty())
            description = *text;
    const win::BoxAnswer answer =
        owner.ask(kItemDeleted, questionStyle(block), 0,
                  {block.library->texts().itemKind, description, severalItemsText(block)});
    if (owner.report)
        owner.report({{ItemResult::Left, item}});
    return answer;
}

DetachedExitRecord exitRecordFor(const ProcessBlock& block, const OwnerLink& owner, ExitType type,
                                 Inside where, ErrorChain* chain)
{
    const bool workflowType = type == ExitType::StartWorkflow || type == ExitType::ChangeWorkflow;
    if (block.count() == 1 && owner.exitRecord)
        if (DetachedExitRecord record = owner.exitRecord(block.id(0))) {
            if (workflowType)
                record->usWorkflow = block.usWorkflow;
            return record;
        }

    DetachedExitRecord record{kernel::makeSegment<ExitRecord>().release()};
    if (!record)
        return nullptr;
    if (block.count() == 1)
        record->idItem = block.id(0);
    else
        LibIdClear(record->idItem);
    record->usUserNumber = block.usUserNumber;
    if (workflowType)
        record->usWorkflow = block.usWorkflow;
    const auto name = userName(block.userText, where, chain);
    if (!name)
        return nullptr;
    copyText(record->szUserName, *name);
    return record;
}

ClassExitAnswer callClassExit(ProcessBlock& block, const OwnerLink& owner, ExitType type, ItemId& workbasket,
                              u16& fComplete, ErrorChain* chain)
{
    const oim::ClassId classId = block.items.empty() ? 0 : block.items.front().usClass;
    const auto exit = findExit<ClassExit>(ExitKind::Class, classId, chain);
    if (!exit)
        return ClassExitAnswer::Failed;
    if (!*exit)
        return ClassExitAnswer::GoOn;

    auto record = exitRecordFor(block, owner, type, Inside::Window, chain);
    if (!record)
        return ClassExitAnswer::Failed;
    ItemId proposed = workbasket;
    u16 goOn = 1;
    const u16 answer = (*exit)(owner.window, type, block.selection.ids, *record, proposed, fComplete, goOn);
    record.reset();
    if (answer != 0) {
        ErrorLog log{fn::kClassExit, chain};
        return log.failure(1, {}, kClassExitFailed).answer(ClassExitAnswer::Failed);
    }
    if (type == ExitType::Forward && goOn == 0)
        return ClassExitAnswer::Stop;
    workbasket = proposed;
    return ClassExitAnswer::GoOn;
}

} // namespace lumaris::wip
