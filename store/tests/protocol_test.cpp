// What the client sends, and what it makes of replies that no sound server would give.

#include "platform/kernel/memory.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "store/object_store.h"
#include "store/protocol/record_codec.h"
#include "store/request.h"
#include "store/staging.h"
#include "store/tests/fake_server.h"
#include "tests/support/base_machine.h"

#include <random>

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using namespace store;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds the 50 bytes of a request header to the object server: target, kind and function take two
// bytes each, low byte first, and the signature starts at offset 6. For headerOf(24, "HCSSR", 20),
// byte 4 is 24, bytes 6 to 10 are the letters and byte 46 is 20.
Message headerOf(u8 function, std::string_view signature, u8 dataLength)
{
    Message header{1, 0, 1, 0, function, 0};
    header.insert(header.end(), signature.begin(), signature.end());
    // Resizing fills the rest with zeros, which pads the signature and clears the upper bytes of
    // the length.
    header.resize(50);
    // This is the lowest byte of the length, so the helper can only describe requests with up to
    // 255 bytes of data.
    header[46] = dataLength;
    return header;
}

class Protocol : public BaseMachine {
protected:
    MachineIdentity identity() const override { return {.name = "PC7"}; }

    void SetUp() override
    {
        BaseMachine::SetUp();
        // An open that is granted goes on to the stager, so both pipes need a server.
        server.emplace(kObjectServerPipe);
        stager.emplace(kStagerPipe);
    }

    template <typename... Args>
    Code send(u16 function, const char* signature, Args... args)
    {
        return OmsWoGenFr(Target::ObjectServer, MessageKind::Request, function, &status, signature, args...);
    }

    Code open()
    {
        // Object 291 is 0x0123, which appears in the expected data as the bytes 0x23, 1, 0, 0.
        return callSync(LmsOpenObject, &status, 291, OpenMode::ReadStable, AccessMode::Low, 0, 0, kNoCancel);
    }

    std::optional<FakeServer> server;
    std::optional<FakeServer> stager;
    LmsStatus status;
};

TEST_F(Protocol, AnOpenGoesOutByteForByteAndARefusedOneIsGivenUp)
{
    server->answerWith(Reply{Code::OpenModesClash});
    EXPECT_EQ(open(), Code::OpenConflict);
    // The 20 bytes are H in four, C in one, two S in two each, and R as a two-byte length of 9
    // followed by the machine name padded to nine bytes. Giving up sends the same without one S,
    // hence 18.
    EXPECT_THAT(server->takeReceived(),
                ElementsAre(headerOf(24, "HCSSR", 20),
                            Message{0x23, 1, 0, 0, 1, 0, 0, 0, 0, 9, 0, 'P', 'C', '7', 0, 0, 0, 0, 0, 0},
                            headerOf(25, "HCSR", 18),
                            Message{0x23, 1, 0, 0, 1, 0, 0, 9, 0, 'P', 'C', '7', 0, 0, 0, 0, 0, 0}));
}

TEST_F(Protocol, EveryLetterHasItsEncoding)
{
    // The letters go out in upper case. C keeps the low byte of 0x101, S and B take two bytes, H
    // and L four, low byte first. Z counts its closing zero, so "ab" becomes 3, 0, 'a', 'b', 0 and
    // the empty text 1, 0, 0. A null text turns its letter into H with four zero bytes. R is a
    // length and the bytes. That makes 1+2+2+4+4+5+3+4+4+2 = 31.
    EXPECT_EQ(send(73, "csbhlzzzrr", 0x101, 0x0203, 4, 5U, 0x06070809U, "ab", "",
                   static_cast<const char*>(nullptr), 2, "xy", 0, ""),
              Code::Ok);
    EXPECT_EQ(OmsWsCleanup(), Code::Ok);
    EXPECT_THAT(server->takeReceived(),
                ElementsAre(headerOf(73, "CSBHLZZHRR", 31),
                            Message{1,   3, 2, 4, 0, 5, 0, 0, 0, 9, 8, 7,   6,   3, 0, 'a',
                                    'b', 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 'x', 'y', 0, 0},
                            headerOf(58, "", 0)));
}

