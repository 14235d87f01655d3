#include "platform/kernel/code_page.h"

#include "platform/kernel/internal/layout.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>

#include <iconv.h>

namespace lumaris::kernel {
namespace {

constexpr std::string_view kCodePageKey = "CodePage";
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kWide = "WCHAR_T";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr LeadByteRange kJapaneseLeadBytes[] = {{0x81, 0x9F}, {0xE0, 0xFC}};

/// The letter under the accent, for the capitals from U+00C0 to U+00DF.
constexpr wchar_t kFirstAccented = 0xC0;
constexpr std::string_view kBaseLetters = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTS";

std::string hostName(u16 number)
{
    return formatText("CP%03u", number);
}

/// The host's converters are slow to open and hold state, so the process keeps them, behind one lock.
class Converters {
public:
    bool knows(const std::string& name)
    {
        const std::lock_guard guard{mutex_};
        return find(name, kUtf8) != kNone;
    }

    /// Without a substitute, fails at the first thing that cannot be converted.
    std::optional<std::string> convert(const std::string& from, const std::string& to, std::string_view text,
                                       std::optional<std::string_view> substitute = {})
    {
        const std::lock_guard guard{mutex_};
        const iconv_t converter = find(from, to);
        std::string result;
        char* input = const_cast<char*>(text.data());
        for (size_t left = text.size(); left > 0;) {
            char chunk[1024];
            char* output = chunk;
            size_t room = sizeof chunk;
            const bool isStuck =
                ::iconv(converter, &input, &left, &output, &room) == size_t(-1) && errno != E2BIG;
            result.append(chunk, output);
            if (!isStuck)
                continue;
            if (!substitute)
                return std::nullopt;
            result += *substitute;
            do {
                ++input;
                --left;
            } while (from == kUtf8 && left > 0 && isContinuation(*input));
        }
        return result;
    }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

    static bool isContinuation(char byte) { return (byte & 0xC0) == 0x80; }

    iconv_t find(const std::string& from, const std::string& to)
    {
        const auto [entry, isNew] = open_.try_emplace({from, to});
        if (isNew)
            entry->second = ::iconv_open(to.c_str(), from.c_str());
        return entry->second;
    }

    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, iconv_t> open_;
};

Converters& converters()
{
    static Immortal<Converters> instance;
    return *instance;
}

/// Whether the text reads the same in UTF-8 and in the code page.
bool isPlainAscii(u16 number, std::string_view text)
{
    const bool extendsAscii =
        number == kUsCodePage || number == kDefaultCodePage || number == kJapaneseCodePage;
    return extendsAscii &&
           std::all_of(text.begin(), text.end(), [](char c) { return static_cast<u8>(c) < 0x7F; });
}

/// What each byte stands for by itself; 0 when it is no character.
std::array<wchar_t, 256> singleByteCharacters(u16 number)
{
    std::array<wchar_t, 256> characters{};
    const std::string name = hostName(number);
    for (size_t byte = 1; byte < characters.size(); ++byte) {
        const auto wide = converters().convert(name, kWide, std::string(1, static_cast<char>(byte)));
        if (wide)
            wide->copy(reinterpret_cast<char*>(&characters[byte]), sizeof(wchar_t));
    }
    return characters;
}

} // namespace

CodePage::CodePage(u16 number) : number_(number)
{
    const auto characters = singleByteCharacters(number);
    const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    for (size_t byte = 0; byte < characters.size(); ++byte) {
        const auto byteOf = [&](wint_t character) {
            const auto found =
                std::find(characters.begin(), characters.end(), static_cast<wchar_t>(character));
            return static_cast<u8>(character == 0 || found == characters.end() ? byte
                                                                               : found - characters.begin());
        };
        const auto character = static_cast<wint_t>(characters[byte]);
        const wint_t capital = unicode ? ::towupper_l(character, unicode) : std::towupper(character);
        upper_[byte] = byteOf(capital);
        lower_[byte] = byteOf(unicode ? ::towlower_l(character, unicode) : std::towlower(character));

        const size_t accented = capital - kFirstAccented;
        const bool hasBase = accented < kBaseLetters.size() && kBaseLetters[accented] != '*';
        weights_[byte] = hasBase ? byteOf(static_cast<wint_t>(kBaseLetters[accented])) : upper_[byte];
    }
    if (unicode)
        ::freelocale(unicode);
}

const CodePage& CodePage::current()
{
    static const CodePage* const machines = [] {
        const auto number = parseNumber<u16>(Profile::settings().readText(kMachineSettings, kCodePageKey));
        const CodePage* chosen = number ? find(*number) : nullptr;
        return chosen ? chosen : find(kDefaultCodePage);
    }();
    return *machines;
}

const CodePage* CodePage::find(u16 number)
{
    static Immortal<std::mutex> mutex;
    static Immortal<std::map<u16, std::unique_ptr<CodePage>>> pages;
    const std::lock_guard guard{*mutex};
    auto& page = (*pages)[number];
    if (!page && converters().knows(hostName(number)))
        page.reset(new CodePage{number});
    return page.get();
}

std::span<const LeadByteRange> CodePage::leadByteRanges() const
{
    if (number_ == kJapaneseCodePage)
        return kJapaneseLeadBytes;
    return {};
}

bool CodePage::isLeadByte(u8 byte) const
{
    const auto ranges = leadByteRanges();
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](LeadByteRange range) { return byte >= range.first && byte <= range.last; });
}

std::string CodePage::mapped(std::string_view text, const ByteMap& map) const
{
    std::string result{text};
    for (size_t i = 0; i < result.size(); ++i) {
        const auto byte = static_cast<u8>(result[i]);
        if (isLeadByte(byte))
            ++i;
        else
            result[i] = static_cast<char>(map[byte]);
    }
    return result;
}

int CodePage::compare(std::string_view a, std::string_view b) const
{
    return mapped(a, weights_).compare(mapped(b, weights_));
}

std::string CodePage::toUtf8(std::string_view text) const
{
    if (isPlainAscii(number_, text))
        return std::string{text};
    return *converters().convert(hostName(number_), kUtf8, text, kReplacementCharacter);
}

std::string CodePage::fromUtf8(std::string_view utf8) const
{
    if (isPlainAscii(number_, utf8))
        return std::string{utf8};
    const std::string questionMark = fromUtf8Exactly("?").value_or("?");
    return *converters().convert(kUtf8, hostName(number_), utf8, questionMark);
}

std::optional<std::string> CodePage::fromUtf8Exactly(std::string_view utf8) const
{
    if (isPlainAscii(number_, utf8))
        return std::string{utf8};
    return converters().convert(kUtf8, hostName(number_), utf8);
}

std::string CodePage::fromHostText(std::string_view text) const
{
    return isValidUtf8(text) ? fromUtf8(text) : std::string{text};
}

bool isValidUtf8(std::string_view text)
{
    return isPlainAscii(kDefaultCodePage, text) || converters().convert(kUtf8, "UTF-16LE", text).has_value();
}

Error setMachineCodePage(u16 number)
{
    if (!CodePage::find(number))
        return Error::BadArgument;
    return Profile::settings().write(kMachineSettings, kCodePageKey, std::to_string(number));
}

} // namespace lumaris::kernel
