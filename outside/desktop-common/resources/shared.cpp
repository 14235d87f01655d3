// The texts, dialogs and help panels that several components use.
#include "outside/desktop-common/profile_names.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/desktop-common/resources.h"
#include "platform/window/dialog.h"

namespace lumaris::shared {
namespace {

// Inserts are numbered from %1 in the order that the ids' comments give. kItemLocked shows its
// second and third insert only, so its description is still insert 2 although no %1 stands in the
// text. kInboxName is the exception: it takes the user id at a "%s".
void addTexts(win::Resources& r)
{
    r.addStrings({
        {kErrorMarker, "!"},
        {kItemLocked, "\"%2\" stayed locked by other work and was not changed. Try again in a moment.\n\n%3"},
        {kGoOnWithOthers, "Do you want to go on?"},
        {kShowFolderTitle, "Show folder %1"},
        {kUnknown, "(unknown)"},
        {kDocument, "Document"},
        {kFolder, "Folder"},
        {kWorkbasket, "Workbasket"},
        {kItem, "Item"},
        {kFaxQueue, "Fax queue"},
        {kSecondFaxQueue, "Second fax queue"},
        {kMnemonicMarker, {&win::kMnemonicMarker, 1}},
        {kPersonalList, "Personal list"},
        {kInboxName, "%s Inbox"},
        {kProductName, "Lumaris"},
        {kFormerProgramTitle, "Lumaris"},
        {kClassTitle, "%1 (%2)"},
        {kOneCharacterWildcard, "?"},
        {kManyCharactersWildcard, "*"},
        {kProgramTitle, "Lumaris Desktop"},
        {kHelpTitle, "Lumaris Help"},
        {kServerUnreachable,
         "The object server does not answer. Make sure that it is running, and try again."},
        {kNoMemoryCaption, "Lumaris"},
        {kNoMemory, "There is not enough memory. Close some windows or programs, and try again."},
        {kStringMissing, "The resources have no text with the id %1."},
        {kErrorTitle, "Error "},
        {kCallFailed, "A call failed."},
        {kProfileValueMissing, "A value is missing from the desktop profile."},
        {kBadValue, "A text is no value of the attribute type %1."},
        {kExitMissing, "The user exit %1.%2 cannot be loaded."},
        {kWorkbasketFull, "The workbasket \"%1\" is full.\n\nDo you want to send the item there anyway?"},
        {kLogReference, "\n\nThe number below leads to the details in the error log."},
    });
}

// A profile name's number doubles as its string id. These names therefore share one range of ids
// with the texts above, and a new name must not take the number of a text.
void addProfileNames(win::Resources& r)
{
    for (const profile::NameText& name : profile::kNames)
        r.addStrings({{toNumber(name.name), name.text}});
}

void addDialogs(win::Resources& r)
{
    using namespace win::layout;
    // OK is the default, so Enter accepts the list window that is chosen. The new window has a
    // button id of its own, by which the dialog's result differs from both OK and Cancel.
    r.addDialog(kListChoiceDialog, "Show folder",
                column({
                    label("Show the folder in this ~list window:"),
                    list(kListChoiceList).chars(44).lines(6),
                    buttons({button(win::kDialogOk, "OK").asDefault(), button(kNewListButton, "~New window"),
                             button(win::kDialogCancel, "Cancel")}),
                }));
    // The paragraph starts empty but has an id and a width of 40 characters, so a text can be put
    // in later.
    r.addDialog(
        kBusyDialog, "Please wait",
        column({paragraph("", kBusyText).chars(40), buttons({button(win::kDialogCancel, "Cancel")})}));
}

void addHelp(win::Resources& r)
{
    r.addHelp(kGeneralHelp, "About the desktop",
              "Lumaris keeps your office's scanned pages, faxes and files.\n\n"
              "New documents arrive in a workbasket. Open one to see its pages and to type its index values, "
              "then forward it to the next workbasket or file it into a folder. "
              "The file room finds it again by any of those values.\n\n"
              "Press F1 in any window for help on that window.");

    // Shared by the three panels below, so a key changed here changes in each of them. It ends
    // without a line break, which is why the additions for documents and forms begin with two.
    const std::string dialogKeys = "Tab, Shift+Tab: go to the next or the previous control\n"
                                   "Arrow keys: move within a list or a group of buttons\n"
                                   "Space: press a button, or check a box\n"
                                   "Alt and an underlined letter: go to that control\n"
                                   "Enter: press the default button\n"
                                   "Escape: cancel\n"
                                   "F1: help";
    r.addHelp(kListKeysHelp, "Keys in the dialogs of a list", dialogKeys);
    r.addHelp(kDocumentKeysHelp, "Keys in the dialogs of a document",
              dialogKeys +
                  "\n\nIn the document itself, the arrow keys, Page Up and Page Down scroll the page.");
    r.addHelp(kFormKeysHelp, "Keys in the dialogs of a form",
              dialogKeys + "\n\nIn the form itself, Tab checks a field and goes to the next, and F4 opens a "
                           "list of choices.");
}

// The lambda captures nothing and so converts to the plain function pointer that ResourceSet
// takes. It runs only when the table is filled, not when this object is constructed. A new group
// of resources in this source needs its call here, or it never reaches the table.
const ResourceSet resources{[](win::Resources& r) {
    addTexts(r);
    addProfileNames(r);
    addDialogs(r);
    addHelp(r);
}};

} // namespace
} // namespace lumaris::shared
