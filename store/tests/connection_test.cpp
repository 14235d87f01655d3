// A client's connection to the object server, broken at each message of an exchange.
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "store/protocol/functions.h"
#include "store/tests/store_test.h"

#include <csignal>

namespace lumaris::test {
namespace {

using kernel::testing::FaultAction;
using kernel::testing::FaultSite;

/// Aims at this process's messages to or from the object server.
kernel::testing::Fault serverPipeFault(FaultAction action, FaultSite site, u32 atCall)
{
    const char* direction = site == FaultSite::PipeSend ? " SEND" : " RECEIVE";
    return {.action = action,
            .atCall = atCall,
            .site = site,
            .process = kernel::currentProcessId(),
            .pathPart = store::kObjectServerPipe + std::string{direction}};
}

/// Stores an object, reads it back and deletes it, unless it dies at the planned message.
HELPER_PROCESS(exchangeUntilKilled)
{
    kernel::attachToMachine();
    const FaultSite site = arguments.at(0) == "send" ? FaultSite::PipeSend : FaultSite::PipeReceive;
    kernel::testing::injectFault(serverPipeFault(FaultAction::Die, site, std::stoul(arguments.at(1))));
    const HOBJ hObj = storeObject("kept");
    LmsStatus status;
    return objectContents(hObj) == "kept" && callSync(LmsDeleteObject, &status, hObj) == Code::Ok ? 0 : 1;
}

class ServerConnection : public StoreTest {};

TEST_F(ServerConnection, AClientKilledAtAnyMessageOfAnExchangeLeavesTheServerServing)
{
    for (const std::string site : {"send", "receive"}) {
        u32 message = 1;
        for (;; ++message) {
            const int exitCode =
                Process::helper("exchangeUntilKilled", {site, std::to_string(message)}).wait();
            if (!kernel::testing::faultHappened()) {
                EXPECT_EQ(exitCode, 0) << site;
                break;
            }
            ASSERT_EQ(exitCode, 128 + SIGKILL) << site << " message " << message;
            const std::string contents = site + ' ' + std::to_string(message);
            EXPECT_EQ(objectContents(storeObject(contents)), contents);
        }
        // An exchange has more than a request and its answer.
        EXPECT_GT(message, 4U) << site;
    }
}

TEST_F(ServerConnection, ALostReplyBreaksTheConnectionAndTheNextRequestGetsItsOwnAnswer)
{
    const HOBJ first = storeObject("first");
    const HOBJ second = storeObject("second");
    // The reply's header, and then its status.
    for (const u32 message : {1, 2}) {
        kernel::testing::injectFault(serverPipeFault(FaultAction::Fail, FaultSite::PipeReceive, message));
        OmsObjectRecord record;
        EXPECT_EQ(OmsWsGetRecord(first, &record, nullptr, kRecordData, &status), Code::CommunicationFailed);
        EXPECT_TRUE(kernel::testing::faultHappened());
        EXPECT_EQ(objectRecord(second).hObj, second);
        EXPECT_EQ(objectContents(first), "first");
    }
}

} // namespace
} // namespace lumaris::test
