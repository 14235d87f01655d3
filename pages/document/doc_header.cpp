#include "pages/document/doc_header.h"

#include "outside/imaging/structured_field.h"
#include "pages/codes.h"
#include "platform/kernel/bytes.h"

#include <algorithm>

namespace lumaris::pages {
namespace {

using modca::TripletId;

constexpr env::Module kModule = DocHeader::kModule;
constexpr size_t kReservedSize = 2;
constexpr size_t kDescriptorSize = 12;

// The name type that replaces the eight-byte name, followed by the format "character string".
constexpr u16 kReplacingName = 0x0100;
constexpr u8 kPresentationDocuments = 0x01;

constexpr std::pair<u8, u16> kInterchangeSets[] = {
    {0x00, kInterchangeSet0000}, {0x09, kInterchangeSet0900}, {0x0C, kInterchangeSet0C00}};

// Nothing of it is read, so a triplet that claims more than the field has left does no harm.
void passOver(ByteReader& reader, size_t count)
{
    reader.skip(std::min(count, reader.remaining()));
}

void readName(DocHeader& header, ByteReader& reader, size_t size)
{
    if (size < sizeof kReplacingName)
        return reader.fail();
    size -= sizeof kReplacingName;
    if (reader.readU16() != kReplacingName)
        return passOver(reader, size);
    const Bytes name = reader.readBytes(size);
    if (reader.ok())
        header.name = asText(name);
}

EnvErrorValue readInterchangeSet(DocHeader& header, ByteReader& reader)
{
    const u8 type = reader.readU8();
    const u8 setHigh = reader.readU8();
    const u8 setLow = reader.readU8();
    if (!reader.ok())
        return kModule.fail(kMalformedField);
    if (type != kPresentationDocuments || setLow != 0)
        return kModule.fail(kBadInterchangeSet);
    for (const auto& [identifier, code] : kInterchangeSets) {
        if (identifier == setHigh)
            header.interchangeSet = code;
    }
    return 0;
}

// The character set and the interchange set are taken at their usual size, whatever their length byte says.
EnvErrorValue readTriplet(DocHeader& header, ByteReader& reader)
{
    const size_t length = reader.readU8();
    const TripletId id{reader.readU8()};
    if (!reader.ok() || length <= modca::kTripletHeaderSize)
        return kModule.fail(kMalformedField);

    switch (id) {
    case TripletId::CodedCharacterSet:
        std::ranges::copy(reader.readBytes(header.charset.size()), header.charset.begin());
        break;
    case TripletId::FullyQualifiedName:
        readName(header, reader, length - modca::kTripletHeaderSize);
        break;
    case TripletId::InterchangeSet:
        return readInterchangeSet(header, reader);
    default:
        passOver(reader, length - modca::kTripletHeaderSize);
    }
    return reader.ok() ? 0 : kModule.fail(kMalformedField);
}

} // namespace

EnvErrorValue DocHeader::readBeginDocument(Bytes data)
{
    if (data.size() < kNameLength)
        return 0;
    ByteReader reader{data, ByteOrder::Big};
    name = asText(reader.readBytes(kNameLength));
    if (reader.remaining() <= kReservedSize)
        return 0;

    // Some writers leave the reserved bytes out.
    if (reader.readU16() != 0)
        reader.seek(kNameLength);
    while (!reader.atEnd())
        ENV_TRY(readTriplet(*this, reader));
    return 0;
}

EnvErrorValue DocHeader::readDescriptor(Bytes data)
{
    if (data.size() < kDescriptorSize)
        return kModule.fail(kMalformedField);
    ByteReader reader{data, ByteOrder::Big};
    unitBases = {reader.readU8(), reader.readU8()};
    units = {reader.readU16(), reader.readU16()};
    extents = {reader.readU24(), reader.readU24()};
    return 0;
}

} // namespace lumaris::pages
