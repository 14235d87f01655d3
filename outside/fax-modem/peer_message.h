// The messages of a call between two lines. Each is one pipe message: a kind byte and its fields.
#pragma once

#include "outside/fax-modem/fax_modem.h"

#include <array>
#include <optional>
#include <vector>

namespace lumaris::faxmodem {

enum class PeerKind : u8 {
    Call = 1,
    Answer = 2,
    Busy = 3,
    DocumentStart = 4, ///< the sender's four words and station id
    Ready = 5,         ///< the receiver's station id
    Data = 6,
    DocumentEnd = 7, ///< whether another document follows
    DocumentAbort = 8,
    Acknowledge = 9,
    Refusal = 10,
    HangUp = 11,
};

struct PeerMessage {
    PeerKind kind = PeerKind::Call;
    std::array<u16, 4> words{};
    std::array<u8, kStationIdSize> stationId{};
    bool more = false;
    std::vector<u8> data;
};

/// Nothing for bytes that are no message, whatever the peer sent.
std::optional<PeerMessage> readPeerMessage(Bytes bytes);
std::vector<u8> writePeerMessage(const PeerMessage& message);

} // namespace lumaris::faxmodem
