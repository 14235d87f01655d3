/*
 * Checks the triplets of a Begin Document field one after the other and learns from them whether
 * the document may hold images and texts. parseDocumentTriplets cuts the bytes into triplets and
 * gives each known one to its own parser, with a reader that covers just that triplet's data. The
 * parsers share flags owned by the loop, through which a second triplet of the same kind is
 * noticed. The first refusal ends the walk, and only at its end are the required triplets asked
 * for.
 */
#include "access/modca-trailer/document_triplets.h"

#include "access/modca-trailer/library.h"
#include "access/modca/field_io.h"

namespace lumaris::access::trailer {
namespace {

using modca::TripletId;

constexpr Routine kParseCharacterSet = routine("ModcaParseGlobalCharacterSet", 1179, 1679);
constexpr Routine kParseInterchangeSet = routine("ModcaParseInterchangeSet", 1180, 1680);
constexpr Routine kParseFunctionSet = routine("ModcaParseFunctionSet", 1181, 1681);

// The sizes are those of what follows a triplet's header.
constexpr size_t kCharacterSetSize = 4;
constexpr size_t kInterchangeSetSize = 3;
constexpr size_t kFunctionSetSize = 6;

constexpr u8 kPresentationSetType = 1;
constexpr u8 kTextObjects = 2;
constexpr u8 kImageObjects = 6;
constexpr u16 kBaseLevel = 0x8000;
constexpr u16 kTextFunctions = 0x0000;
constexpr u16 kImageFunctions = 0x8000;

Code ModcaParseGlobalCharacterSet(const ByteReader& data, bool& seen, LmsStatus* pStatus)
{
    // Only the length counts here; the values of the character set are not read.
    return RuleCall{kParseCharacterSet, pStatus}.require({
        {data.remaining() == kCharacterSetSize, Reason::CharacterSetLength},
        {!std::exchange(seen, true), Reason::SecondCharacterSet},
    });
}

Code ModcaParseInterchangeSet(ByteReader& data, bool& seen, LmsStatus* pStatus)
{
    // A braced list is evaluated from left to right, before `require` runs. So the length is taken
    // before the reads move the reader, and the type is read before the identifier.
    return RuleCall{kParseInterchangeSet, pStatus}.require({
        {data.remaining() == kInterchangeSetSize, Reason::InterchangeSetLength},
        {!std::exchange(seen, true), Reason::SecondInterchangeSet},
        {data.readU8() == kPresentationSetType, Reason::InterchangeSetType},
        {data.readU16() == kPlainInterchangeSet, Reason::InterchangeSetId},
    });
}

Code ModcaParseFunctionSet(ByteReader& data, AllowedObjects& allowed, LmsStatus* pStatus)
{
    // Taken before the reads, which use up the data. A longer function set is accepted and its
    // further bytes are ignored.
    const bool complete = data.remaining() >= kFunctionSetSize;
    const u8 objectType = data.readU8();
    const u8 version = data.readU8();
    const u16 level = data.readU16();
    const u16 functions = data.readU16();
    const bool texts = objectType == kTextObjects;
    const bool images = objectType == kImageObjects;

    // A rule that starts with !texts or !images binds only that object type. With type 6, version
    // 0, level 0x8000 and functions 0x8000, images become allowed. Another type has to meet just
    // the first three rules, and allows nothing.
    const Code code = RuleCall{kParseFunctionSet, pStatus}.require({
        {complete, Reason::FunctionSetLength},
        {version == 0, Reason::FunctionSetVersion},
        {level == kBaseLevel, Reason::FunctionSetLevel},
        {!texts || !allowed.texts, Reason::SecondTextFunctionSet},
        {!texts || functions == kTextFunctions, Reason::TextFunctions},
        {!images || !allowed.images, Reason::SecondImageFunctionSet},
        {!images || functions == kImageFunctions, Reason::ImageFunctions},
    });
    // Set after the rules, which must still see whether an earlier function set named the same
    // type.
    allowed.texts |= texts;
    allowed.images |= images;
    return code;
}

} // namespace

Code parseDocumentTriplets(RuleCall& call, Bytes bytes, AllowedObjects& allowed)
{
    // Two reserved bytes may come first. No triplet starts with a zero, which tells them apart.
    ByteReader reader{bytes, ByteOrder::Big};
    // Needs at least one byte. The reader moves only if the first byte is zero: 00 00 is skipped,
    // 00 05 is refused, and any other start is left for the loop.
    if (bytes.front() == 0 && reader.readU16() != 0)
        return call.refuse(Reason::DocumentReservedBytes);

    bool hasCharacterSet = false;
    bool hasInterchangeSet = false;
    while (!reader.atEnd()) {
        const u8 length = reader.readU8();
        if (!isTripletLength(length))
            return call.refuse(Reason::TripletLength);
        const TripletId id{reader.readU8()};
        // The length counts the triplet's header too, so that is taken off to get the data. The
        // length check above has to come first.
        ByteReader data = reader.readSection(length - modca::kTripletHeaderSize);
        // One check covers both the identifier and the data, either of which may run past the end.
        if (!reader.ok())
            return call.refuse(Reason::TripletPastEnd);

        // An unknown triplet keeps this Ok and is passed over, since its data has already been
        // taken from the reader.
        Code code = Code::Ok;
        if (id == TripletId::CodedCharacterSet)
            code = ModcaParseGlobalCharacterSet(data, hasCharacterSet, call.status());
        else if (id == TripletId::InterchangeSet)
            code = ModcaParseInterchangeSet(data, hasInterchangeSet, call.status());
        else if (id == TripletId::FunctionSet)
            code = ModcaParseFunctionSet(data, allowed, call.status());
        if (code != Code::Ok)
            return call.finish(code);
    }
    // A function set is not required. Without one, `allowed` stays as the caller passed it.
    return call.require(
        {{hasCharacterSet, Reason::NoCharacterSet}, {hasInterchangeSet, Reason::NoInterchangeSet}});
}

} // namespace lumaris::access::trailer
