/*
 * Keeps how one page is shown and draws it. The page is decoded into an upright scene, from which
 * prepare derives the turned scene that draw, measure and zoom use. Changes to the view touch only
 * sizes, offsets and turns, while changes to the data mark the upright scene as stale, so that it
 * is rebuilt.
 */
#include "outside/imaging/page-image/page_view.h"

#include "outside/imaging/page-image/page_edits.h"
#include "outside/imaging/page-image/renderer.h"
#include "outside/imaging/raster/transform.h"
#include "platform/window/painter.h"

#include <algorithm>

namespace lumaris::imaging {

PageView& PageView::of(PageMemory& record)
{
    if (!record.view)
        record.view = new PageView{record.page};
    return *record.view;
}

EnvErrorValue PageView::load(std::optional<win::Size> fitInto)
{
    // The pels are decoded once; a new size or a reset of the view needs no second decode.
    if (!current_)
        ENV_TRY(rebuild());
    if (quarterTurns_ != 0)
        shown_.reset();
    const Inches size = upright_.size;
    // The smaller ratio lets the whole page fit: 8.5 by 11 inches into 850 by 880 gives 80 pels
    // per inch, not 100.
    pelsPerInch_ = fitInto ? std::min(fitInto->width / size.x, fitInto->height / size.y) : kActualPelsPerInch;
    step_ = 1;
    offsets_ = {};
    quarterTurns_ = 0;
    return 0;
}

EnvErrorValue PageView::draw(win::Painter& painter, const win::Rect& window, const win::Rect& area)
{
    ENV_TRY(prepare());
    lastWindow_ = window.size();
    const win::Size size = scaledSize();
    // The painter's y grows upwards, but the y offset moves the page down from the window's top.
    // With a top of 600, an offset of 20 and a height of 500, the page spans 80 to 580.
    const win::Rect page{window.left() + offsets_.x, window.top() - offsets_.y - size.height, size.width,
                         size.height};
    const win::Rect seen = page.intersected(window).intersected(area);
    if (seen.empty())
        return 0;

    const auto real = [density = painter.density()](int length) { return toPixel(length * density); };
    const Viewport viewport{.page = {real(size.width), real(size.height)},
                            .start = {real(seen.left() - page.left()), real(page.top() - seen.top())},
                            .size = {real(seen.width), real(seen.height)}};
    // If only the data is inverted, the images are first drawn positive again, then text and
    // images are inverted together, so both appear negative.
    const Polarity polarity{.imagesAreNegative = dataInverted_, .showNegative = dataInverted_ != inverted_};
    painter.paintPixels(seen, viewport.size,
                        [&](const win::PixelRows& canvas) { render(*shown_, viewport, polarity, canvas); });
    return 0;
}

EnvErrorValue PageView::measure(PageSizeInfo& info)
{
    ENV_TRY(prepare());
    const win::Size size = scaledSize();
    info = {.width = size.width, .height = size.height, .xOffset = offsets_.x, .yOffset = offsets_.y};
    return 0;
}

void PageView::scroll(i32 dx, i32 dy)
{
    // Added as doubles, so the sum cannot overflow before toPixel clamps it.
    offsets_ = {toPixel(static_cast<double>(offsets_.x) + dx), toPixel(static_cast<double>(offsets_.y) + dy)};
}

EnvErrorValue PageView::zoom(std::optional<win::Point> point, u32 step)
{
    ENV_TRY(prepare());
    const win::Size window = lastWindow_.value_or(scaledSize());
    const win::Point centre = win::Rect::at({}, window).center();
    const win::Point chosen = point.value_or(centre);
    const double growth = static_cast<double>(step) / step_;
    const double fromLeft = static_cast<double>(chosen.x) - offsets_.x;
    const double fromTop = static_cast<double>(window.height) - chosen.y - offsets_.y;
    // Brings the chosen point to the window's centre. At x 600 in a window 800 wide, with offset 0
    // and the step going from 1 to 2, the new offset is 400 - 1200 = -800.
    offsets_ = {toPixel(centre.x - fromLeft * growth), toPixel(window.height - centre.y - fromTop * growth)};
    step_ = step;
    return 0;
}

void PageView::turn(u32 quarterTurns)
{
    quarterTurns_ = (quarterTurns_ + quarterTurns) % kQuartersPerTurn;
    shown_.reset();
}

EnvErrorValue PageView::turnData(u32 quarterTurns)
{
    // Lives until the rebuild below is done, which spares it a second decode.
    EditedPels edited;
    // Cleared before the edit, since a failed edit may already have changed some images.
    current_ = false;
    ENV_TRY(turnPage(page_, quarterTurns, edited));
    dataTurns_ = (dataTurns_ + quarterTurns) % kQuartersPerTurn;
    quarterTurns_ = 0;
    // The data has turned whether or not an overlay can be drawn; drawing reports that.
    static_cast<void>(rebuild());
    return 0;
}

EnvErrorValue PageView::invertData()
{
    EditedPels edited;
    current_ = false;
    ENV_TRY(invertPage(page_, edited));
    dataInverted_ = !dataInverted_;
    inverted_ = false;
    static_cast<void>(rebuild());
    return 0;
}

EnvErrorValue PageView::rebuild()
{
    // Stays false if the build fails, so the next prepare tries again.
    current_ = false;
    shown_.reset();
    ENV_TRY(buildScene(page_, dataTurns_, upright_));
    current_ = true;
    return 0;
}

EnvErrorValue PageView::prepare()
{
    if (!current_)
        ENV_TRY(rebuild());
    if (!shown_)
        shown_ = upright_.turned(quarterTurns_);
    return 0;
}

win::Size PageView::scaledSize() const
{
    const auto scaled = [this](double inches) {
        // Rounded before the step is applied, so sizes are whole multiples of the loaded size:
        // 682.55 becomes 683, and 2049 at step 3.
        const int loaded = std::max(toPixel(inches * pelsPerInch_), 1);
        return toPixel(static_cast<double>(loaded) * step_);
    };
    return {scaled(shown_->size.x), scaled(shown_->size.y)};
}

} // namespace lumaris::imaging
