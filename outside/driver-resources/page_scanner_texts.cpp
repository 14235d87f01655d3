// QORN74RE: the page scanner driver's message texts, by the numbers of its last-error record.
#include "platform/kernel/module.h"

using namespace lumaris;

namespace {

constexpr kernel::NumberedText kTexts[] = {
    {16, "The scanner is in use by this or another program."},
    {18, "The document feeder could not be asked for paper."},
    {20, "The text of the last error was cut to fit."},
    {22, "The scan header is too short."},
    {23, "There is no scanner of that name."},
    {24, "The scanner is not open in this program, or that is not its handle."},
    {25, "There is no scan parameter of that number."},
    {26, "A value is missing or out of range."},
    {32, "No error has been recorded."},
    {33, "Too many programs are waiting for the scanner already."},
    {35, "There is no paper in the document feeder."},
    {36, "The system refused a request of the scanner driver."},
    {37, "The scanner driver's shared memory could not be had."},
    {38, "A window of the scan settings could not be shown."},
    {39, "The scanner reported an error."},
    {40, "The scanner reported a warning."},
    {41, "The page could not be scanned: check the scanner for a paper jam."},
    {42, "The scan parameters are not those of this scanner."},
};

} // namespace

extern "C" kernel::StringTable ModuleStrings()
{
    return kTexts;
}
