/*
 * Turns one IFD of the file into a PageImage. A PageReader serves for a single page: it sets
 * defaults, reads the IFD and some bytes behind it into a window, and lets each entry set a field
 * or be remembered. Strip and colour map are loaded after the last entry, and the sizes are then
 * worked out from the final values. Data outside the IFD is copied from the window where that
 * covers it, and otherwise read from the object. The first refusal ends the read, and its code
 * stays in the shared Call.
 */
#include "access/tiff/page_reader.h"

#include "platform/kernel/error.h"

#include <algorithm>
#include <new>

namespace lumaris::access::tiff {
namespace {

constexpr Routine kProcessTag = routine("ProcessTag", 1398, 1967);
constexpr Routine kDefaultRecords = routine("DefaultRecords", 1397, 1974);

// This makes 200 pels to the unit, and holds for each axis whose tag is missing.
constexpr Ratio kDefaultResolution{2000, 10};
constexpr u32 kBitsPerByte = 8;

/// The resolutions usually follow the IFD at once, so they come with the same read.
constexpr u32 kReadAhead = 2 * kRationalSize;

/// A strip up to this length is allocated without asking for the object's size, which costs a call to
/// the store: one that runs past the end then comes up short, and is refused with the same code.
constexpr u32 kUncheckedStrip = 4U << 20;

class PageReader {
public:
    PageReader(StoredObject& object, PageImage& page, LmsStatus* pStatus)
        : object_(object), page_(page), call_(kProcessTag, pStatus)
    {}

    Code read(IfdPlace place);

private:
    void fillDefaults();
    Code readIfd(IfdPlace place);
    Code ProcessTag(const IfdEntry& entry);
    Code setSide(const IfdEntry& entry, u32& side, u16& contentSide, Code refusal);
    Code setCompression(const IfdEntry& entry);
    Code setResolution(const IfdEntry& entry, Ratio& resolution, Code refusal);
    Code setResolutionUnit(const IfdEntry& entry);
    Code checkInFile(u64 offset, u64 length, Code refusal);
    Code fetch(u64 offset, MutableBytes buffer, Code refusal);
    Code readStrip();
    Code readColorMap();
    void setSizes();

    // Site 1 is for contents that cannot be accepted. Trouble with the store is logged under sites
    // 2 to 4, and lack of memory under none of these.
    Code refuse(Code code) { return call_.fail(code, Site{1}); }

    StoredObject& object_;
    PageImage& page_;
    Call call_;

    // The file offset of the first byte in `window_`, which is cut to what was really read, so
    // that fetch does not take filler for data.
    u64 windowStart_ = 0;
    std::vector<u8> window_;

