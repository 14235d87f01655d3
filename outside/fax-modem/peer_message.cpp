#include "outside/fax-modem/peer_message.h"

#include "platform/kernel/bytes.h"

namespace lumaris::faxmodem {

std::optional<PeerMessage> readPeerMessage(Bytes bytes)
{
    ByteReader reader{bytes};
    PeerMessage message;
    const u8 kind = reader.readU8();
    if (kind < toNumber(PeerKind::Call) || kind > toNumber(PeerKind::HangUp))
        return std::nullopt;
    message.kind = static_cast<PeerKind>(kind);
    switch (message.kind) {
    case PeerKind::DocumentStart:
        for (u16& word : message.words)
            word = reader.readU16();
        reader.readInto(message.stationId);
        break;
    case PeerKind::Ready:
        reader.readInto(message.stationId);
        break;
    case PeerKind::Data: {
        const Bytes rest = reader.rest();
        message.data.assign(rest.begin(), rest.end());
        reader.skip(rest.size());
        break;
    }
    case PeerKind::DocumentEnd: {
        const u8 more = reader.readU8();
        if (more > 1)
            return std::nullopt;
        message.more = more == 1;
        break;
    }
    default:
        break;
    }
    if (!reader.ok() || !reader.atEnd())
        return std::nullopt;
    return message;
}

std::vector<u8> writePeerMessage(const PeerMessage& message)
{
    ByteWriter writer;
    writer.writeU8(toNumber(message.kind));
    switch (message.kind) {
    case PeerKind::DocumentStart:
        for (const u16 word : message.words)
            writer.writeU16(word);
        writer.writeBytes(message.stationId);
        break;
    case PeerKind::Ready:
        writer.writeBytes(message.stationId);
        break;
    case PeerKind::Data:
        writer.writeBytes(message.data);
        break;
    case PeerKind::DocumentEnd:
        writer.writeU8(message.more ? 1 : 0);
        break;
    default:
        break;
    }
    return writer.take();
}

} // namespace lumaris::faxmodem
