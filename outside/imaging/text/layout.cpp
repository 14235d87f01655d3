/*
 * Walks through a text's controls and collects the runs of characters and the rules that they
 * show, in inches. Characters gather until a control other than text arrives; they then become one
 * run, set with the position, font and turn in force before that control. The position is kept
 * along and across the lines as if the text were upright, and is turned only when something is
 * placed.
 */
#include "outside/imaging/text/layout.h"

#include "outside/imaging/text/controls.h"
#include "outside/imaging/utf8.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/code_page.h"

#include <algorithm>

namespace lumaris::imaging {
namespace {

// For text whose font is not in the table: ten characters and six lines to the inch.
constexpr double kDefaultSize = 1.0 / 6;
constexpr u16 kDefaultCodePage = 500;

constexpr u32 kQuarters = 4;

// Bytes marked as UTF-8 that are not valid, and bytes of an unknown code page, are read in the
// process's current code page.
std::string toUtf8(const std::string& bytes, u16 codePage)
{
    if (codePage == kUtf8CodePage && kernel::isValidUtf8(bytes))
        return bytes;
    const kernel::CodePage* known = codePage == kUtf8CodePage ? nullptr : kernel::CodePage::find(codePage);
    return (known ? *known : kernel::CodePage::current()).toUtf8(bytes);
}

// Good for one text, as `follow` moves the layout out. The fonts are a view of the caller's
// setting, which must outlive it.
class Typesetter {
public:
    // 14400 units per ten inches make a unit 1/1440 inch. The divisor must not be 0, which
    // PtxSetUnits refuses.
    Typesetter(const TextData& text, const TextSetting& setting)
        : fonts_(setting.fonts), inchesPerUnit_(10.0 / text.unitsPerTenInches), space_(setting.space)
    {}

    TextLayout follow(Bytes controls)
    {
        ByteReader in{controls, ByteOrder::Big};
        while (!in.atEnd()) {
            const Bytes rest = in.rest();
            const auto prefix =
                std::search(rest.begin(), rest.end(), kControlPrefix.begin(), kControlPrefix.end());
            // Without a further prefix, all the rest is characters, and the skip below then has
            // nothing left to pass over.
            pending_ += asText(in.readBytes(prefix - rest.begin()));
            in.skip(std::min(kControlPrefix.size(), in.remaining()));
            followChain(in);
        }
        flush();
        return std::move(layout_);
    }

private:
    void followChain(ByteReader& in)
    {
        for (bool chained = true; chained && !in.atEnd();) {
            const u8 length = in.readU8();
            const u8 type = in.readU8();
            // A length below 2 does not even cover its own header; the failed reader then keeps
            // the control from being obeyed.
            if (length < kControlHeaderSize)
                in.fail();
            // Parameters get a section of their own, so a control that is unknown or longer than
            // expected is still passed over whole.
            const ByteReader parameters = in.readSection(length - kControlHeaderSize);
            // Clearing the chained bit lets both forms of a type match one name: 0xC1 is
            // SetInlineMargin with another control to follow.
            if (in.ok())
                obey(static_cast<Control>(type & ~kChainedBit), parameters);
            chained = (type & kChainedBit) != 0;
        }
    }

    void obey(Control control, ByteReader parameters)
    {
        // A long text comes in several controls, and a character's bytes may be split between two of them.
        if (control == Control::TransparentData) {
            pending_ += asText(parameters.rest());
            return;
        }
        // The waiting characters belong to the state before this control, so they are placed
        // before anything changes.
        flush();
        // Each call reads the next parameter, so the order of calls is the order in the data.
        const auto length = [&] { return parameters.readI16() * inchesPerUnit_; };
        switch (control) {
        case Control::SetInlineMargin:
            margin_ = length();
            break;
        case Control::SetBaselineIncrement:
            increment_ = length();
            break;
        case Control::AbsoluteMoveInline:
            inline_ = length();
            break;
        case Control::AbsoluteMoveBaseline:
            baseline_ = length();
            break;
        case Control::RelativeMoveInline:
            inline_ += length();
            break;
        case Control::RelativeMoveBaseline:
            baseline_ += length();
            break;
        case Control::SetFont:
            selectFont(parameters.readU8());
            break;
        case Control::SetOrientation:
            // Angles between quarters round down, and the remainder keeps the value within the
            // cases of `place`.
            quarterTurns_ = parameters.readU16() / pages::kDegrees90 % kQuarters;
            break;
        case Control::BeginLine:
            inline_ = margin_;
            baseline_ += increment_;
            break;
        case Control::DrawInlineRule:
        case Control::DrawBaselineRule: {
            const double along = length();
            // A rule without a width gets the default one, which is in units of the page and not
            // of the text.
            const double across = parameters.atEnd() ? kRuleWidth / double{pages::kUnitsPerInch} : length();
            control == Control::DrawInlineRule ? addRule(along, across) : addRule(across, along);
            break;
        }
        default:
            break;
        }
    }

    void selectFont(u8 id)
    {
        const auto font = std::ranges::find(fonts_, id, &PageFont::id);
        const bool known = font != fonts_.end();
        // A zero in the size would make the division useless, so such a font gets the default size
        // but keeps its code page.
        const bool sized = known && font->size.numerator != 0 && font->size.denominator != 0;
        size_ = sized ? static_cast<double>(font->size.numerator) / font->size.denominator : kDefaultSize;
        codePage_ = known ? font->codePage : kDefaultCodePage;
    }

    // Turned text counts from the corner of its space at which its first line begins.
    AxisPair<double> place(double along, double across) const
    {
        // In a space of 8 by 10, the point 2 along and 1 across lands at (7, 2), (6, 9) or (1, 8)
        // after one, two or three turns.
        switch (quarterTurns_) {
        case 1:
            return {space_.x - across, along};
        case 2:
            return {space_.x - along, space_.y - across};
        case 3:
            return {across, space_.y - along};
        default:
            return {along, across};
        }
    }

    void addRule(double along, double across)
    {
        const auto from = place(inline_, baseline_);
        const auto to = place(inline_ + along, baseline_ + across);
        // Turning or a negative length can swap the corners, so they are sorted here.
        layout_.rules.push_back(
            {std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)});
    }

    void flush()
    {
        if (pending_.empty())
            return;
        std::string characters = toUtf8(std::exchange(pending_, {}), codePage_);
        // The start is taken before the position moves on past the run. The advance counts
        // characters, not bytes, at a fixed pitch.
        const auto start = place(inline_, baseline_);
        inline_ += static_cast<double>(charactersOf(characters).size()) * size_ * TextLayout::kPitch;
        layout_.runs.push_back({start.x, start.y, size_, quarterTurns_, std::move(characters)});
    }

    std::span<const PageFont> fonts_;
    double inchesPerUnit_;
    AxisPair<double> space_;
    TextLayout layout_;
    // Raw bytes in the code page of the current font, converted only in `flush`, when split
    // characters are whole again.
    std::string pending_;
    double inline_ = 0;
    double baseline_ = 0;
    double margin_ = 0;
    double increment_ = kDefaultSize;
    double size_ = kDefaultSize;
    u16 codePage_ = kDefaultCodePage;
    u32 quarterTurns_ = 0;
};

} // namespace

TextLayout layOut(const TextData& text, const TextSetting& setting)
{
    return Typesetter{text, setting}.follow(text.controls);
}

} // namespace lumaris::imaging
