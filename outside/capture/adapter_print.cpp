#include "outside/capture/adapter_print.h"

#include "drivers/adapter/adapter.h"

namespace lumaris::capture {
namespace {

/// Paper that either of the adapter's printers takes upright.
constexpr u16 kUprightPaper[] = {1, 1};

std::string failure(std::string_view step, u16 code)
{
    return "the image adapter " + std::string{step} + " (code " + std::to_string(code) + ")";
}

/// Prints one page through a plane of its own, which is freed again.
std::string printOne(const PrintPage& page)
{
    const imaging::Raster pels = bilevelPels(page, kAdapterPrinterDpi);
    if (pels.shape.width > UINT16_MAX || pels.shape.height > UINT16_MAX)
        return "a page is too large for the image adapter";
    const u16 width = static_cast<u16>(pels.shape.width);
    const u16 lines = static_cast<u16>(pels.shape.height);
    u32 plane = 0;
    if (const u16 made = DSSALLOCATEPLANE(&plane, width, lines, 1); made != 0)
        return failure("has no room for the page", made);
    adapter::DssLoadRecord load;
    load.mode = adapter::kLoadModeCopy;
    load.sourceRowBytes = static_cast<u16>(pels.shape.rowBytes());
    load.width = width;
    load.lines = lines;
    std::string problem;
    if (const u16 loaded = DSSLOADPLANE(plane, pels.pels.data(), &load); loaded != 0)
        problem = failure("did not take the page", loaded);
    const adapter::DssArea area{0, 0, width, lines};
    if (problem.empty())
        if (const u16 printed = DSSPRINTPAGE(plane, &area, kUprightPaper); printed != 0)
            problem = failure("did not print the page", printed);
    DSSFREEPLANE(plane);
    return problem;
}

} // namespace

std::string printOnAdapter(const std::vector<PrintPage>& pages)
{
    if (const u16 started = DSSINIT(); started != 0)
        return failure("cannot be started", started);
    std::string problem;
    u16 type = 0;
    u16 status = 0;
    if (const u16 queried = DSSPRINTQUERY(&type, &status); queried != 0 || type == 0)
        problem = "the image adapter has no printer";
    else if (const u16 set = DSSPRINTPARMS(0); set != 0)
        problem = failure("refused the print setting", set);
    else if (const u16 drawer = DSSPRINTDRAWERS(0); drawer != 0)
        problem = failure("refused the paper drawer", drawer);
    for (size_t i = 0; i < pages.size() && problem.empty(); ++i)
        problem = printOne(pages[i]);
    DSSFREE();
    return problem;
}

} // namespace lumaris::capture
