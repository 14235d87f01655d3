// Draws the layer's icons. paintIcon is for any thread, toQtIcon for Qt's.
#pragma once

#include "platform/window/icon.h"

#include <QIcon>

namespace lumaris::win::qt {

void paintIcon(QPainter& painter, const QRectF& target, const Icon& icon);
QIcon toQtIcon(const Icon* icon);

} // namespace lumaris::win::qt
