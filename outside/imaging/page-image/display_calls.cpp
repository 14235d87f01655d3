/*
 * Puts a page on a painter or on the process's simulated display, and changes how it is scaled,
 * scrolled, turned or inverted. An entry wraps its work in a function and hands it to the page
 * service, mostly through serveView, which supplies the page's view, or to serve if it concerns no
 * page. Bad arguments are detected inside the work, so they are reported like a failure of the
 * work itself. The simulated display must be open before a page can be shown on it.
 */
#include "outside/imaging/page-image/page_call.h"
#include "outside/imaging/page-image/page_view.h"
#include "outside/imaging/page-image/simulated_display.h"
#include "outside/imaging/raster/transform.h"
#include "platform/window/painter.h"

namespace lumaris {
namespace {

using namespace imaging;

constexpr i32 kRightAngle = 90;

// A process has one display at most.
constexpr DisplayHandle kTheDisplay = 1;

// Arguments are copied before the entry returns, so an asynchronous caller need not keep them.
template <typename T>
std::optional<T> copyOf(const T* pointer)
{
    return pointer ? std::optional{*pointer} : std::nullopt;
}

std::optional<u32> quarterTurnsIn(i32 degrees)
{
    if (degrees % kRightAngle != 0)
        return std::nullopt;
    // The cast makes negative turns wrap the right way, as four quarters divide 2^32: -90 gives
    // -1, then 4294967295, then 3, the same as 270. A full 360 gives 0.
    return static_cast<u32>(degrees / kRightAngle) % kQuartersPerTurn;
}

bool isScaleStep(u32 step)
{
    return step >= 1 && step <= kLargestScaleStep;
}

// `work` takes the view, and returns an Outcome, an error value or nothing.
template <typename Work>
Code serveView(const Routine& routine, PageMemory* pPage, const CallTail& tail, Work work,
               Runs runs = Runs::AsAsked)
{
    const auto onView = [work](PageMemory& record, LmsStatus&) -> Outcome {
        // Work that returns nothing has no failure to report, and so ends with Ok; an Outcome, a
        // code or an error value is passed on.
        if constexpr (std::is_void_v<std::invoke_result_t<Work, PageView&>>) {
            work(PageView::of(record));
            return Code::Ok;
        } else {
            return work(PageView::of(record));
        }
    };
    return servePage(routine, pPage, tail, onView, runs);
}

// A whole entry that concerns no page.
template <typename Work>
Code serve(const Routine& routine, const CallTail& tail, Work work)
{
    ServiceCall call{routine, tail};
    if (call.refused())
        return call.code();
    // The routine is held by reference, which needs one that outlives the call; the entries here
    // pass static ones.
    return call.run([&routine, work](LmsStatus* pStatus) {
        return perform(routine, pStatus, [&] { return work(*pStatus); });
    });
}

Outcome usedDisplay(bool wasOpen)
{
    // False stands for a wrong handle as well as for a display that is not open.
    return wasOpen ? Code::Ok : Code::HandleNotOpen;
}

} // namespace

Code LmsLoadPage(PageMemory* pPage, u16 usMode, const win::Size* pSize, u16, u16, u16 fOptions,
                 NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsLoadPage"};
    // In actual-size mode the size is ignored, and a null one has the same effect: there is no
    // size to fit into.
    const auto fitInto = usMode == kDisplayModeActualSize ? std::nullopt : copyOf(pSize);
    return serveView(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus},
                     [=](PageView& view) -> Outcome {
                         // Zero or negative sides would leave nothing to fit the page into. This
                         // is checked only where a size is in use.
                         if (fitInto && (fitInto->width <= 0 || fitInto->height <= 0))
                             return Code::BadSize;
                         return view.load(fitInto);
                     });
}

Code LmsDisplayPage(win::Painter* pPainter, PageMemory* pPage, win::Window window, const win::Rect* pArea,
                    u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsDisplayPage"};
    const auto draw = [=](PageView& view) -> Outcome {
        if (!pPainter)
            return Code::NullOutputBuffer;
        // Without a window, the painter's own area serves as the bounds. A given area is cut to
        // the painter's, so one that reaches beyond it draws only the shared part.
        const win::Rect area = pPainter->area();
        return view.draw(*pPainter, window ? window.bounds() : area, pArea ? area.intersected(*pArea) : area);
    };
    // The painter and the area are used through the caller's pointers, so the work has to run
    // before this entry returns.
    return serveView(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus}, draw, Runs::OnCallersThread);
}

Code LmsQueryPageSize(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                      LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsQueryPageSize"};
    // Uses servePage directly, as serveView does not pass the status on to its work, and the
    // result goes there.
    const auto query = [](PageMemory& record, LmsStatus& status) -> Outcome {
        PageSizeInfo info;
        ENV_TRY(PageView::of(record).measure(info));
        return reply(status, info);
    };
    return servePage(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus}, query);
}

Code LmsScrollPage(PageMemory* pPage, i32 dx, i32 dy, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                   LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsScrollPage"};
    const auto scroll = [=](PageView& view) { view.scroll(dx, dy); };
    return serveView(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus}, scroll);
}

Code LmsSetPageScale(PageMemory* pPage, const win::Point* pPoint, u32 ulStep, u16, u16, u16 fOptions,
                     NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsSetPageScale"};
    // The point is copied at once, and a null one reaches the view as no point at all.
    const auto zoom = [ulStep, point = copyOf(pPoint)](PageView& view) -> Outcome {
        if (!isScaleStep(ulStep))
            return Code::BadSize;
        return view.zoom(point, ulStep);
    };
    return serveView(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus}, zoom);
}

