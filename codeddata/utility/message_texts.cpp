#include "codeddata/utility/message_texts.h"

#include "platform/kernel/module.h"
#include "platform/kernel/text.h"

#include <cstdio>

namespace lumaris::coded {
namespace {

using kernel::Error;

constexpr u16 kEmptyString = 87;

} // namespace

u16 resourceString(std::string_view module, u16 id, std::string& text)
{
    const auto loaded = kernel::Module::load(module);
    if (!loaded)
        return toNumber(loaded.error());
    const auto found = loaded->text(id);
    if (!found || found->empty())
        return kEmptyString;
    text = *found;
    return 0;
}

std::string messageText(std::string_view prefix, std::string_view file, u16 id,
                        const std::vector<std::string>& inserts, u16 fallbackId,
                        std::string_view fallbackText)
{
    u16 used = id;
    auto message = kernel::loadMessage(file, id, inserts);
    if (!message && message.error() == Error::MessageNotFound) {
        used = fallbackId;
        message = kernel::loadMessage(file, fallbackId, {std::to_string(id)});
    }
    std::string text;
    if (message) {
        text = *message;
    } else {
        const char* reason = message.error() == Error::MessageNotFound ? "-2" : "-1";
        text = kernel::fillInserts(fallbackText, {reason, std::to_string(id)});
        used = id;
    }
    if (prefix.empty())
        return text;
    char number[16];
    std::snprintf(number, sizeof(number), "%05hu: ", used);
    return std::string{prefix} + number + text;
}

} // namespace lumaris::coded
