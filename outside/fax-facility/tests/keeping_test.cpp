// How long the fax facility keeps what it sent and received.
#include "outside/fax-facility/fax_import.h"
#include "outside/fax-facility/fax_store.h"
#include "outside/fax-modem/fax_modem.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/file.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing.h"
#include "tests/support/base_machine.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using faxfacility::FaxStore;
using ::testing::ElementsAre;

constexpr i64 kDay = 24 * 60 * 60;

class Keeping : public BaseMachine {};

i64 now()
{
    return kernel::epochMilliseconds() / 1000;
}

/// A fax sent at `time`, with a file in the outbound directory.
u16 sentAt(i64 time)
{
    FaxStore store;
    const u16 id = store.submit("Order", "5551002", 1, time);
    store.finish(*store.takeDue(time), true, 0, time, {});
    EXPECT_EQ(kernel::writeWholeFile(std::string{faxfacility::kOutboundDirectory} + "\\" +
                                         faxfacility::outboundId(id) + "001.TIF",
                                     "x"),
              kernel::Error::None);
    return id;
}

std::vector<u16> sentIds()
{
    std::vector<u16> ids;
    for (const faxfacility::OutgoingFax& fax : FaxStore{}.sent())
        ids.push_back(fax.id);
    return ids;
}

TEST_F(Keeping, SentAndReceivedFaxesGoWithTheirFilesOnceTheyAreOlderThanTheKeptDays)
{
    const auto settings = kernel::Profile::settings();
    ASSERT_EQ(settings.writeText(faxmodem::kSettings, "LINE2", "5551002"), kernel::Error::None);
    ASSERT_EQ(settings.writeText(faxfacility::kFacilitySettings, "LINE2", "RECEIVE"), kernel::Error::None);
    ASSERT_EQ(settings.writeText(faxfacility::kFacilitySettings, "KEEPDAYS", "10"), kernel::Error::None);
    ASSERT_EQ(kernel::makeDirectories(faxfacility::kOutboundDirectory), kernel::Error::None);
    // The date stands still until the test moves it, so that the facility's first look is a known time.
    kernel::testing::setClock(kernel::localTime());
    (void)sentAt(now() - 11 * kDay);
    const u16 recent = sentAt(now() - 9 * kDay);
    const auto outbound = [] { return kernel::listDirectory(faxfacility::kOutboundDirectory).valueOr({}); };
    FaxStore store;
    (void)store.recordReceived({0, now() - 12 * kDay, "5551001", 1, 0, "ITEM1"});
    const u16 received = store.recordReceived({0, now() - kDay, "5551001", 1, 0, "ITEM2"});
    // A fax whose control block was cut has no time, and is never taken for an old one.
    const u16 timeless = store.recordReceived({0, 0, "", 1, 0, "ITEM3"});

    // At its start.
    auto facility = Process::program("LMXFAX", {"LINE2"});
    ASSERT_EQ(facility.readLine(), "LMXFAX: serving LINE2");
    ASSERT_TRUE(eventually([&] { return sentIds().size() == 1 && outbound().size() == 1; }));
    EXPECT_THAT(sentIds(), ElementsAre(recent));
    ASSERT_EQ(store.received().size(), 2U);
    EXPECT_EQ(store.received()[0].id, received);
    EXPECT_EQ(store.received()[1].id, timeless);
    EXPECT_THAT(outbound(), ElementsAre(faxfacility::outboundId(recent) + "001.TIF"));

    // And while it runs.
    kernel::testing::setClock(kernel::toLocalTime(kernel::epochMilliseconds() + 2 * kDay * 1000));
    EXPECT_TRUE(eventually([&] { return sentIds().empty() && outbound().empty(); }));
    EXPECT_EQ(store.received().size(), 2U);
}

} // namespace
} // namespace lumaris::test
