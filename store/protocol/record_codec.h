// The bytes of the records on the pipes. Each layout is stated once, in record_codec.cpp, and serves
// both directions. A record's pointer is four zero bytes there, and its list follows the record.
#pragma once

#include "platform/kernel/bytes.h"
#include "store/protocol/messages.h"

namespace lumaris::store {

template <typename Record>
void encode(ByteWriter& writer, const Record& record);

/// The reader fails when the record is cut short, or when a text in it has no end.
template <typename Record>
Record decode(ByteReader& reader);

template <typename Record>
std::vector<u8> encoded(const Record& record)
{
    ByteWriter writer;
    encode(writer, record);
    return writer.take();
}

template <typename Record>
std::optional<Record> decoded(Bytes bytes)
{
    ByteReader reader{bytes};
    Record record = decode<Record>(reader);
    if (!reader.ok())
        return std::nullopt;
    return record;
}

template <typename Record>
void encodeList(ByteWriter& writer, std::span<const Record> list)
{
    for (const Record& record : list)
        encode(writer, record);
}

template <typename Record>
std::vector<Record> decodeList(ByteReader& reader, size_t count)
{
    std::vector<Record> list;
    while (list.size() < count && reader.ok())
        list.push_back(decode<Record>(reader));
    return list;
}

} // namespace lumaris::store
