/*
 * Puts a page into a plane of the image adapter and hands that plane's handle on, to the printer
 * or to the display. Both entry points work between DSSINIT and DSSFREE, and planes live only
 * inside that span. A plane is filled in one of two ways: scaled bilevel pels are loaded into it,
 * or the adapter draws the page's texts there. Each step reports a failure as a sentence and
 * success as an empty string, so the first sentence that is not empty ends the work and reaches
 * the caller.
 */
#include "outside/capture/adapter_print.h"

#include "drivers/adapter/adapter.h"
#include "outside/image-adapter/screen_view.h"
#include "platform/window/frame.h"
#include "platform/window/queue.h"
#include "platform/window/system.h"

#include <algorithm>
#include <cmath>

namespace lumaris::capture {
namespace {

/// Paper that either of the adapter's printers takes upright.
constexpr u16 kUprightPaper[] = {1, 1};

// The step is a predicate that completes the sentence: "did not print the page" with code 8 gives
// "the image adapter did not print the page (code 8)".
std::string failure(std::string_view step, u16 code)
{
    return "the image adapter " + std::string{step} + " (code " + std::to_string(code) + ")";
}

constexpr u16 kDisplayMode = 2;
constexpr u16 kTwoPages = 3;
constexpr u16 kBothWindows = 3;
constexpr u16 kAdapterKind = 6;
constexpr u16 kDisplayTypeKind = 1;
/// What one exchange with the adapter carries.
constexpr size_t kLongestText = 32'768;

/// The fonts as the adapter's text drawing takes them: for each its id, code page and size in inches as a
/// numerator and a denominator, high byte first.
std::vector<u8> fontRecords(std::span<const PageFont> fonts)
{
    std::vector<u8> records;
    // Writes the lowest bytes of the value, the highest of them first: put(1200, 2) appends 0x04
    // and then 0xB0.
    const auto put = [&records](u32 value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            records.push_back(static_cast<u8>(value >> shift));
    };
    // Each font takes 1 + 2 + 4 + 4 = 11 bytes, with nothing between one record and the next.
    for (const PageFont& font : fonts) {
        put(font.id, 1);
        put(font.codePage, 2);
        put(font.size.numerator, 4);
        put(font.size.denominator, 4);
    }
    return records;
}

/// A plane that holds the page at the printer's resolution, freed with the holder.
struct PagePlane {
    // Zero means that there is no plane to free; the destructor relies on it.
    u32 handle = 0;
    u16 width = 0;
    u16 lines = 0;
    // The constructor's outcome. Whoever makes a plane must find this empty before using the
    // handle.
    std::string problem;

