// QORNPSRE: the photo scanner driver's message texts, by the numbers of its last-error record, its
// settings dialog and the dialog's help panels.
#include "drivers/photo-scanner/dialog_ids.h"
#include "outside/driver-resources/resource_module.h"
#include "platform/window/controls.h"
#include "platform/window/layout.h"
#include "platform/window/resources.h"

using namespace lumaris;
namespace ids = lumaris::drivers::photo::dialog;

namespace {

// Supplies numbered messages and one settings dialog through the same two entry points as the page
// scanner's texts. ModuleResources has gatherResources add the messages first and then call
// addAll, which builds the scroll bar rows and the dialog around them. The numbers are this
// driver's own: scan parameters of another scanner are 44 here but 42 in the page scanner's table,
// so the tables cannot be exchanged.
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
    {38, "A window of the scan settings, or their help, could not be shown."},
    {39, "The scanner reported an error: check that a picture is in it."},
    {44, "The scan parameters are not those of this scanner."},
};

using namespace win::layout;

constexpr int kBarChars = 26;
constexpr int kValueChars = 6;

/// A scroll bar under its label, with the field that shows its value beside it.
Items barRow(const char* text, ids::Bar bar)
{
    // Must stay three items, since the scan area is laid out with grid(3, ...).
    return {label(text), custom(std::string{win::ScrollBar::kClass}, bar.bar).chars(kBarChars).lines(1),
            value(bar.text).chars(kValueChars)};
}

void addAll(win::Resources& r)
{
    // Collects the rows as one flat list: four bars of three items make twelve.
    Items bars;
    // Deduction turns each label into a const char*, so "Left" and "Height" give pairs of one type
    // despite their lengths, as the braced list requires.
    for (const auto& [text, bar] :
         {std::pair{"Left", ids::kAreaLeft}, std::pair{"Top", ids::kAreaTop},
          std::pair{"Width", ids::kAreaWidth}, std::pair{"Height", ids::kAreaHeight}})
        for (win::LayoutItem& item : barRow(text, bar))
            bars.push_back(std::move(item));
    // The grid takes the items out of bars, which must not be relied on afterwards. "C~entimetres"
    // marks its second letter because "~Colour" already uses the C.
    r.addDialog(
        ids::kMain, "Photo Scanner Settings",
        column({
            row({
                group("Resolution",
                      {radio(ids::kResolutions[0], "~125 dpi"), radio(ids::kResolutions[1], "~250 dpi"),
                       radio(ids::kResolutions[2], "~500 dpi")}),
                group("Picture", {radio(ids::kGrey, "~Grey"), radio(ids::kColour, "~Colour")}),
                stretch(),
            }),
            group("Scan area", {grid(3, std::move(bars)), row({radio(ids::kInches, "~Inches"),
                                                               radio(ids::kCentimetres, "C~entimetres")})}),
            buttons({button(ids::kOk, "OK").asDefault(), button(ids::kCancel, "Cancel"),
                     button(ids::kSaveAs, "~Save as..."), helpButton(ids::kHelp)}),
        }));
}

} // namespace

extern "C" kernel::StringTable ModuleStrings()
{
    return kTexts;
}

// Later calls return the object built by the first, which stays owned by gatherResources.
extern "C" const win::Resources* ModuleResources()
{
    return gatherResources(kTexts, addAll);
}
