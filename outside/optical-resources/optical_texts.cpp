// QORNRES: the optical library manager's prompts for a volume that is in no drive, and their texts.
#include "outside/driver-resources/resource_module.h"
#include "platform/window/layout.h"
#include "storage/optical/prompt_ids.h"

using namespace lumaris;
namespace ids = lumaris::optical::prompt;

namespace {

// The drive's place shifts with the volume's number: %2 in kRetryWithoutNumber, but %3 in
// kRetryWithNumber, where %2 is the number. The values must therefore be given in the order of the
// text chosen, and a translation must keep the same places.
constexpr kernel::NumberedText kTexts[] = {
    {ids::kNoHelpText, "There is no help for this prompt: the help library QORNPRDM.HLP cannot be read. Ask "
                       "the administrator to put it back."},
    {ids::kVolumeWithoutNumber, "Insert the volume %1 into the optical library."},
    {ids::kVolumeWithNumber, "Insert the volume %1 (number %2) into the optical library."},
    {ids::kChooseDrive, "Put it into drive %1, or choose the drive you put it in. Then press Inserted."},
    {ids::kOnlyDrive, "Put it into drive %1. Then press Inserted."},
    {ids::kRetryTitle, "Volume not in the drive"},
    {ids::kRetryWithoutNumber, "The volume %1 is not in drive %2. Put it in and press Retry, or press Cancel "
                               "to see the request again."},
    {ids::kRetryWithNumber,
     "The volume %1 (number %2) is not in drive %3. Put it in and press Retry, or press "
     "Cancel to see the request again."},
    {ids::kHelpTitle, "Optical library help"},
    {ids::kNoHelpTitle, "Optical library: no help"},
};

using namespace win::layout;

// Both dialogs take their buttons from here, so one set of ids answers for either. The letters
// after the tildes (I, L, C) differ from each other and from the D of "~Drives"; a new label
// should keep that so.
win::LayoutItem promptButtons()
{
    // The texts in kTexts tell the user to "press Inserted", so a change of this label must be
    // made there too.
    return buttons({button(ids::kInserted, "~Inserted").asDefault(),
                    button(ids::kLeaveWaiting, "~Leave waiting"),
                    button(ids::kCancelRequest, "~Cancel request")});
}

void addDialogs(win::Resources& r)
{
    // The value fields get an id and a width but no text here; the list shows four lines.
    r.addDialog(ids::kSeveralDrives, "Optical library: insert a volume",
                column({
                    value(ids::kVolumeText).chars(60),
                    label("~Drives"),
                    list(ids::kDriveList).lines(4),
                    value(ids::kChosenDriveText).chars(60),
                    promptButtons(),
                }));
    // With one drive there is nothing to choose, so kOnlyDriveText stands in place of the list and
    // kChosenDriveText.
    r.addDialog(ids::kOneDrive, "Optical library: insert a volume",
                column({
                    value(ids::kVolumeText).chars(60),
                    value(ids::kOnlyDriveText).chars(60),
                    promptButtons(),
                }));
}

} // namespace

extern "C" kernel::StringTable ModuleStrings()
{
    // kTexts has static storage, so it outlives the call.
    return kTexts;
}

extern "C" const win::Resources* ModuleResources()
{
    return gatherResources(kTexts, addDialogs);
}
