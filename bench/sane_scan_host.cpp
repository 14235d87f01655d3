// lumaris-bench-sane-scan: scans one grey page of the SANE test device's whole frame at 300 dpi through
// the page scanner's driver and stores it as a document, as SCAN does after its settings dialog, and
// exits 0 once the document is committed. It links what SCAN links, so that its start and end cost what
// SCAN's do; the measurements' own process carries the test support, the toolkit and every pair besides.
#include "outside/capture/scan_batch.h"
#include "outside/capture/store.h"
#include "platform/kernel/machine.h"
#include "platform/window/queue.h"

#include <array>
#include <cstring>
#include <vector>

namespace lumaris::bench {
namespace {

constexpr u32 kDpi = 300;
constexpr const char* kName = "ZEL7402-1";
/// 200 mm at 300 dpi, the test device's largest frame; the width in whole bytes.
constexpr u16 kFrameWidth = 2360;
constexpr u16 kFrameHeight = 2362;
constexpr u16 kGrey = 8;

/// The driver's record for a grey page of the whole frame at 300 dpi. The driver keeps the window's pels
/// when the resolution changes, so the window is made small first.
std::vector<u8> greyFrameRecord(const capture::ScanDriver& driver)
{
    u16 size = 0;
    if (driver.init() != 0 || driver.queryInfo(kName, 0, &size) != 0)
        return {};
    std::vector<u8> record(size);
    u16 bits = kGrey;
    std::array<u16, 4> small{0, 0, 400, 400};
    std::array<u16, 4> frame{0, 0, kFrameWidth, kFrameHeight};
    std::array<u8, 18> ratio{};
    const u32 fields[4] = {kDpi, 1, kDpi, 1};
    std::memcpy(ratio.data(), fields, sizeof fields);
    const bool set = driver.setParm(kName, record.data(), 0, nullptr) == 0 &&
                     driver.setParm(kName, record.data(), 2, &bits) == 0 &&
                     driver.setParm(kName, record.data(), 3, small.data()) == 0 &&
                     driver.setParm(kName, record.data(), 1, ratio.data()) == 0 &&
                     driver.setParm(kName, record.data(), 3, frame.data()) == 0;
    driver.free();
    return set ? record : std::vector<u8>{};
}

int run()
{
    if (kernel::attachToMachine() != kernel::Error::None)
        return 1;
    const win::AnchorBlock anchor;
    const auto driver = capture::ScanDriver::load("QORN74");
    if (!driver)
        return 1;
    const std::vector<u8> record = greyFrameRecord(*driver);
    if (record.empty())
        return 2;
    const capture::BatchOutcome outcome =
        capture::scanBatch(*driver, {.device = kName, .settings = record, .pageLimit = 1});
    if (outcome.code != 0 || outcome.pages.size() != 1 || outcome.pages[0].bits != kGrey)
        return 3;
    return capture::storePages(outcome.pages).object != 0 ? 0 : 4;
}

} // namespace
} // namespace lumaris::bench

int main()
{
    return lumaris::bench::run();
}
