// The messages of one exchange. A request is a header and, if it has any, its arguments; a reply is a
// header, a status block and, if it has any, its data. Each of these is one message on the pipe.
#pragma once

#include "base/codes.h"
#include "store/protocol/functions.h"

#include <array>
#include <vector>

namespace lumaris::store {

inline constexpr size_t kHeaderSize = 50;
inline constexpr size_t kSignatureSize = 40;
inline constexpr size_t kLongestArguments = 2048;
inline constexpr size_t kLongestReplyData = 65535;

/// The answer to a request that cannot be understood, and the result of a reply to some other request.
inline constexpr Code kMalformedMessage = Code::BadOpenMode;

struct OmsRequestHeader {
    Target usTarget = Target::ObjectServer;
    MessageKind usKind = MessageKind::Request;
    u16 usFunction = 0;
    std::array<char, kSignatureSize> achSignature = {};
    u32 ulDataLength = 0;

    Function function() const { return {usTarget, usFunction}; }
};

using HeaderBytes = std::array<u8, kHeaderSize>;
HeaderBytes encodeHeader(const OmsRequestHeader& header);
OmsRequestHeader decodeHeader(const HeaderBytes& bytes);

/// What a server answered.
struct Reply {
    Code code = Code::Ok;
    u16 usAux = 0;
    u32 ulValue = 0;
    u32 ulLogEntry = 0; ///< In the server's error log; 0 for an answer that callers expect.
    std::vector<u8> data = {};

    bool failed() const { return code != Code::Ok; }
};

} // namespace lumaris::store
