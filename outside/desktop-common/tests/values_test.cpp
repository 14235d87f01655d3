/*
 * Converts attribute values between the text a user types, the stored form and the text shown, and
 * moves them between fields and open items. The stored form is the same in every country: a
 * decimal point, month/day/year and a clock of 24 hours. Only the typed and shown texts follow the
 * national settings. Later tests write through an open item, save it, and read back both the
 * stored and the shown value; the last ones query an item's workflow and description.
 */
#include "desktop/common/item_scopes.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/library/national_format.h"
#include "outside/desktop-common/memory.h"
#include "platform/kernel/testing.h"
#include "tests/support/desktop_machine.h"

namespace lumaris {
namespace {

using oim::AttrType;

class Values : public test::DesktopMachine {
protected:
    struct Case {
        AttrType type;
        const char* typed;
        const char* stored; ///< null: refused
        const char* shown;
    };

    // Takes each case the whole way round: typed to stored, stored to shown, and shown back to the
    // same stored text. A refused case ends after both conversions have rejected it.
    static void check(std::initializer_list<Case> cases)
    {
        // A fixed clock, which the tests of the current date and time also rely on.
        kernel::testing::setClock({.year = 2031, .month = 5, .day = 6, .hour = 15, .minute = 4});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            std::string stored;
            size_t size = 0;
            EXPECT_EQ(LibAttrFromText(c.typed, c.type, stored, nullptr), c.stored != nullptr);
            EXPECT_EQ(LibAttrToText(c.typed, c.type, size, nullptr), c.stored != nullptr);
            if (!c.stored)
                continue;
            EXPECT_EQ(stored, c.stored);
            // The size counts the final zero: "-1234" needs 6.
            EXPECT_EQ(size, stored.size() + 1);
            EXPECT_EQ(shownValue(c.stored, c.type), c.shown);
            EXPECT_TRUE(LibAttrFromText(c.shown, c.type, stored, nullptr));
            EXPECT_EQ(stored, c.stored);
        }
    }
};

// Separators in a number must be followed by groups of three digits, though the first group may be
// longer, as in "+1234,567". 1900 was no leap year. Month 257 would pass as 1 if it were cut to a
// byte before the check. A time without AM or PM is read by 24 hours, so "12:30:15" is shown as
// PM, while "13:00 PM" contradicts itself.
TEST_F(Values, ConvertUnderTheUsualSettings)
{
    check({
        {AttrType::Text, " a*b?%, ", " a*b?%, ", " a*b?%, "},
        {AttrType::Integer, " -1,234 ", "-1234", "-1234"},
        {AttrType::Integer, "+1234,567", "1234567", "1234567"},
        {AttrType::Integer, "  ", "", ""},
        {AttrType::Integer, "+", nullptr, nullptr},
        {AttrType::Integer, "1.5", nullptr, nullptr},
        {AttrType::Integer, "1,23", nullptr, nullptr},
        {AttrType::Integer, ",123", nullptr, nullptr},
        {AttrType::Real, "1,234.50", "1234.50", "1234.50"},
        {AttrType::Real, "5.", "5", "5"},
        {AttrType::Real, "-.5", "-.5", "-.5"},
        {AttrType::Real, ".", nullptr, nullptr},
        {AttrType::Real, "1.2.3", nullptr, nullptr},
        {AttrType::Date, "2-29-1996", "02/29/1996", "02-29-1996"},
        {AttrType::Date, "1-2-3", "01/02/2003", "01-02-2003"},
        {AttrType::Date, "2-29-1900", nullptr, nullptr},
        {AttrType::Date, "257-1-1990", nullptr, nullptr},
        {AttrType::Date, "1-2", nullptr, nullptr},
        {AttrType::Date, "1-2-3-4", nullptr, nullptr},
        {AttrType::Time, "3:00 pm", "15:00:00", "3:00:00 PM"},
        {AttrType::Time, "12:30AM", "00:30:00", "12:30:00 AM"},
        {AttrType::Time, "12:30:15", "12:30:15", "12:30:15 PM"},
        {AttrType::Time, "13:00 PM", nullptr, nullptr},
        {AttrType::Time, "10:60", nullptr, nullptr},
        {AttrType::Time, "10", nullptr, nullptr},
    });
}

TEST_F(Values, ConvertUnderAnotherCountrysSettings)
{
    const std::pair<const char*, const char*> settings[]{
        {"sDecimal", ","}, {"sThousand", "."}, {"iDate", "1"}, {"sDate", "."}, {"iTime", "1"}};
    for (const auto& [key, value] : settings)
        test::setNational(key, value);
    // The point now separates thousands, so "1.5" fails for want of three digits, and "1.234,5" is
    // stored as 1234.5. The day comes first, and a clock of 24 hours refuses "PM".
    check({
        {AttrType::Real, "1.234,5", "1234.5", "1234,5"},
        {AttrType::Real, "1.5", nullptr, nullptr},
        {AttrType::Date, "24.12.31", "12/24/2031", "24.12.2031"},
        {AttrType::Time, "0:05", "00:05:00", "00:05:00"},
        {AttrType::Time, "3:00 PM", nullptr, nullptr},
    });

    std::string text;
    // 7 is no usual date order; the year then comes first, still with the separator set above.
    test::setNational("iDate", "7");
    EXPECT_TRUE(LibQueryDateText(text));
    EXPECT_EQ(text, "2031.05.06");
    LibDateFormatSample(text);
    EXPECT_EQ(text, "YYYY.MM.DD");
    EXPECT_TRUE(LibQueryTimeText(text));
    EXPECT_EQ(text, "15:04:00");
}

// Needs no machine, as the settings are passed in. If both halves of the day have the same text,
// 1:30:59 and 13:30:59 would look alike on a clock of twelve hours, so the text must keep them
// apart in another way. An empty text, and "M" as the ending of "PM", are further pairs that could
// be confused.
TEST(NationalFormat, EveryHourFitsItsFieldAndComesBackWhateverTheClockTexts)
{
    const std::pair<const char*, const char*> texts[]{{"AM", "PM"}, {"AM", "AM"},   {"", "PM"},
                                                      {"AM", ""},   {"VOR", "NAM"}, {"M", "PM"}};
    for (const auto& [morning, afternoon] : texts) {
        const NationalSettings settings{.morningText = morning, .afternoonText = afternoon};
        for (u16 hour = 0; hour < 24; ++hour) {
            const ClockTime time{hour, 30, 59};
            const std::string text = qortlib::formatTime(time, settings).value();
            EXPECT_LE(text.size(), kTimeTextLength) << text;
            EXPECT_EQ(qortlib::parseTime(text, settings), time) << text;
        }
    }
}

TEST_F(Values, GoFromAFieldIntoTheItemAndBack)
{
    const ItemId item = test::makeDocument(office.pendingClass, {{office.origin, "Fax"}});
    oim::Reply reply;
    const OpenItem open{item, oim::ItemAccess::Update, reply};
    const ShownValue typed[]{{office.receivedOn, AttrType::Date, "12-24-2030"},
                             {office.receivedAt, AttrType::Time, "1:05 PM"},
                             {office.origin, AttrType::Text, ""}};
    ASSERT_EQ(LibItemWriteAttrs(open.handle(), typed, nullptr), Code::Ok);
    // The refused text leaves the value written before it in place, as the saved item shows.
    EXPECT_EQ(LibAttrWriteValue(open.handle(), office.receivedOn, AttrType::Date, "soon", nullptr),
              Code::InvalidValue);
    ASSERT_EQ(reply.call(OIMSAVEITEM, open.handle()), Code::Ok);
    EXPECT_EQ(test::valueOf(item, office.receivedOn), "12/24/2030");
    EXPECT_EQ(test::valueOf(item, office.receivedAt), "13:05:00");
    EXPECT_EQ(test::valueOf(item, office.origin), "");

    // The old content proves that an attribute without a value clears the field instead of leaving
    // it alone.
    char field[kTimeTextLength + 1] = "stale";
    EXPECT_EQ(LibAttrLoadField(open.handle(), office.number, AttrType::Text, field, nullptr), Code::Ok);
    EXPECT_STREQ(field, "");
    EXPECT_EQ(LibAttrLoadField(open.handle(), office.receivedAt, AttrType::Time, field, nullptr), Code::Ok);
    EXPECT_STREQ(field, "1:05:00 PM");
    // "12-24-2030" has 10 characters and needs an eleventh byte for the final zero. The call fails
    // rather than cut the date.
    EXPECT_EQ(LibAttrLoadField(open.handle(), office.receivedOn, AttrType::Date, {field, 10}, nullptr),
              Code::InvalidValue);

    char* allocated = nullptr;
    size_t size = 0;
    // A null value reads as an empty text. It is still allocated, and the caller frees it with
    // LibMemFree.
    ASSERT_TRUE(LibAttrReadValue(nullptr, AttrType::Date, &allocated, &size, nullptr));
    EXPECT_STREQ(allocated, "");
    EXPECT_TRUE(LibMemFree(allocated));
}

TEST_F(Values, AnOpenItemKnowsOfAWorkflowThatStartedAfterTheOpen)
{
    const ItemId item = test::makeDocument(office.invoice);
    const oim::WorkflowId workflow = test::makeWorkflow("Invoices", {office.inbox});
    oim::Reply reply;
    const OpenItem open{item, oim::ItemAccess::Update, reply};
    const auto query = [&](oim::AttrId attribute) {
        // A start value that no expected answer has, so a query that writes nothing is noticed.
        u32 value = 99;
        EXPECT_EQ(LibItemQuery(open.handle(), attribute, value, nullptr), Code::Ok);
        return value;
    };

    EXPECT_EQ(query(oim::kAttrClass), office.invoice);
    EXPECT_EQ(query(oim::kAttrInWorkflow), 0U);
    // Started by the item's id, not through the open handle, yet the handle must answer with the
    // new state.
    ASSERT_EQ(reply.call(OIMSTARTWORKFLOW, item, workflow), Code::Ok);
    EXPECT_EQ(query(oim::kAttrInWorkflow), 1U);
    EXPECT_EQ(query(oim::kAttrWorkflow), workflow);
}

TEST_F(Values, AnItemIsDescribedByItsKeyOrElseItsClass)
{
    const auto describe = [](const ItemId& id, size_t length = 64) {
        std::string text;
        return LibItemDescriptionAlt(id, length, text, nullptr) ? text : "failed";
    };
    // NUMBER is given second and still describes the invoice, so the order of the attributes does
    // not decide. Without a number, the class name takes its place.
    const ItemId invoice =
        test::makeDocument(office.invoice, {{office.amount, "9.5"}, {office.number, "4711"}});

    EXPECT_EQ(describe(invoice), "4711");
    // The length limits the characters of the description, without a final zero: 2 leaves "47".
    EXPECT_EQ(describe(invoice, 2), "47");
    EXPECT_EQ(describe(test::makeDocument(office.invoice)), "INVOICE");
    EXPECT_EQ(describe(test::makeFolder(office.blockedClass)), "New folder");
    EXPECT_EQ(describe(office.inbox), "ADMIN Inbox");
    EXPECT_EQ(describe(ItemId::fromText("ZZZZZZZZZZZZZZZZ")), "failed");
}

} // namespace
} // namespace lumaris
