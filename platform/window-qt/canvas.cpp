/*
 * Draws strokes into an image under a mutex and hands finished pictures over to the window.
 * Strokes pass through draw(), which sets up a short-lived QPainter and notes the region touched;
 * paintPixels() instead lends out the raw pixels. present() publishes the image together with that
 * region and calls back, and takePicture() collects both. A canvas over the caller's pixels has no
 * callback and publishes nothing. Callers measure from the lower left corner, and flip() turns
 * that into Qt's upper left.
 */
#include "platform/window-qt/canvas.h"

#include "platform/window-qt/convert.h"
#include "platform/window-qt/fonts.h"
#include "platform/window-qt/icons.h"

#include <QPainter>
#include <algorithm>

namespace lumaris::win::qt {

namespace {

/// Qt counts angles in sixteenths of a degree.
constexpr int kStepsPerDegree = 16;

/// From a pixel's lower left corner to its centre.
constexpr QPointF kToCenter{0.5, -0.5};

// The bounding square that Qt wants for ellipses and pies: centre (10, 10) and radius 3 give x 7,
// y 7 and side 6.
QRectF square(QPointF center, double radius)
{
    return {center.x() - radius, center.y() - radius, 2 * radius, 2 * radius};
}

} // namespace

QImage toQt(const ImageView& view)
{
    // Indexed by the number of the PixelFormat, so the order must follow that enumeration. The
    // view's pixels must outlive the image, which does not copy them.
    constexpr std::array kFormats{QImage::Format_Mono, QImage::Format_Grayscale8, QImage::Format_RGB888,
                                  QImage::Format_RGB32};
    QImage image{view.pixels, view.size.width, view.size.height, static_cast<qsizetype>(view.rowBytes),
                 kFormats[static_cast<size_t>(view.format)]};
    // A clear bit is white and a set bit black.
    if (view.format == PixelFormat::Mono)
        image.setColorTable({QColor{Qt::white}.rgb(), QColor{Qt::black}.rgb()});
    return image;
}

ImageCanvas::ImageCanvas(std::function<void()> presented) : presented_(std::move(presented)) {}

// The stride counts pixels where Qt wants bytes. The height is kept in units: 600 rows at density
// 2 make 300.
ImageCanvas::ImageCanvas(const PixelRows& pixels, double density)
    : image_(reinterpret_cast<uchar*>(pixels.first), pixels.size.width, pixels.size.height,
             static_cast<qsizetype>(pixels.stride * sizeof(u32)), QImage::Format_RGB32),
      height_(qRound(pixels.size.height / density))
{
    image_.setDevicePixelRatio(density);
}

void ImageCanvas::resize(Size size, double density, const QColor& background)
{
    const std::lock_guard lock{mutex_};
    // Rounded up so that a partly covered pixel exists too: 101 units at density 1.5 are 151.5
    // pixels, hence 152.
    const QSize pixels{qCeil(size.width * density), qCeil(size.height * density)};
    height_ = size.height;
    if (pixels == image_.size())
        return;
    QImage resized{pixels, QImage::Format_RGB32};
    // An empty size or a failed allocation gives a null image. It is stored all the same, and
    // draw() and paintPixels() then do nothing.
    if (!resized.isNull()) {
        resized.setDevicePixelRatio(density);
        resized.fill(background);
        QPainter{&resized}.drawImage(0, 0, image_);
    }
    image_ = resized;
    changed_ = whole();
}

// In units, not pixels. Takes no lock, because its callers already hold the mutex, which is not
// recursive.
QRect ImageCanvas::whole() const
{
    return {QPoint{}, image_.deviceIndependentSize().toSize()};
}

QImage ImageCanvas::shown() const
{
    const std::lock_guard lock{mutex_};
    return shown_;
}

ImageCanvas::Picture ImageCanvas::takePicture()
{
    const std::lock_guard lock{mutex_};
    // Picture and region are taken under one lock, so a present() on another thread falls wholly
    // before or after.
    return {shown_, std::exchange(shownChanged_, {})};
}

double ImageCanvas::density() const
{
    const std::lock_guard lock{mutex_};
    return image_.devicePixelRatio();
}

// The stroke runs with the mutex held and must not call a method that locks, such as density().
// What it changes on the painter ends with that painter.
void ImageCanvas::draw(const Pen& pen, const std::function<void(QPainter&)>& stroke)
{
    const std::lock_guard lock{mutex_};
    if (image_.isNull())
        return;
    QPainter painter{&image_};
    QRegion region;
    if (pen.clip) {
        for (const Rect& rect : pen.clip->rects())
            region += flip(rect);
        painter.setClipRegion(region);
    } else {
        region = whole();
    }
    // An image of the caller's is never presented.
    if (presented_)
        changed_ += region;
    painter.setPen(QPen{toQt(pen.color), pen.lineWidth});
    painter.setRenderHint(QPainter::Antialiasing);
    stroke(painter);
    drawn_ = true;
}

void ImageCanvas::fill(const Pen& pen, const Rect& rect, double radius, Color color)
{
    draw(pen, [&](QPainter& painter) {
        // Without rounded corners the edges stay hard.
        painter.setRenderHint(QPainter::Antialiasing, radius > 0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQt(color));
        painter.drawRoundedRect(flip(rect), radius, radius);
    });
}

void ImageCanvas::line(const Pen& pen, Point from, Point to)
{
    // With a height of 100, y = 0 flips to 100, just below the last row; the shift makes it 99.5,
    // the centre of that row.
    draw(pen, [&](QPainter& painter) { painter.drawLine(flip(from) + kToCenter, flip(to) + kToCenter); });
}

void ImageCanvas::circle(const Pen& pen, Point center, double radius)
{
    draw(pen, [&](QPainter& painter) { painter.drawEllipse(square(flip(center), radius)); });
}

// Angles are in degrees, counterclockwise from three o'clock as Qt has them; a start of 90 becomes
// 1440 steps.
void ImageCanvas::sector(const Pen& pen, Point center, double radius, double start, double sweep)
{
    draw(pen, [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQt(pen.color));
        painter.drawPie(square(flip(center), radius), qRound(start * kStepsPerDegree),
                        qRound(sweep * kStepsPerDegree));
    });
}

