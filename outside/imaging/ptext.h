// QORNPTXT: presentation-text objects, which hold PTOCA control sequences, and the calls that build such
// sequences. Fonts and code pages are those of the page's font table. One thread at a time uses a text or a
// buffer. Every failure has the error bit.
#pragma once

#include "pages/page/records.h"

#include <span>
#include <string>
#include <vector>

namespace lumaris {

// A growing block of environment memory; it may start out null. The caller frees it or hands it to
// PtxSetData.
struct PtxBuffer {
    u8* data = nullptr;
    u32 used = 0;
    u32 capacity = 0;
};

struct TextData {
    std::span<const u8> controls; // lasts until the text changes
    u16 unitsPerTenInches = 0;    // of the lengths in the controls
};

// What a text takes from its page.
struct TextSetting {
    std::span<const PageFont> fonts;
    AxisPair<double> space; // the size of the text content, in inches
};

// What a text shows. Lengths are in inches from the top left of the text's space.
struct TextLayout {
    // Every font is set at a fixed pitch of this share of its size.
    static constexpr double kPitch = 0.6;

    struct Run {
        double x = 0; // the start of the baseline
        double y = 0;
        double size = 0;
        u32 quarterTurns = 0;   // clockwise from reading left to right
        std::string characters; // UTF-8
    };

    struct Rule {
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
    };

    std::vector<Run> runs;
    std::vector<Rule> rules;
};

// As a font's code page: the characters are UTF-8.
inline constexpr u16 kUtf8CodePage = 1208;

extern "C" {

// The text keeps neither the anchor nor a pointer to the page.
EnvErrorValue PtxCreate(uptr anchor, PageHandle page, TextHandle* pText);
EnvErrorValue PtxCopy(TextHandle text, TextHandle* pCopy);
EnvErrorValue PtxDestroy(TextHandle text);

// Takes over a block of environment memory. After a failure it is still the caller's.
EnvErrorValue PtxSetData(TextHandle text, u8* data, u32 length);
EnvErrorValue PtxGetData(TextHandle text, TextData* pData);

// For controls that were not built with the calls below, whose unit is 1/1440 inch.
EnvErrorValue PtxSetUnits(TextHandle text, u16 unitsPerTenInches);

// Follows the controls. Those that are unknown are passed over, and one that is cut short ends the text.
EnvErrorValue PtxGetLayout(TextHandle text, const TextSetting* pSetting, TextLayout* pLayout);

// The building calls. A length above 32,767, which is all that a control holds, counts as that.
EnvErrorValue PtxPutFont(PtxBuffer* pBuffer, u16 fontId);
EnvErrorValue PtxPutSize(PtxBuffer* pBuffer, u16 lineSpacing);
EnvErrorValue PtxPutMargin(PtxBuffer* pBuffer, u16 margin);
EnvErrorValue PtxPutMove(PtxBuffer* pBuffer, const AxisPair<u16>* pPosition);
EnvErrorValue PtxPutText(PtxBuffer* pBuffer, const char* text, u16 length);
EnvErrorValue PtxNewLine(PtxBuffer* pBuffer);

// Draws a frame whose top left corner is the current position, which stays as it is.
EnvErrorValue PtxPutOrigin(u32 height, u32 width, u32 reserved, PtxBuffer* pBuffer);
}

} // namespace lumaris
