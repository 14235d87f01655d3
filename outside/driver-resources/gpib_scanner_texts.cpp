// QORNJXRE and QORNHORE: the GPIB scanner driver's message texts, by the numbers of its last-error
// record. Both builds of the driver say the same.
#include "platform/kernel/module.h"

using namespace lumaris;

namespace {

constexpr kernel::NumberedText kTexts[] = {
    {16, "A value that the scanner driver needs is missing."},
    {17, "There is no memory for the scan header."},
    {18, "The scan header is too short."},
    {20, "The scanner did not start the scan."},
    {21, "The scanner did not tell the size of the page, or a line of it is too long."},
    {22, "A line of the page could not be read from the scanner."},
    {23, "More of the page waits to be read."},
    {24, "The scanner driver's shared data could not be locked."},
    {25, "The scanner could not be closed."},
    {28, "No more of the page waits to be read."},
    {30, "The scanner driver's shared memory could not be had."},
    {33, "No error has been recorded."},
    {34, "The text of the last error was cut to fit."},
    {37, "There is no scanner of that name."},
    {38, "The scanner's bus could not be opened."},
    {39, "The scanner is in use by another program."},
    {40, "Too many programs are waiting for the scanner already."},
    {41, "Waiting for the scanner failed."},
    {42, "The resolution across and down the page must be the same."},
    {43, "The scanner offers 75, 100, 150, 200 and 300 dots per inch."},
    {44, "The left edge of the area is outside the scanner's bed."},
    {45, "The top edge of the area is outside the scanner's bed."},
    {46, "The area is too wide for its left edge."},
    {47, "The area is too long for its top edge."},
    {48, "The image must be colour, grey or black and white."},
    {49, "The scanner offers 1, 8 and 24 bits a pel."},
    {50, "There is no paper size of that number."},
    {51, "The polarity must be 1 or 2."},
    {52, "The sharpness must be 1 to 4."},
    {53, "The area must be a paper size or an area of its own."},
    {54, "The unit must be inches or centimetres."},
    {56, "The scan settings could not be shown."},
    {57, "There is no scan parameter of that number, or its value is wrong."},
    {60, "The scanner's bus could not be cleared."},
    {61, "The area can be set only when the scan is of an area of its own."},
    {62, "This scanner has no choice of compression and no document feeder."},
    {63, "The scanner refused the resolution."},
    {64, "The scanner refused the time-out."},
    {65, "The scanner refused the area."},
    {66, "The scanner refused the kind of image."},
    {67, "The scanner refused the tone correction."},
    {68, "The scanner refused the sharpness."},
    {69, "The scanner refused the data format."},
    {70, "The scanner refused the tone definition."},
    {71, "The scanner refused the zoom."},
    {83, "The scan parameters are not those of this scanner."},
    {84, "This program has the scanner open already."},
    {85, "Resolutions are given in dots per inch only."},
};

} // namespace

extern "C" kernel::StringTable ModuleStrings()
{
    return kTexts;
}