void ImageCanvas::image(const Pen& pen, const Rect& target, const ImageView& image)
{
    draw(pen, [&](QPainter& painter) {
        QImage source = toQt(image);
        // Reads the image directly, since density() would lock the mutex again.
        const QSize pixels = QSize{target.width, target.height} * image_.devicePixelRatio();
        // A painter only interpolates, and would drop the thin strokes of a page that is much reduced.
        if (pixels.width() < source.width() && pixels.height() < source.height())
            source = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // A page of 2000 by 3000 for 200 by 300 units at density 2 has already been reduced to 400
        // by 600 here and is copied pixel for pixel. Other sizes are interpolated.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, pixels != source.size());
        painter.drawImage(flip(target), source);
    });
}

void ImageCanvas::icon(const Pen& pen, const Rect& target, const Icon& icon)
{
    draw(pen, [&](QPainter& painter) { paintIcon(painter, flip(target), icon); });
}

void ImageCanvas::text(const Pen& pen, Point baseline, std::string_view utf8, double angle)
{
    draw(pen, [&](QPainter& painter) {
        QFont font = toQt(pen.font);
        // An image may be scaled or printed, where the colours of a screen's subpixels would show.
        if (!presented_)
            font.setStyleStrategy(QFont::NoSubpixelAntialias);
        painter.setFont(font);
        // The origin moves first, so the text turns about the start of its baseline. Qt turns
        // clockwise, hence the minus sign for a counterclockwise angle.
        painter.translate(flip(baseline));
        painter.rotate(-angle);
        painter.drawText(QPointF{}, QString::fromUtf8(utf8.data(), std::ssize(utf8)));
    });
}

void ImageCanvas::boxedText(const Pen& pen, const Rect& box, std::string_view text, Align align)
{
    constexpr std::array kAlignments{Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    draw(pen, [&](QPainter& painter) {
        painter.setFont(toQt(pen.font));
        // This text is in the current code page, unlike that of text(), which is UTF-8.
        const QString whole = toQt(text);
        const QFontMetrics metrics = painter.fontMetrics();
        const bool fits = metrics.horizontalAdvance(whole) <= box.width;
        const int flags =
            int{kAlignments[static_cast<size_t>(align)]} | int{Qt::AlignVCenter} | int{Qt::TextSingleLine};
        painter.drawText(flip(box), flags,
                         fits ? whole : metrics.elidedText(whole, Qt::ElideRight, box.width));
    });
}

// Returns false with nothing drawn when the target does not fit the pixels exactly. A single clip
// rectangle must hold the whole target; two that cover it together do not count.
bool ImageCanvas::paintPixels(const Pen& pen, const Rect& target, Size size,
                              const std::function<void(const PixelRows&)>& paint)
{
    const std::lock_guard lock{mutex_};
    const auto holds = [&target](const Rect& part) { return part.contains(target); };
    if (image_.isNull() || image_.format() != QImage::Format_RGB32 ||
        (pen.clip && !std::ranges::any_of(pen.clip->rects(), holds)))
        return false;
    // Only whole pixels of the image, and exactly as many as asked for.
    const double density = image_.devicePixelRatio();
    const QRect area = flip(target);
    const QRect pixels{qRound(area.x() * density), qRound(area.y() * density), size.width, size.height};
    // At density 1.5 an x of 4 is pixel 6 and passes, while 3 is 4.5, rounds to 5 and is refused.
    const auto covers = [density](int units, int count) { return units * density == count; };
    if (!covers(area.x(), pixels.x()) || !covers(area.y(), pixels.y()) || !covers(area.width(), size.width) ||
        !covers(area.height(), size.height) || !image_.rect().contains(pixels))
        return false;

    const auto stride = static_cast<std::size_t>(image_.bytesPerLine()) / sizeof(u32);
    // After present() the image shares its pixels with shown_. The non-const bits() separates them
    // first, so the presented picture does not change under its reader.
    u32* first =
        reinterpret_cast<u32*>(image_.bits()) + static_cast<std::size_t>(pixels.y()) * stride + pixels.x();
    paint({first, size, stride});
    if (presented_)
        changed_ += area;
    drawn_ = true;
    return true;
}

void ImageCanvas::present()
{
    {
        const std::lock_guard lock{mutex_};
        if (!std::exchange(drawn_, false) || !presented_)
            return;
        // Shares the pixels until the next stroke makes a copy.
        shown_ = image_;
        // Drawn on where no stroke said.
        shownChanged_ += changed_.isEmpty() ? QRegion{whole()} : std::exchange(changed_, {});
    }
    // Called after the lock is released, so the callback may itself call shown() or takePicture().
    presented_();
}

} // namespace lumaris::win::qt
