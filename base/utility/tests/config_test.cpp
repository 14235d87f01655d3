/*
 * Checks the configuration calls from the outside, by writing values, reading them back and
 * comparing code and text together. ConfigTest works on the stores of one machine. WorkstationTest
 * gives the machine another identity, so that global settings travel over a pipe to HQ, where
 * either the real server process or a thread of the test answers. The last test turns this round
 * and sends hand-made requests to the real server. The calls made through the fixture share one
 * status, so a check on its fields must come before the next call.
 */
#include "base/utility/config.h"
#include "base/utility/config/request.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/thread.h"
#include "tests/support/base_machine.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <atomic>
#include <functional>

namespace lumaris::test {
namespace {

using namespace std::string_literals;
using kernel::Pipe;

constexpr u16 kAllStores = kLocal | kProductProfile | kUserProfile | kSystemProfile;
constexpr const char* kProfileFile = "C:\\LUMARIS\\QORNLMS.INI";

class ConfigTest : public BaseMachine {
protected:
    using Answer = std::pair<Code, std::string>;

    /// The text has the length that the call reported.
    Answer read(u16 location, const char* key, const char* defaultText = nullptr, u32 size = 64,
                const char* application = "App")
    {
        // The filler shows up in the text if a call reports more bytes than it has written.
        std::vector<char> buffer(size, 'x');
        const Code code = callSync(LmsReadConfigString, &status, location, application, key, defaultText,
                                   buffer.data(), size);
        // Cut by the reported length and not at a NUL. A stored string therefore compares with its
        // NUL, as "text\0", and a default without it, as "abc".
        return {code, {buffer.data(), status.ulValue}};
    }

    Code write(u16 location, const char* key, const char* text)
    {
        return callSync(LmsWriteConfigString, &status, location, "App", key, text);
    }

