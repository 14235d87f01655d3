// QORNSDLG: the scan-parameters dialogs of the image adapter's scanners and the titles of their help windows.
// Their help panels are in the help libraries beside this file, which the driver reads along the data path.
#include "drivers/adapter-scanner/dialog_ids.h"
#include "outside/driver-resources/resource_module.h"
#include "platform/window/controls.h"
#include "platform/window/layout.h"
#include "platform/window/resources.h"

using namespace lumaris;
namespace ids = lumaris::drivers::vxc::dialog;

namespace {

constexpr kernel::NumberedText kTitles[] = {
    {16005, "B&H2115 Scanner"},
    {16006, "B&H2135 Scanner"},
    {16007, "B&H3338 Scanner"},
    {16008, "ZEL8814 Scanner"},
};

// Paired by index with ids::kDialogs in addAll(), so the names must keep the order of that table
// and there must be one for each of its entries.
constexpr const char* kModelNames[] = {"B&H2115", "B&H2135", "B&H3338", "ZEL8814"};

using namespace win::layout;

// Both widths are counted in characters, for the scroll bar and for the field that shows its
// value.
constexpr int kBarChars = 26;
constexpr int kValueChars = 7;

// Builds one model's dialog from its set of ids. An id of 0 means that the model lacks the
// control: without resolution300 the whole resolution group is left out, and without saveAs its
// button.
void addDialog(win::Resources& r, const ids::Ids& dialog, const char* model)
{
    // A flat list of three items for each bar, namely label, scroll bar and value. The grid of
    // three columns below turns the twelve into four rows, so an item added to one bar alone would
    // shift all that follow.
    Items bars;
    for (const auto& [text, bar] : {std::pair{"~Left", dialog.left}, std::pair{"~Top", dialog.top},
                                    std::pair{"~Width", dialog.width}, std::pair{"~Height", dialog.height}}) {
        bars.push_back(label(text));
        bars.push_back(custom(std::string{win::ScrollBar::kClass}, bar.bar).chars(kBarChars).lines(1));
        bars.push_back(value(bar.text).chars(kValueChars));
    }
    Items parts;
    if (dialog.resolution300 != 0)
        parts.push_back(group("Resolution", {radio(dialog.resolution200, "~200 dpi"),
                                             radio(dialog.resolution300, "~300 dpi")}));
    parts.push_back(group(
        "Scan area", {grid(3, std::move(bars)),
                      row({radio(dialog.inches, "~Inches"), radio(dialog.millimetres, "~Millimetres")})}));
    // The button for saving comes last, so OK and Cancel keep their places whether or not a model
    // has it.
    Items buttonRow{button(dialog.ok, "OK").asDefault(), button(dialog.cancel, "Cancel")};
    if (dialog.saveAs != 0)
        buttonRow.push_back(button(dialog.saveAs, "~Save as..."));
    parts.push_back(buttons(std::move(buttonRow)));
    r.addDialog(dialog.dialog, std::string{model} + " Scan Settings", column(std::move(parts)));
}

void addAll(win::Resources& r)
{
    for (size_t i = 0; i < std::size(ids::kDialogs); ++i)
        addDialog(r, ids::kDialogs[i], kModelNames[i]);
}

} // namespace

// C linkage keeps the plain name, so the function can be looked up in the module by name.
extern "C" kernel::StringTable ModuleStrings()
{
    return kTitles;
}

extern "C" const win::Resources* ModuleResources()
{
    // The same titles go in here as ModuleStrings() returns, so the two exports cannot differ.
    return gatherResources(kTitles, addAll);
}