TEST_F(Protocol, WhatCannotBeEncodedIsNotSent)
{
    const std::string large(2047, 'x');
    EXPECT_EQ(send(73, "SQ", 1, 2), Code::InternalFailure);
    // R adds a two-byte length, so 2047 bytes make 2049 and are refused, while the 2046 sent at
    // the end make 2048 and just fit.
    EXPECT_EQ(send(73, "R", 2047, large.data()), Code::InternalFailure);
    EXPECT_EQ(OmsWoGenFr(Target{3}, MessageKind::Request, 1, &status, ""), kMalformedMessage);
    EXPECT_THAT(server->takeReceived(), ::testing::IsEmpty());
    EXPECT_EQ(send(73, "R", 2046, large.data()), Code::Ok);
}

TEST_F(Protocol, AFailureThatTheServerLoggedIsLoggedHereAndLosesItsData)
{
    // Without a log entry from the server, the data is passed on although the call failed, and the
    // caller has to free it.
    server->answerWith(Reply{Code::DatabaseFailure, 0, 0, 0, {7, 8}});
    EXPECT_EQ(send(44, ""), Code::DatabaseFailure);
    EXPECT_EQ(status.ulLogEntry, 0U);
    const kernel::SegmentPtr<u8[]> data{status.valueAs<u8>()};
    EXPECT_EQ(data[1], 8);

    // With a log entry the data is dropped and ulValue is zero, so there is nothing to free. The
    // status then names an entry whose chain has one link.
    server->answerWith(Reply{Code::DatabaseFailure, 0, 0, 4711, {7, 8}});
    EXPECT_EQ(send(44, ""), Code::DatabaseFailure);
    EXPECT_EQ(status.ulValue, 0U);
    const auto chain = loggedChain(status.ulLogEntry);
    ASSERT_EQ(chain.size(), 1U);
    EXPECT_EQ(chain[0].called, "OmsSrDbQueryExecOps");
}

TEST_F(Protocol, AfterABadReplyThePipeIsOpenedAnewAndNothingIsSentTwice)
{
    using Messages = std::vector<Message>;
    // Each case spoils one thing in a proper reply of three messages: 0 is the header, 1 the
    // status, 2 the data. A header of the right size with wrong contents is malformed; a wrong
    // size, a wrong length or a hang-up is a failed communication. Setting byte 48 announces 3 +
    // 65,536 bytes when only three come.
    const std::pair<Code, void (*)(Messages&)> kCases[] = {
        {kMalformedMessage, [](Messages& reply) { reply[0][4] ^= 1; }}, // another function
        {kMalformedMessage, [](Messages& reply) { reply[0][2] = 1; }},  // not a reply
        {Code::CommunicationFailed, [](Messages& reply) { reply[0].pop_back(); }},
        {Code::CommunicationFailed, [](Messages& reply) { reply[1].push_back(0); }},
        {Code::CommunicationFailed, [](Messages& reply) { reply[2].pop_back(); }},
        {Code::CommunicationFailed, [](Messages& reply) { reply[0][48] = 1; }}, // 65,536 bytes more
        {Code::CommunicationFailed, [](Messages& reply) { reply.clear(); }},
    };
    for (const auto& test : kCases) {
        // The script refers to this round's test case, so it has to be replaced before the round
        // is over, as happens below.
        server->answerWith([&](const OmsRequestHeader& request) {
            Messages reply = replyTo(request, {.data = {1, 2, 3}});
            test.second(reply);
            return reply;
        });
        EXPECT_EQ(send(44, ""), test.first) << "case " << &test - kCases;
        EXPECT_EQ(status.ulValue, 0U);

        server->answerWith(Reply{.usAux = 77});
        EXPECT_EQ(send(44, ""), Code::Ok);
        EXPECT_EQ(status.usAux, 77);
        // One request that failed and one that succeeded. A client that repeated the failed one
        // would leave three.
        EXPECT_EQ(server->takeReceived().size(), 2U);
    }
}

