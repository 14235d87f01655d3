// The texts that the coded-data programs show or log: strings of a module's table and numbered
// messages of a message file. Any thread may call.
#pragma once

#include "platform/kernel/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumaris::coded {

/// A string of a module's string table. 87 for an empty one, or a system code.
u16 resourceString(std::string_view module, u16 id, std::string& text);

/// The message of a message file with its inserts, or the fallback: with a prefix, "PREFIX%05hu: text".
std::string messageText(std::string_view prefix, std::string_view file, u16 id,
                        const std::vector<std::string>& inserts, u16 fallbackId,
                        std::string_view fallbackText);

} // namespace lumaris::coded
