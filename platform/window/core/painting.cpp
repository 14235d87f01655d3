// Update regions, painters and fonts.
#include "platform/kernel/code_page.h"
#include "platform/window/core/core.h"

namespace lumaris::win {

using namespace core;

namespace {

bool invalidateArea(Window window, const Rect& area, bool withChildren)
{
    Tree{}.invalidate(window, area, withChildren);
    if (window.style() & style::kSyncPaint)
        window.update();
    return window.alive();
}

std::shared_ptr<Canvas> canvasOf(Window window)
{
    const bool paintable =
        read(window, [](const Node& node) { return node.mailbox && node.kind == Kind::Custom; });
    Toolkit* kit = loadedToolkit();
    return kit && paintable ? kit->canvas(window, window.size()) : nullptr;
}

Color colorOf(Window window, ColorRole role, SystemColor fallback)
{
    const Color own = read(window, [&](const Node& node) { return node.colors[static_cast<size_t>(role)]; });
    return own == Color{} && loadedToolkit() ? systemColor(fallback) : own;
}

std::string_view withoutTrailingBlanks(std::string_view text)
{
    return text.substr(0, text.find_last_not_of(" \r\n") + 1);
}

/// The longest start of a word that is too wide, in whole characters and at least one.
size_t fitCharacters(const Font& font, std::string_view word, int width)
{
    const kernel::CodePage& codePage = kernel::CodePage::current();
    size_t length = 0;
    while (length < word.size()) {
        const size_t next = std::min(length + (codePage.isLeadByte(word[length]) ? 2 : 1), word.size());
        if (length > 0 && font.textWidth(word.substr(0, next)) > width)
            break;
        length = next;
    }
    return length;
}

} // namespace

bool Window::invalidate() const
{
    return invalidateArea(*this, bounds(), false);
}

bool Window::invalidate(const Rect& area) const
{
    return invalidateArea(*this, area, false);
}

bool Window::validate() const
{
    return read(*this, [](Node& node) {
        node.invalid = {};
        return true;
    });
}

bool Window::validate(const Rect& area) const
{
    return read(*this, [&](Node& node) {
        node.invalid.subtract(area);
        return true;
    });
}

bool Window::update() const
{
    const Window window = *this;
    return call([window] {
        const bool due = read(window, [](const Node& node) {
            return !node.invalid.empty() && node.updateEnabled && !node.painting;
        });
        if (due && window.isShowing())
            window.send(msg::kPaint);
    });
}

bool Window::enableUpdate(bool enabled) const
{
    const Tree tree;
    Node* node = tree.find(*this);
    if (!node)
        return false;
    node->updateEnabled = enabled;
    tree.invalidate(*this, {}, false);
    return true;
}

bool Window::scroll(const Rect& area, Point by) const
{
    // Moving the old pixels would save little, and blur them where a unit is no whole number of pixels.
    return by == Point{} ? alive() : invalidate(area);
}

Painter Painter::beginPaint(Window window)
{
    Region region = read(window, [](Node& node) { return std::exchange(node.invalid, {}); });
    const Rect area = region.bounds();
    const Pen pen{.color = colorOf(window, ColorRole::Foreground, SystemColor::Text),
                  .clip = std::move(region)};
    std::shared_ptr<Canvas> canvas = area.empty() ? nullptr : canvasOf(window);
    if (canvas)
        canvas->fill(pen, area, 0, colorOf(window, ColorRole::Background, SystemColor::Dialog));
    return {std::move(canvas), pen, area};
}

Painter::Painter(Window window)
    : Painter(canvasOf(window), {colorOf(window, ColorRole::Foreground, SystemColor::Text)}, window.bounds())
{}

Painter::Painter(Image& image) : Painter(image.rows()) {}

Painter::Painter(const PixelRows& pixels)
    : Painter(toolkit() && !Rect::at({}, pixels.size).empty() ? toolkit()->canvas(pixels, 1) : nullptr, {},
              Rect::at({}, pixels.size))
{}

Painter::Painter(std::shared_ptr<Canvas> canvas, Pen pen, const Rect& area)
    : canvas_(std::move(canvas)), pen_(std::move(pen)), area_(area)
{}

Painter::~Painter()
{
    if (canvas_)
        canvas_->present();
}

double Painter::density() const
{
    return canvas_ ? canvas_->density() : 1;
}

void Painter::erase()
{
    if (canvas_)
        fill(area_, systemColor(SystemColor::Window));
}

void Painter::fill(const Rect& rect, Color color)
{
    fillRounded(rect, 0, color);
}

void Painter::fillRounded(const Rect& rect, double radius, Color color)
{
    if (canvas_ && !rect.empty())
        canvas_->fill(pen_, rect, radius, color);
}

void Painter::drawRect(const Rect& rect)
{
    Region outline{rect};
    const int width = std::max(static_cast<int>(pen_.lineWidth), 1);
    outline.subtract(rect.inset(width, width));
    for (const Rect& side : outline.rects())
        fill(side, pen_.color);
}

void Painter::drawLine(Point from, Point to)
{
    if (canvas_)
        canvas_->line(pen_, from, to);
}

void Painter::drawCircle(Point center, double radius)
{
    if (canvas_)
        canvas_->circle(pen_, center, radius);
}

void Painter::fillSector(Point center, double radius, double startAngle, double sweepAngle)
{
    if (canvas_)
        canvas_->sector(pen_, center, radius, startAngle, sweepAngle);
}

void Painter::drawImage(const Rect& target, const ImageView& image)
{
    if (canvas_ && image.pixels && !target.empty() && !Rect::at({}, image.size).empty())
        canvas_->image(pen_, target, image);
}

void Painter::paintPixels(const Rect& target, Size size, const std::function<void(const PixelRows&)>& paint)
{
    if (!canvas_ || target.empty() || Rect::at({}, size).empty() ||
        canvas_->paintPixels(pen_, target, size, paint))
        return;
    Image pixels{size};
    paint(pixels.rows());
    drawImage(target, pixels.view());
}

void Painter::drawIcon(Point origin, const Icon* icon)
{
    drawIcon(Rect::at(origin, {metric::iconSize(), metric::iconSize()}), icon);
}

void Painter::drawIcon(const Rect& target, const Icon* icon)
{
    if (canvas_ && icon)
        canvas_->icon(pen_, target, *icon);
}

void Painter::drawText(Point baseline, std::string_view text, double angle)
{
    drawUtf8Text(baseline, kernel::CodePage::current().toUtf8(text), angle);
}

void Painter::drawUtf8Text(Point baseline, std::string_view utf8, double angle)
{
    if (canvas_)
        canvas_->text(pen_, baseline, utf8, angle);
}

void Painter::drawText(const Rect& box, std::string_view text, Align align)
{
    if (canvas_)
        canvas_->boxedText(pen_, box, text, align);
}

size_t Painter::drawWrappedText(const Rect& box, std::string_view text, Align align)
{
    const int lineHeight = std::max(pen_.font.metrics().lineHeight, 1);
    size_t drawn = 0;
    for (int y = box.top() - lineHeight; y >= box.y && drawn < text.size(); y -= lineHeight) {
        const std::string_view line = text.substr(drawn, pen_.font.fitLine(text.substr(drawn), box.width));
        drawText({box.x, y, box.width, lineHeight}, withoutTrailingBlanks(line), align);
        drawn += line.size();
    }
    return drawn;
}

FontMetrics Font::metrics() const
{
    return toolkit() ? toolkit()->metrics(*this) : FontMetrics{};
}

int Font::textWidth(std::string_view text) const
{
    return toolkit() && !text.empty() ? toolkit()->textWidth(*this, text) : 0;
}

size_t Font::fitLine(std::string_view text, int width) const
{
    const size_t lineEnd = text.find('\n');
    const std::string_view line = lineEnd == std::string_view::npos ? text : text.substr(0, lineEnd + 1);
    if (textWidth(withoutTrailingBlanks(line)) <= width)
        return line.size();
    size_t fitted = 0;
    for (;;) {
        const size_t wordEnd = std::min(line.find(' ', line.find_first_not_of(' ', fitted)), line.size());
        if (wordEnd == line.size() || textWidth(line.substr(0, wordEnd)) > width)
            return fitted > 0 ? fitted : fitCharacters(*this, line.substr(0, wordEnd), width);
        fitted = std::min(line.find_first_not_of(' ', wordEnd), line.size());
    }
}

std::vector<FontInfo> listFonts(std::string_view face)
{
    return toolkit() ? toolkit()->listFonts(face) : std::vector<FontInfo>{};
}

} // namespace lumaris::win
