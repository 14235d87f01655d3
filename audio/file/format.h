// The two files of an annotation: the annotation file (a header, a chunk directory and typed chunks) and
// the data file that holds its audio blocks. Everything here turns exact bytes into records and back; it
// knows nothing of open files. All numbers are little-endian.
#pragma once

#include "platform/kernel/bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumaris::audio {

/// What the file layer's inner calls give; the entry points turn them into AudioCode values.
enum class FileResult : u16 {
    Ok = 0,
    NotFound = 1500,
    TooManyFiles = 1502,
    OpenFailed = 1504, ///< also a failed close or delete
    AccessDenied = 1505,
    BadMagic = 1508,
    Exists = 1509,
    DataCloseFailed = 1511,
    NoDataChunk = 1514,
    PartNotValid = 1515,
    NoMemory = 1517,
    DiskFull = 1518,
    NotOwned = 1520,
    DataNotOpen = 1523,
    BadIndex = 1524,
    NotDataChunk = 1530,
    SeekFailed = 1533,
    ReadFailed = 1534, ///< also a directory entry or a count that does not fit the file
    WriteFailed = 1535,
    BadKind = 1599,
};

inline constexpr size_t kHeaderBytes = 160;
inline constexpr size_t kEntryBytes = 32;
inline constexpr u16 kStandardCapacity = 20;
inline constexpr size_t kDataHeaderBytes = 32;
inline constexpr size_t kBaseNameBytes = 124;
inline constexpr size_t kDataNameBytes = 64;
inline constexpr u16 kAnnotationKind = 0x0500;
inline constexpr u16 kDataFileKind = 0x8000;
/// The block index has 24-bit entries, so no block may start at or above this offset.
inline constexpr u32 kDataFileLimit = 1u << 24;
inline constexpr u16 kOverflowMark = 0x3A19;
inline constexpr u16 kMaxIndexEntries = 6000;
inline constexpr u16 kStandardEntrySize = 3;

enum class ChunkType : u16 {
    Audio = 0x0500,
    Levels = 0x0501,
    Points = 0x0502,
    Labels = 0x0503,
    DataFile = 0x8500,
};

/// What every chunk type is on disk and how much of it memory holds at most.
struct ChunkKind {
    ChunkType type;
    std::string_view name; ///< seven characters; a NUL follows on disk
    u16 fixedBytes;
    u32 entryBytes;   ///< of one entry of the variable part; for the block index, see indexBytes()
    u32 largestCount; ///< entries that memory holds at most
};

const ChunkKind* findChunkKind(u16 type);
const ChunkKind& chunkKind(ChunkType type);
/// The largest variable part that memory holds, for a block index of `entrySize` bytes an entry.
u32 largestVariable(ChunkType type, u16 entrySize);

/// Bits of AudioChunk::flags.
inline constexpr u8 kAudioChunkMade = 0x40;
inline constexpr u8 kSilenceBlockPresent = 0x20;
/// Bits of AudioChunk::content.
inline constexpr u8 kContentSampled = 0x80;
inline constexpr u8 kContentMidi = 0x60;
inline constexpr u8 kContentMidiBlocks = 0x20;

struct Quality {
    u16 code;
    u16 millisecondsPerBlock;
    u16 bytesPerBlock;
    u8 content;
};

/// The row of a quality code; 0 asks for the default, 1. Nothing for an unknown code.
std::optional<Quality> findQuality(u16 code);

struct AnnotationHeader {
    u16 kind = kAnnotationKind;
    u32 endOfData = 0;
    u16 capacity = kStandardCapacity;
    u16 used = 0;
    std::string baseName;
};

struct DirectoryEntry {
    u16 type = 0;
    u16 number = 0;
    u16 fixedSize = 0;
    u32 variableSize = 0;
    u32 storedSize = 0;
    u32 offset = 0;
};

struct AudioChunk {
    u32 duration = 0; ///< milliseconds
    u32 dataEnd = 0;
    u16 millisecondsPerBlock = 0;
    u16 bytesPerBlock = 0;
    u16 blockCount = 0;
    u16 entrySize = 0;
    u16 blocksWritten = 0;
    u16 overflowMark = 0;
    u8 flags = 0;
    u8 content = 0;
    u16 quality = 0;
    u16 formatLevel = 0;
};

struct ListChunk {
    u16 number = 0;
    u16 count = 0;
};

struct DataFileChunk {
    u16 number = 0;
    u16 silencePlace = 0; ///< 0: the silence block lies behind the data file's header; else at 0
    u32 referenceMark = 0;
    std::string dataName;
    i16 handle = -1; ///< as the engine last held them; meaningless when read back
    i16 secondHandle = -1;
};

/// BadMagic, BadKind, or ReadFailed for a short header or more entries used than it has room for.
FileResult readHeader(Bytes bytes, AnnotationHeader& header);
void writeHeader(ByteWriter& out, const AnnotationHeader& header);
DirectoryEntry readDirectoryEntry(ByteReader& in);
void writeDirectoryEntry(ByteWriter& out, const DirectoryEntry& entry);
/// Whether a directory entry holds together for its type: known type, fixed part at least as long as the
/// type's, sizes that add up and a variable part no larger than memory takes (for an index of `entrySize`).
bool entryFits(const DirectoryEntry& entry, u16 entrySize);

/// The records read from, and written over, the start of a fixed part, which begins with the chunk's
/// name. Bytes behind the record stay as they are.
AudioChunk readAudioChunk(Bytes fixed);
void writeAudioChunk(MutableBytes fixed, const AudioChunk& chunk);
ListChunk readListChunk(Bytes fixed);
void writeListChunk(MutableBytes fixed, ChunkType type, const ListChunk& chunk);
DataFileChunk readDataFileChunk(Bytes fixed);
void writeDataFileChunk(MutableBytes fixed, const DataFileChunk& chunk);
/// A zeroed fixed part of the type's size with its name in place.
std::vector<u8> namedFixedPart(ChunkType type);

/// The 32 bytes at the start of a data file.
std::vector<u8> dataFileHeader();
/// BadMagic unless the bytes start as a data file does.
FileResult checkDataFileHeader(Bytes bytes);

/// The data file beside an annotation file: a three-character extension ends in "AD" instead, any
/// other one is replaced by "AD", and a name without one gets ".AD". Either slash separates directories.
std::string dataFileName(std::string_view annotationName);
/// The name cut at its extension, as the header keeps it.
std::string baseName(std::string_view annotationName);

} // namespace lumaris::audio
