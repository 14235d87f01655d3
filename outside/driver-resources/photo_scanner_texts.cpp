// QORNPSRE: the photo scanner driver's message texts, by the numbers of its last-error record, its
// settings dialog and the dialog's help panels.
#include "outside/driver-resources/resource_module.h"
#include "platform/window/resources.h"

using namespace lumaris;

namespace {

constexpr kernel::NumberedText kTexts[] = {
    {16, "The scanner is in use by this or another program."},
    {20, "The text of the last error was cut to fit."},
    {21, "The photo scanner does not offer this."},
    {22, "The scan header is too short."},
    {23, "There is no scanner of that name."},
    {24, "The scanner is not open in this program, or that is not its handle."},
    {25, "There is no scan parameter of that number."},
    {26, "A value is missing or out of range."},
    {28, "More of the picture waits to be read."},
    {31, "No more of the picture waits to be read."},
    {32, "No error has been recorded."},
    {33, "Too many programs are waiting for the scanner already."},
    {34, "The photo scanner does not take that setting from a program."},
    {36, "The system refused a request of the scanner driver."},
    {37, "The scanner driver's shared memory could not be had."},
    {38, "A window of the scan settings could not be shown."},
    {39, "The scanner reported an error: check that a picture is in it."},
    {44, "The scan parameters are not those of this scanner."},
};

} // namespace

extern "C" kernel::StringTable ModuleStrings()
{
    return kTexts;
}

extern "C" const win::Resources* ModuleResources()
{
    return gatherResources(kTexts, nullptr);
}
