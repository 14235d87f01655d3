// The toolkit that the window layer loads: each call is answered here or carried to Qt's thread.
#include "platform/kernel/scope.h"
#include "platform/window-qt/editor.h"
#include "platform/window-qt/fonts.h"
#include "platform/window-qt/input_filter.h"
#include "platform/window-qt/items.h"

#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QScreen>
#include <QSessionManager>
#include <thread>

namespace lumaris::win::qt {

namespace {

// Must run on Qt's thread, since it measures throwaway widgets that are never shown.
Theme readTheme(bool hasDisplay)
{
    const QPalette palette = QApplication::palette();
    const QColor face = palette.window().color();
    const QColor text = palette.windowText().color();
    // In the order of SystemColor
    const std::array<QColor, Theme::kColors> colors{
        palette.base().color(),
        palette.text().color(),
        face,
        palette.color(QPalette::Active, QPalette::Highlight),
        palette.color(QPalette::Active, QPalette::HighlightedText),
        blend(face, text, 0.45F),
        blend(face, text, 0.25F),
        blend(face, text, 0.16F)};
    // A native bar would be drawn by the platform and not sized by Qt, and a bar without an item
    // would lack the height of its text.
    QMenuBar bar;
    bar.setNativeMenuBar(false);
    bar.addAction("M");
    const QSize screen = QApplication::primaryScreen()->size();
    const QListWidget list;
    Theme theme{.hasDisplay = hasDisplay,
                .screen = {screen.width(), screen.height()},
                .menuBarHeight = bar.sizeHint().height(),
                .font = measureFont({}),
                .listRowHeight = rowHeight(list),
                .listFrame = list.frameWidth()};
    std::transform(colors.begin(), colors.end(), theme.colors.begin(),
                   [](const QColor& c) { return Color::rgb(c.rgb()); });
    return theme;
}

/// The host wants its answer before this returns, so here alone Qt's thread waits, briefly, for the others.
void announceSessionEnd(QSessionManager& manager)
{
    using namespace std::chrono_literals;
    host::endSession();
    // Waits for at most about a second, in steps of 10 ms. The steady clock keeps a change of the
    // system time from stretching that. If nobody cancels by then, the session may end.
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (!host::isSessionEndCancelled() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    if (host::isSessionEndCancelled())
        manager.cancel();
}

// Work that yields an answer goes through run, which must have finished when it returns, as the
// lambdas fill locals by reference. Work without an answer goes through post and captures by
// value, since the caller's arguments may be gone when it runs.
class QtToolkit final : public Toolkit {
public:
    explicit QtToolkit(bool offScreen) : application_(offScreen)
    {
        // The palette, the widgets and the filter belong to Qt's thread. Theme and density are set
        // before the constructor returns and not written again, so their getters need no trip to
        // that thread.
        application_.run([this] {
            theme_ = readTheme(application_.hasDisplay());
            density_ = qApp->devicePixelRatio();
            filter_.emplace(display_);
            QObject::connect(qApp, &QGuiApplication::commitDataRequest, announceSessionEnd);
        });
    }

    const Theme& theme() const override { return theme_; }
    void stop() override { application_.stop(); }
    // Runs on the caller's thread, as does the lookup of a window's canvas, so Display must bear
    // both calls from outside Qt's thread.
    void changed(Window window) override { display_.changed(window); }

    void settle() override
    {
        // The flush comes first, so that the events it causes are handled by the two calls after
        // it.
        application_.run([this] {
            display_.flush();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        });
    }

    Reply ask(const Message& message) override
    {
        Reply reply;
        application_.run([&] { reply = display_.handle(message); });
        return reply;
    }

    void tell(const Message& message, std::optional<std::string> text) override
    {
        // The closure owns the text, and the message's first parameter is replaced by a pointer to
        // a view of it. That view lasts only for this call of handle, so a handler must copy what
        // it keeps.
        application_.post([this, message, text = std::move(text)] {
            const std::string_view view = text ? *text : std::string_view{};
            display_.handle(
                {message.window, message.id, text ? Param{&view} : message.first, message.second});
        });
    }

    std::shared_ptr<Canvas> canvas(Window window, Size size) override
    {
        const std::shared_ptr<ImageCanvas> canvas = display_.canvas(window);
        canvas->resize(size, density_, toQt(theme_.colors[static_cast<size_t>(SystemColor::Dialog)]));
        return canvas;
    }

    std::shared_ptr<Canvas> canvas(const PixelRows& pixels, double density) override
    {
        // Belongs to no window, so display_ does not learn of it.
        return std::make_shared<ImageCanvas>(pixels, density);
    }

    double density() const override { return density_; }
    FontMetrics metrics(const Font& font) override { return measureFont(font); }
    std::vector<FontInfo> listFonts(std::string_view face) override { return installedFonts(face); }

    int textWidth(const Font& font, std::string_view text) override
    {
        // Rounded up so that the text fits: a width of 41.2 gives 42.
        return qCeil(QFontMetricsF{toQt(font)}.horizontalAdvance(toQt(text)));
    }

    void showPullDown(Window menuBar, int index, MenuTemplate items, bool byKeyboard) override
    {
        // By the time this runs the window may have lost its peer, hence the test. The `qt::` is
        // needed because this method hides the free function of the same name.
        application_.post([=, this, items = std::move(items)] {
            display_.flush();
            if (Peer* peer = display_.peer(menuBar))
                qt::showPullDown(*peer, index, items, byKeyboard);
        });
    }

    void showTrackingRect(Window window, std::optional<Area> area, int border) override
    {
        application_.post([=, this] { display_.showTrackingRect(window, area, border); });
    }

    void setPointerShape(PointerShape shape) override
    {
        application_.post([shape] {
            // Qt stacks override cursors. Taking off the last one first keeps at most one from
            // here, so after two calls with Wait a single call with another shape ends the
            // waiting; on an empty stack it does nothing.
            QApplication::restoreOverrideCursor();
            if (shape == PointerShape::Wait)
                QApplication::setOverrideCursor(Qt::WaitCursor);
        });
    }

    void movePointer(int left, int top) override
    {
        application_.post([=] {
            if (Display::hasUser())
                QCursor::setPos(left, top);
        });
    }

    void beep() override { application_.post(QApplication::beep); }

    std::optional<std::string> clipboardText() override
    {
        std::optional<std::string> text;
        application_.run([&] { text = readClipboard(); });
        return text;
    }

    void setClipboardText(std::string_view text) override
    {
        // The view in `text` need only live until run returns; with post it would have to be
        // copied.
        application_.run([&] { QApplication::clipboard()->setText(toQt(text)); });
    }

    Image grab(Window window) override
    {
        Image image;
        application_.run([&] { image = toImage(pictureOf(window)); });
        return image;
    }

    // Takes the pixels from the screen, so whatever lies over the window is in the picture,
    // whereas grab has the widget paint itself. The image stays empty if the window has no peer or
    // its top-level widget is not visible.
    Image grabShown(Window window) override
    {
        Image image;
        application_.run([&] {
            display_.flush();
            const Peer* peer = display_.peer(window);
            const QWidget* top = peer ? peer->widget().window() : nullptr;
            if (!top || !top->isVisible() || !top->windowHandle())
                return;
            // grabWindow counts from the corner of the top-level widget, not of the peer's own.
            const QPoint at = peer->widget().mapTo(top, QPoint{});
            const QPixmap shown = top->screen()->grabWindow(top->winId(), at.x(), at.y(),
                                                            peer->widget().width(), peer->widget().height());
            image = toImage(shown.toImage().convertToFormat(QImage::Format_RGB32));
        });
        return image;
    }

    bool saveScreenshot(Window window, const std::string& hostPath) override
    {
        bool saved = false;
        // Without a peer the picture is null, and saving a null QImage returns false.
        application_.run([&] { saved = pictureOf(window).save(QString::fromStdString(hostPath), "PNG"); });
        return saved;
    }

private:
    // The picture must have 32 bits per pixel, which is why callers convert to Format_RGB32. Rows
    // are copied singly, so padding in the source does not matter: at a width of 640, row 2 starts
    // at pixel 1280. A null picture gives an image of 0 by 0.
    static Image toImage(const QImage& picture)
    {
        Image image{{picture.width(), picture.height()}};
        for (int y = 0; y < picture.height(); ++y)
            std::copy_n(reinterpret_cast<const u32*>(picture.constScanLine(y)), picture.width(),
                        image.pixels().begin() + static_cast<ptrdiff_t>(y) * picture.width());
        return image;
    }

    // For Qt's thread; the callers wrap it in run. The flush lets the picture include changes
    // still waiting.
    QImage pictureOf(Window window)
    {
        display_.flush();
        const Peer* peer = display_.peer(window);
        return peer ? peer->widget().grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage{};
    }

    // Declared before display_, which is built with a reference to it. The filter is optional
    // because it can only be made later, on Qt's thread.
    Application application_;
    Display display_{application_};
    std::optional<InputFilter> filter_;
    Theme theme_;
    double density_ = 1;
};

} // namespace

} // namespace lumaris::win::qt

lumaris::win::Toolkit* lumaris::win::StartToolkit(bool offScreen)
{
    // Built by the first call. Later calls return the same toolkit, and their `offScreen` has no
    // effect.
    static const kernel::Immortal<qt::QtToolkit> toolkit{offScreen};
    // For a process that ends from another thread than its main one.
    std::atexit([] { toolkit->stop(); });
    return &*toolkit;
}
