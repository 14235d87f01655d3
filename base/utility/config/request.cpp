/*
 * Converts a Request to and from the fixed block that goes through the pipe. Each field takes its
 * full width whether it is present or not, so encodeRequest and decodeRequest must go through the
 * fields in the same order. The block adds up to 2 + 3 * 1,028 + 8,196 + 4 + 2 + 14 = 11,302
 * bytes, which is kRequestSize.
 */
#include "base/utility/config/request.h"

#include "platform/kernel/bytes.h"

namespace lumaris::config {
namespace {

// For the first text the mark is 6: 2 bytes of location and the 4 of the mark itself. The reader
// only asks whether it is 0. A false result means that the contents were too long and the block
// must be dropped.
bool writeField(ByteWriter& writer, const std::optional<std::string>& contents, size_t width, size_t longest)
{
    const std::string_view bytes = contents ? std::string_view{*contents} : std::string_view{};
    // The mark of a present field is its place in the block.
    writer.writeU32(contents ? static_cast<u32>(writer.size() + sizeof(u32)) : 0);
    writer.writePaddedText(bytes, width);
    return bytes.size() <= longest;
}

// Reads the field's bytes even when it is absent, since the next field starts behind them. Text
// that fills all 1,024 bytes has no NUL and is refused.
bool readText(ByteReader& reader, std::optional<std::string>& text)
{
    const bool present = reader.readU32() != 0;
    const std::string_view field = reader.readPaddedText(kTextFieldSize);
    if (!present)
        return true;
    text = field;
    return field.size() < kTextFieldSize;
}

} // namespace

std::optional<std::vector<u8>> encodeRequest(const Request& request)
{
    ByteWriter writer;
    writer.writeU16(request.location);
    for (const auto* text : {&request.application, &request.key, &request.defaultText}) {
        if (!writeField(writer, *text, kTextFieldSize, kTextFieldSize - 1))
            return std::nullopt;
    }
    // The value may fill its field to the last byte, unlike the texts, because its length is sent
    // along.
    if (!writeField(writer, request.value, kLargestValue, kLargestValue))
        return std::nullopt;
    writer.writeU32(request.length);
    writer.writeU16(toNumber(request.operation));
    writer.writeBytes(encodeStatus(request.status));
    return writer.take();
}

bool decodeRequest(Bytes block, Request& request)
{
    request = {};
    // With the exact size known, none of the reads below can run past the end.
    if (block.size() != kRequestSize)
        return false;

    ByteReader reader{block};
    request.location = reader.readU16();
    bool textsEnd = true;
    // readText stands before the && so that it still runs after a bad text; otherwise the reader
    // would stop short and every later field would be read from the wrong place.
    for (auto* text : {&request.application, &request.key, &request.defaultText})
        textsEnd = readText(reader, *text) && textsEnd;
    const bool hasValue = reader.readU32() != 0;
    const std::string_view value = asText(reader.readBytes(kLargestValue));
    request.length = reader.readU32();
    request.operation = Operation{reader.readU16()};
    request.status = decodeStatus(reader.readBytes(kStatusSize).first<kStatusSize>());
    // A length beyond the field gives the whole field here, and the last line then refuses the
    // block.
    if (hasValue)
        request.value = value.substr(0, request.length);

    const bool isKnown = request.operation >= Operation::Write && request.operation <= Operation::Size;
    return textsEnd && isKnown && request.length <= kLargestValue;
}

} // namespace lumaris::config
