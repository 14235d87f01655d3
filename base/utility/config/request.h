// The block that a workstation exchanges with the configuration server, in the same layout both ways:
//
//     u16 location
//     three times: u32 not 0 if present, 1,024 bytes of text    application, key, default
//     u32 not 0 if present, 8,192 bytes of value, u32 length
//     u16 operation, 14 bytes of status
//
// These are pure functions, used by both sides.
#pragma once

#include "base/status.h"

#include <optional>
#include <string>
#include <vector>

namespace lumaris::config {

inline constexpr const char* kServerPipe = "\\PIPE\\CNFNPIPE.LMS";
inline constexpr size_t kRequestSize = 11'302;
inline constexpr size_t kTextFieldSize = 1024;
inline constexpr size_t kLargestValue = 8192;

enum class Operation : u16 { Write = 101, Read = 102, Size = 103 };

struct Request {
    u16 location = 0;
    std::optional<std::string> application;
    std::optional<std::string> key;
    std::optional<std::string> defaultText;
    std::optional<std::string> value; ///< `length` bytes
    u32 length = 0;                   ///< of the value; in a read request, of the caller's buffer
    Operation operation = Operation::Read;
    LmsStatus status;
};

/// Nothing when a text or the value does not fit its field.
std::optional<std::vector<u8>> encodeRequest(const Request& request);

/// False when the block has another size, a text without a NUL, a length beyond the value's field or
/// an unknown operation. A block of the right size still gives its status and operation then.
bool decodeRequest(Bytes block, Request& request);

inline const char* textOrNull(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

} // namespace lumaris::config