    explicit PagePlane(const PrintPage& page)
    {
        // Such a page has no pels, so it must branch off before bilevelPels reads any.
        if (!page.texts.empty()) {
            drawText(page);
            return;
        }
        const imaging::Raster pels = bilevelPels(page, kAdapterPrinterDpi);
        // The sizes are checked while they still have 32 bits, since the casts below would
        // silently cut them to 16.
        if (pels.shape.width > UINT16_MAX || pels.shape.height > UINT16_MAX) {
            problem = "a page is too large for the image adapter";
            return;
        }
        // Planes are whole bytes wide; the page's last byte is padded with white.
        width = static_cast<u16>((pels.shape.width + 7) / 8 * 8);
        lines = static_cast<u16>(pels.shape.height);
        if (const u16 made = DSSALLOCATEPLANE(&handle, width, lines, 1); made != 0) {
            problem = failure("has no room for the page", made);
            return;
        }
        adapter::DssLoadRecord load;
        load.mode = adapter::kLoadModeCopy;
        load.sourceRowBytes = static_cast<u16>(pels.shape.rowBytes());
        load.width = width;
        load.lines = lines;
        // A refusal is only noted, not thrown, so the object is complete and its destructor frees
        // the plane allocated above.
        if (const u16 loaded = DSSLOADPLANE(handle, pels.pels.data(), &load); loaded != 0)
            problem = failure("did not take the page", loaded);
    }
    /// A page of presentation text is drawn by the adapter into a blank plane of the page's size.
    void drawText(const PrintPage& page)
    {
        // A started pel counts as a whole one, so the page's edge is not cut off.
        const double wide = std::ceil(page.widthInches * kAdapterPrinterDpi);
        const double high = std::ceil(page.heightInches * kAdapterPrinterDpi);
        // The 7 leaves room for rounding up to whole bytes: 65,528 stays as it is, but 65,529
        // would become 65,536, which is 0 in 16 bits. The test is made on the doubles because
        // converting one that is out of range is undefined.
        if (wide > UINT16_MAX - 7 || high > UINT16_MAX) {
            problem = "a page is too large for the image adapter";
            return;
        }
        // A page 8.5 inches wide has 1,700 pels at 200 dpi, and its plane is 1,704 wide.
        width = static_cast<u16>((static_cast<u32>(wide) + 7) / 8 * 8);
        lines = static_cast<u16>(high);
        if (const u16 made = DSSALLOCATEPLANE(&handle, width, lines, 1); made != 0) {
            problem = failure("has no room for the page", made);
            return;
        }
        constexpr u16 kFullSize[] = {1, 1};
        // Built once, because every text of the page is drawn with the same font records.
        const std::vector<u8> fonts = fontRecords(page.fonts);
        // This limit also keeps the length within the request's 16-bit field.
        if (fonts.size() > kLongestText) {
            problem = "the page names more fonts than the image adapter takes";
            return;
        }
        // All texts go into the same plane, one over the other. If one fails, the plane is left
        // partly drawn, and the problem keeps it from being printed or shown.
        for (const std::vector<u8>& text : page.texts) {
            if (text.size() > kLongestText) {
                problem = "a text of the page is too long for the image adapter";
                return;
            }
            // The request only points at the text, the ratio and the fonts, which all outlive the
            // call.
            const adapter::DssTextRequest request{.plane = handle,
                                                  .text = text.data(),
                                                  .length = static_cast<u16>(text.size()),
                                                  .pageExtent = lines,
                                                  .workWidth = width,
                                                  .ratio = kFullSize,
                                                  .extra = fonts.data(),
                                                  .extraLength = static_cast<u16>(fonts.size())};
            if (const u16 drawn = DSSDECODEPTOCA2(&request); drawn != 0) {
                problem = failure("did not draw the page's text", drawn);
                return;
            }
        }
    }

