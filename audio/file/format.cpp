/*
 * Turns the headers, directory entries and fixed chunk parts of an annotation into records and
 * back, and derives the related file names from the annotation's name. One table describes the
 * chunk types, and the size checks, the name stamps and the chunk writers take their figures from
 * it. Each record reader has a writer that walks the same offsets, so a field changed in one must
 * change in the other or the fields behind it shift. The functions share no changing state and
 * need no order of calls.
 */
#include "audio/file/format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lumaris::audio {
namespace {

// The explicit length keeps the NUL in the magic; built from the literal alone, the view would end
// after seven characters.
constexpr std::string_view kMagic{"+R+P+T+\0", 8};
constexpr size_t kNameBytes = 8;

// Every ChunkType needs a row, because chunkKind() dereferences what the search finds. The index
// has 0 entry bytes here, since largestVariable() takes its entry size as an argument. The data
// chunk's two zeros give it a limit of 0, so entryFits() accepts it only without a variable part.
constexpr std::array<ChunkKind, 5> kChunkKinds{{
    {ChunkType::Audio, "AUDIO  ", 64, 0, kMaxIndexEntries},
    {ChunkType::Levels, "AUDVOL ", 32, 1, 6000},
    {ChunkType::Points, "AUDPNTS", 32, 76, 250},
    {ChunkType::Labels, "AUDLABL", 32, 12, 250},
    {ChunkType::DataFile, "ESCAPE ", 112, 0, 0},
}};

constexpr std::array<Quality, 5> kQualities{{
    {1, 100, 1128, kContentSampled},
    {2, 100, 576, kContentSampled},
    {3, 100, 2256, kContentSampled},
    {4, 50, 1128, kContentSampled},
    {100, 100, 1024, kContentMidi},
}};

size_t lastSeparator(std::string_view name)
{
    return name.find_last_of("\\/");
}

/// Where the extension's dot stands, when the last part of the path has one.
std::optional<size_t> extensionDot(std::string_view name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    // A dot before the last separator belongs to a directory: in "a.b/talk" the dot is at 1 and
    // the slash at 3, so the name counts as having no extension.
    const size_t separator = lastSeparator(name);
    if (separator != std::string_view::npos && separator > dot)
        return std::nullopt;
    return dot;
}

} // namespace

const ChunkKind* findChunkKind(u16 type)
{
    for (const ChunkKind& kind : kChunkKinds) {
        if (static_cast<u16>(kind.type) == type)
            return &kind;
    }
    return nullptr;
}

const ChunkKind& chunkKind(ChunkType type)
{
    return *findChunkKind(static_cast<u16>(type));
}

u32 largestVariable(ChunkType type, u16 entrySize)
{
    const ChunkKind& kind = chunkKind(type);
    // An index with 3-byte entries may take 3 * 6000 = 18000 bytes, points 76 * 250 = 19000. Even
    // the largest u16 entry size keeps the product within u32.
    return (type == ChunkType::Audio ? entrySize : kind.entryBytes) * kind.largestCount;
}

std::optional<Quality> findQuality(u16 code)
{
    const u16 wanted = code == 0 ? 1 : code;
    for (const Quality& quality : kQualities) {
        if (quality.code == wanted)
            return quality;
    }
    return std::nullopt;
}

FileResult readHeader(Bytes bytes, AnnotationHeader& header)
{
    // The fields are filled before any test, so the header holds unchecked values whenever the
    // result is not Ok. Numbers and gaps take 36 bytes and the name 124, together kHeaderBytes.
    ByteReader in{bytes};
    const Bytes magic = in.readBytes(kMagic.size());
    in.skip(2);
    header.kind = in.readU16();
    header.endOfData = in.readU32();
    in.skip(4);
    header.capacity = in.readU16();
    header.used = in.readU16();
    in.skip(12);
    header.baseName = in.readPaddedText(kBaseNameBytes);
    // Comes before the comparison, which takes eight bytes from magic and so needs a complete
    // read.
    if (!in.ok())
        return FileResult::ReadFailed;
    if (std::memcmp(magic.data(), kMagic.data(), kMagic.size()) != 0)
        return FileResult::BadMagic;
    if (header.kind != kAnnotationKind)
        return FileResult::BadKind;
    if (header.used > header.capacity)
        return FileResult::ReadFailed;
    return FileResult::Ok;
}

