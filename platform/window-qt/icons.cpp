/*
 * Draws icons from vector shapes, each a path string with a fill and a stroke. A small parser
 * turns the string into a painter path, which is scaled from the icon's grid to the target. Icons
 * for Qt are rendered by the same drawing code at several sizes, and those of the system are kept
 * for reuse.
 */
#include "platform/window-qt/icons.h"

#include "platform/kernel/scope.h"
#include "platform/window-qt/convert.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <charconv>
#include <map>

namespace lumaris::win::qt {

namespace {

/// Reads SVG path data up to the first thing that it does not understand.
class PathReader {
public:
    explicit PathReader(std::string_view text) : text_(text) {}

    // Numbers without a letter repeat the last command, except that a move goes on as lines: "M 0
    // 0 10 0 10 10 Z" moves to the origin, draws two lines and closes. Numbers after a Z end the
    // reading, since closing consumes no text and the loop would never finish.
    QPainterPath read()
    {
        char command = 0;
        while (skipSeparators() && good_) {
            if (std::isalpha(static_cast<u8>(text_.front()))) {
                command = text_.front();
                text_.remove_prefix(1);
            } else if (command == 'M' || command == 'm') {
                command = command == 'M' ? 'L' : 'l';
            } else if (command == 'Z' || command == 'z') {
                break;
            }
            follow(command);
        }
        return path_;
    }

private:
    bool skipSeparators()
    {
        // With nothing but separators left, the search gives npos, which the minimum cuts down to
        // the length.
        text_.remove_prefix(std::min(text_.find_first_not_of(" ,\n"), text_.size()));
        return !text_.empty();
    }

    double number()
    {
        skipSeparators();
        double value = 0;
        const auto result = std::from_chars(text_.data(), text_.data() + text_.size(), value);
        // Once false, this stays false, and read() stops before the next command.
        good_ = good_ && result.ec == std::errc{};
        text_.remove_prefix(result.ptr - text_.data());
        return value;
    }

    void follow(char command)
    {
        const QPointF current = path_.currentPosition();
        // The base is fixed before any point is read, so all points of a relative curve count from
        // its start. From (20, 20), "q 5 5 10 0" has its control point at (25, 25) and its end at
        // (30, 20).
        const QPointF base = std::islower(static_cast<u8>(command)) ? current : QPointF{};
        // Braces guarantee that x is read before y. Arguments in parentheses could be evaluated in
        // any order, and the same goes for the arrays of points below.
        const auto point = [&] { return base + QPointF{number(), number()}; };
        switch (std::toupper(static_cast<u8>(command))) {
        case 'M':
            return path_.moveTo(point());
        case 'L':
            return path_.lineTo(point());
        case 'H':
            return path_.lineTo(base.x() + number(), current.y());
        case 'V':
            return path_.lineTo(current.x(), base.y() + number());
        case 'Q': {
            const QPointF points[] = {point(), point()};
            return path_.quadTo(points[0], points[1]);
        }
        case 'C': {
            const QPointF points[] = {point(), point(), point()};
            return path_.cubicTo(points[0], points[1], points[2]);
        }
        case 'Z':
            return path_.closeSubpath();
        default:
            good_ = false;
        }
    }

    std::string_view text_;
    QPainterPath path_;
    bool good_ = true;
};

} // namespace

void paintIcon(QPainter& painter, const QRectF& target, const Icon& icon)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    // The scale applies to the pen as well, so stroke widths are in units of the grid.
    painter.scale(target.width() / IconShape::kGrid, target.height() / IconShape::kGrid);
    for (const IconShape& shape : icon.shapes) {
        painter.setBrush(toQt(shape.fill));
        painter.setPen(
            QPen{toQt(shape.stroke), shape.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin});
        painter.drawPath(PathReader{shape.path}.read());
    }
    painter.restore();
}

QIcon toQtIcon(const Icon* icon)
{
    // The system's icons live as long as the process, and nearly every frame and box shows one of them.
    static const kernel::Immortal<std::map<const Icon*, QIcon>> known;
    constexpr std::array kSystemIcons{SystemIcon::Information, SystemIcon::Warning, SystemIcon::Error,
                                      SystemIcon::Question, SystemIcon::Application};
    // Only these may be cached by address. Another icon could be destroyed and a new one created
    // in its place, which would then get the wrong picture.
    const bool lasting =
        std::ranges::any_of(kSystemIcons, [icon](SystemIcon which) { return systemIcon(which) == icon; });
    if (const auto found = known->find(icon); lasting && found != known->end())
        return found->second;
    QIcon result;
    if (!icon)
        return result;
    for (const int side : {16, 32, 48, 96}) {
        QPixmap pixmap{side, side};
        // A new pixmap has undefined contents.
        pixmap.fill(Qt::transparent);
        QPainter painter{&pixmap};
        paintIcon(painter, pixmap.rect(), *icon);
        painter.end();
        result.addPixmap(pixmap);
    }
    if (lasting)
        known->emplace(icon, result);
    return result;
}

} // namespace lumaris::win::qt