    ~PagePlane()
    {
        if (handle != 0)
            DSSFREEPLANE(handle);
    }
    // A copy would free the same handle a second time.
    PagePlane(const PagePlane&) = delete;
    PagePlane& operator=(const PagePlane&) = delete;
};

/// Prints one page through a plane of its own, which is freed again.
std::string printOne(const PrintPage& page)
{
    // The plane goes when this function returns, so a long document needs room for only one page
    // at a time.
    const PagePlane plane{page};
    if (!plane.problem.empty())
        return plane.problem;
    // The area covers the whole plane, including the columns that pad its width.
    const adapter::DssArea area{0, 0, plane.width, plane.lines};
    if (const u16 printed = DSSPRINTPAGE(plane.handle, &area, kUprightPaper); printed != 0)
        return failure("did not print the page", printed);
    return {};
}

/// Until the window is closed. The window is as wide as the page where the screen has room, and as high as
/// the screen lets it be; the rest of the page is scrolled to. It has no menu.
std::string showOnDesktop(const PagePlane& plane)
{
    // The anchor and the queue come before the window that needs them and, being locals, are
    // released in reverse order after it.
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    if (!adapter::registerScreenView())
        return "the image adapter's window cannot be made";
    // The window gets this record by address, so it has to stay in place until the message loop
    // has ended.
    const adapter::ScreenViewPage page{plane.handle, plane.width, plane.lines};
    constexpr u32 kFlags = win::frame::kTitleBar | win::frame::kSystemMenu | win::frame::kSizingBorder |
                           win::frame::kMinMax | win::frame::kVerticalScroll | win::frame::kHorizontalScroll;
    const win::Frame frame = win::createFrame(
        {.flags = kFlags, .title = "Image adapter", .clientClass = adapter::kScreenViewClass, .data = &page});
    if (!frame)
        return "the image adapter's window cannot be opened";
    constexpr int kMargin = 40;
    constexpr int kChrome = 2 * win::metric::kSizingBorder + win::metric::kScrollBarThickness;
    const win::Size screen = win::Window{win::kDesktop}.size();
    // On a screen 1,024 wide, a plane of 1,704 is held to 1,024 - 80 = 944, which leaves the
    // margin on both sides.
    const int width = std::min(int{plane.width} + kChrome, screen.width - 2 * kMargin);
    const int height =
        std::min(int{plane.lines} + kChrome + win::metric::kTitleBarHeight, screen.height - 2 * kMargin);
    // The height is at most the screen's less two margins, so this position is never less than one
    // margin.
    frame.place({kMargin, screen.height - kMargin - height, width, height});
    frame.activate();
    // Blocks until the window is closed. The caller's plane must last that long, since the window
    // was given its handle.
    win::runMessageLoop();
    frame.destroy();
    return {};
}

/// The page across both display windows, and on a display-type adapter on the desktop too.
std::string showPlane(const PrintPage& page)
{
    const PagePlane plane{page};
    if (!plane.problem.empty())
        return plane.problem;
    u16 mode = kDisplayMode;
    u16 type = 0;
    if (const u16 enabled = DSSDISPLAYENABLE(&mode, &type); enabled != 0)
        return failure("has no display that can be used", enabled);
    if (type != kTwoPages)
        return "the image adapter's display has no two pages";
    u16 created = 0;
    if (const u16 opened = DSSWINCREATE(kBothWindows, &created); opened != 0)
        return failure("cannot open its display windows", opened);
    // The display windows exist from here on, so failures are collected instead of returned, and
    // DSSWINDESTROY is reached on every path.
    std::string problem;
    if (const u16 shown = DSSWINDISPLAY(kBothWindows, plane.handle, 0, 0, 0, 0, 0); shown != 0)
        problem = failure("did not show the page", shown);
    u16 kind = 0;
    // If the query fails, the desktop window is merely left out; that is not reported as a
    // failure.
    if (problem.empty() && DSSQUERYINFO(kAdapterKind, &kind) == 0 && kind == kDisplayTypeKind)
        problem = showOnDesktop(plane);
    DSSWINDESTROY(kBothWindows);
    return problem;
}

} // namespace

// Once DSSINIT has succeeded, every path runs through DSSFREE. Printing stops at the first page
// that fails, and the pages before it are already on paper.
std::string printOnAdapter(const std::vector<PrintPage>& pages)
{
    if (const u16 started = DSSINIT(); started != 0)
        return failure("cannot be started", started);
    std::string problem;
    u16 type = 0;
    u16 status = 0;
    // A failed query and a printer type of 0 are both taken to mean that no printer is there.
    if (const u16 queried = DSSPRINTQUERY(&type, &status); queried != 0 || type == 0)
        problem = "the image adapter has no printer";
    else if (const u16 set = DSSPRINTPARMS(0); set != 0)
        problem = failure("refused the print setting", set);
    else if (const u16 drawer = DSSPRINTDRAWERS(0); drawer != 0)
        problem = failure("refused the paper drawer", drawer);
    // A problem from the set-up above keeps this loop from starting at all.
    for (size_t i = 0; i < pages.size() && problem.empty(); ++i)
        problem = printOne(pages[i]);
    DSSFREE();
    return problem;
}

std::string showOnAdapter(const PrintPage& page)
{
    if (const u16 started = DSSINIT(); started != 0)
        return failure("cannot be started", started);
    // The plane belongs to showPlane and not to this function, so that it is freed before DSSFREE
    // ends the adapter's use.
    const std::string problem = showPlane(page);
    DSSFREE();
    return problem;
}

} // namespace lumaris::capture
