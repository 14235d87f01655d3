// The viewer's texts, menu, keys, dialogs, pictures and help, in QORTRES.
#include "outside/desktop-common/resources.h"

#include "desktop/viewer/view.h"
#include "platform/window/dialog.h"

namespace lumaris::viewer {
namespace {

// Builds the viewer's user interface as data: message texts, logged function names, the Page menu
// with its keys, three dialogs, the rotation pictures and the help panel. Each helper adds one
// kind of resource to the set it is given, and the object at the end ties them together. The parts
// are linked by ids alone, so the same id must be used here and in the code that loads, checks or
// handles the item. Menu, keys and help text describe the same commands and have to change
// together.
void addTexts(win::Resources& r)
{
    // The caller fills %1 and %2 in order, so their number and meaning must match the inserts it
    // passes. pageFetched, for one, passes the page number alone for kPageNotShown, and a failed
    // page 7 reads "Page 7 cannot be shown."
    r.addStrings({
        {text::kInitialTitle, "Document"},
        {text::kPageTitle, "Document - Page %1 of %2"},
        {text::kPageNotShown,
         "Page %1 cannot be shown. Its data may be damaged, or coded in a way that the viewer does not read, "
         "such as a TIFF page in Group 3 or Group 4, which CONVIMG converts. The other pages can still be "
         "shown."},
        {text::kSinglePageNotShown, "The page cannot be shown."},
        {text::kNotInverted, "The page cannot be inverted."},
        {text::kNotRotated, "The page cannot be rotated."},
        {text::kNotZoomedIn, "The page cannot be enlarged. It is shown at its normal size again."},
        {text::kNotZoomedOut, "The page cannot be reduced. It is shown at its normal size again."},
        {text::kBadPageNumber, "Type a page number from 1 to the number of pages."},
        {text::kPagePosition, "This is page %1 of %2. Where should it go?"},
        {text::kConfirmDelete, "Do you want to delete page %1 from the document?"},
        {text::kOpening, "Opening the document..."},
        {text::kNotDeleted, "The page could not be deleted. The document is as it was."},
        {text::kNotMoved, "The page could not be moved. The document is as it was."},
        {text::kOnlyPage, "A document keeps at least one page, so its only page cannot be deleted."},
        {text::kNoDisplay, "The image display cannot be found. Pages are shown in their windows instead."},
        {text::kDisplayNotOpened,
         "The image display cannot be opened. Pages are shown in their windows instead."},
        {text::kNotInTable, "Page %1 is not among the pages that the window holds."},
    });
    // These names belong to the fn ids with which the viewer's code opens its ErrorLog. They are
    // plain strings and do not follow when a function is renamed; pageFetched, for example, is
    // listed as PageFetched.
    addFunctionNames(r, {
                            {fn::kOpenCompleted, "DocumentOpened"},
                            {fn::kCreate, "CreateDocument"},
                            {fn::kCreateCompleted, "DocumentCreated"},
                            {fn::kCreateWindow, "CreateViewWindow"},
                            {fn::kPaint, "PaintPage"},
                            {fn::kPageTable, "PageTable"},
                            {fn::kPagePrepared, "PagePrepared"},
                            {fn::kDocumentMessage, "DocumentMessage"},
                            {fn::kOpen, "OpenDocument"},
                            {fn::kPageFetched, "PageFetched"},
                            {fn::kLayout, "LayOutPage"},
                            {fn::kScrollVertically, "ScrollVertically"},
                            {fn::kScrollHorizontally, "ScrollHorizontally"},
                            {fn::kRotate, "RotatePage"},
                            {fn::kInvert, "InvertPage"},
                            {fn::kZoomIn, "ZoomIn"},
                            {fn::kZoomOut, "ZoomOut"},
                            {fn::kStorePage, "StorePage"},
                            {fn::kNewEntry, "NewPageEntry"},
                            {fn::kPageStored, "PageStored"},
                            {fn::kClose, "CloseDocument"},
                            {fn::kSinglePaint, "PaintSinglePage"},
                            {fn::kSinglePrepared, "SinglePagePrepared"},
                            {fn::kReleaseShown, "ReleaseShownPage"},
                            {fn::kDialog, "ViewerDialog"},
                            {fn::kMoveDialog, "MovePageDialog"},
                            {fn::kDeletePage, "DeletePage"},
                            {fn::kMovePage, "MovePage"},
                            {fn::kReleasePage, "ReleasePage"},
                        });
}

void addMenu(win::Resources& r)
{
    using win::menuItem;
    using win::separator;
    // The tilde marks the letter that picks an item from the keyboard. The letters differ
    // throughout this menu, which is why the three similar zoom items use Z, U and O; a new item
    // needs a letter that is still free. One separator has an id of its own, unlike the other
    // three, so that code can address it.
    r.addMenu(kMenuTemplate, {win::submenu(kMenu, "P~age",
                                           {
                                               menuItem(cmd::kNextPage, "~Next page"),
                                               menuItem(cmd::kPreviousPage, "~Previous page"),
                                               menuItem(cmd::kGoToPage, "~Go to page..."),
                                               separator(),
                                               menuItem(cmd::kDeletePage, "~Delete page..."),
                                               menuItem(cmd::kMovePage, "~Move page..."),
                                               separator(),
                                               menuItem(cmd::kRotate, "~Rotate..."),
                                               menuItem(cmd::kInvert, "~Invert"),
                                               separator(),
                                               menuItem(cmd::kZoomIn, "~Zoom in"),
                                               menuItem(cmd::kDisplayZoomOut, "Zoom o~ut on the display"),
                                               menuItem(cmd::kZoomOut, "Zoom ~out"),
                                               menuItem(cmd::kNormalSize, "Normal ~size"),
                                               separator(cmd::kFitSeparator),
                                               menuItem(cmd::kFit, "~Fit to window"),
                                               menuItem(cmd::kZoomAtPoint, "Zoom in ~at a point"),
                                           })});
    using win::KeyEvent;
    using win::key::kCtrl;
    // Page Up and Page Down need Shift as well as Ctrl here, because with Ctrl alone they scroll
    // the page sideways, as the help text says. The keys send the same command ids as the menu, so
    // one handler serves both. Deleting, moving and zooming at a point have no key and are reached
    // through the menu.
    r.addAccelerators(kAccelerators,
                      {
                          {KeyEvent::of(win::Key::PageDown, kCtrl | win::key::kShift), cmd::kNextPage},
                          {KeyEvent::of(win::Key::PageUp, kCtrl | win::key::kShift), cmd::kPreviousPage},
                          {KeyEvent::of('g', kCtrl), cmd::kGoToPage},
                          {KeyEvent::of('r', kCtrl), cmd::kRotate},
                          {KeyEvent::of('i', kCtrl), cmd::kInvert},
                          {KeyEvent::of('+', kCtrl), cmd::kZoomIn},
                          {KeyEvent::of('-', kCtrl), cmd::kZoomOut},
                          {KeyEvent::of('0', kCtrl), cmd::kNormalSize},
                          {KeyEvent::of('f', kCtrl), cmd::kFit},
                      });
}

// Lays out the dialogs only. Which button is checked at first, whether the number field is enabled
// and what counts as valid input are up to the dialog procedures, such as VWGOTOPAGEDLGPROC.
void addDialogs(win::Resources& r)
{
    using namespace win::layout;
    // A function rather than a value, so that each dialog gets a button row of its own. OK is the
    // default button and so answers Enter.
    const auto okCancel = [] {
        return buttons(
            {button(win::kDialogOk, "OK").asDefault(), button(win::kDialogCancel, "Cancel"), helpButton()});
    };
    // VWGOTOPAGEDLGPROC tells the choices apart by these ids and disables the number field until
    // its button is chosen. The 6 here belongs to the layout of the field; the longest input is
    // set separately, by setLimit when the dialog starts.
    r.addDialog(
        kGoToDialog, "Go to page",
        column({
            group("Show", {radio(kFirstChoice, "The ~first page"), radio(kLastChoice, "The ~last page"),
                           row({radio(kNumberChoice, "Page ~number"), entry(kNumberField).chars(6)})}),
            okCancel(),
        }));
    // Uses the same choice and field ids as the Go to page dialog. Ids need to be unique only
    // within one dialog, and sharing kNumberField lets readPageNumber check the number in either
    // of them. The text at the top has no content here, since it depends on the page being moved.
    r.addDialog(
        kMoveDialog, "Move page",
        column({
            value(kMoveText),
            group("Move it", {radio(kFirstChoice, "To the ~beginning"), radio(kLastChoice, "To the ~end"),
                              row({radio(kNumberChoice, "To page ~number"), entry(kNumberField).chars(6)})}),
            okCancel(),
        }));
    // The button ids run on from kRotate0 by quarter turns, so id minus kRotate0 is the number of
    // turns: kRotate0 + 3 is 270 degrees. The icon starts with the picture for no turn. Keep the
    // four ids consecutive and in this order.
    r.addDialog(kRotateDialog, "Rotate page",
                column({
                    row({group("Turn the page clockwise by",
                               {radio(kRotate0, "~0 degrees"), radio(kRotate0 + 1, "~90 degrees"),
                                radio(kRotate0 + 2, "~180 degrees"), radio(kRotate0 + 3, "~270 degrees")}),
                         icon(kPreview, kRotationPicture)}),
                    okCancel(),
                }));
}

// A sheet with its heading, as the page stands after each quarter turn.
void addPictures(win::Resources& r)
{
    const win::Color paper = win::kWhite;
    const win::Color ink = win::Color::rgb(0x282828);
    const win::Color heading = win::Color::rgb(0x1E5AAA);
    struct Sheet {
        // Position and size, with x growing to the right and y downwards, as the headings in the
        // table below show.
        double x, y, width, height; // the sheet
        double hx, hy, hw, hh;      // its heading
    };
    // Each row is the one before it turned clockwise about the point 24, 24. The upright sheet
    // covers x 12 to 36 and y 4 to 44, with its heading at y 7 to 13, near the top. A quarter turn
    // maps y to 48 - y as the new x, which puts the heading at x 35 to 41, on the right. It then
    // goes to the bottom and to the left.
    const std::array<Sheet, 4> sheets{{
        {12, 4, 24, 40, 15, 7, 18, 6},
        {4, 12, 40, 24, 35, 15, 6, 18},
        {12, 4, 24, 40, 15, 35, 18, 6},
        {4, 12, 40, 24, 7, 15, 6, 18},
    }};
    // The index is the number of quarter turns, so the order of the table decides which picture
    // gets which id: index 2 becomes kRotationPicture + 2, the sheet turned by 180 degrees. This
    // is the same count as in the ids of the rotation buttons.
    for (size_t turn = 0; turn < sheets.size(); ++turn) {
        const Sheet& s = sheets[turn];
        r.addIcon(static_cast<win::ResourceId>(kRotationPicture + turn),
                  {{win::roundedRectPath(s.x, s.y, s.width, s.height, 1.5), paper, ink, 1.5},
                   {win::roundedRectPath(s.hx, s.hy, s.hw, s.hh, 1), heading, heading, 1}});
    }
}

void addHelp(win::Resources& r)
{
    // One text serves the panel and the dialogs. The keys named in it repeat those in
    // addAccelerators, and the commands those in addMenu, and nothing checks that they agree, so a
    // change there has to be made here by hand. An empty line, written as two line breaks,
    // separates the paragraphs.
    const std::string viewing =
        "The window shows a stored document one page at a time. The Page menu pages through it, goes to "
        "a page by its number, turns a page by quarter turns and inverts it, and enlarges it step by step, "
        "up to ten times its normal size. With Fit to window on, every page is reduced so that all of it "
        "can be seen; small print then shows in grey.\n\n"
        "Keys: Page Up and Page Down scroll the page up and down, and with Ctrl to the left and right. "
        "The arrow keys scroll by a little. Ctrl+Shift+Page Down shows the next page, Ctrl+Shift+Page Up "
        "the previous one, Ctrl+G goes to a page, Ctrl+R rotates, Ctrl+I inverts, Ctrl++ and Ctrl+- zoom "
        "in and out, Ctrl+0 returns to the normal size and Ctrl+F fits the page to the window.\n\n"
        "Zoom in at a point lets you place the area that is to fill the window; move it with the pointer "
        "or the arrow keys and click, or press Enter. Escape cancels.\n\n"
        "Turning and inverting only change how the page is shown; the stored page stays as it was.\n\n"
        "Deleting and moving pages change the stored document when it is saved. They are offered only for "
        "documents opened for change, and only where the office allows it: an administrator turns them on "
        "with\n\n    lumaris admin desktop set Documents PageEditing 1";
    // The viewer's dialogs ask for help by their own ids, and the viewer's panel covers them all.
    for (const win::ResourceId id : {kHelpPanel, kGoToDialog, kMoveDialog, kRotateDialog})
        r.addHelp(id, "Viewing a document", viewing);
}

// Nothing in these sources refers to this object by name; constructing it is what hands the
// function to ResourceSet. It must not be removed as unused, and a new kind of resource needs its
// helper called here to be included.
const ResourceSet resources{[](win::Resources& r) {
    addTexts(r);
    addMenu(r);
    addDialogs(r);
    addPictures(r);
    addHelp(r);
}};

} // namespace
} // namespace lumaris::viewer
