// The vocabulary of MO:DCA data streams: the identifiers of structured fields and their eight-byte
// introducer. Fields are stored without a carriage-control byte. Everything here is a pure function.
#pragma once

#include "platform/kernel/types.h"

#include <array>
#include <cstddef>
#include <span>

namespace lumaris::modca {

// The type byte and the category byte of an identifier.
enum class FieldId : u16 {
    BeginDocument = 0xA8A8,
    EndDocument = 0xA9A8,
    BeginDocumentIndex = 0xA8A7,
    IndexElement = 0xB2A7,
    EndDocumentIndex = 0xA9A7,
    BeginPage = 0xA8AF,
    EndPage = 0xA9AF,
    BeginOverlay = 0xA8DF,
    EndOverlay = 0xA9DF,
    BeginResourceGroup = 0xA8C6,
    EndResourceGroup = 0xA9C6,
    BeginEnvironmentGroup = 0xA8C8, // of a document
    EndEnvironmentGroup = 0xA9C8,
    BeginActiveEnvironment = 0xA8C9, // of a page or an overlay
    EndActiveEnvironment = 0xA9C9,
    BeginObjectEnvironment = 0xA8C7,
    EndObjectEnvironment = 0xA9C7,
    PageDescriptor = 0xA6AF,
    MediumDescriptor = 0xA688,
    MapCodedFont = 0xAB8A,
    MapPageOverlay = 0xABD8,
    IncludePageOverlay = 0xAFD8,
    BeginImage = 0xA8FB,
    EndImage = 0xA9FB,
    ObjectAreaDescriptor = 0xA66B,
    ObjectAreaPosition = 0xAC6B,
    MapImage = 0xABFB,
    ImageDescriptor = 0xA6FB,
    ImageData = 0xEEFB,
    BeginText = 0xA89B,
    EndText = 0xA99B,
    TextDescriptor = 0xB19B,
    TextData = 0xEE9B,
    NoOperation = 0xEEEE,
};

enum class TripletId : u8 {
    CodedCharacterSet = 0x01,
    FullyQualifiedName = 0x02,
    MappingOption = 0x04,
    InterchangeSet = 0x18,
    FontDescriptor = 0x1F,
    FunctionSet = 0x21,
    ResourceLocalId = 0x24,
    ObjectByteOffset = 0x2D,
    DescriptorPosition = 0x43,
    MeasurementUnits = 0x4B,
    ObjectAreaSize = 0x4C,
};

constexpr u8 kFieldClass = 0xD3;
constexpr u16 kIntroducerSize = 8;
constexpr u16 kNameSize = 8;
constexpr u8 kNoNameByte = 0xFF;     // fills a name that was never given
constexpr u8 kTripletHeaderSize = 2; // the length byte and the identifier

struct Introducer {
    u16 length = kIntroducerSize; // of the whole field
    FieldId id{};
    u8 fieldClass = kFieldClass;
    u8 flags = 0;
    u16 reserved = 0;

    // Whether a field can start this way; a walk that follows any other introducer is lost or never ends.
    constexpr bool isWellFormed() const { return fieldClass == kFieldClass && length >= kIntroducerSize; }
    constexpr u16 dataLength() const { return static_cast<u16>(length - kIntroducerSize); }
};

constexpr Introducer readIntroducer(std::span<const u8, kIntroducerSize> bytes)
{
    const auto word = [bytes](std::size_t at) { return static_cast<u16>(bytes[at] << 8 | bytes[at + 1]); };
    return {.length = word(0),
            .id = FieldId{word(3)},
            .fieldClass = bytes[2],
            .flags = bytes[5],
            .reserved = word(6)};
}

// The introducer of a field with that much data, as it is written.
constexpr std::array<u8, kIntroducerSize> introducerBytes(FieldId id, std::size_t dataLength = 0)
{
    const auto high = [](std::size_t word) { return static_cast<u8>(word >> 8); };
    const auto low = [](std::size_t word) { return static_cast<u8>(word); };
    const std::size_t length = kIntroducerSize + dataLength;
    const auto word = static_cast<std::size_t>(id);
    return {high(length), low(length), kFieldClass, high(word), low(word), 0, 0, 0};
}

constexpr std::size_t kBeginDocumentSize = 45;
constexpr std::size_t kBeginDocumentNameOffset = kIntroducerSize;

// The Begin Document field of a nameless document that may hold image and text objects.
// clang-format off
constexpr std::array<u8, kBeginDocumentSize> kBeginDocumentField{
    0x00, 0x2D, 0xD3, 0xA8, 0xA8, 0x00, 0x00, 0x00, // introducer
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // name
    0x00, 0x00,                                     // reserved
    0x05, 0x18, 0x01, 0x09, 0x00,                   // interchange set
    0x08, 0x21, 0x06, 0x00, 0x80, 0x00, 0x80, 0x00, // function set of images
    0x08, 0x21, 0x02, 0x00, 0x80, 0x00, 0x00, 0x00, // function set of presentation text
    0x06, 0x01, 0x01, 0x51, 0x01, 0x00,             // character set 337, code page 256
};
// clang-format on

constexpr auto kEndDocumentField = introducerBytes(FieldId::EndDocument);

} // namespace lumaris::modca
