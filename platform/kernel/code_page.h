// Code pages. The system's texts are bytes of the machine's code page; the host's are UTF-8.
// Any thread may use these.
#pragma once

#include "platform/kernel/error.h"

#include <array>
#include <string>
#include <vector>

namespace lumaris::kernel {

inline constexpr u16 kUsCodePage = 437;
inline constexpr u16 kDefaultCodePage = 850;
inline constexpr u16 kJapaneseCodePage = 932;

struct LeadByteRange {
    u8 first;
    u8 last;
};

class CodePage {
public:
    /// The machine's, as it was when this process first asked.
    static const CodePage& current();
    /// 437, 500, 850, 932 or any other that the host knows; null for an unknown one.
    static const CodePage* find(u16 number);

    u16 number() const { return number_; }

    /// Empty unless the code page has double-byte characters.
    std::span<const LeadByteRange> leadByteRanges() const;
    bool isLeadByte(u8 byte) const;

    /// For single-byte characters. One without a counterpart in the code page stays as it is.
    u8 upper(u8 byte) const { return upper_[byte]; }
    u8 lower(u8 byte) const { return lower_[byte]; }
    /// These leave double-byte characters alone.
    std::string upper(std::string_view text) const { return mapped(text, upper_); }
    std::string lower(std::string_view text) const { return mapped(text, lower_); }

    /// The place of a byte in the collating order, where case and accents make no difference.
    u8 weight(u8 byte) const { return weights_[byte]; }
    /// Negative, zero or positive, by the collating order.
    int compare(std::string_view a, std::string_view b) const;

    /// Bytes that are no character become U+FFFD.
    std::string toUtf8(std::string_view text) const;
    /// Characters that the code page lacks, and malformed input, become "?".
    std::string fromUtf8(std::string_view utf8) const;
    /// Nothing when the code page lacks a character or the input is malformed.
    std::optional<std::string> fromUtf8Exactly(std::string_view utf8) const;
    /// For what a person typed in a shell or an editor: valid UTF-8 is converted, anything else is
    /// taken to be in the code page already.
    std::string fromHostText(std::string_view text) const;

private:
    using ByteMap = std::array<u8, 256>;

    explicit CodePage(u16 number);
    std::string mapped(std::string_view text, const ByteMap& map) const;

    u16 number_;
    ByteMap upper_{};
    ByteMap lower_{};
    ByteMap weights_{};
};

bool isValidUtf8(std::string_view text);

/// For the processes that start from now on. BadArgument for a code page that the host does not know.
Error setMachineCodePage(u16 number);

} // namespace lumaris::kernel
