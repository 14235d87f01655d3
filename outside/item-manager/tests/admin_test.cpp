/*
 * Runs the admin commands of the `lumaris` program, then reads the profile or logs on to see what
 * they really stored. The password travels in the environment, never among the arguments. Each
 * test starts from the furnished office, which already has users 1 and 2, so the next user added
 * is number 3.
 */
#include "outside/item-manager/password.h"
#include "outside/item-manager/settings.h"
#include "outside/item-manager/tests/fixture.h"

namespace lumaris::test {
namespace {

using profile::Name;
using ::testing::ContainsRegex;

class OfficeAdminTest : public ItemManagerTest {
protected:
    // The default entry is the bare variable name without a value. A caller that gives a password
    // passes the whole entry, such as `LUMARIS_PASSWORD=tulip`.
    static Outcome admin(kernel::Arguments arguments, const std::string& password = "LUMARIS_PASSWORD")
    {
        arguments.insert(arguments.begin(), "admin");
        return run("lumaris", arguments, {.environment = {password}});
    }

    // A failing exit code is recorded with the output, but the test goes on and still gets the
    // text.
    static std::string mustRun(const kernel::Arguments& arguments,
                               const std::string& password = "LUMARIS_PASSWORD")
    {
        const Outcome outcome = admin(arguments, password);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        return outcome.output;
    }

    // A user without a verifier entry is compared with an empty text, so an absent profile value
    // is never dereferenced.
    static bool hasPassword(u16 user, const std::string& password)
    {
        return matchesVerifier(password,
                               profileValue(profile::userSection(user), Name::Verifier).value_or(""));
    }
};

TEST_F(OfficeAdminTest, AUserIsAddedWholeOrNotAtAll)
{
    EXPECT_EQ(mustRun({"user", "add", "BEA", "--higher-rights"}, "LUMARIS_PASSWORD=tulip"), "");
    // Set as `tulip` and matched as `TULIP`: letter case does not count in a user's password.
    EXPECT_TRUE(hasPassword(3, "TULIP"));
    EXPECT_THAT(mustRun({"user", "list"}), ContainsRegex("BEA +3 +3 +User_3"));
    EXPECT_THAT(mustRun({"workbasket", "list"}), ContainsRegex("BEA Inbox +0 +100"));

    // The name that CARL's inbox would need is taken beforehand. The three refused adds (taken
    // inbox, same name in other case, nine-character password) must leave the list of users at
    // 1,2,3.
    makeWorkbasket("CARL Inbox");
    EXPECT_THAT(admin({"user", "add", "CARL"}).output, HasSubstr("\"CARL Inbox\" is taken"));
    EXPECT_EQ(admin({"user", "add", "bea"}).exitCode, 1);
    EXPECT_EQ(admin({"user", "add", "DORA"}, "LUMARIS_PASSWORD=123456789").exitCode, 1);
    EXPECT_EQ(profileValue(Name::Directory, Name::AllUsers), "1,2,3");
}

TEST_F(OfficeAdminTest, PasswordsCanBeChanged)
{
    const std::string told = mustRun({"user", "password", "admin"});
    // The new password is cut out of the message: the 4 skips the characters of " is ", and the
    // length limit drops whatever follows the password.
    EXPECT_TRUE(hasPassword(office_.admin, told.substr(told.find(" is ") + 4, kLongestUserText))) << told;
    EXPECT_THAT(mustRun({"desktop", "show", "User_2"}), HasSubstr("Verifier=(not shown)"));
    EXPECT_EQ(admin({"desktop", "set", "User_2", "Verifier", "plain"}).exitCode, 1);

    mustRun({"identity", "password", "TORVEKS"}, "LUMARIS_PASSWORD=rose");
    // The identity's password must change in two places: the logon settings return it, and the
    // database accepts a logon with it.
    EXPECT_EQ(logonSettings(Role::Import).identity.password, "rose");
    EXPECT_EQ(callOim(OIMLOGON, kDefaultDatabase, kSystemName, "TORVEKS", "rose", kLogonShared), Code::Ok);
    EXPECT_EQ(admin({"identity", "password", "NOBODY"}).exitCode, 1);
}

TEST_F(OfficeAdminTest, AClassCanBeGivenAWorkflowAndFolders)
{
    mustRun({"workbasket", "add", "Pr\u00FCfung", "--limit", "0", "--user", "admin"});
    mustRun({"workflow", "add", "Approval", "PR\u00DCFUNG", "admin inbox"});
    EXPECT_THAT(mustRun({"workflow", "list"}), HasSubstr("Pr\u00FCfung, ADMIN Inbox"));
    EXPECT_THAT(admin({"workflow", "add", "Lost", "Nowhere"}).output, HasSubstr("no workbasket \"Nowhere\""));

    const ClassId customer = makeClass("Customer", {office_.number});
    const profile::Path section = profile::classSection(office_.invoice);
    mustRun({"class", "workflow", "invoice", "approval", "5"});
    mustRun({"class", "folders", "invoice", "customer", "number"});
    // `due` is no attribute of Customer, which was made with the number alone. The checks below
    // also show that this refusal left the folder settings of the command before it in place.
    EXPECT_EQ(admin({"class", "folders", "invoice", "customer", "due"}).exitCode, 1);
    EXPECT_EQ(profileValue(section, Name::RouteByWorkflow), "1");
    EXPECT_EQ(profileValue(section, Name::Workflow), "1");
    EXPECT_EQ(profileValue(section, Name::Priority), "5");
    EXPECT_EQ(profileValue(section, Name::FolderClass), std::to_string(customer));
    EXPECT_EQ(profileValue(section, Name::FolderKeyAttr), std::to_string(office_.number));

    mustRun({"desktop", "set", "Documents", "PageEditing", "1"});
    EXPECT_EQ(mustRun({"desktop", "show", "Documents", "PageEditing"}), "1\n");
    mustRun({"desktop", "remove", "Documents", "PageEditing"});
    EXPECT_EQ(profileValue(Name::Documents, Name::PageEditing), std::nullopt);
}

} // namespace
} // namespace lumaris::test
