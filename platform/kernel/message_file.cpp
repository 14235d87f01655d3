/*
 * Finds a numbered message in a text file and puts the caller's inserts into it. loadMessage()
 * picks the file and reads it whole, findMessage() scans it line by line, and fillInserts() comes
 * last, so an insert cannot be taken for part of the file's layout.
 */
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"

namespace lumaris::kernel {
namespace {

std::string_view withoutFirstBlank(std::string_view text)
{
    // One blank only, so that deeper indentation survives.
    return text.substr(text.starts_with(' ') ? 1 : 0);
}

std::optional<std::string> findMessage(std::string_view file, u16 number)
{
    std::optional<std::string> message;
    for (std::string_view line : splitText(file, '\n')) {
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const size_t colon = line.find(':');
        // The first line without a bar ends the message, even a comment, so the first of two
        // messages with one number wins.
        if (message && !line.starts_with('|'))
            break;
        if (message)
            message->append("\n").append(withoutFirstBlank(line.substr(1)));
        else if (colon != std::string_view::npos && parseNumber<u16>(line.substr(0, colon)) == number)
            message = withoutFirstBlank(line.substr(colon + 1));
    }
    return message;
}

} // namespace

std::string fillInserts(std::string_view text, const std::vector<std::string>& inserts)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // One digit counts, so %12 with one insert gives that insert followed by 2. Inserted text
        // is not scanned again.
        const bool isInsert = text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' &&
                              text[i + 1] <= '9' && static_cast<size_t>(text[i + 1] - '1') < inserts.size();
        if (isInsert)
            result += inserts[static_cast<size_t>(text[++i] - '1')];
        else
            result += text[i];
    }
    return result;
}

Result<std::string> loadMessage(std::string_view file, u16 number, const std::vector<std::string>& inserts)
{
    const auto contents =
        readWholeFile(searchPath(kDataPathVariable, file).valueOr(joinPath(dataDirectory(), file)));
    if (!contents)
        return contents.error() == Error::PathNotFound ? Error::NotFound : contents.error();
    const auto message = findMessage(*contents, number);
    if (!message)
        return Error::MessageNotFound;
    return fillInserts(*message, inserts);
}

} // namespace lumaris::kernel
