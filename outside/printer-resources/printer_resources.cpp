// QORN120Q: the page printer driver's message texts by number.
#include "platform/kernel/module.h"

using namespace lumaris;

namespace {

constexpr kernel::NumberedText kTexts[] = {
    {2002, "Type a number of copies from 1 to 255."},
    {2003, "Page Printer Settings Help"},
    {2004, "Page Printer Settings Help (three trays)"},
    {2005, "At least one tray must take part in choosing the paper."},
    {2006, "Letter"},
    {2007, "Half letter"},
    {2008, "Ledger"},
    {2009, "Legal"},
    {2010, "A4"},
    {2020, "Page Printer Settings Help (two trays)"},
    {2022, "Ledger"},
    {2023, "Letter"},
    {2024, "Half letter"},
    {2025, "A3"},
    {2026, "A4"},
    {2027, "Legal"},
    {3001, "The printer port could not be closed."},
    {3002, "The printer port could not be opened."},
    {3003, "The process could not be identified."},
    {3004, "The printer could not be reserved in time."},
    {3005, "The system clock is not available."},
    {3006, "The printer did not become free in time."},
    {3007, "The printer debug log could not be written."},
    {3008, "No device name or text buffer was given."},
    {3009, "No parameter record or buffer length was given."},
    {3010, "No place for the answer was given."},
    {3011, "No value was given."},
    {3014, "The printer settings dialog could not be shown."},
    {3015, "No image data was given."},
    {3016, "The image has no width, or is too wide."},
    {3017, "The image has no height."},
    {3019, "The printer parameters are not valid for this printer."},
    {3020, "The printer is offline."},
    {3021, "The printer is offline but ready."},
    {3022, "The printer needs attention."},
    {3023, "The printer is not ready."},
    {3024, "The page was cancelled at the printer."},
    {3025, "The printer needs intervention."},
    {3026, "The uncompressed page did not hold as many bytes as its size."},
};

} // namespace

extern "C" kernel::StringTable ModuleStrings()
{
    return kTexts;
}
