// QORN120Q: the page printer driver's message texts by number, its parameter dialogs and their help.
#include "drivers/page-printer/dialog_ids.h"
#include "drivers/page-printer/parameters.h"
#include "outside/driver-resources/resource_module.h"
#include "platform/window/layout.h"
#include "platform/window/resources.h"

using namespace lumaris;
namespace ids = lumaris::printer::dialog;
namespace value = lumaris::printer::value;

namespace {

constexpr kernel::NumberedText kTexts[] = {
    {2002, "Type a number of copies from 1 to 255."},
    {2003, "Page Printer Settings Help"},
    {2004, "Page Printer Settings Help (three trays)"},
    {2005, "At least one tray must take part in choosing the paper."},
    {2006, "Letter"},
    {2007, "Half letter"},
    {2008, "B4"},
    {2009, "B5"},
    {2010, "A4"},
    {2020, "Page Printer Settings Help (two trays)"},
    {2022, "Ledger"},
    {2023, "Letter"},
    {2024, "Half letter"},
    {2025, "B4"},
    {2026, "B5"},
    {2027, "A4"},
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

using namespace win::layout;

win::LayoutItem commonChoices()
{
    return row({
        group("Orientation", {radio(value::kUpright, "~Portrait"), radio(value::kTurned, "~Landscape")}),
        group("Page fitting",
              {radio(value::kFitPage, "~Fit to the page"), radio(value::kNoFit, "~Actual size")}),
        column({label("~Copies"), entry(ids::kCopies).chars(5)}),
    });
}

win::LayoutItem dialogButtons()
{
    return buttons({button(ids::kOk, "OK").asDefault(), button(ids::kCancel, "Cancel"),
                    button(ids::kSaveAs, "~Save as..."), helpButton(ids::kHelp)});
}

void addDialogs(win::Resources& r)
{
    r.addDialog(
        ids::kSmallModels, "Page Printer Settings",
        column({
            row({group("Paper tray",
                       {radio(value::kTray1, "~Upper tray"), radio(value::kTray2, "L~ower tray")}),
                 group("Paper size",
                       {grid(2, {radio(1031, "Ledger"), radio(1032, "Letter"), radio(1033, "Half letter"),
                                 radio(1034, "Quarter letter"), radio(1035, "B4"), radio(1036, "B5"),
                                 radio(1037, "B6"), radio(1038, "A4")})})}),
            commonChoices(),
            dialogButtons(),
        }));
    r.addDialog(ids::kThreeTrays, "Page Printer Settings",
                column({
                    row({group("Paper tray", {radio(1521, "Tray ~1"), radio(1522, "Tray ~2"),
                                              radio(1523, "Tray ~3"), radio(value::kBestFit18, "~Best fit")}),
                         group("Paper in the trays", {grid(2, {checkBox(ids::kBestFitBoxes[0], "Tray 1"),
                                                               list(ids::kThreeTrayLists[0]).lines(3),
                                                               checkBox(ids::kBestFitBoxes[1], "Tray 2"),
                                                               list(ids::kThreeTrayLists[1]).lines(3),
                                                               checkBox(ids::kBestFitBoxes[2], "Tray 3"),
                                                               list(ids::kThreeTrayLists[2]).lines(3)})})}),
                    commonChoices(),
                    dialogButtons(),
                }));
    r.addDialog(ids::kTwoTrays, "Page Printer Settings",
                column({
                    row({group("Paper tray", {radio(1621, "Tray ~1"), radio(1622, "Tray ~2"),
                                              radio(value::kBestFit22, "~Best fit")}),
                         group("Paper in the trays",
                               {grid(2, {label("Tray 1"), list(ids::kTwoTrayLists[0]).lines(3),
                                         label("Tray 2"), list(ids::kTwoTrayLists[1]).lines(3)})})}),
                    commonChoices(),
                    dialogButtons(),
                }));
}

void addHelp(win::Resources& r)
{
    r.addHelp(
        ids::kHelpTable, "Page printer settings",
        "Choose the tray that the printer takes its paper from, and the paper that lies in it.\n\n"
        "Best fit lets the printer choose among the trays that are checked, by the size of each page.\n\n"
        "Portrait prints the page as it stands; landscape prints it turned a quarter, for a page that is "
        "wider than it is high. Fit to the page shrinks a page that is larger than the paper.\n\n"
        "Copies: how many sheets of each page, 1 to 255.");
}

void addAll(win::Resources& r)
{
    addDialogs(r);
    addHelp(r);
}

} // namespace

extern "C" kernel::StringTable ModuleStrings()
{
    return kTexts;
}

extern "C" const win::Resources* ModuleResources()
{
    return gatherResources(kTexts, addAll);
}
