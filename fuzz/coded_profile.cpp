// Any bytes at all, as a coded-data class profile, must give a list or a code.
#include "codeddata/library/profile.h"
#include "fuzz/target.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "tests/support/base_machine.h"

void lumaris::fuzz::feed(Bytes input)
{
    [[maybe_unused]] static const bool started = (test::startBaseMachine(), true);
    const std::string_view text{reinterpret_cast<const char*>(input.data()), input.size()};
    if (failed(kernel::writeWholeFile("C:\\FUZZ.PRO", text)))
        return;
    coded::ClassList classes;
    const coded::ProfileFailure failure = coded::readProfile("C:\\FUZZ.PRO", {}, classes);
    if (failure.code != coded::CdCode::Ok && !classes.empty())
        __builtin_trap();
}