TEST_F(Protocol, DataThatDoesNotHaveItsLayoutIsACommunicationFailure)
{
    OmsObjectRecord record;
    char volume[kVolumeNameSize];
    u32 number = 0;
    const auto list = [&] { return OmsWsVolRegQueryObjects("V", 0, 0, &number, &status); };
    const auto release = [&] { return callSync(LmsDeleteObjectReference, &status, 1, volume, &number); };
    // These replies are sound as messages, with lengths that agree with their headers. It is their
    // contents that do not fit what the call expects, so the decoding has to notice.
    const std::pair<Reply, std::function<Code()>> kCases[] = {
        {{}, [&] { return callSync(LmsQueryObject, &status, 1); }},
        {{.data = Message(279)}, [&] { return OmsWsGetRecord(1, &record, nullptr, kRecordData, &status); }},
        {{.usAux = 2, .data = Message(73)}, [&] { return callSync(LmsQueryObjectStgGroupNames, &status); }},
        {{.data = encoded(StgGroupRecord{1, 3})}, [&] { return OmsWsQueryStgGroup(1, 0, &status); }},
        {{.data = Message(30, 'x')}, release},                  // neither text ends
        {{.usAux = 0, .ulValue = 5}, list},                     // an empty chunk
        {{.usAux = 2, .ulValue = 1, .data = Message(8)}, list}, // more than was asked for
    };
    for (const auto& test : kCases) {
        server->answerWith(test.first);
        EXPECT_EQ(test.second(), Code::CommunicationFailed) << "case " << &test - kCases;
        // A failed call must leave no pointer behind, or its caller might use or free a result
        // that does not exist.
        EXPECT_EQ(status.ulValue, 0U);
    }

    // The object server grants the open with token 1, and the stager then reports stage 5 with a
    // file that the client cannot accept. The stage exists by then, so the client must end it: the
    // last data sent is 5 and 1 in four bytes each.
    server->answerWith(Reply{.ulValue = 1});
    stager->answerWith(
        Reply{.data = encoded(StageOneReply{.stageId = 5, .file = {.rest = std::string(234, 'x')}})});
    EXPECT_EQ(open(), Code::CommunicationFailed);
    EXPECT_EQ(stager->takeReceived().back(), (Message{5, 0, 0, 0, 1, 0, 0, 0}))
        << "the stage is ended, with the token";
}

TEST_F(Protocol, AnAbortOfAStageThatHasEndedHasSucceededAndOtherRefusalsArePassedOn)
{
    // A stage id of zero is refused by the client itself, before anything reaches the pipe.
    EXPECT_EQ(callSync(LmsAbortStage, &status, 0), Code::BadStageId);
    EXPECT_THAT(stager->takeReceived(), ::testing::IsEmpty());

    Message header = headerOf(4, "S", 2);
    header[0] = 2; // to the stager
    // If there is nothing to abort, the caller already has what it wanted, so that refusal becomes
    // Ok. The id 0x0105 travels as 5, 1.
    const std::pair<Code, Code> kCases[] = {
        {Code::NothingToAbort, Code::Ok},
        {Code::DatabaseFailure, Code::DatabaseFailure},
    };
    for (const auto& [answer, expected] : kCases) {
        stager->answerWith(Reply{answer});
        EXPECT_EQ(callSync(LmsAbortStage, &status, 0x0105), expected);
        EXPECT_THAT(stager->takeReceived(), ElementsAre(header, Message{5, 1}));
    }
}

TEST_F(Protocol, TheClientSurvivesRandomReplies)
{
    // The seed is fixed, so every run draws the same sequence and a failure can be repeated.
    std::mt19937 random{1}; // NOLINT(cert-msc51-cpp)
    const auto nonsense = [&](const OmsRequestHeader& request) {
        // The counts stay small, 0 to 3 and 0 to 4, and about two thirds of the data bytes are
        // zero. Such replies often look plausible enough to get past a first check, with texts
        // that end and numbers that are low.
        Reply reply{.usAux = static_cast<u16>(random() % 4), .ulValue = static_cast<u32>(random() % 5)};
        reply.data.resize(random() % 600);
        for (u8& byte : reply.data)
            byte = random() % 3 == 0 ? static_cast<u8>(random()) : 0;
        return replyTo(request, reply);
    };
    server->answerWith(nonsense);
    stager->answerWith(nonsense);

    char volume[kVolumeNameSize] = "V";
    u32 number = 0;
    const std::function<Code()> kCallsWithResults[] = {
        [&] { return callSync(LmsQueryObjectStgClass, &status, 1); },
        [&] { return callSync(LmsQueryObjectMgtClass, &status, 1); },
        [&] { return callSync(LmsQueryObjectMgtClassNames, &status); },
        [&] { return callSync(LmsQueryObjectStgGroup, &status, 1); },
        [&] { return callSync(LmsDeleteObjectReference, &status, 1, volume, &number); },
        [&] { return callSync(LmsMigrateObject, &status, 1, nullptr, 0, 2); },
        [&] { return OmsWsVolRegQueryObjects("V", 0, 0, &number, &status); },
        [&] { return OmsWsTestDeleteStgClass(1, &status); },
        [&] { return OmsWsTestDeleteStgGroup(1, &status); },
        [&] { return LmsQueryStagingAreas(&status); },
        [&] { return open(); },
    };
    for (int round = 0; round < 40; ++round) {
        for (const auto& call : kCallsWithResults) {
            // Cleared before each call, so a pointer that was freed in the previous check cannot
            // be mistaken for a new result.
            status = {};
            const bool succeeded = call() == Code::Ok;
            // A value is allowed only after success, and must then be a segment that can be freed.
            // This is checked for 40 rounds of 11 calls.
            ASSERT_TRUE(status.ulValue == 0 ||
                        (succeeded && !failed(kernel::freeSegment(status.valueAs<void>()))));
        }
    }
}