    // These are read after the last tag, so that neither their order nor their number matters.
    u32 stripOffset_ = 0;
    // Absent is not the same as 0: without the tag the page gets no strip, while a length of 0
    // gives an empty one that is not null.
    std::optional<u32> stripLength_;
    std::optional<IfdEntry> colorMap_;
};

Code PageReader::read(IfdPlace place)
{
    fillDefaults();
    if (readIfd(place) != Code::Ok)
        return call_.code();

    // Leaves out the count in front and the link behind. An IFD of 10 entries takes 2 + 120 + 4 =
    // 126 bytes, of which the 120 in the middle are walked.
    ByteReader entries{Bytes{window_}.subspan(kCountSize, place.size - kCountSize - kLinkSize)};
    while (!entries.atEnd()) {
        if (ProcessTag(IfdEntry::read(entries)) != Code::Ok)
            return call_.code();
    }
    if ((stripLength_ && readStrip() != Code::Ok) || (colorMap_ && readColorMap() != Code::Ok))
        return call_.code();
    setSizes();
    return call_.finish(Code::Ok);
}

/// What a page is taken to be where its IFD says nothing; the records start with the rest.
void PageReader::fillDefaults()
{
    const Call call{kDefaultRecords, call_.status()};
    page_.desc.resolution = {kDefaultResolution, kDefaultResolution};
    page_.content.pels = {1, 1};
}

Code PageReader::readIfd(IfdPlace place)
{
    windowStart_ = place.offset;
    window_.resize(place.size + kReadAhead);
    MutableBytes filled{window_};
    const Reply reply = object_.readUpTo(place.offset, filled);
    // Success is judged by the bytes that came, not by the reply. An IFD at the very end of the
    // file has nothing behind it to read ahead, and is still good.
    if (filled.size() < place.size)
        return call_.fail(Code::SystemFailure, Site{2}, reply.cause());
    window_.resize(filled.size());
    return Code::Ok;
}

// A tag that occurs twice is processed twice, and the later value stands. Tags not listed here are
// passed over.
Code PageReader::ProcessTag(const IfdEntry& entry)
{
    NormImageDesc& desc = page_.desc;
    switch (entry.tag) {
    case Tag::ImageWidth:
        return setSide(entry, desc.width, page_.content.pels.x, Code::BadTiffWidth);
    case Tag::ImageLength:
        return setSide(entry, desc.height, page_.content.pels.y, Code::BadTiffHeight);
    case Tag::BitsPerSample:
        desc.bitsPerPel = static_cast<u16>(entry.number());
        return entry.count == 1 && isStorableDepth(entry.number()) ? Code::Ok
                                                                   : refuse(Code::BadTiffBitsPerSample);
    case Tag::Compression:
        return setCompression(entry);
    case Tag::StripOffsets:
        stripOffset_ = entry.number();
        return entry.isOneNumber() ? Code::Ok : refuse(Code::BadTiffStripOffset);
    case Tag::StripByteCounts:
        stripLength_ = entry.number();
        return entry.isOneNumber() ? Code::Ok : refuse(Code::BadTiffStrip);
    case Tag::XResolution:
        return setResolution(entry, desc.resolution.x, Code::BadTiffXResolution);
    case Tag::YResolution:
        return setResolution(entry, desc.resolution.y, Code::BadTiffYResolution);
    case Tag::ResolutionUnit:
        return setResolutionUnit(entry);
    case Tag::ColorMap:
        colorMap_ = entry;
        return Code::Ok;
    default:
        return Code::Ok;
    }
}

Code PageReader::setSide(const IfdEntry& entry, u32& side, u16& contentSide, Code refusal)
{
    side = entry.number();
    // The cut to 16 bits doubles as the range check: 70000 becomes 4464, differs from `side`, and
    // is refused. Hence no side exceeds 65535, which keeps the row length in setSizes within 32
    // bits.
    contentSide = static_cast<u16>(side);
    return entry.isOneNumber() && contentSide == side ? Code::Ok : refuse(refusal);
}

Code PageReader::setCompression(const IfdEntry& entry)
{
    if (!entry.isOneShort() || (entry.number() != kUncompressed && entry.number() != kModifiedHuffman))
        return refuse(Code::BadTiffCompression);
    page_.desc.compression =
        entry.number() == kUncompressed ? Compression::None : Compression::ModifiedHuffman;
    return Code::Ok;
}

Code PageReader::setResolution(const IfdEntry& entry, Ratio& resolution, Code refusal)
{
    if (entry.type != ValueType::Rational)
        return refuse(refusal);
    std::array<u8, kRationalSize> value{};
    if (fetch(entry.value, value, refusal) != Code::Ok)
        return refusal;

    ByteReader reader{value};
    // Braces guarantee evaluation from left to right, so the numerator is read first, as it stands
    // in the file.
    resolution = {reader.readU32(), reader.readU32()};
    // setSizes divides by the whole part of this ratio, which must therefore not be 0: 2000/10
    // gives 200, but 1/2 would give 0 and is refused.
    const bool atLeastOne = resolution.denominator != 0 && resolution.numerator >= resolution.denominator;
    return atLeastOne ? Code::Ok : refuse(refusal);
}

Code PageReader::setResolutionUnit(const IfdEntry& entry)
{
    // An entry of the wrong shape is ignored and the default unit stays, whereas a proper one with
    // an unknown number is refused.
    if (!entry.isOneShort())
        return Code::Ok;
    if (entry.number() < kNoUnit || entry.number() > kCentimetre)
        return refuse(Code::BadTiffResolutionUnit);
    page_.desc.resolutionUnitBase = entry.number() == kCentimetre ? pages::kUnitCentimetre : pages::kUnitInch;
    return Code::Ok;
}

Code PageReader::checkInFile(u64 offset, u64 length, Code refusal)
{
    u32 size = 0;
    if (const Code code = SeekObject(object_, size, call_.status()); code != Code::Ok)
        return call_.fail(refusal, Site{3}, {"SeekObject", code});
    // Added in 64 bits, so that offset 4294967290 with length 100 does not wrap to 94 and pass.
    return offset + length <= size ? Code::Ok : refuse(refusal);
}

Code PageReader::fetch(u64 offset, MutableBytes buffer, Code refusal)
{
    // The whole range must lie in the window. With a 126-byte IFD at offset 8 and 16 bytes read
    // ahead, the window ends at 150, so two rationals at 134 and 142 both come from memory.
    if (offset >= windowStart_ && offset + buffer.size() <= windowStart_ + window_.size()) {
        std::copy_n(window_.data() + (offset - windowStart_), buffer.size(), buffer.data());
        return Code::Ok;
    }
    const Code code = ReadObject(object_, offset, buffer, call_.status());
    return code == Code::Ok ? code : call_.fail(refusal, Site{4}, {"ReadObject", code});
}

Code PageReader::readStrip()
{
    page_.desc.dataLength = *stripLength_;
    // Checking a long strip first keeps a false length in the file from causing a huge allocation.
    if (*stripLength_ > kUncheckedStrip &&
        checkInFile(stripOffset_, *stripLength_, Code::BadTiffStrip) != Code::Ok)
        return call_.code();
    // Never null, even for an empty strip, since a page without data has no strip at all.
    page_.strip.reset(new (std::nothrow) u8[std::max(*stripLength_, 1U)]);
    if (!page_.strip)
        return call_.fail(Code::NoMemory, Site{}, {"DosAllocHuge", kernel::Error::NoMemory});
    return fetch(stripOffset_, {page_.strip.get(), *stripLength_}, Code::BadTiffStrip);
}

Code PageReader::readColorMap()
{
    const u32 values = colorMapValues(page_.desc.bitsPerPel);
    // The depth sets how many values are needed, so this has to wait until all tags are in. A
    // larger count is accepted, but then the whole of it must lie in the file, though only the
    // needed part is fetched.
    if (colorMap_->count < values)
        return refuse(Code::BadTiffColorMap);

    std::vector<u8> map(values * sizeof(u16));
    if (checkInFile(colorMap_->value, u64{colorMap_->count} * sizeof(u16), Code::BadTiffColorMap) !=
            Code::Ok ||
        fetch(colorMap_->value, map, Code::BadTiffColorMap) != Code::Ok)
        return call_.code();
    // `desc` points into this vector, which must not be resized or freed while the descriptor is
    // in use.
    page_.colourTable = CreateLMSColorMap(map, page_.desc.bitsPerPel);
    page_.desc.colourTable = page_.colourTable.data();
    return Code::Ok;
}

/// The page is as large as its image, with whole pels to the inch whatever the resolution's unit.
void PageReader::setSizes()
{
    NormImageDesc& desc = page_.desc;
    // Rounds up to whole bytes: 1729 pels of 1 bit take (1729 + 7) / 8 = 217.
    desc.rowBytes = (desc.width * desc.bitsPerPel + kBitsPerByte - 1) / kBitsPerByte;

    const auto extent = [](u32 pels, Ratio resolution) {
        const u32 pelsPerInch = resolution.numerator / resolution.denominator;
        // Multiplying first keeps the fraction: 1728 pels at 200 to the inch are 8.64 inches,
        // which dividing first would cut to 8.
        return Ratio{pels * pages::kUnitsPerInch / pelsPerInch, pages::kUnitsPerInch};
    };
    page_.attrs.extents = {extent(desc.width, desc.resolution.x), extent(desc.height, desc.resolution.y)};
    page_.area.sizes = page_.attrs.extents;
}

} // namespace

Code readPage(StoredObject& object, IfdPlace place, PageImage& page, LmsStatus* pStatus)
{
    return PageReader{object, page, pStatus}.read(place);
}

} // namespace lumaris::access::tiff
