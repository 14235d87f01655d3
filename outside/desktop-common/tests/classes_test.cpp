/*
 * Loads a ClassBlock from classes, attributes and profile settings, and compares the class list,
 * the attribute entries and the form fields that come out. A test first writes its settings, then
 * calls load, which puts the class and the user into the block and fills it in two steps. Field 0
 * is the field for the class itself, so an attribute's place in the form counts from 1, and -1
 * means that it has none.
 */
#include "outside/desktop-common/classes.h"
#include "outside/desktop-common/profile.h"
#include "tests/support/desktop_machine.h"

#include <gmock/gmock.h>

namespace lumaris {
namespace {

using profile::Name;
using testing::ElementsAre;

class Classes : public test::DesktopMachine {
protected:
    void SetUp() override
    {
        // The base goes first, since the attributes of the office are used just below.
        DesktopMachine::SetUp();
        supplier = test::makeAttribute("SUPPLIER", oim::AttrType::Text, 30);
        copies = test::makeAttribute("COPIES", oim::AttrType::Integer);
        // The order here is the order of block.attrs(), on which the expected columns of the tests
        // rely.
        letter = test::makeClass(
            "LETTER", {office.number, supplier, office.amount, copies, office.due, office.receivedAt});
    }

    // Bounds belong to the attribute, not to a class, and are written with a decimal point
    // whatever the national settings are.
    static void setBounds(oim::AttrId attribute, const char* minimum, const char* maximum)
    {
        profile::write(profile::attributeSection(attribute), Name::Minimum, minimum);
        profile::write(profile::attributeSection(attribute), Name::Maximum, maximum);
    }

    // A failed ASSERT leaves only this helper; the test that called it goes on.
    void load(u16 user)
    {
        block.usCurClass = letter;
        block.usUserNumber = user;
        ASSERT_TRUE(LibLoadClassInfo(block, nullptr));
        ASSERT_TRUE(LibLoadClassAttrs(block, nullptr));
    }

    // One line for each field, so that a mismatch shows the whole field, as in "AMOUNT type 3
    // length 24 [0..99,5]".
    std::vector<std::string> fieldSummaries() const
    {
        std::vector<std::string> lines;
        for (const FormFieldDef& f : block.fields())
            lines.push_back(std::string{f.label} + " type " + std::to_string(toNumber(f.type)) + " length " +
                            std::to_string(f.length) + " [" + f.minimum + ".." + f.maximum + "]");
        return lines;
    }

    oim::AttrId supplier = 0;
    oim::AttrId copies = 0;
    oim::ClassId letter = 0;
    ClassBlock block;
};

TEST_F(Classes, TheListLeavesOutTheSpecialClassesAndIsSearchedInAnyCase)
{
    load(office.admin);
    ASSERT_EQ(block.classes().size(), 2U);
    EXPECT_STREQ(block.classes()[0].szTitle, "INVOICE (INV)");
    EXPECT_EQ(block.usPendingClass, office.pendingClass);
    EXPECT_EQ(block.usBlockedClass, office.blockedClass);
    EXPECT_EQ(block.usSpareClass, office.spareClass);

    // The name, the code and the whole title each find the class. A mere beginning such as "LETT"
    // does not, and an empty text finds nothing.
    for (const char* text : {"letter", "Let", "letter (let)"})
        EXPECT_EQ(LibFindClass(block.classes(), text), &block.classes()[1]) << text;
    for (const char* text : {"", "LETT", "To be indexed"})
        EXPECT_EQ(LibFindClass(block.classes(), text), nullptr) << text;
}

TEST_F(Classes, FieldsComeFromTheAttributeRecords)
{
    test::setNational("sDecimal", ",");
    // The setting overrides the usual field type of a text: NUMBER becomes type 8, while SUPPLIER,
    // which has no such setting, stays 7.
    profile::write(profile::attributeSection(office.number), Name::FieldType, toNumber(FieldType::Extended));
    setBounds(office.number, "2", "10");
    // A maximum of 0 does not reach the field, which shows the attribute's length of 30 instead.
    setBounds(supplier, "1", "0");
    setBounds(office.amount, "0", "99.5");
    load(office.admin);
    EXPECT_THAT(fieldSummaries(),
                ElementsAre("Index class type 100 length 32 [1..32]", "NUMBER type 8 length 12 [2..10]",
                            "SUPPLIER type 7 length 30 [1..30]", "AMOUNT type 3 length 24 [0..99,5]",
                            "COPIES type 2 length 16 [..]", "DUE type 5 length 10 [..]",
                            "Received at type 6 length 11 [..]"));
}

TEST_F(Classes, TheUsersListOrdersTheFieldsAndElseTheClasssDoes)
{
    const auto listOf = [](std::initializer_list<oim::AttrId> attributes) {
        std::string list;
        for (const oim::AttrId attribute : attributes)
            list += std::to_string(attribute) + ",";
        return list;
    };
    const auto column = [&](auto member) {
        std::vector<int> values;
        for (const ClassAttrEntry& attr : block.attrs())
            values.push_back(attr.*member);
        return values;
    };
    // DUE comes first and gets place 1; the source is no attribute of LETTER and takes no place;
    // NUMBER gets 2; the second DUE is ignored. With the class field that makes three fields.
    profile::write(profile::classOfUserSection(letter, office.admin), Name::FormAttrs,
                   listOf({office.due, office.source, office.number, office.due}));
    profile::write(profile::classSection(letter), Name::FormAttrs, listOf({supplier}));
    // Required attributes come from the class even where the user has a list of his own. AMOUNT is
    // marked although it has no place in his form.
    profile::write(profile::classSection(letter), Name::RequiredAttrs,
                   listOf({office.number, office.amount}));

    load(office.admin);
    EXPECT_THAT(column(&ClassAttrEntry::sField), ElementsAre(2, -1, -1, -1, 1, -1));
    EXPECT_THAT(column(&ClassAttrEntry::fRequired), ElementsAre(1, 0, 1, 0, 0, 0));
    ASSERT_EQ(block.fields().size(), 3U);
    EXPECT_STREQ(block.fields()[1].label, "DUE");

    // With no list under this user, the class's own list applies, and SUPPLIER alone gets a place.
    constexpr u16 kUserWithoutLists = 77;
    load(kUserWithoutLists);
    EXPECT_THAT(column(&ClassAttrEntry::sField), ElementsAre(-1, 1, -1, -1, -1, -1));
}

TEST_F(Classes, AClassWithoutAttributesHasTheClassFieldAndAFailureKeepsTheLists)
{
    load(office.admin);
    block.usCurClass = office.blockedClass;
    ASSERT_TRUE(LibLoadClassAttrs(block, nullptr));
    EXPECT_TRUE(block.attrs().empty());

    ErrorChain chain = 0;
    // No class has this number. The call fails and the block keeps what the blocked class left in
    // it: the class field alone.
    block.usCurClass = 999;
    EXPECT_FALSE(LibLoadClassAttrs(block, &chain));
    EXPECT_EQ(test::loggedChain(chain).back().calledCode, toNumber(Code::UnknownClass));
    EXPECT_EQ(block.fields().size(), 1U);
}

} // namespace
} // namespace lumaris
