/*
 * Finds which driver module serves a device name and turns that module into a table of callable
 * entries. scannerModule gives the name that ScanDriver::load takes, and an empty answer has to be
 * caught between the two. A load yields a driver with each listed entry bound, or an error.
 */
#include "outside/capture/scan_driver.h"

#include "platform/kernel/text.h"

#include <array>

namespace lumaris::capture {
namespace {

struct Served {
    std::string_view device;
    std::string_view module;
};

// Several devices may share one module. The row count is part of the type: a ninth row needs it
// raised, and a count above the rows would leave rows with empty names.
constexpr std::array<Served, 8> kScanners{{
    {"ZEL7402-1", "QORN74"},
    {"SHARP", "qornjx45"},
    {"HOWTEK", "QORNHOTK"},
    {"POLAROID-1", "QORNPS"},
    {"B&H2115", "QORNVXCS"},
    {"B&H2135", "QORNVXCS"},
    {"B&H3338", "QORNVXCS"},
    {"ZEL8814", "QORNVXCS"},
}};

// Function is deduced from the member passed as target, so nothing but the name ties an entry to
// its signature: swapping SCANRESET and SCANCLOSE, both OnHandle, would still compile.
template <typename Function>
kernel::Error bind(const kernel::Module& module, std::string_view name, Function*& target)
{
    const auto found = module.entry<Function>(name);
    if (!found)
        return found.error();
    target = *found;
    return kernel::Error::None;
}

} // namespace

std::string_view scannerModule(std::string_view device)
{
    for (const Served& served : kScanners)
        if (equalsIgnoringCase(served.device, device))
            return served.module;
    return {};
}

kernel::Result<ScanDriver> ScanDriver::load(std::string_view name)
{
    auto module = kernel::Module::load(name);
    if (!module)
        return module.error();
    ScanDriver driver;
    driver.module = *module;
    // The list is built before the loop starts, so each bind is tried and the first error in list
    // order is returned.
    for (const kernel::Error error : {
             bind(*module, "SCANINIT", driver.init),
             bind(*module, "SCANQUERYDEVNAMES", driver.queryDevNames),
             bind(*module, "SCANQUERYINFO", driver.queryInfo),
             bind(*module, "SCANPARMSDLG", driver.parmsDlg),
             bind(*module, "SCANSETPARM", driver.setParm),
             bind(*module, "SCANQUERYPARM", driver.queryParm),
             bind(*module, "SCANQUERYCLT", driver.queryClt),
             bind(*module, "SCANOPEN", driver.open),
             bind(*module, "SCANSETSTATE", driver.setState),
             bind(*module, "SCANAREAEJECT", driver.areaEject),
             bind(*module, "SCANGETDATA", driver.getData),
             bind(*module, "SCANRESET", driver.reset),
             bind(*module, "SCANCLOSE", driver.close),
             bind(*module, "SCANLASTERROR", driver.lastError),
             bind(*module, "SCANFREE", driver.free),
         })
        if (failed(error))
            return error;
    return driver;
}

} // namespace lumaris::capture
