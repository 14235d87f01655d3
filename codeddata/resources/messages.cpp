// LM2CDMSG: the texts of the coded-data library's codes and of the input program's, whose numbers lie
// beside them. %1 and %2 are the status block's two inserts; the layer that failed and its code are added
// after the text. Also the input program's dialogs, its other texts and its pointer.
#include "codeddata/input/ids.h"
#include "platform/kernel/module.h"
#include "platform/kernel/scope.h"
#include "platform/window/dialog.h"
#include "platform/window/layout.h"
#include "platform/window/resources.h"

namespace lumaris::coded {
namespace {

namespace ids = input;

// One table serves two ways out: ModuleStrings hands it over as it stands, and gather copies it
// into the string resources, so a text added here reaches both. Callers look a text up by its
// number, so the wording may change but a number may not move. Text 1 stands in for a code that
// has no text of its own: code 999 gives text 1 behind the prefix CDS00999. Texts 11 and 108 take
// an insert as %1, and both must keep it, or the class name or the line number is lost from the
// message.
constexpr kernel::NumberedText kTexts[] = {
    {1, "The coded-data function ended with an error for which there is no text."},
    {2, "A name or a list of file patterns is too long."},
    {3, "No content class is set up for coded data."},
    {4, "The services of the object store could not be started."},
    {10, "There is not enough memory for the coded-data function."},
    {11, "The coded-data class %1 is not in the class profile, or it packs its files in another way."},
    {12, "The program of the coded-data class cannot be found or started."},
    {13, "The file or object does not hold a packed coded-data document that this version can read."},
    {14, "No content class is set up for the conversion of this coded-data class."},
    {15, "The storing of the coded-data document was cancelled."},
    {16, "The texts of the coded-data library cannot be loaded."},
    {17, "The storage groups of the object store cannot be listed."},
    {101, "The coded-data class profile cannot be found in the current directory or along the path."},
    {104, "The coded-data class profile cannot be opened."},
    {107, "The coded-data class profile cannot be closed."},
    {108, "Line %1 of the coded-data class profile is not a valid class line."},
    {120, "The name of the file is not valid."},
    {121, "The packed file cannot be found."},
    {122, "The output file already exists."},
    {123, "The output file cannot be created."},
    {124, "The packed file cannot be opened."},
    {125, "The packed file cannot be read."},
    {126, "The coded-data document could not be written to the file."},
    {127, "The file cannot be closed."},
    {140, "The object does not exist."},
    {143, "The document cannot be stored or filed: its storage target cannot be found, or a call to the "
          "services or the item manager failed."},
    {144, "The object cannot be opened."},
    {145, "The object cannot be read."},
    {146, "The coded-data document could not be written into the object."},
    {147, "The object cannot be closed."},
    {160, "A member file name is not valid, or it leads out of its directory."},
    {161, "No file of the coded-data document was found, or a member file has disappeared."},
    {162, "A member file to be created already exists."},
    {163, "A directory or file cannot be created."},
    {164, "A member file cannot be opened."},
    {165, "A member file cannot be read."},
    {166, "A member file cannot be written."},
    {167, "A member file cannot be closed."},
    {169, "The files of the coded-data document cannot be searched, or its source cannot be read."},
    {170, "The temporary directory cannot be removed."},
    {171, "The document cannot be converted."},
    {172, "The document cannot be stored as an object of its content class."},
    {173, "The document cannot be copied into the volume."},
    {174, "A member file of the document is missing where it was recorded, or is of the wrong type."},
    {1000, "The logon to the item manager failed."},
    {1010, "The index classes cannot be listed."},
    {1011, "An index class cannot be described."},
    {1012, "An attribute of the index class cannot be described."},
    {1020, "The workbaskets cannot be listed."},
    {1021, "A workbasket cannot be described."},
    {1022, "The new document cannot be put into the workbasket, so it was not kept."},
    {ids::kStoredText, "The document is stored and filed."},
    {ids::kErrorTitle, "Coded Data Input"},
    {ids::kAboutItemText, "~About..."},
    {ids::kSavePositionText, "~Save window position"},
    {ids::kNoGroupText, "(none: the default)"},
    {ids::kNoWorkbasketText, "(none)"},
};

using namespace win::layout;

// Adds the main dialog and the four smaller ones. Controls are told apart by their ids alone, so
// an id must agree with what the input program uses. The tilde stands before the letter that picks
// a control. In the main dialog these are c, i, v, r, e, s, f, d, t and w, no two alike, so a
// further control there needs a letter that is still free.
void addDialogs(win::Resources& r)
{
    // The value fields and the lists have an id and a size here but no content, so the program has
    // to fill them by id once the dialog exists. Create is the default button.
    r.addDialog(
        ids::kMainDialog, "Coded Data Input",
        column({
            row({group("Coded-data ~class", {list(ids::kClassList).chars(24).lines(5)}),
                 group("~Index class", {list(ids::kIndexClassList).chars(24).lines(5)})}),
            group(
                "Document",
                {row({column({value(ids::kDirectoryText).chars(24),
                              list(ids::kDirectoryList).chars(24).lines(8)}),
                      column({value(ids::kFileText).chars(24), list(ids::kFileList).chars(24).lines(8)})}),
                 row({checkBox(ids::kConvertBox, "Con~vert"), checkBox(ids::kReferenceBox, "By ~reference")}),
                 value(ids::kPathText).chars(50),
                 row({label("Bytes:", ids::kByteLabel), value(ids::kByteCount).chars(12)})}),
            buttons({button(ids::kCreateButton, "Cr~eate").asDefault(), button(ids::kSizeButton, "~Size"),
                     button(ids::kRefreshButton, "Re~fresh"), button(ids::kIndexButton, "In~dex values..."),
                     button(ids::kStorageButton, "S~torage..."),
                     button(ids::kWorkbasketButton, "~Workbasket...")}),
        }));
    // Has Close but no Cancel, unlike the storage and workbasket dialogs, so the layout offers no
    // button that takes an entered value back.
    r.addDialog(ids::kIndexDialog, "Index Values",
                column({
                    label("~Attributes"),
                    list(ids::kAttributeList).chars(30).lines(6),
                    label("~Value"),
                    entry(ids::kValueEntry).chars(30),
                    buttons({button(ids::kIndexClose, "Close").asDefault()}),
                }));
    // OK has an id of its own, while Cancel uses the window layer's id, which the workbasket
    // dialog shares.
    r.addDialog(
        ids::kStorageDialog, "Storage Group",
        column({
            list(ids::kGroupList).chars(30).lines(6),
            buttons({button(ids::kStorageOk, "OK").asDefault(), button(win::kDialogCancel, "Cancel")}),
        }));
    // Laid out like the storage dialog, but with its own ids for the list and for OK, so the two
    // choices cannot be mixed up.
    r.addDialog(
        ids::kWorkbasketDialog, "Workbasket",
        column({
            list(ids::kWorkbasketList).chars(30).lines(6),
            buttons({button(ids::kWorkbasketOk, "OK").asDefault(), button(win::kDialogCancel, "Cancel")}),
        }));
    // Shows the icon that addPointer adds under the same id, so a change to that drawing shows
    // here as well.
    r.addDialog(ids::kAboutDialog, "About Coded Data Input",
                column({
                    row({icon(0, ids::kPointer),
                         paragraph("Coded Data Input stores files, directories, the clipboard's text and "
                                   "host screens as documents of the object store, and files them in the "
                                   "item manager.")
                             .chars(40)
                             .lines(3)}),
                    buttons({button(ids::kAboutClose, "Close").asDefault()}),
                }));
}

/// A sheet of paper with a folded corner, and lines of text on it.
void addPointer(win::Resources& r)
{
    // The shapes are the sheet, its fold and the lines of text, and the sheet alone has a fill
    // colour. The cut corner runs from 30,4 to 38,12, and the fold starts and ends at these same
    // two points, so both paths must be changed together. The lines of text lie 6 units apart, at
    // 20, 26, 32 and 38, and the last one is shorter.
    const win::Color ink = win::Color::rgb(0x282828);
    r.addIcon(ids::kPointer,
              {{"M10 4 H30 L38 12 V44 H10 Z", win::Color::rgb(0xFFFFFF), ink, 2},
               {"M30 4 V12 H38", {}, ink, 2},
               {"M15 20 H33 M15 26 H33 M15 32 H33 M15 38 H26", {}, win::Color::rgb(0x1E46A0), 2}});
}

win::Resources gather()
{
    win::Resources r;
    // Adds the texts one at a time under the numbers they have in the table.
    for (const kernel::NumberedText& text : kTexts)
        r.addStrings({{text.id, text.text}});
    addDialogs(r);
    addPointer(r);
    return r;
}

} // namespace

// C linkage gives the function a plain name without its namespace, by which it can be found in a
// loaded module, so the name must stay. The table has static storage and outlives the call.
extern "C" kernel::StringTable ModuleStrings()
{
    return kTexts;
}

extern "C" const win::Resources* ModuleResources()
{
    // Gathered at the first call and then kept. The language lets just one thread build it while
    // others wait, and later calls give the same address, so a caller may hold on to the pointer.
    static const kernel::Immortal<win::Resources> resources{gather()};
    return &*resources;
}

} // namespace lumaris::coded
