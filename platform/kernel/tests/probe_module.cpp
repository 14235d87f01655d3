// Built twice, as two modules that export the same names.
#include "platform/kernel/machine.h"
#include "platform/kernel/module.h"

using namespace lumaris;

int probeStarts = 0;
const kernel::StartupRoutine startup{[] { ++probeStarts; }};

extern "C" int ProbeStarts()
{
    return probeStarts;
}

extern "C" kernel::StringTable ModuleStrings()
{
    static constexpr kernel::NumberedText kTexts[] = {{5, "five"}};
    return kTexts;
}
