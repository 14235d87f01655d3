/*
 * Splits bytes into structured fields, elements, triplets and repeating groups. The fields and
 * elements it returns are views into the caller's bytes, which must outlive them. Input is checked
 * as it is walked: a bad field makes a whole element fail, while a bad triplet merely ends its
 * list.
 */
#include "outside/imaging/data-stream/field_reader.h"

#include <algorithm>

namespace lumaris::imaging {
namespace {

constexpr u16 kBeginType = 0xA8;
constexpr u16 kEndType = 0xA9;
constexpr u16 kGroupHeaderSize = 2;

bool isBegin(FieldId id)
{
    return toNumber(id) >> 8 == kBeginType;
}

// Begin and end ids differ in the high byte alone: 0xA8AF is closed by 0xA9AF.
FieldId endOf(FieldId begin)
{
    return static_cast<FieldId>(kEndType << 8 | (toNumber(begin) & 0xFF));
}

std::optional<Field> readField(Bytes bytes)
{
    if (bytes.size() < modca::kIntroducerSize)
        return std::nullopt;
    const modca::Introducer introducer = modca::readIntroducer(bytes.first<modca::kIntroducerSize>());
    if (!introducer.isWellFormed() || introducer.length > bytes.size())
        return std::nullopt;
    return Field{introducer.id, introducer.flags, bytes.first(introducer.length)};
}

} // namespace

pages::Name Field::name() const
{
    pages::Name name = pages::kNoName;
    // Data shorter than a name leaves the remaining places as they are in kNoName.
    std::ranges::copy(asText(data()).substr(0, name.size()), name.begin());
    return name;
}

std::optional<Element> readElement(Bytes bytes)
{
    const auto first = readField(bytes);
    if (!first)
        return std::nullopt;
    const size_t start = first->whole.size();
    if (!isBegin(first->id))
        return Element{*first, first->whole, {}};

    // Counts nested elements of the same id, so that an inner end field does not close the outer
    // element: begin, begin, end, end gives 1, 2, 1, 0. Fields with other ids are passed over
    // without being paired.
    size_t depth = 1;
    // At the end of the bytes readField finds no introducer, which ends the loop without a result.
    for (size_t position = start; const auto field = readField(bytes.subspan(position));) {
        if (field->id == first->id)
            ++depth;
        if (field->id == endOf(first->id) && --depth == 0)
            return Element{*first, bytes.first(position + field->whole.size()),
                           bytes.subspan(start, position - start)};
        position += field->whole.size();
    }
    return std::nullopt;
}

std::optional<std::vector<Element>> readElements(Bytes bytes)
{
    // Empty input gives an empty list, which callers can tell from the missing result of a
    // malformed one.
    std::vector<Element> elements;
    while (!bytes.empty()) {
        const auto element = readElement(bytes);
        if (!element)
            return std::nullopt;
        elements.push_back(*element);
        bytes = bytes.subspan(element->whole.size());
    }
    return elements;
}

std::vector<Triplet> readTriplets(ByteReader in)
{
    std::vector<Triplet> triplets;
    while (!in.atEnd()) {
        const u8 length = in.readU8();
        const auto id = static_cast<TripletId>(in.readU8());
        // The length counts its own byte and the id, so 5 means three bytes of contents. Less than
        // the header would make the subtraction below wrap around.
        if (length < modca::kTripletHeaderSize)
            break;
        const ByteReader contents = in.readSection(length - modca::kTripletHeaderSize);
        if (in.ok())
            triplets.push_back({id, contents});
    }
    return triplets;
}

std::vector<std::vector<Triplet>> readRepeatingGroups(ByteReader in)
{
    std::vector<std::vector<Triplet>> groups;
    while (!in.atEnd()) {
        const u16 length = in.readU16();
        // The length includes its own two bytes: 10 leaves eight bytes of triplets.
        if (length < kGroupHeaderSize)
            break;
        groups.push_back(readTriplets(in.readSection(length - kGroupHeaderSize)));
    }
    return groups;
}

} // namespace lumaris::imaging
