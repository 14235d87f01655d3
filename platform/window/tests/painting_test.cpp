#include "platform/window/tests/scripted.h"

namespace lumaris::win {

namespace {

constexpr Color kRed = Color::rgb(0xFF0000);

Rect inkBounds(const Image& image)
{
    Rect bounds;
    for (int y = 0; y < image.size().height; ++y) {
        for (int x = 0; x < image.size().width; ++x) {
            if (image.at({x, y}) != kWhite)
                bounds = bounds.united({x, y, 1, 1});
        }
    }
    return bounds;
}

class Painting : public testing::Test {
protected:
    /// The client of a new frame that paints itself all in `color`, read at each paint.
    static Window paintedIn(const Color& color)
    {
        return scriptedFrame([&color](const Message& m) {
                   if (m.id == msg::kPaint)
                       Painter::beginPaint(m.window).fill(m.window.bounds(), color);
                   return kPass;
               })
            .client();
    }

    Driver driver;
};

TEST_F(Painting, ReachesTheScreenClippedToTheUpdateRegion)
{
    Color color = kWhite;
    const Window client = paintedIn(color);
    driver.waitForIdle();
    color = kRed;
    client.invalidate({10, 20, 30, 40});
    client.invalidate({100, 20, 30, 40});
    client.validate({100, 0, 50, 100});
    EXPECT_EQ(inkBounds(driver.grab(client)), (Rect{10, 20, 30, 40}));

    Painter{client}.fill({0, 0, 1, 1}, kRed);
    EXPECT_EQ(driver.grab(client).at({0, 0}), kRed);
}

TEST_F(Painting, TheScreenShowsANewPictureBehindTheControlsOnAWindowToo)
{
    constexpr Color kBlue = Color::rgb(0x0000FF);
    Color color = kWhite;
    const Window client = paintedIn(color);
    // A label lets what is behind it show; an entry field covers it.
    createControl<StaticControl>(
        {.parent = client, .text = "Label", .style = style::kVisible, .rect = {20, 200, 200, 40}});
    createControl<EntryField>({.parent = client, .style = style::kVisible, .rect = {20, 100, 200, 40}});
    const Point inLabel{190, 210}; // clear of its text
    const Point beside{300, 210};
    driver.waitForIdle();
    ASSERT_EQ(driver.grabShown(client).at(inLabel), kWhite);

    struct Case {
        const char* name;
        Color color;
        Rect invalid;
        Color inLabel;
        Color beside;
    };
    for (const Case& next : {Case{"all", kRed, client.bounds(), kRed, kRed},
                             Case{"beside the label", kBlue, {250, 0, 200, 300}, kRed, kBlue},
                             Case{"across the label", kWhite, {150, 190, 200, 30}, kWhite, kWhite}}) {
        color = next.color;
        client.invalidate(next.invalid);
        const Image shown = driver.grabShown(client);
        EXPECT_EQ(shown.at(inLabel), next.inLabel) << next.name;
        EXPECT_EQ(shown.at(beside), next.beside) << next.name;
    }
}

TEST_F(Painting, AControlOverAChangeThatIsUndoneAtOnceShowsThePictureBehindItInTheEnd)
{
    // The screen is painted while this thread presents a picture and at once the one before it, which
    // only a repaint that shows the older of the two can leave behind. There is no telling when it paints,
    // so this tries many times. The two pictures come from this thread between waits, since a thread that
    // draws without pause can keep the toolkit's thread from ever taking a picture.
    const Window client = paintedIn(kWhite);
    // Its new texts keep the screen painting under it.
    const Window label = createControl<StaticControl>(
        {.parent = client, .text = "Label", .style = style::kVisible, .rect = {20, 200, 200, 40}});
    const Point inLabel{190, 210}; // clear of its text
    const Rect across{150, 190, 200, 30};
    driver.waitForIdle();
    for (int round = 0; round < 40; ++round) {
        for (int text = 0; text < 30; ++text) {
            label.setText(text % 2 ? "Label" : "Lebal");
            Painter{client}.fill(across, kRed);
            Painter{client}.fill(across, kWhite);
            driver.waitForIdle();
        }
        ASSERT_EQ(driver.grabShown(client).at(inLabel), kWhite) << "round " << round;
    }
}

TEST_F(Painting, ASynchronousWindowIsPaintedOnceBeforeTheCallReturns)
{
    int paints = 0;
    const Window client = scriptedFrame(
                              [&](const Message& m) {
                                  if (m.id == msg::kPaint) {
                                      ++paints;
                                      m.window.invalidate();
                                  }
                                  return kPass;
                              },
                              {.clientStyle = style::kSyncPaint})
                              .client();
    driver.waitForIdle();
    paints = 0;
    client.scroll({0, 0, 50, 50}, {0, 500});
    EXPECT_EQ(paints, 1);

    client.enableUpdate(false);
    client.invalidate();
    driver.waitForIdle();
    EXPECT_EQ(paints, 1);
    client.enableUpdate(true);
    driver.waitForIdle();
    EXPECT_EQ(paints, 2);
}

TEST_F(Painting, DrawsOnAnImageFromTheLowerLeft)
{
    const auto drawn = [](const std::function<void(Painter&)>& draw) {
        Image image{{100, 100}};
        {
            Painter painter{image};
            draw(painter);
        }
        return inkBounds(image);
    };
    EXPECT_EQ(drawn([](Painter& p) { p.fillSector({50, 50}, 10, 0, 90); }), (Rect{50, 50, 10, 10}));
    static constexpr u8 kTopLeftBlack[] = {0x80, 0x00};
    EXPECT_EQ(drawn([](Painter& p) {
                  p.drawImage({4, 6, 2, 2}, {kTopLeftBlack, {2, 2}, 1, PixelFormat::Mono});
              }),
              (Rect{4, 7, 1, 1}));
    const Icon icon{{{"M0 0h24v12H0z", kRed}}};
    EXPECT_EQ(drawn([&](Painter& p) { p.drawIcon({0, 0, 96, 96}, &icon); }), (Rect{0, 72, 48, 24}));

    const Rect upwards = drawn([](Painter& p) {
        p.setFont({.pixelSize = 30, .fixedPitch = true});
        p.drawText(Point{50, 10}, "MMMM", 90);
    });
    EXPECT_TRUE((Rect{20, 9, 32, 80}).contains(upwards));
    EXPECT_GT(upwards.height, 60);
}

// Red rows above blue ones.
void paintRedOverBlue(const PixelRows& pixels)
{
    for (int y = 0; y < pixels.size.height; ++y)
        std::ranges::fill(pixels.row(y), y < pixels.size.height / 2 ? 0xFFFF0000 : 0xFF0000FF);
}

TEST_F(Painting, PixelsArePaintedInPlaceOrThroughAnImage)
{
    Image image{{100, 100}};
    {
        Painter painter{image};
        // Exactly as many pixels, and again twice as many, which are reduced.
        painter.paintPixels({10, 20, 30, 40}, {30, 40}, paintRedOverBlue);
        painter.paintPixels({60, 20, 30, 40}, {60, 80}, paintRedOverBlue);
    }
    for (const int left : {10, 60}) {
        EXPECT_EQ(image.at({left, 59}), kRed) << left;
        EXPECT_EQ(image.at({left + 29, 40}), kRed) << left;
        EXPECT_EQ(image.at({left + 29, 39}), Color::rgb(0x0000FF)) << left;
        EXPECT_EQ(image.at({left, 20}), Color::rgb(0x0000FF)) << left;
    }
    EXPECT_EQ(inkBounds(image), (Rect{10, 20, 80, 40}));

    // Where a clip cuts into the target, only the update region is painted.
    bool painting = false;
    const Window client = scriptedFrame([&](const Message& m) {
                              if (m.id == msg::kPaint && painting) {
                                  Painter painter = Painter::beginPaint(m.window);
                                  const Rect area = painter.area();
                                  painter.paintPixels(area, area.size(), paintRedOverBlue);
                              }
                              return kPass;
                          }).client();
    driver.waitForIdle();
    painting = true;
    client.invalidate({10, 20, 30, 40});
    client.invalidate({100, 20, 30, 40});
    const Image shown = driver.grab(client);
    EXPECT_EQ(shown.at({10, 59}), kRed);
    EXPECT_EQ(shown.at({129, 20}), Color::rgb(0x0000FF));
    EXPECT_NE(shown.at({50, 40}), kRed);
    EXPECT_NE(shown.at({50, 40}), Color::rgb(0x0000FF));
}

TEST_F(Painting, WrapsAtWords)
{
    const Font font{.fixedPitch = true};
    const int width = font.textWidth("1234567890");
    const std::pair<std::string_view, size_t> cases[] = {
        {"short", 5}, {"two words  more", 11}, {"line\r\nend", 6}, {"averyveryverylongword", 10}, {"", 0}};
    for (const auto& [text, length] : cases)
        EXPECT_EQ(font.fitLine(text, width), length) << text;

    Image image{{200, 200}};
    Painter painter{image};
    painter.setFont(font);
    EXPECT_EQ(
        painter.drawWrappedText({0, 0, width, 2 * font.metrics().lineHeight}, "Incoming invoices archive"),
        18U);
}

TEST_F(Painting, TheCaptionFaceThatFewHostsHaveIsTheHostsSansFace)
{
    const std::vector<FontInfo> sizes = listFonts("Helv");
    EXPECT_TRUE(std::ranges::any_of(sizes, [](const FontInfo& info) { return info.decipoints == 100; }));
    const std::string_view text = "Invoice approval (12)";
    EXPECT_EQ(Font({.face = "Helv", .pixelSize = 20}).textWidth(text),
              Font({.face = "DejaVu Sans", .pixelSize = 20}).textWidth(text));
    EXPECT_TRUE(listFonts("No such face").empty());
}

TEST_F(Painting, TrackingFollowsThePointerAndEndsOnAPostedEnter)
{
    Window client;
    std::optional<Rect> result;
    const Driver::Thread ui{[&] { client = scriptedFrame().client(); }};
    const auto endOutside = [&](const Message& move) {
        if (!client.bounds().contains(kDesktop.mapTo(client, unpackPoint(move.first))))
            client.post(KeyEvent::of(Key::Newline).message());
    };
    const auto track = [&] { result = trackRectangle(client, {.size = {20, 10}, .filter = endOutside}); };

    ui.run(track);
    driver.movePointer(client, {50, 50});
    EXPECT_FALSE(result);
    driver.movePointer(client, {-30, 50});
    EXPECT_EQ(result, (Rect{-40, 45, 20, 10}));
    EXPECT_EQ(kDesktop.mapTo(client, pointerPosition()), (Point{-30, 50}));

    ui.run(track);
    driver.press(Key::Escape);
    EXPECT_FALSE(result);
}

} // namespace

} // namespace lumaris::win