    LmsStatus status;
};

// Follows one value through its life, with the sizes at which a read just fits or just fails.
TEST_F(ConfigTest, ValuesAreWrittenReadSizedAndDeleted)
{
    EXPECT_EQ(read(kMachineSettings, "Key", "abc"), Answer(Code::ApplicationNotFound, "abc"));
    ASSERT_EQ(write(kGlobalSettings, "Key", "text"), Code::Ok);
    // This second key keeps the application in existence when "Key" is deleted, so that the later
    // read gives KeyNotFound and not ApplicationNotFound.
    ASSERT_EQ(write(kMachineSettings, "Other", "more"), Code::Ok);
    EXPECT_EQ(read(kMachineSettings, "Key", "abc"), Answer(Code::Ok, "text\0"s));
    // The value takes 5 bytes with its NUL, so a buffer of 4 is one too small.
    EXPECT_EQ(read(kMachineSettings, "Key", nullptr, 4).first, Code::BufferTooSmall);

    // The Ok here only says that the work was accepted. The size may be read from the status after
    // awaitCompletion.
    ASSERT_EQ(LmsQueryConfigSize(kMachineSettings, "App", "Key", kAsynchronous, kNoNotify, 0, &status),
              Code::Ok);
    EXPECT_EQ(awaitCompletion(status), Code::Ok);
    EXPECT_EQ(status.ulValue, 5U);

    // A null text deletes the key; further down, a null key as well deletes the whole application.
    ASSERT_EQ(write(kMachineSettings, "Key", nullptr), Code::Ok);
    // The default needs room for its NUL although the reported length leaves it out: "abc" fits in
    // 4 bytes with a length of 3, and fails in 3.
    EXPECT_EQ(read(kMachineSettings, "Key", "abc", 4), Answer(Code::KeyNotFound, "abc"));
    EXPECT_EQ(read(kMachineSettings, "Key", "abc", 3).first, Code::BufferTooSmall);
    ASSERT_EQ(write(kMachineSettings, nullptr, nullptr), Code::Ok);
    EXPECT_EQ(read(kMachineSettings, "Other").first, Code::ApplicationNotFound);
}

// For a single key the first store that has it wins, here the user's before the system's. For a
// null key the names from all the stores are joined in search order, and a name found twice stays
// twice.
TEST_F(ConfigTest, SeveralStoresAreSearchedInOrderAndTheirListsJoined)
{
    write(kLocal | kSystemProfile, "Both", "system");
    write(kUserSettings, "Both", "user");
    write(kMachineSettings, "Own", "product");
    EXPECT_EQ(read(kAllStores, "Both"), Answer(Code::Ok, "user\0"s));
    EXPECT_EQ(read(kAllStores, nullptr), Answer(Code::Ok, "Own\0Both\0Both\0"s));

    write(kLocal | kSystemProfile, nullptr, nullptr);
    EXPECT_EQ(callSync(LmsQueryConfigSize, &status, kAllStores, "App", nullptr), Code::Ok);
    // Own and Both with their NULs take 4 and 5 bytes. The second Both went with the system
    // profile's application.
    EXPECT_EQ(status.ulValue, 9U);
}

TEST_F(ConfigTest, BadArgumentsAreRefused)
{
    for (const u16 location : {0x18, 0x47, 0x10, 0x01, 0x111})
        EXPECT_EQ(read(location, "Key").first, Code::BadLocation) << location;
    for (const u16 location : {0x13, 0x31})
        EXPECT_EQ(write(location, "Key", "text"), Code::BadLocation) << location;

    char byte = 0;
    // Each of these calls has one fault only, so the code shows which check caught it. The size is
    // 1 here to leave the null buffer as the sole reason.
    EXPECT_EQ(callSync(LmsReadConfigData, &status, kMachineSettings, "App", "Key", nullptr, 1),
              Code::NullValueBuffer);
    EXPECT_EQ(callSync(LmsReadConfigData, &status, kMachineSettings, "App", "Key", &byte, 0), Code::BadSize);
    EXPECT_EQ(callSync(LmsWriteConfigData, &status, kMachineSettings, nullptr, "Key", &byte, 1),
              Code::NullApplicationName);
    EXPECT_EQ(callSync(LmsWriteConfigData, &status, kMachineSettings, "App", "Key", &byte, 0), Code::BadSize);
    // A null key stands for deletion, so data that comes with it is refused as a bad size.
    EXPECT_EQ(callSync(LmsWriteConfigData, &status, kMachineSettings, "App", nullptr, &byte, 1),
              Code::BadSize);
}

// A read has nowhere to look and fails, while a write falls back to the root of the drive and
// creates the profile there.
TEST_F(ConfigTest, WithoutAProductDirectoryAReadFailsAndAWriteChoosesTheRoot)
{
    kernel::Profile::user().removeApplication(kProductDirectoryKey.application);
    EXPECT_EQ(read(kMachineSettings, "Key").first, Code::NoProductDirectory);
    EXPECT_EQ(write(kMachineSettings, "Key", "text"), Code::Ok);
    EXPECT_TRUE(kernel::pathExists("C:\\QORNLMS.INI"));
}

TEST_F(ConfigTest, AFailedWriteOrADamagedProfileLosesNothing)
{
    write(kMachineSettings, "Key", "old");
    // The fault strikes the first and then the second call on the profile's path. After either one
    // the old value must still be readable, so a write may not spoil the file before the new
    // content is complete.
    for (u32 step = 1; step <= 2; ++step) {
        kernel::testing::injectFault({.atCall = step, .pathPart = "QORNLMS"});
        EXPECT_EQ(write(kMachineSettings, "Key", "new"), Code::SystemFailure);
        EXPECT_EQ(read(kMachineSettings, "Key"), Answer(Code::Ok, "old\0"s));
    }

    kernel::writeWholeFile(kProfileFile, "damaged");
    // The default is not handed out for a damaged profile. The caller gets an empty text and can
    // tell damage from a missing key.
    EXPECT_EQ(read(kMachineSettings, "Key", "default"), Answer(Code::SystemFailure, ""));
    EXPECT_EQ(write(kMachineSettings, "Key", "new"), Code::SystemFailure);
    // The failed write must leave the damaged bytes as they are and not start a fresh profile over
    // them.
    EXPECT_EQ(*kernel::readWholeFile(kProfileFile), "damaged");
}

TEST_F(ConfigTest, AWorkerCalledDirectlyRefusesItsTailUnderItsOwnName)
{
    // Counts a name as a whole word. The blanks on both sides keep "LmsReadConfig" from matching
    // inside "LmsReadConfigString".
    const auto count = [](const std::string& name) {
        const std::string text = errorLogText();
        const std::string word = " " + name + " ";
        size_t found = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++found;
        return found;
    };
    char buffer[8];
    const std::pair<std::string, std::function<Code()>> workers[] = {
        {"LmsReadConfig",
         [&] {
             return CNFREADDATA(kAllStores, "App", "Key", nullptr, buffer, sizeof buffer, 0, {}, 0, nullptr);
         }},
        {"LmsWriteConfig",
         [] { return CNFWRITEDATA(kLocal | kProductProfile, "App", "Key", "v", 2, 0, {}, 0, nullptr); }},
        {"LmsQueryConfig", [] { return CNFQUERYSIZE(kAllStores, "App", "Key", 0, {}, 0, nullptr); }},
    };
    for (const auto& [name, call] : workers) {
        SCOPED_TRACE(name);
        // The count is taken before the call, so the check below demands exactly one new entry
        // whatever the log already holds.
        const size_t before = count(name);
        EXPECT_EQ(call(), Code::NullStatus);
        EXPECT_EQ(count(name), before + 1);
    }
    EXPECT_EQ(count("LmsConfig"), 0U);
}

class WorkstationTest : public ConfigTest {
protected:
    MachineIdentity identity() const override { return {kWorkstationMachine, "PC7", "HQ"}; }