TEST_F(Protocol, ABusyObjectIsTriedSixtyTimes)
{
    // Set before the open, so that the time the client lets pass between its tries goes by faster.
    kernel::testing::setClockSpeed(1000);
    // Only the open itself is answered as busy; any other request, such as the one that gives the
    // open up, succeeds.
    server->answerWith([](const OmsRequestHeader& request) {
        return replyTo(request,
                       {request.function() == ServerFunction::OpenObject ? Code::ObjectBusy : Code::Ok});
    });
    EXPECT_EQ(open(), Code::ObjectBusy);
    const auto received = server->takeReceived();
    // The list also holds data messages and other requests, so only the headers equal to that of
    // an open are counted.
    EXPECT_EQ(std::count(received.begin(), received.end(), headerOf(24, "HCSSR", 20)), 60);
}

TEST_F(Protocol, WithoutAServerRequestsFailAndSaySo)
{
    server.reset();
    EXPECT_EQ(callSync(LmsQueryObjectStgGroupNames, &status), Code::ServerNotRunning);
    EXPECT_THAT(errorLogText(), HasSubstr("OmsWsOpenPipe"));
}

TEST(RecordCodec, FieldsLieWhereOtherProgramsReadThem)
{
    const auto at = [](const Message& bytes, size_t offset, size_t count) {
        return Message(bytes.begin() + static_cast<long>(offset),
                       bytes.begin() + static_cast<long>(offset + count));
    };
    // Nearly every field has a value of its own, so two that changed places would show. The
    // two-byte values 0x0302 and 0x0504 also prove that the low byte comes first.
    const Message record = encoded(OmsObjectRecord{1, 0x0302, 0x0504, 6, 7, 8, 9, 10, 11, "V", 12, "P"});
    ASSERT_EQ(record.size(), 276U);
    EXPECT_EQ(at(record, 6, 21),
              (Message{2, 3, 4, 5, 0, 0, 0, 0, 6, 0, 0, 0, 7, 8, 0, 9, 0, 10, 11, 0, 'V'}));
    // The volume name starts at offset 26 and the next number at 38, so the name takes 12 bytes
    // whatever its length.
    EXPECT_EQ(at(record, 38, 5), (Message{12, 0, 0, 0, 'P'}));

    const Message query = encoded(ObjectQueryRecord{1, 2, 3, 4, 5, 6, "V", 7});
    EXPECT_EQ(at(query, 20, 7), (Message{4, 5, 6, 0, 0, 0, 'V'}));
    EXPECT_EQ(at(query, 38, 4), (Message{7, 0, 0, 0}));

    EXPECT_EQ(encoded(VolumeEntry{{"V", 1, 2}, 3, 4}),
              (Message{18, 0, 'V', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                       0,  0, 2,   2, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}));
    // The order of the numbers after the kind depends on the kind. ChangeGroup writes 3, 2 and a
    // zero, while DeleteFile below writes 4, 5 and then 2.
    EXPECT_EQ(encoded(DeferredFunction{1, DeferredKind::ChangeGroup, 2, 3}),
              (Message{1, 0, 0, 0, 1, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(encoded(DeferredFunction{0, DeferredKind::DeleteFile, 2, 0, 4, 5}),
              (Message{0, 0, 0, 0, 2, 0x80, 4, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(at(encoded(MgtClassRecord{1, "", 2, 3, 4}), 37, 14),
              (Message{2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(at(encoded(StgClassRecord{1, "", 2, 3}), 36, 8), (Message{2, 0, 3, 0, 0, 0, 0, 0}));
    // Reading with at() throws if the record is too short, so a missing field fails the test
    // instead of reading past the end.
    EXPECT_EQ(encoded(StagingArea{1, "P"}).at(266), 'P');
    EXPECT_EQ(encoded(StageOneReply{.file = {.rest = "P"}}).at(44), 'P');
    EXPECT_EQ(encoded(ObjectStages{}), Message(196));
}

} // namespace
} // namespace lumaris::test
