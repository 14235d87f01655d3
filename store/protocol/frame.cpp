/*
 * Turns a request header into its fixed 50 bytes and back. Both functions must take the fields in
 * one order, with sizes 2, 2, 2, 40 and 4.
 */
#include "store/protocol/frame.h"

#include "platform/kernel/bytes.h"
#include "platform/kernel/text.h"

namespace lumaris::store {

HeaderBytes encodeHeader(const OmsRequestHeader& header)
{
    HeaderBytes bytes{};
    ByteWriter writer{bytes};
    writer.writeU16(toNumber(header.usTarget));
    writer.writeU16(toNumber(header.usKind));
    writer.writeU16(header.usFunction);
    writer.writePaddedText(fieldText(header.achSignature), kSignatureSize);
    writer.writeU32(header.ulDataLength);
    return bytes;
}

OmsRequestHeader decodeHeader(const HeaderBytes& bytes)
{
    ByteReader reader{bytes};
    OmsRequestHeader header;
    header.usTarget = Target{reader.readU16()};
    header.usKind = MessageKind{reader.readU16()};
    header.usFunction = reader.readU16();
    // Only the text is copied; the rest of the array keeps the zeros it was initialised with.
    reader.readPaddedText(kSignatureSize).copy(header.achSignature.data(), kSignatureSize);
    header.ulDataLength = reader.readU32();
    return header;
}

} // namespace lumaris::store
