// QORNJXRE and QORNHORE: the GPIB scanner driver's message texts, by the numbers of its last-error
// record, its settings dialog and the dialog's help panels. Both builds of the driver say the same; the
// second one's dialog has a save-as button.
#include "drivers/gpib/dialog_ids.h"
#include "outside/driver-resources/resource_module.h"
#include "platform/window/controls.h"
#include "platform/window/layout.h"
#include "platform/window/resources.h"

using namespace lumaris;
namespace ids = lumaris::drivers::gpib::dialog;

namespace {

// The number is what ties a text to its error, so a text can be reworded freely but not
// renumbered. The numbers rise with gaps between them. Several texts state choices that the dialog
// below offers too and have to change along with it: 43 names the five resolutions, 51 the two
// polarities and 52 the four degrees of sharpness.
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
    {86, "Help for the scanner settings could not be started; they are shown without it."},
};

using namespace win::layout;

// Both widths are counted in characters, for the scroll bar and for the field beside it.
constexpr int kBarChars = 26;
constexpr int kValueChars = 6;

/// A scroll bar under its label, with the field that shows its value beside it.
Items barRow(const char* text, ids::Bar bar)
{
    // Always three items, to match the three columns of the grid that addDialog() puts the rows
    // in.
    return {label(text), custom(std::string{win::ScrollBar::kClass}, bar.bar).chars(kBarChars).lines(1),
            value(bar.text).chars(kValueChars)};
}

// Strings the rows together into one flat list, because the grid takes its cells one after
// another: four rows of three items become twelve cells. The items are copied, since the elements
// of an initializer list are constant and cannot be moved from.
Items joined(std::initializer_list<Items> parts)
{
    Items all;
    for (const Items& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The list is built step by step so that the extra button of the second build can come between
// Cancel and Help; Help is last in both builds.
Items dialogButtons()
{
    Items items{button(ids::kOk, "OK").asDefault(), button(ids::kCancel, "Cancel")};
#ifdef GPIB_SECOND_BUILD
    items.push_back(button(ids::kSaveAs, "~Save as..."));
#endif
    items.push_back(helpButton(ids::kHelp));
    return items;
}

// Builds the whole settings dialog in one nested layout: the groups of choices side by side at the
// top, the area of its own with its four bars under them, and the buttons at the bottom. The lists
// of buttons whose labels need pairing with ids are prepared first.
void addDialog(win::Resources& r)
{
    // The radio buttons of sharpness and paper stand in the order that their groups' indexes need.
    const std::pair<u16, const char*> sharpness[] = {{ids::kSharpness[0].button, "~Off"},
                                                     {ids::kSharpness[1].button, "S~trong"},
                                                     {ids::kSharpness[2].button, "~Light"},
                                                     {ids::kSharpness[3].button, "~Medium"}};
    // Paired by index with ids::kPapers, so the labels must keep the order of that table and there
    // must be one for each of its entries. A paper added there needs its label at the same place
    // here.
    const char* papers[] = {"A~3", "A~4", "B~4", "B~5", "11 x 17 in", "Le~gal", "Le~tter"};
    Items paperButtons;
    for (size_t i = 0; i < std::size(ids::kPapers); ++i)
        paperButtons.push_back(radio(ids::kPapers[i].button, papers[i]));
    // An area of its own is a choice beside the papers but has no entry in ids::kPapers, so its
    // button is added after the loop. With the seven papers it makes eight buttons, four rows in
    // the grid of two columns.
    paperButtons.push_back(radio(ids::kUserArea, "~Own area"));
    // Keeps the order of the array above, so the grid of two columns shows Off and Strong in its
    // first row and Light and Medium in its second.
    Items sharpnessButtons;
    for (const auto& [id, text] : sharpness)
        sharpnessButtons.push_back(radio(id, text));
    // The radio buttons take their ids straight from the dialog's tables, and the label beside
    // each index has to say what that entry stands for: entry 0 of the resolutions is 300 dpi and
    // entry 4 is 75 dpi. Swapping two labels without their ids would make the dialog show one
    // setting and choose another.
    r.addDialog(
        ids::kMain, "Scanner Settings",
        column({
            row({
                group("Resolution",
                      {radio(ids::kResolutions[0], "~300 dpi"), radio(ids::kResolutions[1], "~200 dpi"),
                       radio(ids::kResolutions[2], "~150 dpi"), radio(ids::kResolutions[3], "~100 dpi"),
                       radio(ids::kResolutions[4], "~75 dpi")}),
                column({
                    group("Image", {radio(ids::kColour, "~Colour"), radio(ids::kGrey, "~Grey"),
                                    radio(ids::kBilevel, "~Black and white")}),
                    group("Black and white",
                          {radio(ids::kPolarities[0], "~Normal"), radio(ids::kPolarities[1], "~Reversed")}),
                }),
                column({
                    group("Sharpness", {grid(2, sharpnessButtons)}),
                    stretch(),
                }),
                group("Paper", {grid(2, paperButtons)}),
            }),
            group("Area of its own",
                  {grid(3, joined({barRow("Left", ids::kAreaLeft), barRow("Top", ids::kAreaTop),
                                   barRow("Width", ids::kAreaWidth), barRow("Height", ids::kAreaHeight)})),
                   row({radio(ids::kInches, "~Inches"), radio(ids::kCentimetres, "C~entimetres")})}),
            buttons(dialogButtons()),
        }));
}

// The function that ModuleResources() hands to gatherResources(); a further dialog of this module
// would be added here.
void addAll(win::Resources& r)
{
    addDialog(r);
}

} // namespace

// C linkage keeps the plain name, so the function can be looked up in the module by name.
extern "C" kernel::StringTable ModuleStrings()
{
    return kTexts;
}

extern "C" const win::Resources* ModuleResources()
{
    // The same texts go in here as ModuleStrings() returns, so a message reads alike whichever
    // export it is fetched through.
    return gatherResources(kTexts, addAll);
}
