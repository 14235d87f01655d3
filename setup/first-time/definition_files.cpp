#include "setup/first-time/definition_files.h"

#include "platform/kernel/text.h"

namespace lumaris::setup {
namespace {

/// Each line without its end, cut to the longest line and trimmed.
std::vector<std::string> linesOf(std::string_view contents)
{
    std::vector<std::string> lines;
    for (std::string_view line : splitText(contents, '\n')) {
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(trimmed(line.substr(0, kLongestDefinitionLine)));
    }
    if (!lines.empty() && lines.back().empty() && contents.ends_with('\n'))
        lines.pop_back();
    return lines;
}

std::string field(std::string_view text, size_t width)
{
    return std::string{trimmed(trimmed(text).substr(0, width))};
}

std::vector<std::string_view> fieldsOf(std::string_view line)
{
    return splitText(line, '|');
}

} // namespace

std::optional<FileClass> parseClassFile(std::string_view contents, DefinitionProblem& problem)
{
    const std::vector<std::string> lines = linesOf(contents);
    FileClass definition;
    const std::pair<std::string*, size_t> heads[] = {
        {&definition.name, oim::kLongestName},
        {&definition.shortName, kLongestShortName},
        {&definition.keyName, oim::kLongestName},
    };
    size_t at = 0;
    for (const auto& [target, width] : heads) {
        *target = at < lines.size() ? field(lines[at], width) : std::string{};
        if (target->empty()) {
            problem.text = "line " + std::to_string(at + 1) + " of " + kClassFileName + " is empty";
            return std::nullopt;
        }
        ++at;
    }
    for (; at < lines.size() && definition.attributes.size() < kMostFileAttributes; ++at) {
        const std::vector<std::string_view> fields = fieldsOf(lines[at]);
        const auto part = [&](size_t index, size_t width) {
            return index < fields.size() ? field(fields[index], width) : std::string{};
        };
        definition.attributes.push_back({part(0, oim::kLongestName), part(1, kLongestNumber),
                                         part(2, kLongestNumber),
                                         parseNumber<u16>(part(3, kLongestNumber)).value_or(0)});
    }
    return definition;
}

std::vector<FileUser> parseUserFile(std::string_view contents, DefinitionProblem& problem)
{
    std::vector<FileUser> users;
    for (const std::string& line : linesOf(contents)) {
        const std::vector<std::string_view> fields = fieldsOf(line);
        const std::string userId = field(fields[0], oim::kLongestUserText);
        const std::string flag = fields.size() > 2 ? field(fields[2], 1) : std::string{};
        if (userId.empty() || flag.empty()) {
            problem.text = "the line \"" + line + "\" of " + kUserFileName + " lacks a user id or a flag";
            break;
        }
        users.push_back({userId, field(fields[1], oim::kLongestUserText), flag == "Y" || flag == "y"});
    }
    return users;
}

AttributeShape attributeShape(u16 fieldType)
{
    switch (fieldType) {
    case 2:
        return {oim::AttrType::Integer};
    case 3:
        return {oim::AttrType::Real};
    case 5:
        return {oim::AttrType::Date};
    case 6:
        return {oim::AttrType::Time};
    case 0:
    case 1:
    case 4:
    case 7:
    case 8:
        return {oim::AttrType::Text, true};
    default:
        return {oim::AttrType::Text};
    }
}

} // namespace lumaris::setup