void writeHeader(ByteWriter& out, const AnnotationHeader& header)
{
    out.writeText(kMagic);
    out.writeU16(0);
    out.writeU16(header.kind);
    out.writeU32(header.endOfData);
    out.writeU32(0);
    out.writeU16(header.capacity);
    out.writeU16(header.used);
    out.fill(12);
    // The last byte stays NUL, so a reader finds the end of a name that had to be cut.
    out.writePaddedText(header.baseName.substr(0, kBaseNameBytes - 1), kBaseNameBytes);
}

DirectoryEntry readDirectoryEntry(ByteReader& in)
{
    DirectoryEntry entry;
    // Fields and gaps add up to kEntryBytes, so repeated calls on one reader step through the
    // directory entry by entry.
    entry.type = in.readU16();
    entry.number = in.readU16();
    in.skip(2);
    entry.fixedSize = in.readU16();
    entry.variableSize = in.readU32();
    entry.storedSize = in.readU32();
    in.skip(4);
    entry.offset = in.readU32();
    in.skip(8);
    return entry;
}

void writeDirectoryEntry(ByteWriter& out, const DirectoryEntry& entry)
{
    out.writeU16(entry.type);
    out.writeU16(entry.number);
    out.writeU16(0);
    out.writeU16(entry.fixedSize);
    out.writeU32(entry.variableSize);
    out.writeU32(entry.storedSize);
    out.writeU32(0);
    out.writeU32(entry.offset);
    out.fill(8);
}

bool entryFits(const DirectoryEntry& entry, u16 entrySize)
{
    const ChunkKind* kind = findChunkKind(entry.type);
    // The null test has to stay first, since the later terms use kind. The sum is taken in 64
    // bits: in 32, a fixed part of 64 and a variable size of 0xFFFFFFC0 would wrap to 0 and match
    // a stored size of 0.
    return kind != nullptr && entry.fixedSize >= kind->fixedBytes &&
           u64{entry.fixedSize} + entry.variableSize == entry.storedSize &&
           entry.variableSize <= largestVariable(kind->type, entrySize);
}

AudioChunk readAudioChunk(Bytes fixed)
{
    ByteReader in{fixed};
    // Passes the 8-byte name and 8 filler bytes. A short part is not reported here; entryFits() is
    // what demands the 64 bytes.
    in.skip(16);
    AudioChunk chunk;
    chunk.duration = in.readU32();
    chunk.dataEnd = in.readU32();
    chunk.millisecondsPerBlock = in.readU16();
    chunk.bytesPerBlock = in.readU16();
    chunk.blockCount = in.readU16();
    chunk.entrySize = in.readU16();
    chunk.blocksWritten = in.readU16();
    chunk.overflowMark = in.readU16();
    chunk.flags = in.readU8();
    chunk.content = in.readU8();
    chunk.quality = in.readU16();
    chunk.formatLevel = in.readU16();
    return chunk;
}

void writeAudioChunk(MutableBytes fixed, const AudioChunk& chunk)
{
    // Ends the writer at the record: of an 80-byte fixed part, the last 16 bytes stay untouched.
    // The minimum keeps first() within a part that is shorter than the record.
    ByteWriter out{fixed.first(std::min<size_t>(fixed.size(), chunkKind(ChunkType::Audio).fixedBytes))};
    out.writePaddedText(chunkKind(ChunkType::Audio).name, kNameBytes);
    out.fill(8);
    out.writeU32(chunk.duration);
    out.writeU32(chunk.dataEnd);
    out.writeU16(chunk.millisecondsPerBlock);
    out.writeU16(chunk.bytesPerBlock);
    out.writeU16(chunk.blockCount);
    out.writeU16(chunk.entrySize);
    out.writeU16(chunk.blocksWritten);
    out.writeU16(chunk.overflowMark);
    out.writeU8(chunk.flags);
    out.writeU8(chunk.content);
    out.writeU16(chunk.quality);
    out.writeU16(chunk.formatLevel);
    out.fill(22);
}

