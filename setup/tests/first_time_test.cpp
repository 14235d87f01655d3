// The first-time set-up, run unattended on a machine whose services run.
#include "outside/item-manager/settings.h"
#include "platform/kernel/file.h"
#include "platform/kernel/profile.h"
#include "platform/window/system.h"
#include "tests/support/office.h"
#include "tests/support/store_machine.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

constexpr const char* kClassFile = "C:\\LUMARIS\\QORTCLAS.TVQ";
constexpr const char* kUserFile = "C:\\LUMARIS\\QORTUSER.TVQ";

class FirstTimeSetUp : public StoreMachine {
protected:
    void install() override
    {
        const kernel::Profile user = kernel::Profile::user();
        user.writeText("QORT", "PATH", "C:\\LUMARIS\\");
        user.writeText("QORT", "CSD_DB_VERSION", "4.0");
        oim::writeInitialSettings();
    }

    static void write(const char* path, std::string_view contents)
    {
        ASSERT_EQ(kernel::writeWholeFile(path, contents), kernel::Error::None);
    }

    static Outcome setUp(const kernel::Arguments& arguments = {"-D", "C:"})
    {
        return run("QORTNEW", arguments,
                   {.environment = {std::string{win::kUnattendedVariable} + "=1"}, .captureErrors = true});
    }

    static std::string mark() { return kernel::Profile::user().readText("QORT", "QORTNEW"); }

    static bool databaseExists()
    {
        LmsStatus status;
        const Code code = oim::logOn(oim::Role::Desktop, oim::kLogonShared, &status);
        if (code == Code::Ok)
            callSync(OIMLOGOFF, &status);
        return code == Code::Ok;
    }
};

TEST_F(FirstTimeSetUp, DefinesTheClassAndTheUsersOfTheFilesAndRunsOnce)
{
    // Each kind of field keeps what a form audits: a range, a length, or for a date and a time nothing.
    using oim::AttrType;
    struct Field {
        const char* line;
        AttrType type;
        u16 length;
        const char* maximum;
        const char* minimum;
    };
    const Field fields[] = {
        {"QTY|999|1|2", AttrType::Integer, 0, "999", "1"},
        {"RATE|5|0|3", AttrType::Real, 0, "5", "0"},
        {"WHEN|7|3|5", AttrType::Date, 0, "0", "0"},
        {"AT|7|3|6", AttrType::Time, 0, "0", "0"},
        {"CODE|9||1", AttrType::Text, 9, "9", "0"},
        {"ODD|40|2|9", AttrType::Text, oim::kDefaultTextLength, "40", "2"},
    };
    std::string classFile = "PARCEL\nPAR\n  SENDER  \n";
    for (const Field& field : fields)
        classFile += std::string{field.line} + "\n";
    for (int at = 0; at < 60; ++at)
        classFile += "FIELD" + std::to_string(at) + "|12|1|8\n";
    write(kClassFile, classFile);
    write(kUserFile, "ADMIN|secret|Y\nNINECHARS||y\n");
    const Outcome outcome = setUp();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_THAT(outcome.output, ::testing::HasSubstr("is ready"));
    EXPECT_THAT(mark(), ::testing::StartsWith("4.0 "));
    EXPECT_FALSE(kernel::pathExists(kClassFile));
    EXPECT_FALSE(kernel::pathExists(kUserFile));

    joinOffice();
    oim::Reply classes;
    requireOk(classes.call(OIMENUMERATECLASSES, oim::kAllSystems));
    oim::Reply parcel;
    requireOk(parcel.call(OIMGETCLASSINFO, classes.list<oim::ClassId>().back()));
    EXPECT_STREQ(parcel.as<oim::ClassInfo>()->szName, "PARCEL");
    EXPECT_EQ(parcel.as<oim::ClassInfo>()->attrs.size(), 50U);
    for (size_t at = 0; at < std::size(fields); ++at) {
        const oim::AttrId id = parcel.as<oim::ClassInfo>()->attrs[at].usAttrId;
        oim::Reply attribute;
        requireOk(attribute.call(OIMGETATTRINFO, id));
        EXPECT_EQ(attribute.as<oim::AttrInfo>()->usType, fields[at].type) << fields[at].line;
        EXPECT_EQ(attribute.as<oim::AttrInfo>()->usLength, fields[at].length) << fields[at].line;
        EXPECT_EQ(profileValue(profile::attributeSection(id), profile::Name::Maximum), fields[at].maximum)
            << fields[at].line;
        EXPECT_EQ(profileValue(profile::attributeSection(id), profile::Name::Minimum), fields[at].minimum)
            << fields[at].line;
    }
    u16 number = 0;
    LmsStatus status;
    EXPECT_EQ(oim::findUser("NINECHAR", number, &status), Code::Ok);
    EXPECT_EQ(profileValue(profile::userSection(number), profile::Name::AccessLevel), "3");
    oim::Reply workbaskets;
    requireOk(workbaskets.call(OIMENUMERATEWORKBASKETS, oim::kAllSystems));
    EXPECT_EQ(workbaskets.aux(), 2U);
    callOim(OIMLOGOFF);

    // Asked whether to set up again, an unattended run never says yes.
    const std::string first = mark();
    EXPECT_EQ(setUp().exitCode, 0);
    EXPECT_EQ(mark(), first);
    EXPECT_TRUE(databaseExists());
}

