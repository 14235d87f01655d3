// The image behind a Painter. Any thread.
#pragma once

#include "platform/window/toolkit.h"

#include <QImage>
#include <QRegion>
#include <mutex>

namespace lumaris::win::qt {

/// Shares the pixels.
QImage toQt(const ImageView& view);

class ImageCanvas : public Canvas {
public:
    /// What was presented, and where it may differ from what was taken before, in the window's coordinates
    /// from its upper left corner.
    struct Picture {
        QImage image;
        QRegion changed;
    };

    /// For a window. `presented` is called when shown() has changed.
    explicit ImageCanvas(std::function<void()> presented);
    /// Draws straight into `pixels`.
    ImageCanvas(const PixelRows& pixels, double density);

    /// Keeps what fits, at the upper left.
    void resize(Size size, double density, const QColor& background);
    /// What was last presented.
    QImage shown() const;
    /// The same, and where it has changed since the last call.
    Picture takePicture();

    double density() const override;
    void fill(const Pen& pen, const Rect& rect, double radius, Color color) override;
    void line(const Pen& pen, Point from, Point to) override;
    void circle(const Pen& pen, Point center, double radius) override;
    void sector(const Pen& pen, Point center, double radius, double start, double sweep) override;
    void image(const Pen& pen, const Rect& target, const ImageView& image) override;
    void icon(const Pen& pen, const Rect& target, const Icon& icon) override;
    void text(const Pen& pen, Point baseline, std::string_view utf8, double angle) override;
    void boxedText(const Pen& pen, const Rect& box, std::string_view text, Align align) override;
    bool paintPixels(const Pen& pen, const Rect& target, Size size,
                     const std::function<void(const PixelRows&)>& paint) override;
    void present() override;

private:
    /// Each stroke has a QPainter of its own, since several Painters may be at work on one window.
    void draw(const Pen& pen, const std::function<void(QPainter&)>& stroke);
    QRect flip(const Rect& rect) const { return {rect.x, height_ - rect.top(), rect.width, rect.height}; }
    QRect whole() const;
    QPointF flip(Point point) const { return QPoint{point.x, height_ - point.y}; }

    mutable std::mutex mutex_;
    std::function<void()> presented_;
    QImage image_;
    QImage shown_;
    /// Drawn on since the last present().
    QRegion changed_;
    /// Presented since the last takePicture().
    QRegion shownChanged_;
    int height_ = 0;
    bool drawn_ = false;
};

} // namespace lumaris::win::qt
