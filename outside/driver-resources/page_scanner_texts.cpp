// QORN74RE: the page scanner driver's message texts, by the numbers of its last-error record, its settings
// dialogs and their help panels.
#include "drivers/page-scanner/dialog_ids.h"
#include "outside/driver-resources/resource_module.h"
#include "platform/window/layout.h"
#include "platform/window/resources.h"

using namespace lumaris;
namespace ids = lumaris::drivers::page::dialog;

namespace {

// Supplies numbered messages and three dialogs through two C entry points. ModuleStrings gives out
// the message table alone, while ModuleResources passes the same table and addAll to
// gatherResources, which adds every text as a string under its number and then calls addAll for
// the dialogs. barRow and joined prepare the scroll bar rows that the main dialog lays out as
// grids. Each message carries its own number, so the gaps between numbers are harmless and a new
// entry moves no other.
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
    {38, "A window of the scan settings, or their help, could not be shown."},
    {39, "The scanner reported an error."},
    {40, "The scanner reported a warning."},
    {41, "The page could not be scanned: check the scanner for a paper jam."},
    {42, "The scan parameters are not those of this scanner."},
};

using namespace win::layout;

// Every scroll bar of the main dialog takes its width from here, so the bars under Scan area and
// Quality stay equally long.
constexpr int kBarChars = 26;
constexpr int kValueChars = 6;

/// A scroll bar under its label, with the field that shows its value beside it.
Items barRow(const char* text, ids::Bar bar)
{
    // The order and the count of three matter: the callers lay these items out with grid(3, ...),
    // so one item more or fewer would shift every later row. One ids::Bar holds two control ids,
    // one for the scroll bar and one for its value field.
    return {label(text), custom(std::string{win::ScrollBar::kClass}, bar.bar).chars(kBarChars).lines(1),
            value(bar.text).chars(kValueChars)};
}

// Flattens the rows into the single list that grid takes, keeping their order: four rows of three
// items become twelve, which grid(3, ...) breaks into four lines again.
Items joined(std::initializer_list<Items> parts)
{
    Items all;
    // Elements of an initializer_list are const, so the items are copied here and cannot be moved
    // out.
    for (const Items& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The dialogs reuse the ids kOk, kCancel and kHelp, so a control id identifies a button only
// together with its dialog.
void addDialogs(win::Resources& r)
{
    // Two columns stand side by side above one row of buttons. The stretch() after the left
    // column's groups takes up the height by which the right column is taller. The position in
    // kFeederModes ties a radio button to its mode, so labels and indexes must be changed
    // together.
    r.addDialog(
        ids::kMain, "Scanner Settings",
        column({
            row({
                column({
                    group("Image",
                          {radio(ids::kBilevel, "~Black and white"), radio(ids::kGrey4, "~Grey, 16 shades"),
                           radio(ids::kGrey8, "Grey, 2~56 shades"),
                           row({button(ids::kOpenBilevelOptions, "B~lack and white..."),
                                button(ids::kOpenGreyOptions, "Gr~ey...")})}),
                    group("Document feeder", {radio(ids::kFeederModes[0], "~No feeder: one sheet at a time"),
                                              radio(ids::kFeederModes[1], "Feeder, ~first mode"),
                                              radio(ids::kFeederModes[2], "Feeder, ~second mode")}),
                    stretch(),
                }),
                column({
                    group("Scan area",
                          {grid(3, joined({barRow("Left", ids::kAreaLeft), barRow("Top", ids::kAreaTop),
                                           barRow("Width", ids::kAreaWidth),
                                           barRow("Height", ids::kAreaHeight)})),
                           row({radio(ids::kInches, "~Inches"), radio(ids::kCentimetres, "~Centimetres")})}),
                    group("Quality", {grid(3, joined({barRow("Resolution (dpi)", ids::kResolution),
                                                      barRow("Threshold (%)", ids::kThreshold),
                                                      barRow("Contrast (%)", ids::kContrast),
                                                      barRow("Brightness (%)", ids::kBrightness)}))}),
                }),
            }),
            buttons({button(ids::kOk, "OK").asDefault(), button(ids::kCancel, "Cancel"),
                     button(ids::kSaveAs, "~Save as..."), helpButton(ids::kHelp)}),
        }));
    // The two edge settings are check boxes with an id each, so they combine freely into four
    // states, whereas the radio groups offer alternatives. The indexes of kVendorLevels rise with
    // the detail: 0 is low, 1 medium and 2 high.
    r.addDialog(ids::kBilevelOptions, "Black and White Options",
                column({
                    row({group("Compression",
                               {radio(ids::kUncompressed, "~None"), radio(ids::kGroup4, "CCITT ~Group 4")}),
                         group("Image", {radio(ids::kNormal, "~Normal"), radio(ids::kReversed, "~Reversed")}),
                         group("Picture", {radio(ids::kHalftone, "~Halftone (photographs)"),
                                           radio(ids::kLineArt, "~Line art (text)")})}),
                    row({group("Edges", {checkBox(ids::kVendorBit7, "~Smooth edges"),
                                         checkBox(ids::kVendorBit6, "~Drop specks")}),
                         group("Line art detail",
                               {radio(ids::kVendorLevels[0], "Lo~w"), radio(ids::kVendorLevels[1], "~Medium"),
                                radio(ids::kVendorLevels[2], "Hi~gh")})}),
                    buttons({button(ids::kOk, "OK").asDefault(), button(ids::kCancel, "Cancel"),
                             helpButton(ids::kHelp)}),
                }));
    // The four shadings follow the indexes 0 to 3 of kGreyLevels. "S~harp" marks its second letter
    // because "~Soft" already uses the S.
    r.addDialog(ids::kGreyOptions, "Grey Options",
                column({
                    group("Shading",
                          {radio(ids::kGreyLevels[0], "~Plain"), radio(ids::kGreyLevels[1], "~Soft"),
                           radio(ids::kGreyLevels[2], "S~harp"), radio(ids::kGreyLevels[3], "~Very sharp")}),
                    buttons({button(ids::kOk, "OK").asDefault(), button(ids::kCancel, "Cancel"),
                             helpButton(ids::kHelp)}),
                }));
}

// Runs while gatherResources initializes its static object, so nothing called from here may call
// ModuleResources: entering that initialization again is undefined behaviour.
void addAll(win::Resources& r)
{
    addDialogs(r);
}

} // namespace

// C linkage keeps the plain name, which the photo scanner's texts define as well, so the two files
// belong in separate modules. This call builds no dialogs.
extern "C" kernel::StringTable ModuleStrings()
{
    return kTexts;
}

// The first call builds the resources and later calls return the same pointer. The caller does not
// own the object and must not delete it.
extern "C" const win::Resources* ModuleResources()
{
    return gatherResources(kTexts, addAll);
}
