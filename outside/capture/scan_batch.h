// Scans a batch of pages through a scanner driver, in the order that every driver of the interface
// takes: start, settings, open, state, colour table, then each page as an eject without a buffer and
// the data until the page ends. A feeder that runs empty ends the batch; so does the page count.
//
// Any thread may scan, one batch at a time for each driver in the process.
#pragma once

#include "outside/capture/scan_driver.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumaris::capture {

struct ScannedPage {
    u32 width = 0;
    u32 lines = 0;
    u16 bits = 1;
    u16 compression = 3; ///< as the scan header says it
    u32 dpi = 0;
    u32 lineBytes = 0;
    std::vector<u8> data;
    /// Red, green and blue for each pel value; empty for colour.
    std::vector<u8> table;
};

struct BatchRequest {
    std::string device;
    /// The driver's parameter record; empty for its defaults.
    std::vector<u8> settings;
    /// Scans at this resolution, over the same part of the paper; 0 keeps the record's.
    u32 dpi = 0;
    /// At most this many pages; 0 for as many as the feeder holds.
    u32 pageLimit = 0;
    u32 timeout = 0xFFFFFFFF;
    /// Bytes asked for at each call.
    u32 requestSize = 200'000;
    /// Each page as it comes; false ends the batch after it.
    std::function<bool(const ScannedPage&)> onPage;
};

struct BatchOutcome {
    u32 code = 0;      ///< the driver's, 0 when the batch ended as it should
    std::string error; ///< the driver's last-error text
    std::vector<ScannedPage> pages;
};

BatchOutcome scanBatch(const ScanDriver& driver, const BatchRequest& request);

} // namespace lumaris::capture
