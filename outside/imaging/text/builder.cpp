/*
 * Appends PTOCA controls to a buffer that the caller keeps between calls. Each exported function
 * checks its arguments and describes its controls to `append`, which collects them apart, makes
 * room and copies them in at the end. A call that fails therefore leaves the used part of the
 * buffer as it was.
 */
#include "base/environment/block.h"
#include "outside/imaging/guard.h"
#include "outside/imaging/ptext.h"
#include "outside/imaging/text/controls.h"
#include "platform/kernel/bytes.h"

#include <algorithm>
#include <limits>

namespace lumaris {
namespace {

using imaging::Control;
using imaging::kTextModule;

// The length byte counts the two header bytes as well, which leaves 253 for parameters.
constexpr size_t kLongestParameter = std::numeric_limits<u8>::max() - imaging::kControlHeaderSize;

// Lengths are signed 16-bit numbers in the controls. 40000 becomes 32767 here, where a plain cast
// would give -25536.
i16 lengthParameter(u32 length)
{
    return static_cast<i16>(std::min<u32>(length, std::numeric_limits<i16>::max()));
}

// Controls, each a chain of its own.
class Controls {
public:
    void put(Control type, Bytes parameters = {})
    {
        begin(type, parameters.size());
        out_.writeBytes(parameters);
    }

    void put(Control type, i16 length)
    {
        begin(type, sizeof length);
        out_.writeI16(length);
    }

    void putRule(Control type, i16 length)
    {
        constexpr size_t kRuleParameters = 5;
        begin(type, kRuleParameters);
        out_.writeI16(length);
        out_.writeI16(imaging::kRuleWidth);
        out_.writeU8(0); // the width's fraction
    }

    Bytes bytes() const { return out_.bytes(); }

private:
    // The types are even, so the chained bit stays clear and every control needs its own prefix.
    // An inline margin of 720 is written as 2B D3 04 C0 02 D0. More than 253 parameter bytes would
    // not fit the length byte.
    void begin(Control type, size_t parameterBytes)
    {
        out_.writeBytes(imaging::kControlPrefix);
        out_.writeU8(static_cast<u8>(imaging::kControlHeaderSize + parameterBytes));
        out_.writeU8(toNumber(type));
    }

    ByteWriter out_{ByteOrder::Big};
};

EnvErrorValue reserve(PtxBuffer& buffer, u64 needed)
{
    if (buffer.data && needed <= buffer.capacity)
        return 0;
    // Doubling keeps repeated small appends from resizing each time: with a capacity of 100, a
    // need of 120 gives 200 and a need of 500 gives 500.
    const u64 capacity = std::max(needed, u64{buffer.capacity} * 2);
    env::Block<u8> block{buffer.data};
    const EnvErrorValue result = block.resize(capacity, kTextModule);
    // The pointer goes back to the buffer before the result is looked at, so the local block does
    // not keep the caller's memory after a failed resize.
    buffer.data = block.release();
    if (result == 0)
        buffer.capacity = static_cast<u32>(capacity);
    return result;
}

// Appends all that `write` puts, or nothing.
template <typename Write>
EnvErrorValue append(PtxBuffer* pBuffer, Write write)
{
    if (!pBuffer || pBuffer->used > pBuffer->capacity)
        return kTextModule.fail(env::kBadArgument);
    return imaging::guarded(kTextModule, [&]() -> EnvErrorValue {
        Controls controls;
        write(controls);
        // The sum is made in 64 bits so that it cannot wrap. `used` moves last, once the bytes are
        // in place.
        ENV_TRY(reserve(*pBuffer, u64{pBuffer->used} + controls.bytes().size()));
        std::ranges::copy(controls.bytes(), pBuffer->data + pBuffer->used);
        pBuffer->used += static_cast<u32>(controls.bytes().size());
        return 0;
    });
}

} // namespace

EnvErrorValue PtxPutFont(PtxBuffer* pBuffer, u16 fontId)
{
    // The control has one byte for the font, so the low eight bits of the id are what is written.
    const std::array<u8, 1> localId{static_cast<u8>(fontId)};
    return append(pBuffer, [&](Controls& controls) { controls.put(Control::SetFont, localId); });
}

EnvErrorValue PtxPutSize(PtxBuffer* pBuffer, u16 lineSpacing)
{
    const i16 increment = lengthParameter(lineSpacing);
    return append(pBuffer,
                  [=](Controls& controls) { controls.put(Control::SetBaselineIncrement, increment); });
}

EnvErrorValue PtxPutMargin(PtxBuffer* pBuffer, u16 margin)
{
    return append(pBuffer, [=](Controls& controls) {
        controls.put(Control::SetInlineMargin, lengthParameter(margin));
    });
}

EnvErrorValue PtxPutMove(PtxBuffer* pBuffer, const AxisPair<u16>* pPosition)
{
    if (!pPosition)
        return kTextModule.fail(env::kBadArgument);
    return append(pBuffer, [=](Controls& controls) {
        controls.put(Control::AbsoluteMoveInline, lengthParameter(pPosition->x));
        controls.put(Control::AbsoluteMoveBaseline, lengthParameter(pPosition->y));
    });
}

EnvErrorValue PtxPutText(PtxBuffer* pBuffer, const char* text, u16 length)
{
    if (!text && length != 0)
        return kTextModule.fail(env::kBadArgument);
    return append(pBuffer, [=](Controls& controls) {
        const std::string_view characters{text, length};
        // Text of 600 bytes becomes controls of 253, 253 and 94 bytes. Empty text writes nothing
        // and succeeds.
        for (size_t at = 0; at < characters.size(); at += kLongestParameter)
            controls.put(Control::TransparentData, asBytes(characters.substr(at, kLongestParameter)));
    });
}

EnvErrorValue PtxNewLine(PtxBuffer* pBuffer)
{
    return append(pBuffer, [](Controls& controls) { controls.put(Control::BeginLine); });
}

// Draws a frame from the current position and comes back to it; the height is the first argument,
// the width the second. For a width of 1000 and a height of 500, the bottom rule starts 485 down
// and the right one 985 across, as a rule is 15 wide. A frame thinner than a rule gets moves of 0.
EnvErrorValue PtxPutOrigin(u32 height, u32 width, u32, PtxBuffer* pBuffer)
{
    const i16 across = lengthParameter(width);
    const i16 down = lengthParameter(height);
    // A rule's width grows rightwards or downwards, so the far sides start that much inside the frame.
    const auto toRightSide = static_cast<i16>(std::max(across - imaging::kRuleWidth, 0));
    const auto toBottomSide = static_cast<i16>(std::max(down - imaging::kRuleWidth, 0));
    return append(pBuffer, [=](Controls& controls) {
        controls.putRule(Control::DrawInlineRule, across);
        controls.putRule(Control::DrawBaselineRule, down);
        controls.put(Control::RelativeMoveBaseline, toBottomSide);
        controls.putRule(Control::DrawInlineRule, across);
        // Drawing a rule does not move the position, so each move needs its opposite afterwards.
        controls.put(Control::RelativeMoveBaseline, static_cast<i16>(-toBottomSide));
        controls.put(Control::RelativeMoveInline, toRightSide);
        controls.putRule(Control::DrawBaselineRule, down);
        controls.put(Control::RelativeMoveInline, static_cast<i16>(-toRightSide));
    });
}

} // namespace lumaris
