// The coded-data utilities: storage targets, unique names, trees and national formats.
#include "codeddata/utility/files.h"
#include "codeddata/utility/national.h"
#include "codeddata/utility/store_lookups.h"
#include "codeddata/utility/text.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "tests/support/desktop_machine.h"
#include "tests/support/store_machine.h"

#include <unistd.h>

namespace lumaris::test {
namespace {

using coded::TargetResult;

class StorageTargets : public StoreMachine {};

// The table fixes which source decides the target and which code a bad one gives. A serial must
// have the form of two parts with a colon: " 0001:0002 " is read despite its blanks but matches no
// volume, while "12345678" is malformed. A path needs its colon and an existing drive. In the last
// two cases an unknown volume name is an error even when a usable path is given.
TEST_F(StorageTargets, TheTargetComesFromTheArgumentsTheEnvironmentOrTheFirstVolume)
{
    const VolumeEntry volume = defaultVolume();
    struct Case {
        coded::StorageTarget given;
        bool pathRule;
        TargetResult result;
    };
    const Case cases[] = {
        {{}, false, TargetResult::Resolved},
        {{.volumeName = volume.szName, .serialText = " 0001:0002 "}, false, TargetResult::NoSuchVolume},
        {{.volumeName = volume.szName, .serialText = "12345678"}, false, TargetResult::BadSerial},
        {{.volumePath = "C:"}, true, TargetResult::Resolved},
        {{.volumePath = "C"}, true, TargetResult::BadPath},
        {{.volumePath = "Q:\\"}, true, TargetResult::BadPath},
        {{.volumePath = "C:\\DATA", .volumeSubPath = "DATA"}, true, TargetResult::BadSubPath},
        {{.groupName = "NOSUCH"}, false, TargetResult::NoSuchGroup},
        {{.volumeName = "NOSUCH"}, true, TargetResult::NoSuchVolume},
        {{.volumeName = "NOSUCH", .volumePath = "C:\\"}, true, TargetResult::NoSuchVolume},
    };
    for (const Case& test : cases) {
        // The call fills in the target, so it works on a copy and the given values remain for the
        // failure message.
        coded::StorageTarget target = test.given;
        LmsStatus status;
        std::string failedCall;
        EXPECT_EQ(coded::resolveStorageTarget(test.pathRule, false, target, status, failedCall), test.result)
            << test.given.volumeName << '|' << test.given.serialText << '|' << test.given.volumePath;
        // Whatever was given, a resolved target has volume name, serial and group filled in. For
        // "C:" they are found from the path alone.
        if (test.result == TargetResult::Resolved) {
            EXPECT_EQ(target.volumeName, volume.szName);
            EXPECT_EQ(target.serial, volume.ulSerial);
            EXPECT_EQ(target.groupId, kDefaultStorageGroup);
        }
    }

    ASSERT_EQ(kernel::setMachineVariable("LM2IMP-VOLPATH", "C:\\DATA\\"), kernel::Error::None);
    coded::StorageTarget fromEnvironment;
    LmsStatus status;
    std::string failedCall;
    ASSERT_EQ(coded::resolveStorageTarget(true, false, fromEnvironment, status, failedCall),
              TargetResult::Resolved);
    EXPECT_EQ(fromEnvironment.volumePath, "C:\\DATA\\");
    // The sub-path is the volume path without its drive, with the leading backslash kept. The
    // table above refuses "DATA", which lacks it.
    EXPECT_EQ(fromEnvironment.volumeSubPath, "\\DATA\\");
}

class Files : public BaseMachine {};

// Numbers 0 and 2 are taken, so the first call gives 1 and the second 3. The second result also
// proves that uniqueFile creates the file it names; otherwise 1 would still be free.
TEST_F(Files, UniqueNamesTakeTheFirstFreeNumberAndGiveUpOnADirectoryThatRefuses)
{
    ASSERT_EQ(kernel::makeDirectories("C:\\COPIES"), kernel::Error::None);
    ASSERT_EQ(kernel::writeWholeFile("C:\\COPIES\\00000000.TMP", ""), kernel::Error::None);
    ASSERT_EQ(kernel::writeWholeFile("C:\\COPIES\\00000002.TMP", ""), kernel::Error::None);
    std::string name;
    ASSERT_EQ(coded::uniqueFile("C:\\COPIES", {}, "TMP", name), kernel::Error::None);
    EXPECT_EQ(name, "C:\\COPIES\\00000001.TMP");
    ASSERT_EQ(coded::uniqueFile("C:\\COPIES", {}, "TMP", name), kernel::Error::None);
    EXPECT_EQ(name, "C:\\COPIES\\00000003.TMP");
    ASSERT_EQ(coded::uniqueDirectory({}, "TMP", "", name), kernel::Error::None);
    EXPECT_TRUE(kernel::fileStatus(name)->isDirectory());

    // The host refuses every new name there, also to its administrator.
    EXPECT_EQ(coded::uniqueFile("H:\\sys", {}, "TMP", name), kernel::Error::AccessDenied);

    ASSERT_EQ(kernel::makeDirectories("C:\\COPIES\\SUB\\DEEPER"), kernel::Error::None);
    ASSERT_EQ(kernel::writeWholeFile("C:\\COPIES\\SUB\\DEEPER\\A", ""), kernel::Error::None);
    ASSERT_EQ(::symlink("/", (*kernel::hostPath("C:\\COPIES\\SUB\\ROOT")).c_str()), 0);
    coded::WalkCounts counts;
    std::vector<std::string> names;
    // The callback returns 0 to let the walk go on, and the walk then returns 0 itself.
    ASSERT_EQ(coded::walk(
                  "C:\\COPIES", "*", 0, coded::kDescend,
                  [&](coded::WalkEvent event, const std::string&, const std::string& relative,
                      const kernel::FileStatus*) {
                      if (event == coded::WalkEvent::File)
                          names.push_back(relative);
                      return 0;
                  },
                  counts),
              0);
    // COPIES itself counts, along with SUB and DEEPER.
    EXPECT_EQ(counts.directories, 3U);
    EXPECT_EQ(names, (std::vector<std::string>{"00000000.TMP", "00000001.TMP", "00000002.TMP", "00000003.TMP",
                                               "SUB\\ROOT", "SUB\\DEEPER\\A"}))
        << "the link is a file, and is not followed";
    // The tree contains a link to the host's root, so deleting must remove the link and not go
    // through it.
    EXPECT_EQ(coded::deleteTree("C:\\COPIES"), kernel::Error::None);
    EXPECT_FALSE(kernel::pathExists("C:\\COPIES"));
    EXPECT_TRUE(kernel::pathExists("H:\\"));
}

// With a twelve-hour clock, P adds 12 except at 12, and A turns 12 into 0. The limit on hours is
// two digits and not 23: 87 and 12 make 99, which passes, while 99 and 12 make 111, which does
// not. Minutes are required, and missing seconds become 00.
TEST_F(Files, DatesAndTimesAreReadInTheCountrysWay)
{
    const std::pair<const char*, std::optional<std::string>> twelveHours[] = {
        {"12:30 P", "12:30:00"},   {"12:30 A", "00:30:00"},  {"1:05 PM", "13:05:00"},
        {"11:59:58a", "11:59:58"}, {"3:00 X", std::nullopt}, {"3", std::nullopt},
        {"100:00", std::nullopt},  {"13:00 A", "13:00:00"},  {"99:00 P", std::nullopt},
        {"87:00 P", "99:00:00"},
    };
    for (const auto& [text, expected] : twelveHours)
        EXPECT_EQ(coded::normaliseTime(text), expected) << text;
    // This setting selects the 24-hour clock, where a trailing P is an error.
    setNational("iTime", "1");
    EXPECT_EQ(coded::normaliseTime("23:59"), "23:59:00");
    EXPECT_EQ(coded::normaliseTime("11:00 P"), std::nullopt);

    // The day now comes first, so 3.4.95 is 3 April, and the result is written as month, day and
    // four-digit year. A year of two digits is taken as 19xx. The separator must be the one that
    // is set, and nothing may follow the year.
    setNational("iDate", "1");
    setNational("sDate", ".");
    EXPECT_EQ(coded::normaliseDate("3.4.95"), "04/03/1995");
    EXPECT_EQ(coded::normaliseDate("3.4.2095"), "04/03/2095");
    EXPECT_EQ(coded::normaliseDate("3/4/95"), std::nullopt);
    EXPECT_EQ(coded::normaliseDate("3.4.95x"), std::nullopt);
}

// A result of 0 means equal. The asterisk matches the rest of the text, but a question mark needs
// a character to stand for, so "ADM?" does not match "ADM". With kCompareLength the last argument
// limits the comparison, here to the first five characters.
TEST(Compare, WildcardsMatchTheRestOrOneCharacter)
{
    EXPECT_EQ(coded::compareText("ADMIN Inbox", "admin*", coded::kIgnoreCase | coded::kWildcards), 0);
    EXPECT_EQ(coded::compareText("ADMIN", "ADMI?", coded::kIgnoreCase | coded::kWildcards), 0);
    EXPECT_NE(coded::compareText("ADM", "ADM?", coded::kIgnoreCase | coded::kWildcards), 0);
    EXPECT_NE(coded::compareText("ADMIN", "admin", 0), 0);
    EXPECT_EQ(coded::compareText("ADMINISTRATION", "ADMIN", coded::kCompareLength, 5), 0);
}

} // namespace
} // namespace lumaris::test
