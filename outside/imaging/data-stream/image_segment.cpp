/*
 * Turns an ImageSegment into the parameter stream of an image object and back. The two writers
 * that return a vector end in the one with a callback, which sends out a head of small parameters,
 * the data in framed runs, and a tail. The reader walks such a stream one parameter at a time,
 * confines each to a section of its own and lets apply store it or refuse it. Numbers are
 * big-endian both ways, and the pels are never decoded.
 */
#include "outside/imaging/data-stream/image_segment.h"

#include <algorithm>

namespace lumaris::imaging {
namespace {

// A parameter is a one-byte code and length, or behind this prefix a second code byte and a two-byte length.
constexpr u8 kExtendedPrefix = 0xFE;

// A value above 0xFF carries the prefix in its high byte and the second code byte in its low one.
enum class Parameter : u16 {
    BeginSegment = 0x70,
    EndSegment = 0x71,
    BeginContent = 0x91,
    EndContent = 0x93,
    Size = 0x94,
    Encoding = 0x95,
    PelSize = 0x96,
    LookUpTable = 0x97,
    PelStructure = 0x9B,
    Data = 0xFE92,
};

constexpr u8 kImageContent = 0xFF;
constexpr u8 kRowsFromTheTop = 0x01;
constexpr u8 kHighBitFirst = 0x00;
constexpr u8 kStandardTable = 0x00;
constexpr u8 kSubtractive = 0x80;
constexpr u8 kRgbModel = 0x01;
constexpr u8 kLuminanceModel = 0x02;
// The most that a two-byte length can state; longer data is split over several parameters.
constexpr size_t kLargestDataParameter = 0xFFFF;

// Good only for one-byte codes and at most 255 bytes of contents, since code and length are each
// cut to a byte. Data has the longer form and is framed in writeImageSegment.
void writeParameter(ByteWriter& out, Parameter parameter, Bytes contents)
{
    out.writeU8(static_cast<u8>(parameter));
    out.writeU8(static_cast<u8>(contents.size()));
    out.writeBytes(contents);
}

void writeParameter(ByteWriter& out, Parameter parameter, std::initializer_list<u8> contents)
{
    writeParameter(out, parameter, Bytes{contents.begin(), contents.size()});
}

// The bytes FE 92 give 0xFE92 and a single 94 gives 0x94, so one switch serves both forms. An
// unlisted code is no error here; apply refuses it.
Parameter readCode(ByteReader& in)
{
    const u16 first = in.readU8();
    return static_cast<Parameter>(first == kExtendedPrefix ? first << 8 | in.readU8() : first);
}

// Judges the structure by the depth read so far, so PelSize has to come ahead of this parameter,
// as the writer places it.
bool readPelStructure(ByteReader in, ImageSegment& segment)
{
    const u8 flags = in.readU8();
    const u8 model = in.readU8();
    segment.zeroIsWhite = flags == kSubtractive;
    if (segment.bitsPerPel == 24)
        return flags == 0 && model == kRgbModel;
    return (flags & ~kSubtractive) == 0 && model != kRgbModel;
}

// False for what an image object cannot hold.
bool apply(Parameter parameter, ByteReader in, ImageSegment& segment)
{
    switch (parameter) {
    case Parameter::BeginSegment:
    case Parameter::EndSegment:
    case Parameter::EndContent:
        return true;
    case Parameter::BeginContent:
        // The pels of a second content would run on from those of the first, so one that begins
        // after data is refused.
        return segment.data.empty();
    case Parameter::Size:
        segment.size = ImageSize::read(in);
        return in.ok();
    case Parameter::PelSize:
        segment.bitsPerPel = in.readU8();
        return true;
    case Parameter::LookUpTable:
        return in.readU8() == kStandardTable;
    case Parameter::PelStructure:
        return readPelStructure(in, segment);
    case Parameter::Encoding:
        segment.compression = static_cast<Compression>(in.readU8());
        // The bit order byte may be absent, and the writer here leaves it out.
        return in.readU8() == kRowsFromTheTop && (in.atEnd() || in.readU8() == kHighBitFirst);
    case Parameter::Data:
        segment.data.insert(segment.data.end(), in.rest().begin(), in.rest().end());
        return true;
    }
    return false;
}

} // namespace

ImageSize ImageSize::read(ByteReader& in)
{
    const u8 base = in.readU8();
    // Braces fix the evaluation from left to right, which keeps the reads in the order of the
    // bytes. The single base byte serves both axes.
    return {{{base, base}, {in.readU16(), in.readU16()}}, {in.readU16(), in.readU16()}};
}

void ImageSize::write(ByteWriter& out) const
{
    out.writeU8(resolution.bases.x);
    out.writeU16(resolution.perTenBases.x);
    out.writeU16(resolution.perTenBases.y);
    out.writeU16(pels.x);
    out.writeU16(pels.y);
}

std::vector<u8> writeImageSegment(const ImageSegment& segment)
{
    return writeImageSegment(segment, segment.data);
}

std::vector<u8> writeImageSegment(const ImageSegment& segment, Bytes data)
{
    ByteWriter out{ByteOrder::Big};
    // Four bytes introduce each run of data, and 64 are ample for head and tail: 100,000 bytes of
    // data reserve 100,000 + 2 * 4 + 64 = 100,072.
    out.reserve(data.size() + (data.size() / kLargestDataParameter + 1) * 4 + 64);
    writeImageSegment(segment, data, [&](Bytes piece) { out.writeBytes(piece); });
    return out.take();
}

// Head, introducers and tail lie in local buffers, so `piece` must use or copy them before it
// returns.
void writeImageSegment(const ImageSegment& segment, Bytes data, const std::function<void(Bytes)>& piece)
{
    ByteWriter size{ByteOrder::Big};
    segment.size.write(size);
    const auto bits = static_cast<u8>(segment.bitsPerPel);

    ByteWriter head{ByteOrder::Big};
    writeParameter(head, Parameter::BeginSegment, {});
    writeParameter(head, Parameter::BeginContent, {kImageContent});
    writeParameter(head, Parameter::Size, size.bytes());
    writeParameter(head, Parameter::Encoding, {static_cast<u8>(segment.compression), kRowsFromTheTop});
    writeParameter(head, Parameter::PelSize, {bits});
    if (bits == 24)
        writeParameter(head, Parameter::PelStructure, {0, kRgbModel, 0, 0, 0, 8, 8, 8});
    else if (bits > 1 && segment.zeroIsWhite)
        writeParameter(head, Parameter::PelStructure, {kSubtractive, kLuminanceModel, 0, 0, 0, bits});
    piece(head.bytes());

    // 70,000 bytes go out as runs of 65,535 and 4,465. Empty data gives no data parameter at all,
    // and readImageSegment would call such a segment Foreign.
    for (ByteReader in{data}; !in.atEnd();) {
        const Bytes part = in.readBytes(std::min(in.remaining(), kLargestDataParameter));
        ByteWriter introducer{ByteOrder::Big};
        introducer.writeU16(toNumber(Parameter::Data));
        introducer.writeU16(static_cast<u16>(part.size()));
        piece(introducer.bytes());
        piece(part);
    }
    ByteWriter tail{ByteOrder::Big};
    writeParameter(tail, Parameter::EndContent, {});
    writeParameter(tail, Parameter::EndSegment, {});
    piece(tail.bytes());
}

// After any answer but Understood, the segment keeps whatever the earlier parameters have set.
Reading readImageSegment(Bytes bytes, ImageSegment& segment)
{
    segment.data.reserve(bytes.size());
    for (ByteReader in{bytes, ByteOrder::Big}; !in.atEnd();) {
        const Parameter parameter = readCode(in);
        // 0xFE92 >> 8 is the prefix, so two length bytes follow; 0x94 >> 8 is 0, so one does.
        const size_t length = toNumber(parameter) >> 8 == kExtendedPrefix ? in.readU16() : in.readU8();
        const ByteReader contents = in.readSection(length);
        if (!in.ok())
            return Reading::Malformed;
        if (!apply(parameter, contents, segment))
            return Reading::Foreign;
    }
    // Depth and data can be judged only at the end: the parameters for them may be absent, which
    // leaves the segment's earlier values in place.
    const bool knownDepth = RasterShape{.bitsPerPel = segment.bitsPerPel}.hasKnownDepth();
    return knownDepth && !segment.data.empty() ? Reading::Understood : Reading::Foreign;
}

} // namespace lumaris::imaging
