// The index rules of LM2EFP.PRO, as the item manager applies them through the exits.
#include "outside/desktop-common/network_users.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/window/driver.h"
#include "tests/support/desktop_machine.h"
#include "tests/support/isolation.h"

#include <atomic>

namespace lumaris::test {
namespace {

using oim::AttrType;

class IndexRules : public DesktopMachine {
protected:
    void install() override { oim::setExitModule("LM2EFP"); }

    static void writeRules(std::string_view rules)
    {
        const std::string path = kernel::pathFromHost(scratchDirectory() + "/LM2EFP.PRO");
        ASSERT_EQ(kernel::writeWholeFile(path, rules), kernel::Error::None);
    }

    static Code save(const ItemId& item, const Values& values)
    {
        oim::Reply reply;
        requireOk(reply.call(OIMOPENITEM, item, oim::ItemAccess::Update));
        const oim::ItemHandle handle = reply.aux();
        for (const auto& [attribute, value] : values)
            mustCall(OIMWRITEITEMATTR, handle, attribute, value.c_str());
        const Code saved = callOim(OIMSAVEITEM, handle);
        mustCall(OIMCLOSEITEM, handle, oim::CloseMode::Discard);
        return saved;
    }
};

std::string hostUser()
{
    NetworkUser user{};
    u16 total = 0;
    KwlListUsers(UserScope::Local, &user, 1, &total);
    return user.szUserId;
}

TEST_F(IndexRules, ASavedItemGetsDefaultsCopiesAndItsLockedValuesBack)
{
    const oim::AttrId clerk = makeAttribute("CLERK", AttrType::Text, 4);
    const oim::AttrId copy = makeAttribute("COPY", AttrType::Text, 12);
    const oim::AttrId locked = makeAttribute("LOCKED", AttrType::Text, 12);
    const oim::AttrId user = makeAttribute("USER", AttrType::Text, 12);
    const oim::AttrId count = makeAttribute("COUNT", AttrType::Integer);
    const oim::AttrId remote = makeAttribute("REMOTE", AttrType::Text, 12);
    const oim::ClassId checked =
        makeClass("CHECKED", {office.number, clerk, copy, locked, user, office.due, count, remote});
    writeRules("* Rules for checked invoices\n"
               "  FIELDSET CHECKED, CLERK, 'nobody at all'\n"
               "FIELDSET checked, COUNT, 12345678901234567890123\n"
               "FIELDCOPY CHECKED,NUMBER,COPY\n"
               "FIELDCOPY CHECKED, creation_date, DUE\n"
               "FIELDLOCK \"CHECKED\" , LOCKED\n"
               "\n"
               "SETLANID CHECKED,USER,\n"
               "SETLANID CHECKED,REMOTE,NOWHERE\n");
    const ItemId item = makeDocument(
        checked, {{office.number, "4711"}, {locked, "kept"}, {clerk, "Anna"}, {remote, "as it was"}});
    ASSERT_EQ(save(item, {{locked, "changed"}, {clerk, " "}, {copy, "old"}}), Code::Ok);

    EXPECT_EQ(valueOf(item, clerk), "nobo") << "cut to the attribute's length";
    EXPECT_EQ(valueOf(item, count), "1234567890123456") << "cut to the digits of the largest value";
    EXPECT_EQ(valueOf(item, copy), "4711") << "a copy overwrites";
    EXPECT_EQ(valueOf(item, office.due).size(), 10U);
    EXPECT_EQ(valueOf(item, locked), "kept");
    EXPECT_EQ(valueOf(item, user), hostUser().substr(0, 12));
    EXPECT_EQ(valueOf(item, remote), "as it was") << "nobody is logged on at that node";

    ASSERT_EQ(save(item, {{clerk, "Bert"}}), Code::Ok);
    EXPECT_EQ(valueOf(item, clerk), "Bert") << "a default does not overwrite";
}

TEST_F(IndexRules, AFullWorkbasketSendsItsItemsToTheTargetsInTurn)
{
    const ItemId full = makeWorkbasket("Full", 0);
    const ItemId first = makeWorkbasket("First");
    const ItemId second = makeWorkbasket("Second");
    const ItemId checking = makeWorkbasket("Checking");
    makeWorkflow("Check", {checking, first});
    writeRules("WFSTART Full, INVOICE, NUMBER, 9*, Check\n"
               "WFSTART Full,,,, First, Second\n");

    std::vector<ItemId> routed;
    for (int at = 0; at < 3; ++at) {
        const ItemId item = makeDocument(office.invoice, {{office.number, std::to_string(at)}});
        putInWorkbasket(full, item);
        routed.push_back(workbasketOf(item));
    }
    EXPECT_EQ(routed, (std::vector<ItemId>{first, second, first}));

    const ItemId urgent = makeDocument(office.invoice, {{office.number, "999"}});
    putInWorkbasket(full, urgent);
    EXPECT_EQ(workbasketOf(urgent), checking);
    EXPECT_EQ(infoOf(urgent).usWorkflowState, oim::WorkflowState::InWorkflow);
}

TEST_F(IndexRules, AFileWithAWrongLineTakesNoRuleAndIsReadAgainAtTheNextCall)
{
    const ItemId item = makeDocument(office.invoice, {{office.number, "1"}});
    const oim::AttrId note = makeAttribute("NOTE");
    const oim::ClassId noted = makeClass("NOTED", {office.number, note});
    const ItemId other = makeDocument(noted, {{office.number, "2"}});
    makeWorkbasket("Held");

    const std::pair<std::string, std::string> wrong[] = {
        {"FIELDSET NOTED, NOTE, 'x'\nUNKNOWN NOTED\n", "EFP00012"},
        {"FIELDSET NOTED\n", "EFP00016"},
        {"FIELDSET NOTED, NOSUCH, 1\n", "EFP00017"},
        {"FIELDSET NOCLASS, NOTE, 1\n", "EFP00015"},
        {"FIELDSET NOTED, NOTE\n", "EFP00018"},
        {"FIELDSET NOTED, NOTE, 1, 2\n", "EFP00013"},
        {"WFSTART NOSUCH,,,,First\n", "EFP00024"},
        {"WFSTART Held,, NOTE,, Held\n", "EFP00017"}, // an attribute belongs to no class
        {"FIELDCOPY NOTED, NOTE\n", "EFP00021"},
    };
    // The exit runs in the saving process and shows its box there, so the save waits on a thread of its own.
    const win::Driver driver;
    const win::Driver::Thread saver;
    for (const auto& [rules, message] : wrong) {
        SCOPED_TRACE(rules);
        writeRules(rules);
        std::atomic<Code> saved = Code::Ok;
        saver.run([&, item = other] { saved = save(item, {{note, " "}}); });
        const auto box = driver.waitForBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text.substr(0, 10), message + ": ") << box->text;
        EXPECT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
        EXPECT_TRUE(driver.waitUntil([&] { return saved != Code::Ok; }));
        EXPECT_EQ(saved, Code::ExitRefused);
    }
    writeRules("FIELDSET NOTED, NOTE, filled\n");
    EXPECT_EQ(save(item, {{office.number, "3"}}), Code::Ok);
    EXPECT_EQ(save(other, {{note, ""}}), Code::Ok);
    EXPECT_EQ(valueOf(other, note), "filled");
}

} // namespace
} // namespace lumaris::test
