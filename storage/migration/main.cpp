// QORNMIGR, the migration program: it waits for each weekly window of LM_OBJECT_MANAGER/MIGRATE_TIMES,
// runs one pass of migration in it, and waits for the window to close. It holds its terminal until it is
// killed, and then ends at once; the mount manager's primary gives its volumes back, and the file
// manager's journal settles the operation that it was in.
//
//     QORNMIGR [/P]      /P (or -p, \p) writes no progress lines
//
// The host keeps 8 bits of an exit code: a kill ends it with 65534, seen as 254; a failed start with
// 2132, seen as 84.

#include "base/dbcs/dbcs.h"
#include "base/utility/call.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/process.h"
#include "platform/kernel/semaphore.h"
#include "storage/filemgr/filemgr.h"
#include "storage/migration/migration.h"
#include "storage/mount/mount.h"
#include "store/administration.h"

#include <cstdio>
#include <mutex>
#include <new>

namespace lumaris::migration {
namespace {

constexpr Routine kProgram{"qornmigr", tracedAsInternal(TraceClass::StorageManagement, 1321)};
constexpr Routine kWaitForNext{"OmsMgWaitForNext", tracedAsInternal(TraceClass::StorageManagement, 1322)};

constexpr const char* kRunningSemaphore = "\\SEM\\MIGRATE.SEM";
constexpr kernel::Milliseconds kLookAgain = 60'000;
constexpr int kKilled = 65534;
constexpr int kStartFailed = 2132;

bool quiet = false;
std::mutex printing;

void print(std::string_view message, u32 number)
{
    if (quiet)
        return;
    const std::string line = progressLine(kernel::localTime(), message, number);
    const std::lock_guard lock{printing};
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

bool isQuietOption(const std::string& argument)
{
    return argument.size() >= 2 && (argument[0] == '/' || argument[0] == '\\' || argument[0] == '-') &&
           (argument[1] == 'P' || argument[1] == 'p');
}

/// Looks once a minute, reading the periods anew each time, until the present lies in a window.
Code waitForNext(Window& window, LmsStatus* pStatus)
{
    Call call{kWaitForNext, pStatus};
    for (;;) {
        LmsStatus status = chainedTo(*call.status());
        const Code read = LmsGetMigrationPeriods(&status);
        const kernel::SegmentPtr<u8> periods{status.valueAs<u8>()};
        if (read != Code::Ok)
            return call.fail(Code::MigrationTimesNotRead, Site{1}, {"LmsGetMigrationPeriods", read});
        const size_t size = kernel::segmentSize(periods.get()).valueOr(0);
        if (size < kPeriodsSize)
            return call.fail(Code::MigrationTimesNotRead, Site{2}, {"LmsGetMigrationPeriods", size});
        const kernel::DateTime now = kernel::localTime();
        if (!knowsWeekday(now))
            kernel::exitProcess(0);
        if (const auto found = windowAt(Bytes{periods.get(), size}, now)) {
            window = *found;
            return call.finish(Code::Ok);
        }
        kernel::sleep(kLookAgain);
    }
}

[[noreturn]] void failStart(Call& call, const char* failed, Code code, Site site)
{
    call.log(Code::SystemFailure, site, {failed, code});
    print(std::string{"ERROR: "} + failed + " - ", toNumber(code));
    kernel::exitProcess(kStartFailed);
}

int run(const kernel::Arguments& arguments)
{
    NLSInit();
    kernel::setKillHandler([] { kernel::exitProcessAtOnce(kKilled); });
    for (const std::string& argument : arguments)
        quiet = quiet || isQuietOption(argument);
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    Call call{kProgram, nullptr};
    LmsStatus status;
    if (const Code code = OmsFmInit(&status); code != Code::Ok)
        failStart(call, "OmsFmInit", code, Site{1});

    auto* block = static_cast<MounterClientBlock*>(
        kernel::createSharedSegment("", sizeof(MounterClientBlock)).valueOr(nullptr));
    if (!block)
        failStart(call, "InitMounter", Code::NoMemory, Site{2});
    new (block) MounterClientBlock{};
    status = {};
    if (const Code code = MntInitSecondary(kernel::segmentHandle(block).valueOr(0), &status);
        code != Code::Ok)
        failStart(call, "InitMounter", Code::MounterNotAttached, Site{3});

    auto running = kernel::NamedSemaphore::createOrOpen(kRunningSemaphore);
    if (!running)
        call.log(Code::SystemFailure, Site{4}, {"DosCreateSem", running.error()});

    Code last = Code::Ok;
    for (;;) {
        print("Migration waiting: ", toNumber(last));
        Window window;
        status = {};
        if (const Code code = waitForNext(window, &status); code != Code::Ok) {
            // The periods may be set later: look again in a minute, not at once.
            last = code;
            kernel::sleep(kLookAgain);
            continue;
        }
        if (running)
            (void)running->set();
        status = {};
        last = DoMigPerProcessing(window, block, print, &status);
        if (running)
            (void)running->clear();
        while (within(kernel::localTime(), window))
            kernel::sleep(kLookAgain);
    }
}

} // namespace
} // namespace lumaris::migration

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::migration::run);
}
