#include "outside/imaging/page-image/renderer.h"

#include "outside/imaging/raster/scaler.h"
#include "outside/imaging/utf8.h"
#include "platform/kernel/thread.h"
#include "platform/window/painter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

namespace lumaris::imaging {
namespace {

constexpr u32 kOpaque = 0xFF000000;
constexpr u32 kColourBits = 0x00FFFFFF;
constexpr u32 kAllChannels = 0x00010101;
constexpr double kDegreesPerQuarter = 90;
// Stored text can ask for any size. Below this it is invisible, and above it a strain on the font engine.
constexpr double kSmallestFont = 0.5;
constexpr double kLargestFont = 4096;

// Pixels of the canvas, the top row being 0.
struct Pixels {
    int left;
    int top;
    int right;
    int bottom;

    Pixels within(const Pixels& other) const
    {
        return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    }
    bool empty() const { return left >= right || top >= bottom; }
    u32 width() const { return static_cast<u32>(right - left); }
    u32 height() const { return static_cast<u32>(bottom - top); }
};

// An overlay only ever darkens, so its white is transparent.
void paintChannel(std::span<u32> pixels, Bytes levels, Channel channel, u32 flip, bool darkensOnly)
{
    const u32 shift = 8 * (toNumber(Channel::Blue) - toNumber(channel));
    const u32 mask = u32{UINT8_MAX} << shift;
    for (size_t x = 0; x < levels.size(); ++x) {
        const u32 level = (u32{levels[x]} << shift ^ flip) & mask;
        pixels[x] = (pixels[x] & ~mask) | (darkensOnly ? std::min(level, pixels[x] & mask) : level);
    }
}

// Scaling a picture into a whole window is the longest step of showing a page, and each of its rows stands
// alone. Such a part is drawn in bands of rows by the caller and by threads of its own, each taking the next
// band that nobody has taken; a thread that cannot start leaves its share to the others. A small part is not
// worth a thread.
constexpr u64 kPixelsPerBand = u64{1} << 16;
constexpr u64 kMostThreads = 3;

// `drawRows(top, bottom)` draws the rows from top to bottom, without their end, and touches no other row.
template <typename DrawRows>
void inBands(const Pixels& part, const DrawRows& drawRows)
{
    const auto rowsPerBand = static_cast<int>(std::max<u64>(kPixelsPerBand / std::max(part.width(), 1U), 1));
    const u64 bands = (part.height() + rowsPerBand - 1) / rowsPerBand;
    const u64 cores = std::max(std::thread::hardware_concurrency(), 1U);
    const u64 threads = std::clamp<u64>(std::min(bands, cores), 1, kMostThreads);

    std::atomic<int> nextTop{part.top};
    std::array<std::exception_ptr, kMostThreads> failures;
    const auto drawBands = [&](std::exception_ptr& failure) {
        try {
            for (int top = nextTop.fetch_add(rowsPerBand); top < part.bottom;
                 top = nextTop.fetch_add(rowsPerBand))
                drawRows(top, std::min(top + rowsPerBand, part.bottom));
        } catch (...) {
            failure = std::current_exception();
        }
    };
    {
        std::array<kernel::Thread, kMostThreads> helpers;
        for (u64 helper = 1; helper < threads; ++helper) {
            if (kernel::Result<kernel::Thread> thread =
                    kernel::Thread::start([&drawBands, &failure = failures[helper]] { drawBands(failure); }))
                helpers[helper] = std::move(*thread);
        }
        drawBands(failures[0]);
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

class Renderer {
public:
    Renderer(const Scene& scene, const Viewport& viewport, const win::PixelRows& canvas)
        : scale_{viewport.page.width / scene.size.x, viewport.page.height / scene.size.y},
          start_(viewport.start), canvas_(canvas), bounds_{0, 0, viewport.size.width, viewport.size.height}
    {
        // The canvas holds what was there before. It is painted white first, except where the first picture
        // sets every pixel anyway.
        const Pixels set = scene.pictures.empty() ? Pixels{} : setAll(scene.pictures.front());
        for (int y = 0; y < bounds_.bottom; ++y) {
            const std::span<u32> row = canvas_.row(y);
            if (y < set.top || y >= set.bottom) {
                std::ranges::fill(row, kOpaque | kColourBits);
                continue;
            }
            std::fill(row.begin(), row.begin() + set.left, kOpaque | kColourBits);
            std::fill(row.begin() + set.right, row.end(), kOpaque | kColourBits);
        }
    }

    void draw(const Picture& picture, bool negative)
    {
        const Pixels box = pixelsOf(picture.box);
        const Pixels seen = seenOf(picture);
        if (seen.empty())
            return;
        const Scaler::Target target{box.width(), box.height(), static_cast<u32>(seen.left - box.left),
                                    seen.width()};
        const u32 flip = negative ? kColourBits : 0;
        const bool inOnePass = isInOnePass(picture);

        // A scaled row depends on the picture alone, so each band of rows has a scaler of its own.
        inBands(seen, [&](int top, int bottom) {
            for (const Channel channel : {Channel::Red, Channel::Green, Channel::Blue}) {
                Scaler scaler =
                    picture.runs ? Scaler{*picture.runs, target} : Scaler{*picture.pels, channel, target};
                const auto grey = [flip](u8 level) { return (kOpaque | level * kAllChannels) ^ flip; };
                for (int y = top; y < bottom; ++y) {
                    const auto row = static_cast<u32>(y - box.top);
                    if (inOnePass)
                        scaler.row(row, canvasRow(seen, y), grey);
                    else
                        paintChannel(canvasRow(seen, y), scaler.row(row), channel, flip, picture.ofOverlay);
                }
                if (inOnePass)
                    break;
            }
        });
    }

    void draw(const Box& rule)
    {
        const Pixels seen = pixelsOf(rule).within(bounds_);
        for (int y = seen.top; !seen.empty() && y < seen.bottom; ++y)
            std::ranges::fill(canvasRow(seen, y), kOpaque);
    }

    void draw(std::span<const TextLayout::Run> runs)
    {
        if (runs.empty())
            return;
        win::Painter painter{canvas_};
        for (const TextLayout::Run& run : runs)
            draw(painter, run);
    }

    void invert()
    {
        for (int y = 0; y < bounds_.bottom; ++y) {
            for (u32& pixel : canvas_.row(y))
                pixel ^= kColourBits;
        }
    }

private:
    // Character by character, since a font's own advance is rounded to whole pixels and a line would drift.
    void draw(win::Painter& painter, const TextLayout::Run& run)
    {
        const double size = run.size * scale_.y;
        if (size < kSmallestFont || size > kLargestFont)
            return;
        painter.setFont({.pixelSize = size, .fixedPitch = true});

        Inches step{run.size * TextLayout::kPitch, 0};
        for (u32 turn = 0; turn < run.quarterTurns; ++turn)
            step = {-step.y, step.x};
        const int reach = toPixel(2 * size);
        Inches at{run.x, run.y};
        for (const std::string_view character : charactersOf(run.characters)) {
            const int x = columnOf(at.x);
            const int y = rowOf(at.y);
            const bool seen = !Pixels{x - reach, y - reach, x + reach, y + reach}.within(bounds_).empty();
            if (seen && character != " ")
                painter.drawUtf8Text({x, bounds_.bottom - y}, character,
                                     -kDegreesPerQuarter * run.quarterTurns);
            at = {at.x + step.x, at.y + step.y};
        }
    }

    Pixels seenOf(const Picture& picture) const
    {
        return pixelsOf(picture.box).within(pixelsOf(picture.area)).within(bounds_);
    }

    // Grey is painted in one pass, and an overlay only darkens.
    static bool isInOnePass(const Picture& picture)
    {
        return (picture.runs || isGrey(*picture.pels)) && !picture.ofOverlay;
    }

    // The pixels that a page's own picture sets, whatever was there before: all that is seen of it when it
    // is painted in one pass. In colour it is painted channel by channel, and only a picture that covers the
    // whole canvas is left to do that over what was there.
    Pixels setAll(const Picture& picture) const
    {
        const Pixels seen = seenOf(picture);
        const bool coversAll =
            seen.left <= 0 && seen.top <= 0 && seen.right >= bounds_.right && seen.bottom >= bounds_.bottom;
        return !seen.empty() && (isInOnePass(picture) || (coversAll && !picture.ofOverlay)) ? seen : Pixels{};
    }

    int columnOf(double inches) const { return toPixel(inches * scale_.x) - start_.x; }
    int rowOf(double inches) const { return toPixel(inches * scale_.y) - start_.y; }

    // Nothing shrinks to less than a pixel.
    Pixels pixelsOf(const Box& box) const
    {
        const int left = columnOf(box.left);
        const int top = rowOf(box.top);
        return {left, top, std::max(columnOf(box.right), left + 1), std::max(rowOf(box.bottom), top + 1)};
    }

    std::span<u32> canvasRow(const Pixels& part, int y)
    {
        return canvas_.row(y).subspan(static_cast<size_t>(part.left), part.width());
    }

    AxisPair<double> scale_;
    AxisPair<int> start_;
    win::PixelRows canvas_;
    Pixels bounds_;
};

} // namespace

void render(const Scene& scene, const Viewport& viewport, Polarity polarity, const win::PixelRows& canvas)
{
    Renderer renderer{scene, viewport, canvas};
    for (const Picture& picture : scene.pictures)
        renderer.draw(picture, polarity.imagesAreNegative && !picture.ofOverlay);
    for (const Box& rule : scene.text.rules)
        renderer.draw(rule);
    renderer.draw(scene.text.runs);
    if (polarity.showNegative)
        renderer.invert();
}

win::Image render(const Scene& scene, const Viewport& viewport, Polarity polarity)
{
    win::Image canvas{viewport.size};
    render(scene, viewport, polarity, canvas.rows());
    return canvas;
}

int toPixel(double position)
{
    constexpr double kFarthest = 1 << 29;
    return static_cast<int>(std::lround(std::clamp(position, -kFarthest, kFarthest)));
}

} // namespace lumaris::imaging
