// QORNPAG, the display calls. What is drawn is the page's data seen through a view: a size, a scale step,
// offsets, a rotation and an invert. The view is made on first use and ends with the page-memory record.
//
// The rules of page_image.h hold here too. An image that cannot be decoded gives BadPageData, and an angle
// that is no multiple of 90 or a step outside 1 to kLargestScaleStep BadSize. Pass 0 for reserved
// words, and kSmooth for `usQuality`, which is the only quality there is.
#pragma once

#include "base/utility/config.h"
#include "outside/imaging/page_image.h"
#include "platform/window/window.h"

namespace lumaris {

namespace win {
class Painter;
}

// Actual size is the page's extents at this many window pels to the inch. Every other mode fits the page.
inline constexpr u16 kDisplayModeFit = 3;
inline constexpr u16 kDisplayModeActualSize = 4;
inline constexpr int kActualPelsPerInch = 96;

inline constexpr u16 kSmooth = 1;
inline constexpr u32 kLargestScaleStep = 64;

// The page after rotation and scale, in window pels. The offsets count from the window's top left corner to
// the page's, and are negative when the page is scrolled.
struct PageSizeInfo {
    u16 size = 18;
    i32 width = 0;
    i32 height = 0;
    i32 xOffset = 0;
    i32 yOffset = 0;
};

// A dedicated image display. "WIDTHxHEIGHT" under this key of the machine's settings turns on a simulated
// one: a window of its own, into which pages are fitted.
inline constexpr ConfigKey kSimulatedDisplayKey{"LM_IMAGING", "SIMULATED_DISPLAY"};
inline constexpr u16 kSimulatedDisplayKind = 1;
inline constexpr std::string_view kSimulatedDisplayClass = "LumarisImageDisplay"; // of its client window

struct DisplayDescription {
    u16 size = 12;
    u16 present = 0;
    u16 reserved = 0;
    u16 width = 0;
    u16 height = 0;
    u16 kind = 0;
};

using DisplayHandle = uptr;

extern "C" {

// Decodes the page and keeps the pels; sets step 1, offsets 0 and view rotation 0, and leaves the view invert
// alone. `pSize` is what to fit the page into; without it the page has its actual size, as has one never
// loaded.
Code LmsLoadPage(PageMemory* pPage, u16 usMode, const win::Size* pSize, u16 usQuality, u16 reserved,
                 u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

// Draws the part of the page that lies in the painter's area and in `pArea`, which may be null. What lies
// beside the page is left as it is. Without a window, the painter's area stands for it. A painter belongs to
// its thread, so this call does its work before it returns, even when it is asynchronous.
Code LmsDisplayPage(win::Painter* pPainter, PageMemory* pPage, win::Window window, const win::Rect* pArea,
                    u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

// `ulValue` is a new PageSizeInfo.
Code LmsQueryPageSize(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                      LmsStatus* pStatus);

// Adds to the offsets, without clamping them.
Code LmsScrollPage(PageMemory* pPage, i32 dx, i32 dy, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                   LmsStatus* pStatus);

// Step s is s times the loaded size. `pPoint`, in window coordinates, moves to the centre of the window last
// drawn into; null means that centre.
Code LmsSetPageScale(PageMemory* pPage, const win::Point* pPoint, u32 ulStep, u16 reserved, u16 usQuality,
                     u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

// Sets the step and leaves the offsets alone.
Code LmsSetScaleStep(PageMemory* pPage, u32 ulStep, u16 reserved, u16 usQuality, u16 fOptions,
                     NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

// Turns the view further, clockwise; negative degrees turn it back.
Code LmsSetDisplayRotation(PageMemory* pPage, i32 degrees, u16 fOptions, NotifyHandle hNotify,
                           u16 usNotifyMsg, LmsStatus* pStatus);

// Toggles the view invert.
Code LmsSetInvert(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

// These two change the page's images, which keep their compression, so a later store keeps the effect. Text
// and overlays are only drawn that way. The first turns the page's measurements too and sets the view
// rotation to 0; the second clears the view invert. A page with an image that cannot be decoded stays as it
// is.
Code LmsRotatePage(PageMemory* pPage, i32 degrees, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                   LmsStatus* pStatus);
Code LmsInvertPage(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                   LmsStatus* pStatus);

// `ulValue` is a new DisplayDescription. Having no display is a success.
Code LmsQueryDisplay(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

// `ulValue` is the handle, which serves until LmsEndDisplay. A display that is not there gives
// NoSuchResource, and a handle that is not open HandleNotOpen.
Code LmsOpenDisplay(const DisplayDescription* pDescription, u16 fOptions, NotifyHandle hNotify,
                    u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsClearDisplay(DisplayHandle hDisplay, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus);
Code LmsEndDisplay(DisplayHandle hDisplay, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                   LmsStatus* pStatus);

// LmsLoadPage and LmsDisplayPage with the display in place of a window.
Code LmsLoadPageOnDisplay(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                          LmsStatus* pStatus);
Code LmsDisplayPageOnDisplay(PageMemory* pPage, DisplayHandle hDisplay, u16 fOptions, NotifyHandle hNotify,
                             u16 usNotifyMsg, LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris
