// The two workers of the desktop program: the clean-up of old result folders, once per run, and the
// counts of the workbaskets, whenever a panel that shows them is activated.
#include "desktop/common/error_box.h"
#include "desktop/common/error_log.h"
#include "desktop/common/thread.h"
#include "desktop/panel/ids.h"
#include "desktop/panel/program.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/national.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "platform/kernel/text.h"
#include "platform/kernel/thread.h"
#include "platform/window/queue.h"

namespace lumaris::panel {
namespace {

/// What a count needs of the table, copied, so that the table may change or go meanwhile.
struct CountJob {
    // The window whose rows get the counts; it need not be the main client.
    win::Window client;
    std::vector<WorkbasketEntry> workbaskets;
    int onlyWorkbasketIndex = -1;
    kernel::SemaphoreHandle stop;
};

/// The user's eight filter bits, as the three words of the item manager's filter.
oim::Filter countFilter(u16 userNumber)
{
    std::string value;
    LibProfileReadByIdInsert(profile::Name::Preferences, profile::Name::CountFilter,
                             std::to_string(userNumber), value, nullptr);
    // A missing or unreadable entry gives 0. The bits are mapped one by one because their order is
    // not that of the filter's words, and a group with all its bits set gives 0, just as one with
    // none. For example, 15 has both bits of the first group, so kind is 0, while bits 2 and 3
    // make states 4 + 2 = 6 and range stays 0.
    const u8 v = static_cast<u8>(parseNumber<long>(trimmed(value)).value_or(0));
    const auto bit = [v](int n) { return (v >> n & 1) != 0; };
    u16 kind = 0;
    if (!(bit(0) && bit(1)))
        kind = static_cast<u16>((bit(0) ? 2 : 0) | (bit(1) ? 1 : 0));
    u16 states = 0;
    if (!(bit(2) && bit(3) && bit(4) && bit(5)))
        states = static_cast<u16>((bit(2) ? 4 : 0) | (bit(3) ? 2 : 0) | (bit(4) ? 16 : 0) | (bit(5) ? 8 : 0));
    u16 range = 0;
    if (!(bit(6) && bit(7)))
        range = static_cast<u16>((bit(6) ? 2 : 0) | (bit(7) ? 4 : 0));
    return {static_cast<oim::KindFilter>(kind), states, static_cast<oim::RangeFilter>(range)};
}

void countThread(std::shared_ptr<CountJob> job)
{
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    const oim::Filter filter = countFilter(program().userNumber);
    ErrorChain chain = 0;
    const ErrorLog log{fn::kCountThread, &chain};
    for (size_t i = 0; i < job->workbaskets.size(); ++i) {
        // The stop is tested between workbaskets and also handed to the call itself.
        if (job->stop.isSet())
            break;
        const WorkbasketEntry& entry = job->workbaskets[i];
        oim::Reply reply;
        if (reply.call(OIMTOCCOUNT, entry.id, filter, job->stop) != Code::Ok) {
            log.failure(1, {called::kOimTocCount, reply});
            break;
        }
        const std::string count = std::to_string(reply.aux());
        // Where name and number together are too long, the row keeps its caption and the loop goes
        // on; a failed count, by contrast, ends the loop.
        if (count.size() + entry.name.size() > grid::kLongestCaption)
            continue;
        std::array<char, grid::kLongestCaption + 1> caption{};
        if (!LoadMsg(text::kCountCaption, caption, nullptr, {entry.name, count})) {
            log.failure(3, called::kLoadMsg, text::kCaptionMissing);
            continue;
        }
        // A row is normally the entry's position in the job, so the third entry has row 2. A
        // single workbasket in the main client takes the row noted in the job instead.
        const int index = job->workbaskets.size() == 1 && job->client == program().mainClient
                              ? job->onlyWorkbasketIndex
                              : static_cast<int>(i);
        grid::setItemText(job->client, index, caption.data());
    }
    // Reached after a full run, a stop and a failure alike. The end is always posted to the main
    // client, even when the rows belong to another window.
    job->stop.clear();
    program().mainClient.post(kCountEnded);
}

} // namespace

bool startCount(win::Window client, ErrorChain* pChain)
{
    Program& p = program();
    // The table is copied here, on the caller's thread. The thread then gets the job itself, which
    // lives until the count is over.
    auto job = std::make_shared<CountJob>(
        CountJob{client, p.workbaskets, p.onlyWorkbasketIndex, kernel::SemaphoreHandle{p.countStop}});
    // Cleared before the thread starts: an old stop cannot end the new count, and one set after
    // the start is not lost.
    p.countStop.clear();
    p.countRunning = true;
    if (StartThread(countThread, kWorkerStack, std::move(job)) == kNoThread) {
        p.countRunning = false;
        return ErrorLog{fn::kPanelProcedure, pChain}.failure(2, called::kStartThread).answer(false);
    }
    return true;
}

void cleanUpThread()
{
    const auto classId = profile::readNumber(profile::Name::SpecialClasses, profile::Name::ResultClass);
    // Without a result class there is nothing to search for, and 0 counts as none.
    if (!classId || *classId == 0)
        return;

    std::string today;
    std::string dateValue;
    if (!LibQueryDateText(today) || !LibAttrFromText(today, oim::AttrType::Date, dateValue, nullptr))
        return;
    std::string now;
    ClockTime time;
    if (!LibQueryTimeText(now) || !LibParseTime(now, time))
        return;
    // Takes an hour off, so that 14:25:10 becomes 13:25:10. In the hour after midnight a default
    // ClockTime is used instead, because 0 - 1 would wrap to 65535 in the u16.
    time = time.hours == 0 ? ClockTime{}
                           : ClockTime{static_cast<u16>(time.hours - 1), time.minutes, time.seconds};
    std::string hourAgo;
    std::string timeValue;
    if (!LibFormatTime(time, hourAgo) || !LibAttrFromText(hourAgo, oim::AttrType::Time, timeValue, nullptr))
        return;

    // The criteria point into dateValue and timeValue, so both strings must stay unchanged until
    // the search has returned.
    const std::array criteria{
        oim::ComplexCriterion{oim::kAttrCreationDate, oim::ComplexOperator::DateBefore, dateValue.c_str()},
        oim::ComplexCriterion{oim::kAttrCreationTime, oim::ComplexOperator::TimeBefore, timeValue.c_str()},
    };
    oim::Reply hits;
    if (hits.call(OIMCOMPLEXSEARCH, oim::Filter{}, oim::SearchExpression{*classId, criteria}) != Code::Ok)
        return;
    // Each deletion has its own Reply, which leaves `hits` alone while its list is walked. The
    // outcome is not looked at, so an item that cannot be deleted does not hold up the others.
    for (const ItemId& id : hits.list<ItemId>())
        oim::Reply{}.call(OIMDELETEITEM, id);
}

} // namespace lumaris::panel
