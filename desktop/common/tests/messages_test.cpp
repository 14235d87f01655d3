/*
 * Sends each kind of message that owns memory to a real window and checks that the contents arrive
 * whole and the memory is freed. The owner window passes its messages to a handler that the test
 * supplies, which takes them as production code would. Sent messages are handled at once, posted
 * ones only in dispatchPending, so the order of arrival can differ from the order of the calls.
 */
#include "desktop/browsers/query_form.h"
#include "desktop/common/document_window.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/testing.h"
#include "platform/window/queue.h"
#include "tests/support/base_machine.h"

namespace lumaris {
namespace {

const ItemId kFirst = ItemId::fromText("AAAAAAAAAAAAAAA1");
const ItemId kSecond = ItemId::fromText("AAAAAAAAAAAAAAA2");

class Messages : public test::BaseMachine {
protected:
    using Handler = std::function<win::Answer(const win::Message&)>;

    win::Window makeOwner(Handler handler)
    {
        handler_ = std::move(handler);
        // The window procedure captures nothing, so it reaches the handler through a static
        // member. A second owner would replace the first one's handler.
        win::registerClass("Owner", {[](const win::Message& m) {
                               // Messages below kUser, such as those of creation, go to the
                               // default procedure, so handlers see only the ones under test.
                               return m.id >= win::msg::kUser ? handler_(m) : win::defaultProc(m);
                           }});
        return win::createWindow({.className = "Owner"});
    }

private:
    static inline Handler handler_;
    win::MessageQueue queue_;
};

TEST_F(Messages, RepliesAndResultsKeepAllTheirBits)
{
    // A plain Done is the zero answer, which needs no memory.
    EXPECT_FALSE(makeReply(Outcome::Done));
    // The value uses the top bit of its 32 and must survive next to the code, 3 for Busy.
    const ReplyValue reply = ReplyValue::from(makeReply(WindowState::Busy, 0xFFFFFFFE));
    EXPECT_EQ(std::pair(reply.code, reply.value), std::pair(u16{3}, 0xFFFFFFFE));

    std::vector<std::tuple<PartKind, u16, u32, u32>> results;
    const win::Window owner = makeOwner([&](const win::Message& m) {
        const PartResult result = PartResult::take(m);
        // Taking the result must have freed the segment behind the first parameter.
        EXPECT_FALSE(kernel::segmentSize(m.first.as<void*>()));
        results.emplace_back(result.kind, result.code, result.first, result.second);
        return 0;
    });
    postOpened(owner, PartKind::Note, OpenOutcome::InUse, 0xFFFFFFFF, 0x80000001);
    // Without memory the owner must still hear, and never of a success that it could not be told about.
    kernel::testing::injectFault({.site = kernel::testing::FaultSite::Allocation});
    // The saved result arrives with code 1 and zeros: the 7 is lost, and Done is not reported.
    postSaved(owner, PartKind::IndexForm, Outcome::Done, 7);
    win::dispatchPending();

    EXPECT_EQ(results, (decltype(results){{PartKind::Note, 4, 0xFFFFFFFF, 0x80000001},
                                          {PartKind::IndexForm, 1, 0, 0}}));
}

TEST_F(Messages, ListsOfItemsArriveWhole)
{
    std::vector<ItemResultEntry> received;
    QueryNotice notice;
    const win::Window owner = makeOwner([&](const win::Message& m) -> win::Answer {
        // Answered in reverse order, to show that the order of the selection is kept.
        if (m.id == listmsg::kQuerySelection)
            return answerSelection(m, {kSecond, kFirst});
        if (m.id == query::kNotice)
            notice = QueryNotice::take(m);
        else
            std::ranges::copy(takeItemResults(m), std::back_inserter(received));
        return 0;
    });

    SelectionHeader selection;
    EXPECT_EQ(querySelection(owner, selection).value().code, 0);
    EXPECT_EQ(selection.ids, (std::vector{kSecond, kFirst}));

    const std::vector<ItemResultEntry> entries{{ItemResult::Left, kFirst}, {ItemResult::Suspended, kSecond}};
    // The last entry is posted and the first is sent. The sent one is handled at once and the
    // posted one in dispatchPending, so they arrive in the order of the list.
    EXPECT_TRUE(postItemResults(owner, std::span{entries}.last(1)));
    EXPECT_TRUE(sendItemResults(owner, std::span{entries}.first(1)));
    EXPECT_TRUE((QueryNotice{.count = 900, .ids = {kFirst}, .window = owner, .chain = 5}.post(owner)));
    win::dispatchPending();
    EXPECT_EQ(received, entries);
    EXPECT_EQ(std::tie(notice.count, notice.ids, notice.window, notice.chain),
              std::tuple(900, std::vector{kFirst}, owner, 5U));

    owner.destroy();
    // The selection still holds two ids from the query above, and a failed query must clear them.
    EXPECT_FALSE(querySelection(owner, selection));
    EXPECT_TRUE(selection.ids.empty());
    EXPECT_FALSE(sendItemResults(owner, entries));
    EXPECT_FALSE(postItemResults(owner, entries));
    EXPECT_FALSE(notice.post(owner));
}

TEST_F(Messages, AnExitRecordsValuesAreFreedAlsoWhenItsFirstAttributeHasNone)
{
    char* values = kernel::makeSegmentArray<char>(8).release();
    const win::Window owner = makeOwner([&](const win::Message& m) {
        // One segment holds the record and, straight after it, room for its two attributes.
        ExitRecord* record = kernel::makeSegment<ExitRecord>(2 * sizeof(ExitAttrEntry)).release();
        record->usAttrCount = 2;
        record->pAttrs = reinterpret_cast<ExitAttrEntry*>(record + 1);
        // Only the second attribute gets a value, so freeing must not depend on the first.
        record->pAttrs[1].pszValue = values;
        *m.first.as<ExitRecord**>() = record;
        return 1;
    });

    // The temporary owner ends with this statement, so the values must be gone on the next line.
    EXPECT_EQ(queryExitRecord(owner, kFirst)->attrs().size(), 2U);
    EXPECT_FALSE(kernel::segmentSize(values));
}

} // namespace
} // namespace lumaris
