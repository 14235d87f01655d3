// How a page is being shown. The view hangs on the page-memory record, whose lock guards it.
#pragma once

#include "outside/imaging/page-image/scene.h"
#include "outside/imaging/page_display.h"

#include <optional>

namespace lumaris::imaging {

class PageView {
public:
    // Makes the record's view on first use.
    static PageView& of(PageMemory& record);

    // Without a size to fit the page into, it has its actual size.
    EnvErrorValue load(std::optional<win::Size> fitInto);
    // `area` is the part of the window to draw; both are in the painter's coordinates.
    EnvErrorValue draw(win::Painter& painter, const win::Rect& window, const win::Rect& area);
    EnvErrorValue measure(PageSizeInfo& info);

    void scroll(i32 dx, i32 dy);
    void setStep(u32 step) { step_ = step; }
    EnvErrorValue zoom(std::optional<win::Point> point, u32 step);
    void turn(u32 quarterTurns);
    void toggleInvert() { inverted_ = !inverted_; }

    EnvErrorValue turnData(u32 quarterTurns);
    EnvErrorValue invertData();
    // For changes of the page's images that were not made through the view.
    void noteNewData() { current_ = false; }

private:
    explicit PageView(PageHandle page) : page_(page) {}

    EnvErrorValue rebuild();
    // Brings shown_ up to date.
    EnvErrorValue prepare();
    win::Size scaledSize() const;

    PageHandle page_;
    Scene upright_; // holds the decoded pels, whatever the view's rotation
    bool current_ = false;
    std::optional<Scene> shown_;

    double pelsPerInch_ = kActualPelsPerInch;
    u32 step_ = 1;
    AxisPair<i32> offsets_;
    u32 quarterTurns_ = 0;
    bool inverted_ = false;
    std::optional<win::Size> lastWindow_;

    // What has been done to the page's images, and so must be done to its text and overlays when they are
    // drawn.
    u32 dataTurns_ = 0;
    bool dataInverted_ = false;
};

} // namespace lumaris::imaging
