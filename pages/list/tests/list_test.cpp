#include "pages/codes.h"
#include "pages/list/list_view.h"

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

namespace lumaris {
namespace {

using env::send;
using Values = std::vector<uptr>;

class List : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(env::createObject(owner_, LIST), 0U);
        list = owner_.get();
    }

    Values values() const
    {
        Values all;
        for (uptr value : pages::ListView<uptr>{list})
            all.push_back(value);
        return all;
    }

    OmObject* list = nullptr;

private:
    env::OwnedObject owner_;
};

TEST_F(List, InsertsFindsAndRemovesByPosition)
{
    constexpr uptr kWide = ~uptr{0};
    u32 position = 0;
    send(list, LISTMSG_APPEND, 30, &position);
    EXPECT_EQ(position, 1U);
    send(list, LISTMSG_PREPEND, 20);
    send(list, LISTMSG_INSERTAFTER, 10, 0);
    send(list, LISTMSG_INSERTAFTER, kWide, 3);
    send(list, LISTMSG_INSERTBEFORE, 20, 4);
    EXPECT_EQ(values(), (Values{10, 20, 30, 20, kWide}));

    for (const auto& [value, expected] : {std::pair<uptr, u32>{20, 2}, {kWide, 5}, {UINT32_MAX, 0}}) {
        EXPECT_EQ(send(list, LISTMSG_FIND, value, &position), 0U);
        EXPECT_EQ(position, expected);
    }

    uptr value = 0;
    EXPECT_EQ(send(list, LISTMSG_REMOVEAT, &value, 3), 0U);
    EXPECT_EQ(value, 30U);
    EXPECT_EQ(values(), (Values{10, 20, 20, kWide}));
}

TEST_F(List, ReadsNeighboursAndRefusesPositionsThatDoNotExist)
{
    uptr value = 1;
    EXPECT_EQ(send(list, LISTMSG_LAST, &value), 0U);
    EXPECT_EQ(value, 0U);
    for (uptr each : {10, 20, 30})
        send(list, LISTMSG_APPEND, each, nullptr);
    send(list, LISTMSG_FIRST, &value);
    EXPECT_EQ(value, 10U);
    send(list, LISTMSG_LAST, &value);
    EXPECT_EQ(value, 30U);

    const struct {
        OmMessage<uptr*, u32> message;
        u32 position;
        uptr value;
        u16 code;
    } cases[] = {
        {LISTMSG_NEXT, 1, 20, 0},
        {LISTMSG_NEXT, 3, 0, 0},
        {LISTMSG_PREV, 3, 20, 0},
        {LISTMSG_PREV, 1, 0, 0},
        {LISTMSG_NEXT, 0, 0, pages::kBadPosition},
        {LISTMSG_PREV, 4, 0, pages::kBadPosition},
        {LISTMSG_GETAT, 4, 0, pages::kBadPosition},
        {LISTMSG_REMOVEAT, 0, 0, pages::kBadPosition},
    };
    for (const auto& c : cases) {
        value = 99;
        EXPECT_EQ(env::codeOf(send(list, c.message, &value, c.position)), c.code) << c.message.number;
        EXPECT_EQ(value, c.value) << c.message.number;
    }
    EXPECT_EQ(env::codeOf(send(list, LISTMSG_INSERTBEFORE, 5, 0)), pages::kBadPosition);
    EXPECT_EQ(env::codeOf(send(list, LISTMSG_INSERTBEFORE, 5, 4)), pages::kBadPosition);
    EXPECT_EQ(env::codeOf(send(list, LISTMSG_INSERTAFTER, 5, 4)), pages::kBadPosition);
    EXPECT_EQ(values(), (Values{10, 20, 30}));
}

TEST_F(List, LosesNothingBetweenThreads)
{
    constexpr size_t kEach = 5000;
    const auto fill = [this](uptr mark) {
        for (size_t count = 0; count < kEach; ++count)
            send(list, LISTMSG_APPEND, mark, nullptr);
    };
    {
        const std::jthread other{fill, 1};
        fill(2);
    }
    const Values all = values();
    EXPECT_EQ(all.size(), 2 * kEach);
    EXPECT_EQ(std::ranges::count(all, 1U), std::ptrdiff_t{kEach});
}

} // namespace
} // namespace lumaris