    /// What `ask` answers while a server of the test's own takes one request and answers it with `reply`,
    /// or with nothing when it is empty.
    Code answered(const std::vector<u8>& reply, const std::function<Code()>& ask)
    {
        // This machine is registered under the server's name as well, so a global request comes
        // back to the pipe made on the next line.
        kernel::addRemoteMachine("HQ", kernel::machineDirectory());
        // Made before the thread and before `ask`, so that the client finds the pipe. The thread
        // uses `pipe` and `done` by reference and is declared after them, hence destroyed first.
        const auto pipe = Pipe::create(config::kServerPipe);
        std::atomic<bool> done = false;
        const auto server = kernel::Thread::start([&] {
            pipe->connect();
            EXPECT_EQ(pipe->readMessage()->size(), config::kRequestSize);
            if (!reply.empty())
                pipe->write(reply);
            EXPECT_TRUE(eventually([&] {
                // Without a reply the clock is moved on by 60'000 each time, so the client's wait
                // runs out without real waiting. With a reply it stands still. Staying in this
                // loop keeps the thread alive until `ask` has returned.
                kernel::testing::advanceClock(reply.empty() ? 60'000 : 0);
                return done.load();
            }));
        });
        const Code code = ask();
        done = true;
        return code;
    }
};

// Goes through the stages of reaching a server: an unknown machine, a known one on which no server
// runs, and a running server.
TEST_F(WorkstationTest, GlobalValuesLiveOnTheServersMachine)
{
    EXPECT_EQ(read(kGlobalSettings, "Key").first, Code::MachineNotFound);
    const ProcessOptions onServer{.machine = scratchDirectory() + "/hq"};
    ASSERT_EQ(run("lumaris", {"init", "--name", "HQ", "--server"}, onServer).exitCode, 0);
    kernel::addRemoteMachine("HQ", onServer.machine);
    EXPECT_EQ(read(kGlobalSettings, "Key").first, Code::NotConnected);

    const Process server = Process::program("QORNCNFS", {}, onServer);
    // The write is repeated because the server process needs time to make its pipe.
    ASSERT_TRUE(eventually([&] { return write(kGlobalSettings, "Key", "shared") == Code::Ok; }));
    // A client that connects and never asks stays open to the end of the test. The calls below
    // must be answered all the same.
    const auto silentClient = Pipe::open("\\\\HQ"s + config::kServerPipe);
    ASSERT_TRUE(silentClient);

    EXPECT_EQ(run("lumaris", {"admin", "config", "App", "Key"}, onServer).output, "shared\n");
    EXPECT_EQ(read(kMachineSettings, "Key").first, Code::ApplicationNotFound);
    // The log entry number left by a failure on this machine. The failures that the server answers
    // below must not replace it, which the last check confirms.
    const u32 ownChain = status.ulLogEntry;
    EXPECT_EQ(read(kGlobalSettings, "Key"), Answer(Code::Ok, "shared\0"s));
    EXPECT_EQ(read(kGlobalSettings, "Key", nullptr, 3).first, Code::BufferTooSmall);
    EXPECT_EQ(read(kGlobalSettings, "None", "abc"), Answer(Code::KeyNotFound, "abc"));
    char text[] = "zzzzzz";
    EXPECT_EQ(callSync(LmsReadConfigString, &status, kGlobalSettings, "App", "None", "ab", text, sizeof text),
              Code::KeyNotFound);
    EXPECT_STREQ(text, "ab") << "the default comes with its NUL";
    // The default is longer than the value, 16 characters against 7 bytes, so any rest of it left
    // behind the value would show.
    EXPECT_EQ(read(kGlobalSettings | kLocal, "Key", "a longer default"), Answer(Code::Ok, "shared\0"s));
    EXPECT_EQ(callSync(LmsQueryConfigSize, &status, kGlobalSettings, "App", "Key"), Code::Ok);
    EXPECT_EQ(status.ulValue, 7U);
    EXPECT_EQ(status.ulLogEntry, ownChain);
}

// HQ is not registered here, so asking the server would give MachineNotFound. NoSpace proves that
// the size was checked first. A text of 8192 characters takes 8193 bytes with its NUL, one more
// than 8192, like the size in the read.
TEST_F(WorkstationTest, WhatDoesNotFitARequestIsRefusedWithoutAskingTheServer)
{
    EXPECT_EQ(write(kGlobalSettings, "Key", std::string(8192, 'v').c_str()), Code::NoSpace);
    EXPECT_EQ(write(kGlobalSettings, std::string(1024, 'k').c_str(), "v"), Code::NoSpace);
    EXPECT_EQ(read(kGlobalSettings, "Key", nullptr, 8193).first, Code::NoSpace);
}

TEST_F(WorkstationTest, ADamagedOrMissingReplyGivesACode)
{
    const auto answeredWith = [&](const std::vector<u8>& reply) {
        return answered(reply, [&] { return read(kGlobalSettings, "Key", nullptr, 8).first; });
    };
    EXPECT_EQ(answeredWith(std::vector<u8>(100)), Code::InternalFailure);
    EXPECT_EQ(answeredWith(*config::encodeRequest({.value = "v", .length = 9000})), Code::InternalFailure);
    // The status claims 9 bytes for a read that offered room for 8.
    EXPECT_EQ(answeredWith(*config::encodeRequest({.status = {.ulValue = 9}})), Code::InternalFailure);
    // Pending is not a final outcome, so a reply that carries it is refused.
    EXPECT_EQ(answeredWith(*config::encodeRequest({.status = {.usReturnCode = Code::Pending}})),
              Code::InternalFailure);
    // A value longer than the caller's buffer is no damage in itself, as the length in the status
    // is 0 here.
    EXPECT_EQ(answeredWith(*config::encodeRequest({.value = std::string(99, 'v'), .length = 99})), Code::Ok);
    EXPECT_EQ(answeredWith({}), Code::ResourceBusy);
}

TEST_F(WorkstationTest, TheServersValueFillsTheBufferOfAReadAndNothingElse)
{
    // The value has 8 bytes with its NUL but the status says 4, so the checks can tell which of
    // the two numbers was used.
    const std::vector<u8> reply =
        *config::encodeRequest({.value = "served!", .length = 8, .status = {.ulValue = 4}});

    char buffer[] = "xxxxxxxx";
    EXPECT_EQ(answered(reply,
                       [&] {
                           return callSync(LmsReadConfigData, &status, kGlobalSettings, "App", "Key", buffer,
                                           u32{4});
                       }),
              Code::Ok);
    EXPECT_STREQ(buffer, "servxxxx") << "no byte beyond the caller's size";
    EXPECT_EQ(status.ulValue, 4U);

    // The same reply answers a write and a size query. Neither may copy the value anywhere, yet
    // both take over the 4 from the status.
    for (const bool isWrite : {true, false}) {
        SCOPED_TRACE(isWrite ? "write" : "size");
        const char written[] = "kept";
        EXPECT_EQ(answered(reply,
                           [&] {
                               return isWrite ? write(kGlobalSettings, "Key", written)
                                              : callSync(LmsQueryConfigSize, &status, kGlobalSettings, "App",
                                                         "Key");
                           }),
                  Code::Ok);
        EXPECT_STREQ(written, "kept");
        EXPECT_EQ(status.ulValue, 4U) << "the status comes whole";
    }
}

TEST_F(ConfigTest, TheServerAnswersABadRequestWithACodeAndAShortOneNotAtAll)
{
    const Process server = Process::program("QORNCNFS");
    ASSERT_TRUE(eventually([] { return Pipe::instanceCount(config::kServerPipe) != 0; }));
    // Nothing when the call fails, which is how a request without an answer shows. Otherwise the
    // code comes from the status, which takes up the last bytes of the reply.
    const auto ask = [](const std::vector<u8>& request) -> std::optional<Code> {
        std::vector<u8> reply(config::kRequestSize);
        if (!Pipe::call(config::kServerPipe, request, reply, kernel::kForever))
            return std::nullopt;
        return decodeStatus(Bytes{reply}.last<kStatusSize>()).usReturnCode;
    };

    const auto good =
        *config::encodeRequest({kMachineSettings, "App", "Key", {}, "v", 1, config::Operation::Write});
    // Works on a copy of the good request, so the changes do not add up and each case has a single
    // fault.
    const auto changed = [&](size_t offset, size_t count, u8 byte) {
        std::vector<u8> request = good;
        std::fill_n(&request[offset], count, byte);
        return request;
    };
    EXPECT_EQ(ask({good.begin(), good.end() - 1}), std::nullopt);
    EXPECT_EQ(ask(changed(11286, 1, 104)), Code::InternalFailure);
    // The 1024 letters leave no NUL in that stretch, so the text there has no end within it.
    EXPECT_EQ(ask(changed(1034, 1024, 'k')), Code::InternalFailure);
    EXPECT_EQ(ask(changed(11283, 1, 0x20)), Code::InternalFailure);
    EXPECT_EQ(ask(changed(0, 1, kGlobalSettings)), Code::BadLocation);
    EXPECT_EQ(ask(changed(2, 4, 0)), Code::NullApplicationName);
    // A valid request comes last and shows that the server still works after the bad ones. The
    // changed byte turns "v" into "w", which reads back without a NUL because the request gave a
    // length of 1.
    EXPECT_EQ(ask(changed(3090, 1, 'w')), Code::Ok);
    EXPECT_EQ(read(kMachineSettings, "Key"), Answer(Code::Ok, "w"));
}

} // namespace
} // namespace lumaris::test