Code LmsSetScaleStep(PageMemory* pPage, u32 ulStep, u16, u16, u16 fOptions, NotifyHandle hNotify,
                     u16 usNotifyMsg, LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsSetScaleStep"};
    return serveView(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](PageView& view) {
        if (!isScaleStep(ulStep))
            return Code::BadSize;
        view.setStep(ulStep);
        return Code::Ok;
    });
}

Code LmsSetDisplayRotation(PageMemory* pPage, i32 degrees, u16 fOptions, NotifyHandle hNotify,
                           u16 usNotifyMsg, LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsSetDisplayRotation"};
    // An angle such as 45 degrees gives no value here, and the work then ends with BadSize.
    const auto quarterTurns = quarterTurnsIn(degrees);
    return serveView(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](PageView& view) {
        if (!quarterTurns)
            return Code::BadSize;
        view.turn(*quarterTurns);
        return Code::Ok;
    });
}

Code LmsSetInvert(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsSetInvert"};
    const auto toggle = [](PageView& view) { view.toggleInvert(); };
    return serveView(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus}, toggle);
}

Code LmsRotatePage(PageMemory* pPage, i32 degrees, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                   LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsRotatePage"};
    const auto quarterTurns = quarterTurnsIn(degrees);
    return serveView(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus},
                     [=](PageView& view) -> Outcome {
                         if (!quarterTurns)
                             return Code::BadSize;
                         // Unlike view.turn, turnData can fail, and its result is that of the
                         // call.
                         return view.turnData(*quarterTurns);
                     });
}

Code LmsInvertPage(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsInvertPage"};
    // Returns what invertData returns, so a failure reaches the caller, whereas the toggle in
    // LmsSetInvert has none to give.
    const auto invert = [](PageView& view) { return view.invertData(); };
    return serveView(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus}, invert);
}

Code LmsQueryDisplay(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsQueryDisplay"};
    return serve(kRoutine, {fOptions, hNotify, usNotifyMsg, pStatus}, [](LmsStatus& status) {
        const auto size = simulatedDisplaySize();
        // Having no display is an answer and not an error: the caller gets a default-made
        // description.
        if (!size)
            return reply(status, DisplayDescription{});
        return reply(status, DisplayDescription{.present = 1,
                                                .width = static_cast<u16>(size->width),
                                                .height = static_cast<u16>(size->height),
                                                .kind = kSimulatedDisplayKind});
    });
}

Code LmsOpenDisplay(const DisplayDescription* pDescription, u16 fOptions, NotifyHandle hNotify,
                    u16 usNotifyMsg, LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsOpenDisplay"};
    // Looked up now, because the description may be gone when the work runs. A null one counts as
    // not simulated.
    const bool simulated = pDescription && pDescription->kind == kSimulatedDisplayKind;
    return serve(kRoutine, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](LmsStatus& status) -> Outcome {
        const auto size = simulatedDisplaySize();
        // The order matters: the display is opened only after the kind and the size have proved
        // right. All three failures give the same code.
        if (!simulated || !size || !openSimulatedDisplay(*size))
            return Code::NoSuchResource;
        status.ulValue = kTheDisplay;
        return Code::Ok;
    });
}

Code LmsClearDisplay(DisplayHandle hDisplay, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsClearDisplay"};
    const auto clear = [=](LmsStatus&) {
        // The handle is tested first, so a wrong one leaves the display untouched. An empty
        // picture is what clears it.
        return usedDisplay(hDisplay == kTheDisplay && showOnSimulatedDisplay({}));
    };
    return serve(kRoutine, {fOptions, hNotify, usNotifyMsg, pStatus}, clear);
}

Code LmsEndDisplay(DisplayHandle hDisplay, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                   LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsEndDisplay"};
    const auto end = [=](LmsStatus&) {
        // A wrong handle stops here too, before anything is closed.
        return usedDisplay(hDisplay == kTheDisplay && closeSimulatedDisplay());
    };
    return serve(kRoutine, {fOptions, hNotify, usNotifyMsg, pStatus}, end);
}

Code LmsLoadPageOnDisplay(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                          LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsLoadPageOnDisplay"};
    return serveView(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus},
                     [](PageView& view) -> Outcome {
                         // Asks only for the display's size and takes no handle, so a page can be
                         // loaded before the display is opened.
                         const auto size = simulatedDisplaySize();
                         if (!size)
                             return Code::NoSuchResource;
                         return view.load(size);
                     });
}

Code LmsDisplayPageOnDisplay(PageMemory* pPage, DisplayHandle hDisplay, u16 fOptions, NotifyHandle hNotify,
                             u16 usNotifyMsg, LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsDisplayPageOnDisplay"};
    return serveView(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus},
                     [=](PageView& view) -> Outcome {
                         // The work makes its own picture and painter, so unlike LmsDisplayPage it
                         // need not run on the caller's thread. An empty picture is taken to mean
                         // that no display is open.
                         win::Image picture = blankSimulatedDisplay();
                         if (hDisplay != kTheDisplay || picture.empty())
                             return Code::HandleNotOpen;
                         {
                             // The inner scope ends the painter before the picture it draws into
                             // is moved away. If drawing fails, the display keeps what it showed.
                             win::Painter painter{picture};
                             ENV_TRY(view.draw(painter, painter.area(), painter.area()));
                         }
                         // The display may have been closed while the page was drawn, so the
                         // result is looked at again.
                         return usedDisplay(showOnSimulatedDisplay(std::move(picture)));
                     });
}

} // namespace lumaris
