// What the outside printing program does: drive a printer driver loaded by name and print pages on it.
// One thread at a time drives one printer.
#pragma once

#include "drivers/page-printer/printer.h"
#include "outside/imaging/raster/raster.h"
#include "pages/page/records.h"
#include "platform/kernel/error.h"
#include "platform/kernel/module.h"

#include <string>
#include <vector>

namespace lumaris::capture {

struct PrintDriver {
    kernel::Module module;
    printer::entry::Init* init = nullptr;
    printer::entry::ParmsDlg* parmsDlg = nullptr;
    printer::entry::SetParm* setParm = nullptr;
    printer::entry::Open* open = nullptr;
    printer::entry::SetState* setState = nullptr;
    printer::entry::ImageData* imageData = nullptr;
    printer::entry::OnHandle* eject = nullptr;
    printer::entry::OnHandle* close = nullptr;
    printer::entry::QueryInfo* queryInfo = nullptr;
    printer::entry::LastError* lastError = nullptr;
    printer::entry::Free* free = nullptr;

    static kernel::Result<PrintDriver> load(std::string_view module);
};

/// The module of the driver that serves a device name, in any case; empty for a name that none serves.
std::string_view printerModule(std::string_view device);

struct PrintPage {
    imaging::Raster pels;
    u32 dpi = 0;
    /// A page of presentation text holds no pels but the controls of each of its texts, whose lengths are
    /// in 1/1440 inch, and its size in inches. Only the image adapter's printer draws such a page.
    std::vector<std::vector<u8>> texts = {};
    std::vector<PageFont> fonts = {}; ///< that the texts name
    double widthInches = 0;
    double heightInches = 0;
};

/// The page at the page printer's 240 dpi, nearest pel, bilevel with 1 as black, and white on the right up
/// to a whole byte.
imaging::Raster printablePels(const PrintPage& page);
/// The page as large as the film printer's frame of 1,024 by 500 pels takes it at 252 by 160 to the inch,
/// in red, green and blue.
imaging::Raster filmPels(const PrintPage& page);
/// The same at another resolution.
imaging::Raster bilevelPels(const PrintPage& page, u32 dpi);

struct PrintRequest {
    std::string device;
    bool settings = false; ///< the driver's dialog first
    i32 timeout = 0xFFFF;
};

/// Prints every page, a landscape one turned; empty, or the driver's last-error text.
std::string printPages(const PrintDriver& driver, const PrintRequest& request,
                       const std::vector<PrintPage>& pages);

} // namespace lumaris::capture
