/*
 * Words an error record as one line, its numbers in upper-case hexadecimal without leading zeros:
 * location 18, "Not ready" and system code 21 give "12 Not ready 15".
 */
#include "drivers/common/scan_interface.h"

#include <cstdio>

namespace lumaris::drivers {

std::string lastErrorText(const LastError& error, std::string_view message)
{
    char number[16];
    std::snprintf(number, sizeof number, "%X", error.location);
    std::string text = number;
    text.append(" ").append(message);
    if (error.type != ErrorType::Internal) {
        std::snprintf(number, sizeof number, "%X", error.code);
        text.append(" ").append(number);
    }
    return text;
}

} // namespace lumaris::drivers
