// The library starts the base services in every process as it attaches to its machine.
#include "base/utility/startup.h"
#include "platform/kernel/machine.h"

namespace lumaris {
namespace {

const kernel::StartupRoutine startupRoutine{[] { UtlDLLInit(); }};

} // namespace
} // namespace lumaris
