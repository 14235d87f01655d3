#include "desktop/wip/item_run.h"

#include "desktop/common/error_log.h"
#include "desktop/wip/exit_calls.h"
#include "desktop/wip/ids.h"
#include "desktop/wip/item_questions.h"
#include "desktop/wip/selection.h"
#include "outside/desktop-common/items.h"
#include "platform/kernel/text.h"

namespace lumaris::wip {
namespace {

constexpr int kAttempts = 6;
constexpr int kFirstPausedAttempt = 4;
constexpr kernel::Milliseconds kLockPause = 2000;

std::string functionName(StringId function, const Library& library)
{
    const std::string text{trimmed(messageText(function, {""}))};
    return text.empty() ? library.texts().unknown : text;
}

/// Yes to one of several items skips it and goes on; anything else stops.
Step questionStep(win::BoxAnswer answer)
{
    return answer == win::BoxAnswer::Yes ? Step::Skip : Step::Stop;
}

} // namespace

ItemRun::~ItemRun()
{
    if (open_) {
        oim::Reply reply;
        reply.call(OIMENDTRANSACTION, oim::TransactionEnd::BackOut);
    }
}

Outcome ItemRun::forEachItem(const Steps& steps, const Steps& before)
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

void ItemRun::addByContainer(ItemResult code, const ItemId& where)
{
    add(block_.idContainer.empty() || LibIdEqual(block_.idContainer, where) ? code : ItemResult::Left);
}

void ItemRun::addLeftUnlessShown(const ItemId& where)
{
    if (!block_.idContainer.empty() && !LibIdEqual(block_.idContainer, where))
        add(ItemResult::Left);
}

Step ItemRun::classify(Code code, const oim::Reply& reply, StringId called, Code tolerated)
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
        .failure(1, {called, code, reply.logEntry()}, kTransactionFailed, {functionName(function_, library_)})
        .answer(Step::Fail);
}

Step ItemRun::classifyAndRecord(Code code, const oim::Reply& reply, StringId called, Code tolerated,
                                ItemResult result)
{
    const Step step = classify(code, reply, called, tolerated);
    if (step == Step::Next && code != tolerated)
        add(result);
    return step;
}

Step ItemRun::backOut()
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

Step ItemRun::question(StringId message, std::vector<std::string> inserts, u32 style)
{
    inserts.push_back(severalItemsText(block_));
    return questionStep(owner_.ask(message, style, 0, inserts));
}

Step ItemRun::refused(StringId message)
{
    if (backOut() == Step::Fail)
        return Step::Fail;
    return question(message, {library_.texts().itemKind, describe(block_, owner_, item())},
                    questionStyle(block_));
}

Step ItemRun::itemGone()
{
    pending_.clear();
    return questionStep(noticeItemGone(block_, owner_, item()));
}

Step ItemRun::heldQuestion(const std::optional<oim::Holder>& holder)
{
    const std::string userText = holder ? std::string{fieldText(holder->szUserNumber)} : std::string{};
    const std::string name = userName(userText, Inside::Window, nullptr).value_or(library_.texts().unknown);
    const StringId message = holder && holder->fOpenForUpdate != 0 ? kHeldOpen : kHeldCheckedOut;
    return question(message, {library_.texts().itemKind, describe(block_, owner_, item()), name},
                    questionStyle(block_));
}

Step ItemRun::access()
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

Step ItemRun::notThere()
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

Step ItemRun::confirm(StringId message, u32 style, win::WindowId help,
                      const std::vector<std::string>& inserts, std::optional<ItemId>& confirmed, Step onNo)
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

Step ItemRun::refreshItem()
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

Step ItemRun::heldCheckInQuestion()
{
    if (checkInConfirmed_ == item() || !block_.userLevel || !heldByOther(state(), block_.userText))
        return Step::Next;
    if (backOut() == Step::Fail)
        return Step::Fail;
    const std::string holder =
        userName(state().holder, Inside::Window, nullptr).value_or(library_.texts().unknown);
    return confirm(kCheckInHeld, 0, 0, {library_.texts().itemKind, describe(block_, owner_, item()), holder},
                   checkInConfirmed_, Step::Declined);
}

Step ItemRun::checkIn()
{
    if ((block_.fsOptions & option::kCheckIn) == 0 || checkInDeclined_ == item())
        return Step::Next;
    if (const Step asked = heldCheckInQuestion(); asked != Step::Next)
        return asked;
    oim::Reply reply{*chain_};
    return classifyAndRecord(reply.call(OIMCHECKINITEM, item()), reply, called::kOimCheckInItem,
                             Code::NotCheckedOut, ItemResult::Changed);
}

Step ItemRun::postSteps(ExitType type, bool forceRoute)
{
    oim::Reply reply{*chain_};
    if ((block_.fsOptions & option::kActivate) != 0) {
        if (const Step step =
                classifyAndRecord(reply.call(OIMACTIVATEITEM, item()), reply, called::kOimActivateItem,
                                  Code::NotSuspended, ItemResult::Activated);
            step != Step::Next)
            return step;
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

Step ItemRun::route(ExitType type)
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

std::optional<i16> ItemRun::classPriority(bool negated)
{
    const auto value = library_.defaultPriority(state().usClass, Inside::Transaction, chain_);
    if (!value) {
        backOut();
        return std::nullopt;
    }
    const auto priority = static_cast<i16>(*value);
    return negated ? static_cast<i16>(-priority) : priority;
}

Step ItemRun::move(ExitType type)
{
    oim::Reply reply{*chain_};
    i16 priority = block_.sPriority;
    bool keptOwn = false;
    bool classDefault = priority < 0 && workbasket_.empty();
    if (priority < 0 && !workbasket_.empty()) {
        const Code code = reply.call(OIMGETWORKBASKETITEMPRIORITY, item());
        if (code == Code::DatabaseLocked) {
            open_ = false;
            return Step::Locked;
        }
        if (code == Code::NotInWorkbasket) {
            classDefault = true;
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
    if (classDefault) {
        const auto fallback = classPriority(false);
        if (!fallback)
            return Step::Fail;
        priority = *fallback;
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

Step ItemRun::full(ExitType type)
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

Step ItemRun::runItem(const Steps& steps, const Steps& before)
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

Step ItemRun::attemptOnce(const Steps& steps)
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

    ErrorLog endLog{fn::kEndTransaction, chain_};
    if (reply.call(OIMENDTRANSACTION, oim::TransactionEnd::Commit) != Code::Ok) {
        endLog.failure(1, {called::kOimEndTransaction, reply}, kTransactionFailed,
                       {functionName(function_, library_)});
        // The transaction is still open after a failed commit: back it out, so that nothing of it stays
        // held or half done.
        backOut();
        return Step::Fail;
    }
    open_ = false;
    committed_.addAll(pending_);
    pending_.clear();
    return Step::Next;
}

} // namespace lumaris::wip
