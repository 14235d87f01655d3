#include "outside/devices/sheet_pdf.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace lumaris::devices {
namespace {

/// The image lies this many pels inside each edge of its place. A renderer that rounds an image's far
/// edge outwards, as poppler does, would otherwise draw it one pel larger and resample every row; the
/// inset is far below what any printer resolves.
constexpr qreal kInset = 0.05;

/// The pels with 0 as black: Qt writes a one-bit image into the PDF only for this colour table.
QImage monoImage(const imaging::Raster& sheet)
{
    QImage image(static_cast<int>(sheet.shape.width), static_cast<int>(sheet.shape.height),
                 QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (u32 y = 0; y < sheet.shape.height; ++y) {
        const auto row = sheet.row(y);
        std::ranges::transform(row, image.scanLine(static_cast<int>(y)),
                               [](u8 byte) { return static_cast<u8>(~byte); });
    }
    return image;
}

} // namespace

std::optional<SheetPdf> sheetPdf(const imaging::Raster& sheet, u32 dpi, std::string_view title)
{
    if (sheet.shape.bitsPerPel != 1 || sheet.shape.width == 0 || sheet.shape.height == 0 || dpi == 0)
        return std::nullopt;
    const QImage image = monoImage(sheet);
    const QPageSize size{QSizeF{qreal(sheet.shape.width) / dpi, qreal(sheet.shape.height) / dpi},
                         QPageSize::Inch,
                         {},
                         QPageSize::ExactMatch};
    QByteArray bytes;
    {
        QBuffer buffer{&bytes};
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer{&buffer};
        writer.setResolution(static_cast<int>(dpi));
        writer.setTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
        writer.setCreator(QStringLiteral("Lumaris"));
        if (!writer.setPageLayout(QPageLayout{size, QPageLayout::Portrait, QMarginsF{}}))
            return std::nullopt;
        QPainter painter;
        if (!painter.begin(&writer))
            return std::nullopt;
        // Without it Qt may store the pels as a JPEG.
        painter.setRenderHint(QPainter::LosslessImageRendering);
        painter.drawImage(
            QRectF{kInset, kInset, sheet.shape.width - 2 * kInset, sheet.shape.height - 2 * kInset}, image);
        if (!painter.end())
            return std::nullopt;
    }
    const QSize points = size.sizePoints();
    return SheetPdf{{bytes.begin(), bytes.end()},
                    "Custom." + std::to_string(points.width()) + "x" + std::to_string(points.height())};
}

} // namespace lumaris::devices
