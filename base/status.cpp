/*
 * Converts a status block to and from its 14 pipe bytes. Both directions must handle the fields in
 * the same order and widths, 2 + 2 + 2 + 4 + 4, since nothing in the bytes marks where a field
 * starts.
 */
#include "base/status.h"

#include "platform/kernel/bytes.h"

namespace lumaris {

StatusBytes encodeStatus(const LmsStatus& status)
{
    StatusBytes bytes{};
    ByteWriter writer{bytes};
    writer.writeU16(status.usBlockSize);
    writer.writeU16(toNumber(status.usReturnCode));
    writer.writeU16(status.usAux);
    writer.writeU32(static_cast<u32>(status.ulValue));
    writer.writeU32(status.ulLogEntry);
    return bytes;
}

LmsStatus decodeStatus(std::span<const u8, kStatusSize> bytes)
{
    ByteReader reader{bytes};
    LmsStatus status;
    status.usBlockSize = reader.readU16();
    status.usReturnCode = Code{reader.readU16()};
    status.usAux = reader.readU16();
    status.ulValue = reader.readU32();
    status.ulLogEntry = reader.readU32();
    return status;
}

} // namespace lumaris