TEST_F(FirstTimeSetUp, AFailureRemovesTheDatabaseAndTheMarkButKeepsTheFiles)
{
    const std::pair<const char*, std::function<void()>> failures[] = {
        {"a class file without a short name", [] { write(kClassFile, "PARCEL\n\nSENDER\nSENDER|12|1|8\n"); }},
        {"a user without a flag", [] { write(kUserFile, "ADMIN|secret\n"); }},
        {"no version in the profile", [] { kernel::Profile::user().removeKey("QORT", "CSD_DB_VERSION"); }},
        {"no password for the system-delivery user",
         [] { kernel::Profile::settings().removeKey("SystemDelivery", "Password"); }},
    };
    for (const auto& [what, prepare] : failures) {
        install();
        kernel::deleteFile(kClassFile);
        kernel::deleteFile(kUserFile);
        prepare();
        const Outcome outcome = setUp();
        EXPECT_EQ(outcome.exitCode, 0) << what;
        EXPECT_THAT(outcome.output, ::testing::HasSubstr("could not be set up")) << what;
        EXPECT_EQ(mark(), "") << what;
        EXPECT_FALSE(databaseExists()) << what;
        EXPECT_EQ(kernel::pathExists(kUserFile), std::string_view{what} == "a user without a flag") << what;
    }
}

TEST_F(FirstTimeSetUp, TheShortBeginFileReplacesTheLongOneOnlyAfterAGoodCopy)
{
    write("C:\\QORTBEGN.CMD", "long");
    ASSERT_EQ(setUp({"/b", "c:", "-D", "C:"}).exitCode, 0);
    EXPECT_EQ(kernel::readWholeFile("C:\\QORTBEGN.CMD").valueOr(""), "long") << "there was nothing to copy";

    write("C:\\QORTBEGN.SHT", "short");
    kernel::Profile::user().removeKey("QORT", "QORTNEW");
    ASSERT_EQ(setUp({"/b", "c:", "-D", "C:"}).exitCode, 0);
    EXPECT_EQ(kernel::readWholeFile("C:\\QORTBEGN.CMD").valueOr(""), "short");
    EXPECT_FALSE(kernel::pathExists("C:\\QORTBEGN.SHT"));
}

// Unattended, no one would answer the data-drive question, so the set-up ends at once and says what to give.
TEST_F(FirstTimeSetUp, UnattendedWithoutAValidDataDriveItEndsAndSaysHowToGiveOne)
{
    for (const kernel::Arguments& arguments : {kernel::Arguments{}, kernel::Arguments{"-D", "E"}}) {
        const Outcome outcome = setUp(arguments);
        EXPECT_EQ(outcome.exitCode, 0) << arguments.size();
        EXPECT_THAT(outcome.output, ::testing::HasSubstr("QORTNEW -D C:")) << arguments.size();
        EXPECT_EQ(mark(), "");
        EXPECT_FALSE(databaseExists());
    }
}

class WithoutServices : public BaseMachine {};

TEST_F(WithoutServices, ASetUpStartedByHandSaysSoAtOnce)
{
    const Outcome outcome =
        run("QORTNEW", {},
            {.environment = {std::string{win::kUnattendedVariable} + "=1"}, .captureErrors = true});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.output, ::testing::HasSubstr("does not answer"));
}

} // namespace
} // namespace lumaris::test
