// Draws on a window or on an image. A Painter belongs to the thread that made it, which may be any thread.
//
//     case msg::kPaint: {
//         auto painter = Painter::beginPaint(m.window);
//         painter.fill(painter.area(), systemColor(SystemColor::Window));
//         painter.drawText({10, 10}, "Hello");
//         return 0;
//     }
//
// The origin is the lower left corner. What is drawn on a window reaches the screen when the Painter ends.
// A Painter for a dead window draws nothing.
#pragma once

#include "platform/window/font.h"
#include "platform/window/icon.h"
#include "platform/window/image.h"
#include "platform/window/window.h"

#include <memory>

namespace lumaris::win {

class Canvas;

enum class Align { Left, Center, Right };

/// What a Painter draws with.
struct Pen {
    Color color = kBlack;
    Font font = {};
    double lineWidth = 1;
    std::optional<Region> clip = {};
};

class Painter {
public:
    /// For msg::kPaint: takes the window's whole update region, clears it to the background and clips to it.
    static Painter beginPaint(Window window);
    /// Draws on a window at any other time.
    explicit Painter(Window window);
    /// Draws on an image, which must outlive the Painter. Works without a display.
    explicit Painter(Image& image);
    explicit Painter(const PixelRows& pixels);
    /// For the layer's own use.
    Painter(std::shared_ptr<Canvas> canvas, Pen pen, const Rect& area);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    /// False when nothing that it is told reaches the target: the window toolkit could not be loaded.
    bool canDraw() const { return canvas_ != nullptr; }
    /// What needs painting: the bounds of the update region, which may be empty, or else the whole target.
    Rect area() const { return area_; }
    /// Real pixels for each unit of the coordinates: 2 on a typical high-density screen.
    double density() const;

    /// The colour of text and lines; at first the system's text colour on a window, and black on an image.
    void setColor(Color color) { pen_.color = color; }
    void setFont(Font font) { pen_.font = std::move(font); }
    const Font& font() const { return pen_.font; }

    /// Fills area() with SystemColor::Window.
    void erase();
    void fill(const Rect& rect, Color color);
    void fillRounded(const Rect& rect, double radius, Color color);
    void drawRect(const Rect& rect);
    void drawLine(Point from, Point to);
    void drawCircle(Point center, double radius);
    /// Angles are degrees, anticlockwise from the positive x axis.
    void fillSector(Point center, double radius, double startAngle, double sweepAngle);

    /// Scales the image smoothly into `target`. An image of density() times the target's size is copied
    /// exactly.
    void drawImage(const Rect& target, const ImageView& image);
    /// Lets `paint` set the `size` pixels of `target` itself, the top row first, as drawImage would draw an
    /// image of that size. They are the target's own when it has exactly that many and nothing clips them,
    /// so that nothing is copied.
    void paintPixels(const Rect& target, Size size, const std::function<void(const PixelRows&)>& paint);
    /// At the system's icon size, with its lower left corner at `origin`.
    void drawIcon(Point origin, const Icon* icon);
    void drawIcon(const Rect& target, const Icon* icon);

    /// One line from the start of its baseline, turned anticlockwise around that point.
    void drawText(Point baseline, std::string_view text, double angle = 0);
    /// The same for the text of a document, whose characters the process code page may lack.
    void drawUtf8Text(Point baseline, std::string_view utf8, double angle = 0);
    /// One line, centred vertically in `box` and ended with an ellipsis if it is too long.
    void drawText(const Rect& box, std::string_view text, Align align = Align::Left);
    /// Wraps at words and draws from the top of `box` as many lines as it holds. Gives the bytes that fitted.
    std::size_t drawWrappedText(const Rect& box, std::string_view text, Align align = Align::Center);

private:
    std::shared_ptr<Canvas> canvas_;
    Pen pen_;
    Rect area_;
};

} // namespace lumaris::win
