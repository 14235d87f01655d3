// Between the layer's values and Qt's. Any thread.
#pragma once

#include "platform/kernel/code_page.h"
#include "platform/window/toolkit.h"

#include <QColor>
#include <QRect>
#include <QString>

namespace lumaris::win::qt {

inline QString toQt(std::string_view text)
{
    return QString::fromStdString(kernel::CodePage::current().toUtf8(text));
}

/// Nothing if the code page lacks a character.
inline std::optional<std::string> fromQtExactly(const QString& text)
{
    return kernel::CodePage::current().fromUtf8Exactly(text.toStdString());
}

inline std::string fromQt(const QString& text)
{
    return kernel::CodePage::current().fromUtf8(text.toStdString());
}

/// With the mnemonic marked as Qt marks it.
inline QString toLabel(std::string_view text)
{
    return toQt(text).replace('&', "&&").replace(kMnemonicMarker, '&');
}

inline QColor toQt(Color color)
{
    return {color.red, color.green, color.blue, color.alpha};
}

inline QRect toQt(const Area& area)
{
    return {area.left, area.top, area.width, area.height};
}

inline Area fromQt(const QRect& rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

/// `share` of the way from one colour to the other.
inline QColor blend(const QColor& from, const QColor& to, float share)
{
    const auto mix = [share](float a, float b) { return a + (b - a) * share; };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()));
}

/// The bytes of the character at the start of `text`.
inline size_t characterLength(std::string_view text)
{
    return text.size() > 1 && kernel::CodePage::current().isLeadByte(text[0]) && text[1] != '\0' ? 2 : 1;
}

/// A character of one or two bytes in one word, as key messages have it.
inline u16 packCharacter(std::string_view bytes)
{
    return static_cast<u8>(bytes[0]) | (bytes.size() > 1 ? static_cast<u8>(bytes[1]) << CHAR_BIT : 0);
}

inline std::string unpackCharacter(u16 character)
{
    std::string bytes(1, static_cast<char>(character));
    if (character > UINT8_MAX)
        bytes += static_cast<char>(character >> CHAR_BIT);
    return bytes;
}

} // namespace lumaris::win::qt
