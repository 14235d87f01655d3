// QORNPPDG: the film printer driver's message texts, by the numbers of its error record, its settings
// dialog and the dialog's help panels.
#include "drivers/film-printer/dialog_ids.h"
#include "outside/driver-resources/resource_module.h"
#include "platform/window/layout.h"

using namespace lumaris;
namespace ids = lumaris::drivers::film::dialog;

namespace {

constexpr kernel::NumberedText kTexts[] = {
    {16, "The film printer is in use by another program."},
    {17, "The film printer driver is started in this program already."},
    {19, "The settings were left without OK."},
    {20, "The text of the last error was cut to fit."},
    {23, "There is no film printer of that name."},
    {24, "The film printer is not open in this program, or that is not its handle."},
    {25, "The film printer has no setting of that number."},
    {26, "A value is missing or out of range."},
    {27, "The buffer is too small, or there is no picture to expose."},
    {30, "The film printer driver is not started in this program."},
    {32, "No error has been recorded."},
    {33, "Too many programs are waiting for the film printer already."},
    {34, "The film printer does not take that setting."},
    {36, "The system refused a request of the film printer driver."},
    {37, "The film printer driver's shared memory could not be had."},
    {38, "A window of the film printer's settings could not be shown."},
};

using namespace win::layout;

void addAll(win::Resources& r)
{
    r.addDialog(ids::kMain, "Film Printer Settings",
                column({
                    group("Picture size", {radio(ids::kScaled, "~Scale the picture to the film"),
                                           radio(ids::kUnscaled, "~Keep the picture's own size")}),
                    checkBox(ids::kFirstByte, "~Expose for prints rather than slides"),
                    buttons({button(ids::kOk, "OK").asDefault(), button(ids::kCancel, "Cancel"),
                             button(ids::kSaveAs, "~Save as..."), helpButton(ids::kHelp)}),
                }));
    r.addHelp(ids::kHelpTable, "Film printer settings",
              "The film printer exposes one colour picture a frame.\n\n"
              "Scale the picture to the film to fill the frame, or keep its own size to print it pel for "
              "pel in the middle of the frame. The exposure suits prints or slides.\n\n"
              "OK keeps the settings, Save as keeps them under a name, and Cancel leaves them as they were.");
    r.addHelp(
        ids::kKeysHelp, "Keys",
        "Tab moves to the next control, the arrow keys choose within a group, Enter presses the default "
        "button and Escape cancels the dialog.");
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
