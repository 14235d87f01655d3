// Any bytes at all, as a log, must give the writer and the reader a code.
#include "base/utility/log.h"
#include "fuzz/target.h"
#include "platform/kernel/file.h"
#include "tests/support/base_machine.h"

void lumaris::fuzz::feed(Bytes input)
{
    [[maybe_unused]] static const bool started = (test::startBaseMachine(), true);
    constexpr const char* kLog = "C:\\FUZZ";
    constexpr u32 kFirstLine = 70;

    static_cast<void>(
        kernel::File::open("C:\\FUZZ.LOG", {kernel::Access::Write, kernel::Disposition::Replace})
            ->write(input));
    for (u32 chain : {kFirstLine, kNoStatusChain}) {
        test::loggedChain(chain, kLog);
        LmsLogMsg(kLog, Code::NoSpace, "Fuzz", 1, 0, "Called", &chain, nullptr, 0);
    }
}
