/*
 * Builds the text of a log entry from a pattern and its inserts. The record type decides where the
 * pattern comes from: the record itself, the process's message module, or a module loaded by name.
 * The output string is assigned only on success, so a failed load leaves it as it was.
 */
#include "base/utility/log/message_text.h"

#include "base/utility/state.h"

namespace lumaris::utility {
namespace {

using kernel::Error;

constexpr size_t kLongestModuleText = 255;
constexpr std::string_view kMissingInsert = "<?>";

constexpr Translation<Error> kLoadFailures[] = {
    {Error::NotFound, Code::MessageModuleNotFound},
    {Error::PathNotFound, Code::MessageModuleNotFound},
    {Error::TooManyHandles, Code::SystemFailure},
    {Error::AccessDenied, Code::SystemFailure},
};

std::string_view orEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// A code without a text gives an empty pattern. The cut comes before the inserts go in, so the
// finished message can be longer than 255.
std::string_view textIn(const kernel::Module& module, Code code)
{
    return module.text(toNumber(code)).value_or("").substr(0, kLongestModuleText);
}

// The character after a percent sign goes with it, so "Disk %1 full" becomes "Disk <?> full". A
// percent sign at the very end gives the mark too.
std::string markMissingInserts(std::string_view text)
{
    std::string result;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            result += text[at];
            continue;
        }
        result += kMissingInsert;
        ++at;
    }
    return result;
}

std::string withInserts(std::string_view text, const MsgInserts* inserts)
{
    if (inserts == nullptr)
        return markMissingInserts(text);
    std::vector<std::string> texts;
    for (const char* insert : std::span{inserts->ppInserts, inserts->usCount})
        texts.emplace_back(orEmpty(insert));
    return kernel::fillInserts(text, texts);
}

} // namespace

Code composeMessage(const MsgRecord& record, Code code, std::string& text)
{
    std::string_view pattern;
    if (record.usType == MsgType::Text) {
        pattern = orEmpty(record.pText);
    } else if (record.usType == MsgType::Error || record.usType == MsgType::Admin) {
        pattern = textIn(processData().messages, code);
    } else {
        const auto module = kernel::Module::load(orEmpty(record.pText));
        if (!module)
            return translate(module.error(), kLoadFailures, Code::InternalFailure);
        pattern = textIn(*module, code);
    }
    text = withInserts(pattern, record.pInserts);
    return Code::Ok;
}

} // namespace lumaris::utility