ListChunk readListChunk(Bytes fixed)
{
    ByteReader in{fixed};
    in.skip(10);
    ListChunk chunk;
    chunk.number = in.readU16();
    in.skip(4);
    chunk.count = in.readU16();
    return chunk;
}

void writeListChunk(MutableBytes fixed, ChunkType type, const ListChunk& chunk)
{
    // The type changes only the name, since the three list types have the same 32-byte layout,
    // with the number at offset 10 and the count at 16.
    ByteWriter out{fixed.first(std::min<size_t>(fixed.size(), chunkKind(type).fixedBytes))};
    out.writePaddedText(chunkKind(type).name, kNameBytes);
    out.writeU16(0);
    out.writeU16(chunk.number);
    out.writeU32(0);
    out.writeU16(chunk.count);
    out.fill(14);
}

DataFileChunk readDataFileChunk(Bytes fixed)
{
    ByteReader in{fixed};
    in.skip(10);
    DataFileChunk chunk;
    chunk.number = in.readU16();
    // The gaps put silencePlace at offset 18, referenceMark at 24, the name at 28 and the two
    // handles at 92 and 94.
    in.skip(6);
    chunk.silencePlace = in.readU16();
    in.skip(4);
    chunk.referenceMark = in.readU32();
    chunk.dataName = in.readPaddedText(kDataNameBytes);
    chunk.handle = in.readI16();
    chunk.secondHandle = in.readI16();
    return chunk;
}

void writeDataFileChunk(MutableBytes fixed, const DataFileChunk& chunk)
{
    ByteWriter out{fixed.first(std::min<size_t>(fixed.size(), chunkKind(ChunkType::DataFile).fixedBytes))};
    out.writePaddedText(chunkKind(ChunkType::DataFile).name, kNameBytes);
    out.writeU16(0);
    out.writeU16(chunk.number);
    out.fill(6);
    out.writeU16(chunk.silencePlace);
    out.writeU32(0);
    out.writeU32(chunk.referenceMark);
    // At most 63 characters go out, so the field's last byte is left to end the name.
    out.writePaddedText(std::string_view{chunk.dataName}.substr(0, kDataNameBytes - 1), kDataNameBytes);
    out.writeI16(chunk.handle);
    out.writeI16(chunk.secondHandle);
    out.fill(16);
}

std::vector<u8> namedFixedPart(ChunkType type)
{
    const ChunkKind& kind = chunkKind(type);
    std::vector<u8> fixed(kind.fixedBytes, 0);
    // Copies seven characters; the eighth byte keeps its zero and ends the name.
    std::copy(kind.name.begin(), kind.name.end(), fixed.begin());
    return fixed;
}

std::vector<u8> dataFileHeader()
{
    ByteWriter out;
    out.writeText(kMagic);
    out.writeU16(0);
    out.writeU16(kDataFileKind);
    // Magic, zero word and kind take 12 bytes, so 20 are filled.
    out.fill(kDataHeaderBytes - out.size());
    return out.take();
}

FileResult checkDataFileHeader(Bytes bytes)
{
    // The length test comes first, so memcmp never reads past a short buffer. Only the magic
    // counts here; the kind behind it is not compared.
    if (bytes.size() < kMagic.size() || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0)
        return FileResult::BadMagic;
    return FileResult::Ok;
}

std::string dataFileName(std::string_view annotationName)
{
    const std::optional<size_t> dot = extensionDot(annotationName);
    if (!dot)
        return std::string{annotationName} + ".AD";
    // Counts the characters behind the dot: "talk._AU" has 3, loses the last two and becomes
    // "talk._AD", while "talk.wave" has 4 and becomes "talk.AD" below.
    if (annotationName.size() - *dot - 1 == 3)
        return std::string{annotationName.substr(0, annotationName.size() - 2)} + "AD";
    return std::string{annotationName.substr(0, *dot + 1)} + "AD";
}

std::string baseName(std::string_view annotationName)
{
    // Directories stay in the result: "dir/talk._AU" gives "dir/talk". Without an extension the
    // whole name is kept.
    return std::string{
        annotationName.substr(0, extensionDot(annotationName).value_or(annotationName.size()))};
}

} // namespace lumaris::audio
