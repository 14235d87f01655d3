// Follows PTOCA controls and says what they show. Any thread may call.
#pragma once

#include "outside/imaging/ptext.h"

namespace lumaris::imaging {

TextLayout layOut(const TextData& text, const TextSetting& setting);

} // namespace lumaris::imaging
