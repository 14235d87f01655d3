// Qt's fonts for the layer's. Any thread, once Qt runs.
#pragma once

#include "platform/window/font.h"

#include <QFont>

namespace lumaris::win::qt {

QFont toQt(const Font& font);
FontMetrics measureFont(const Font& font);
std::vector<FontInfo> installedFonts(std::string_view face);

} // namespace lumaris::win::qt
