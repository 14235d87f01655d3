#include "base/utility/service_call.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/testing.h"
#include "platform/window/queue.h"
#include "tests/support/base_machine.h"
#include "tests/support/eventually.h"

#include <filesystem>
#include <fstream>

namespace lumaris {
namespace {

using Work = std::function<Code(LmsStatus*)>;

constexpr u16 kBySemaphore = kAsynchronous | kNotifySemaphore;
constexpr u16 kDoneMessage = 5106;
constexpr Routine kEntry{"LmsProbe", tracedAsEntry(TraceClass::Base, 1), "Probe"};
constexpr Routine kWorker{"Probe"};

/// An entry whose one argument is its worker.
Code probe(Work work, const CallTail& tail)
{
    ServiceCall call{kEntry, tail};
    if (call.refused())
        return call.code();
    if (!work)
        return call.fail(Code::NullBuffer, Site{1});
    return call.run(std::move(work));
}

Code giveResults(LmsStatus* pStatus)
{
    return Call{kWorker, pStatus}.succeed(7, 42);
}

struct Notice {
    Notice() { semaphore.set(); }
    NotifyHandle handle() { return kernel::SemaphoreHandle{semaphore}.value(); }

    kernel::RamSemaphore semaphore;
};

class ServiceCallTest : public test::BaseMachine {
protected:
    LmsStatus status;
    Notice notice;
};

TEST_F(ServiceCallTest, ABadTailIsRefusedWithoutNoticeAndABadArgumentWithOne)
{
    EXPECT_EQ(probe(giveResults, {kBySemaphore, notice.handle(), 0, nullptr}), Code::NullStatus);
    EXPECT_EQ(probe(giveResults, {4 | kNotifySemaphore, notice.handle(), 0, &status}), Code::BadOptions);
    EXPECT_EQ(status.usReturnCode, Code::BadOptions);
    EXPECT_TRUE(notice.semaphore.isSet());

    EXPECT_EQ(probe(nullptr, {kBySemaphore, notice.handle(), 0, &status}), Code::NullBuffer);
    EXPECT_EQ(status.usReturnCode, Code::NullBuffer);
    EXPECT_FALSE(notice.semaphore.isSet());
}

TEST_F(ServiceCallTest, APollerSeesPendingWhileNestedCallsUseTheBlock)
{
    Notice nestedCallDone;
    Notice mayFinish;
    const Work work = [&](LmsStatus* pStatus) {
        probe(nullptr, {.pStatus = pStatus});
        nestedCallDone.semaphore.clear();
        mayFinish.semaphore.wait();
        return giveResults(pStatus);
    };
    ASSERT_EQ(probe(work, {.fOptions = kAsynchronous, .pStatus = &status}), Code::Ok);
    nestedCallDone.semaphore.wait();
    EXPECT_EQ(poll(status), Code::Pending);

    mayFinish.semaphore.clear();
    EXPECT_EQ(test::awaitCompletion(status), Code::Ok);
    EXPECT_EQ(status.usAux, 7);
    EXPECT_EQ(status.ulValue, 42U);
    EXPECT_EQ(test::loggedChain(status.ulLogEntry).size(), 1U);
}

TEST_F(ServiceCallTest, AWorkersArgumentsAreReleasedBeforeTheNotice)
{
    for (const u16 options : {kNotifySemaphore, kBySemaphore}) {
        Notice done;
        std::atomic<bool> releasedInTime = false;
        std::shared_ptr<void> claim{&done, [&](Notice* held) { releasedInTime = held->semaphore.isSet(); }};
        {
            ServiceCall call{kEntry, {options, done.handle(), 0, &status}};
            call.run([](const std::shared_ptr<void>&, LmsStatus*) { return Code::Ok; }, std::move(claim));
        }
        done.semaphore.wait();
        EXPECT_TRUE(releasedInTime);
    }
}

TEST_F(ServiceCallTest, AWindowGetsOneMessageWithTheBlockAndADeadOneIsReported)
{
    const win::MessageQueue queue;
    win::registerClass("Sink", {[](const win::Message&) { return win::Answer{}; }});
    const win::Window window = win::createWindow({.className = "Sink"});

    for (const u16 options : {kSynchronous, kAsynchronous}) {
        ASSERT_EQ(probe(giveResults, {options, window.handle(), kDoneMessage, &status}), Code::Ok);
        win::Message message;
        ASSERT_TRUE(win::getMessage(message));
        EXPECT_EQ(message.id, kDoneMessage);
        EXPECT_EQ(message.second.as<LmsStatus*>(), &status);
        EXPECT_EQ(status.ulValue, 42U);
        EXPECT_FALSE(win::peekMessage(window, kDoneMessage));
    }

    window.destroy();
    probe(giveResults, {kAsynchronous, window.handle(), kDoneMessage, &status});
    EXPECT_EQ(test::awaitCompletion(status), Code::NoticeNotPosted);
    probe(nullptr, {kSynchronous, window.handle(), kDoneMessage, &status});
    EXPECT_EQ(status.usReturnCode, Code::NullBuffer);
}

TEST_F(ServiceCallTest, FailuresFormOneChainFromTheLowestLayerUp)
{
    constexpr Code kPassed[] = {Code::NoSpace};
    const auto failingWith = [&](Code lower) {
        return [&, lower](LmsStatus* pStatus) {
            return Call{kWorker, pStatus}.passOn(lower, kPassed, Site{1}, "Lower");
        };
    };
    EXPECT_EQ(probe(failingWith(Code::PeerGone), {.pStatus = &status}), Code::SystemFailure);
    EXPECT_EQ(probe(failingWith(Code::NoSpace), {.pStatus = &status}), Code::NoSpace);

    const auto chain = test::loggedChain(status.ulLogEntry);
    ASSERT_EQ(chain.size(), 4U);
    EXPECT_EQ(chain[0].function + '>' + chain[0].called, "Probe>Lower");
    EXPECT_EQ(chain[0].calledCode, toNumber(Code::PeerGone));
    EXPECT_EQ(chain[1].function + '>' + chain[1].called, "LmsProbe>Probe");
    EXPECT_EQ(chain[3].code, Code::NoSpace);
}

TEST_F(ServiceCallTest, AWorkerThatThrowsOrCannotStartStillEndsTheCall)
{
    probe([](LmsStatus*) -> Code { throw std::bad_alloc{}; },
          {.fOptions = kAsynchronous, .pStatus = &status});
    EXPECT_EQ(test::awaitCompletion(status), Code::NoMemory);
    const auto throwingEntry = [&] {
        const ServiceCall call{kEntry, {.pStatus = &status}};
        throw std::bad_alloc{};
    };
    EXPECT_THROW(throwingEntry(), std::bad_alloc);
    EXPECT_EQ(status.usReturnCode, Code::InternalFailure);

    kernel::testing::injectFault({.lasting = true, .site = kernel::testing::FaultSite::ThreadStart});
    EXPECT_EQ(probe(giveResults, {kBySemaphore, notice.handle(), 0, &status}), Code::WorkerNoThread);
    EXPECT_EQ(status.usReturnCode, Code::WorkerNoThread);
    EXPECT_FALSE(notice.semaphore.isSet());
}

TEST_F(ServiceCallTest, CompletionFreesTheSegmentAndEndsAPlainThread)
{
    EXPECT_EQ(StartAsync(makeJob(giveResults), 4096, &status, "slx"), Code::BadSignature);

    void* const segment = *kernel::allocateSegment(16);
    std::atomic<bool> unwound = false;
    std::atomic<bool> wentOn = false;
    const auto body = [&](NotifyHandle stop, LmsStatus* pStatus) {
        const kernel::ScopeExit onUnwinding{[&] { unwound = true; }};
        Completion(segment, kBySemaphore, stop, 0, pStatus);
        wentOn = true;
        return Code::Ok;
    };
    ASSERT_EQ(StartAsync(makeJob(body, notice.handle()), 4096, &status, "l"), Code::Ok);
    ASSERT_TRUE(test::eventually([&] { return unwound.load(); }));
    EXPECT_FALSE(wentOn);
    EXPECT_FALSE(notice.semaphore.isSet());
    EXPECT_FALSE(kernel::segmentSize(segment));
}

size_t threadCount()
{
    const std::filesystem::directory_iterator tasks{"/proc/self/task"};
    return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

/// A stack that is never freed stays behind as a mapping.
size_t mappingCount()
{
    std::ifstream maps{"/proc/self/maps"};
    return static_cast<size_t>(std::count(std::istreambuf_iterator<char>{maps}, {}, '\n'));
}

TEST_F(ServiceCallTest, TenThousandCallsLeaveNoThreadsOrStacksAndNeverTouchAFreedBlock)
{
    const size_t threadsBefore = threadCount();
    const size_t mappingsBefore = mappingCount();
    for (int round = 0; round < 10'000; ++round) {
        const auto block = std::make_unique<LmsStatus>();
        const auto done = std::make_unique<Notice>();
        ASSERT_EQ(probe(giveResults, {kBySemaphore, done->handle(), 0, block.get()}), Code::Ok);
        done->semaphore.wait();
        ASSERT_EQ(block->ulValue, 42U);
    }
    EXPECT_TRUE(test::eventually(
        [&] { return threadCount() <= threadsBefore && mappingCount() < mappingsBefore + 1000; }));
}

TEST(StatusCodec, HasFourteenLittleEndianBytes)
{
    const LmsStatus status{22, Code::NoSpace, 0x0102, 0x03040506, 0x0708090A};
    const StatusBytes bytes{22, 0, 0x76, 0x08, 2, 1, 6, 5, 4, 3, 0x0A, 9, 8, 7};
    EXPECT_EQ(encodeStatus(status), bytes);
    EXPECT_EQ(encodeStatus(decodeStatus(bytes)), bytes);
}

} // namespace
} // namespace lumaris
