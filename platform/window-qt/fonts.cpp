/*
 * Turns a requested font description into a host font, and answers questions about its size and
 * the sizes on offer. Requested faces pass through one substitution step, so drawing, measuring
 * and listing agree on which family stands behind a face. Measuring builds on the same conversion
 * as drawing.
 */
#include "platform/window-qt/fonts.h"

#include "platform/window-qt/convert.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <array>

namespace lumaris::win::qt {

namespace {

/// The desktop asks for this face for its captions, and few hosts have it: the first of these that is
/// installed takes its place.
constexpr std::array kHelvFamilies{"Helv", "DejaVu Sans", "Liberation Sans"};

QString hostFamily(std::string_view face)
{
    // The requested name is itself the first candidate, so a host that has it uses it. The choice
    // is made once and then kept for the process.
    const QString named = toQt(face);
    if (named.compare(QLatin1String{kHelvFamilies[0]}, Qt::CaseInsensitive) != 0)
        return named;
    static const QString chosen = [&] {
        const QStringList installed = QFontDatabase::families();
        for (const char* family : kHelvFamilies) {
            if (installed.contains(QLatin1String{family}, Qt::CaseInsensitive))
                return QString{family};
        }
        return named;
    }();
    return chosen;
}

} // namespace

QFont toQt(const Font& font)
{
    QFont result = QGuiApplication::font();
    // A face, if given, replaces this family below, while the hint and the fixed pitch stay.
    if (font.fixedPitch) {
        result.setFamily("monospace");
        result.setStyleHint(QFont::Monospace);
        result.setFixedPitch(true);
    }
    if (!font.face.empty())
        result.setFamily(hostFamily(font.face));
    // Rounding 0.3 would give 0, which Qt refuses, hence the floor of 1. The default size is set
    // in pixels too, because measureFont reads pixelSize(), which is -1 for a font sized in
    // points.
    if (font.pixelSize > 0)
        result.setPixelSize(std::max(qRound(font.pixelSize), 1));
    else
        result.setPixelSize(QFontInfo{QGuiApplication::font()}.pixelSize());
    result.setBold(font.bold);
    result.setItalic(font.italic);
    return result;
}

FontMetrics measureFont(const Font& font)
{
    const QFont chosen = toQt(font);
    const QFontMetrics metrics{chosen};
    // The font's own average covers all of its scripts, and says little about our texts.
    const QString sample = "The quick brown fox jumps over 1234567890 Lazy Dogs";
    // Rounds up: 360 pixels over the 51 characters are 7.06, which gives 8.
    return {.averageWidth = qCeil(static_cast<double>(metrics.horizontalAdvance(sample)) / sample.size()),
            .emIncrement = metrics.horizontalAdvance('M'),
            .emHeight = chosen.pixelSize(),
            .ascent = metrics.ascent(),
            .descent = metrics.descent(),
            .lineHeight = metrics.height()};
}

std::vector<FontInfo> installedFonts(std::string_view face)
{
    constexpr double kPixelsPerPoint = 96.0 / 72;
    constexpr int kDecipointsPerPoint = 10;
    constexpr int kNormalWidth = 5;
    std::vector<FontInfo> fonts;
    const QString family = hostFamily(face);
    if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return fonts;
    // A size of 12 points becomes 16 pixels and 120 decipoints. The entry carries the face as
    // requested, not the family that stands in for it.
    for (const int points : QFontDatabase::pointSizes(family))
        fonts.push_back(
            {{std::string{face}, points * kPixelsPerPoint}, points * kDecipointsPerPoint, kNormalWidth});
    return fonts;
}

} // namespace lumaris::win::qt
