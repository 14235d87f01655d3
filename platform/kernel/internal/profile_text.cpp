#include "platform/kernel/internal/profile_text.h"

#include "platform/kernel/text.h"

#include <utility>

namespace lumaris::kernel {
namespace {

constexpr std::string_view kSpecialInKeys = "=[;";
constexpr int kHex = 16;

std::string escape(std::string_view bytes, std::string_view special = {})
{
    std::string text;
    for (const char c : bytes) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '\0')
            text += "\\0";
        else if (static_cast<u8>(c) < ' ' || static_cast<u8>(c) > '~' ||
                 special.find(c) != std::string_view::npos)
            text += formatText("\\x%02X", static_cast<u8>(c));
        else
            text += c;
    }
    return text;
}

/// A backslash that begins no escape stands for itself, which forgives most paths typed by hand.
std::string unescape(std::string_view text)
{
    std::string bytes;
    while (!text.empty()) {
        const auto hex = text.starts_with("\\x") && text.size() >= 4
                             ? parseNumber<u8>(text.substr(2, 2), kHex)
                             : std::nullopt;
        if (hex) {
            bytes += static_cast<char>(*hex);
            text.remove_prefix(4);
        } else if (text.starts_with("\\\\") || text.starts_with("\\0")) {
            bytes += text[1] == '0' ? '\0' : '\\';
            text.remove_prefix(2);
        } else {
            bytes += text.front();
            text.remove_prefix(1);
        }
    }
    return bytes;
}

} // namespace

std::optional<ProfileContents> parseProfile(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;

    ProfileContents contents;
    ProfileSection* section = nullptr;
    std::string& comments = contents.closingComments;
    for (std::string_view line : splitText(text, '\n')) {
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const size_t equals = line.find('=');
        if (line.starts_with(';')) {
            comments.append(line).append("\n");
        } else if (line.starts_with('[') && line.ends_with(']')) {
            section = &findOrAddNamed(contents.sections, unescape(line.substr(1, line.size() - 2)));
            section->comments += std::exchange(comments, {});
        } else if (section && equals != std::string_view::npos) {
            ProfileEntry& entry = findOrAddNamed(section->entries, unescape(line.substr(0, equals)));
            entry.value = unescape(line.substr(equals + 1));
            entry.comments += std::exchange(comments, {});
        } else if (!trimmed(line).empty()) {
            return std::nullopt;
        }
    }
    return contents;
}

std::string formatProfile(const ProfileContents& contents)
{
    std::string text;
    for (const ProfileSection& section : contents.sections) {
        text += (text.empty() ? "" : "\n") + section.comments + '[' + escape(section.name) + "]\n";
        for (const ProfileEntry& entry : section.entries)
            text += entry.comments + escape(entry.name, kSpecialInKeys) + '=' + escape(entry.value) + '\n';
    }
    return text + contents.closingComments;
}

} // namespace lumaris::kernel
