// QORTREOR: checks a folder database and, when it is sound, compacts it. Usage:
//
//     QORTREOR DATABASE DATA-DRIVE
//
// The data drive ("C:\") is where the set-up made the database; the machine's settings know the file.
#include "base/utility/call.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/process.h"

#include <iostream>

namespace lumaris {
namespace {

int run(const kernel::Arguments& arguments)
{
    if (arguments.empty() || arguments.size() > 2) {
        std::cerr << "Usage: QORTREOR DATABASE [DATA-DRIVE]\n";
        return kernel::kExitBadUsage;
    }
    LmsStatus status;
    const Code code = callSync(OIMREORGANIZEDB, &status, arguments[0].c_str());
    if (code != Code::Ok) {
        std::cerr << "QORTREOR: " << arguments[0] << " was not reorganised (code " << toNumber(code)
                  << ").\n";
        return kernel::kExitFailure;
    }
    return kernel::kExitSuccess;
}

} // namespace
} // namespace lumaris

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::run);
}
