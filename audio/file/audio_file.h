// An open annotation file in memory: its chunks as descriptors with fixed and variable parts, and the
// data file that belongs to it. One thread uses an AudioFile at a time.
//
// A save never writes over the file in place: it writes the whole new file beside it and renames it
// over the old one, so a failed write or a killed process leaves the old file or the new one whole.
#pragma once

#include "audio/codes.h"
#include "audio/file/format.h"
#include "platform/kernel/file.h"

#include <memory>
#include <string>
#include <vector>

namespace lumaris::audio {

/// Bits of ChunkDescriptor::state.
inline constexpr u8 kChunkListed = 0x80;
inline constexpr u8 kFixedValid = 0x20;
inline constexpr u8 kFixedChanged = 0x10;
inline constexpr u8 kVariableValid = 0x02;
inline constexpr u8 kVariableChanged = 0x01;
/// Bits of ChunkDescriptor::buffers.
inline constexpr u8 kVariableAllocated = 0x01;
inline constexpr u8 kFixedAllocated = 0x02;
inline constexpr u8 kDataFileOpen = 0x20;
/// Bit of AudioFile::flags: the file has a valid header and directory on disk.
inline constexpr u8 kFileWritten = 0x80;
/// ChunkPrefix::ownerMark of a variable buffer that this layer allocated and may free.
inline constexpr u16 kOwnedByLayer = 1;

/// Bits of AudOpenFile's optional chunks.
inline constexpr u16 kWithLevels = 0x01;
inline constexpr u16 kWithPoints = 0x02;
inline constexpr u16 kWithLabels = 0x04;
/// Bits of AudSaveFile's mask.
inline constexpr u16 kSaveAudio = 0x01;
inline constexpr u16 kSaveLevels = 0x02;
inline constexpr u16 kSaveDataFile = 0x04;
inline constexpr u16 kSavePoints = 0x08;
inline constexpr u16 kSaveLabels = 0x10;

enum class OpenKind : u16 { CreateOrOpen = 0, Create = 1, Existing = 2 };
enum class SizeKind : u16 { AsStored = 0, Standard = 1, AtLeast = 2 };

/// Flags of ReadChunk.
inline constexpr u16 kReadFixed = 0x100;
inline constexpr u16 kReadVariable = 0x01;
inline constexpr u16 kAllocateFixed = 0x400;
inline constexpr u16 kAllocateVariable = 0x04;
/// Flags of OpenDataFile.
inline constexpr u16 kCreateDataFile = 0x12;
inline constexpr u16 kOpenDataFile = 0x112;
/// Flags of FreeChunkParts.
inline constexpr u16 kFreeVariableOnly = 0x01;
inline constexpr u16 kFreeChanged = 0x02;

/// What stands before a fixed part in memory: where its variable part lives, and who owns that buffer.
struct ChunkPrefix {
    u8* variable = nullptr;
    u16 ownerMark = 0;
};

struct ChunkDescriptor {
    u8 state = 0;
    u8 buffers = 0;
    ChunkType type = ChunkType::Audio;
    u16 number = 0;
    u16 fixedSize = 0;    ///< of the fixed part on disk
    u32 variableSize = 0; ///< the capacity of the variable buffer
    ChunkPrefix prefix;
    std::vector<u8> fixed; ///< the fixed part as it lies on disk
    std::vector<u8> variableStore;
    DirectoryEntry entry; ///< where the chunk lay when the file was opened or last saved
};

struct AudioFile {
    u16 count = 0;
    kernel::File annotation;
    std::string name; ///< as given to the open, in full
    u8 flags = 0;
    std::vector<ChunkDescriptor> chunks;
    kernel::File data;
    std::string dataName; ///< in full; the data chunk keeps it cut
    bool createdAnnotation = false;
    bool createdData = false;
};

/// Opens or creates an annotation file and its data file. `sizes` are byte counts for the block index,
/// the levels, the points and the labels, used only with SizeKind::AtLeast. A failure leaves nothing
/// open and nothing that the call made.
AudioCode AudOpenFile(std::string_view name, u16 openKind, u16 sizeKind, u16 optionalChunks,
                      std::unique_ptr<AudioFile>& fileOut, u32 audioSize = 0, u32 levelSize = 0,
                      u32 pointSize = 0, u32 labelSize = 0);
/// Saves the chunks of the mask, and every chunk of a file that was never written.
AudioCode AudSaveFile(AudioFile& file, u16 chunkMask);
/// Closes both files, deleting both when the annotation was never written, and frees everything.
AudioCode AudCloseFile(std::unique_ptr<AudioFile> file);

enum class ChunkFound : u8 { Found = 0, OtherNumber = 1, Absent = 2 };

ChunkFound FindChunk(const AudioFile& file, ChunkType type, u16 number, size_t& index);
FileResult ReadChunk(u16 flags, AudioFile& file, size_t index);
FileResult InitChunk(AudioFile& file, ChunkType type, u16 quality, size_t index);
FileResult OpenDataFile(u16 flags, AudioFile& file, size_t index);
FileResult CloseDataFile(AudioFile& file, size_t index);
FileResult FreeChunkParts(u16 flags, AudioFile& file, size_t index);

/// The records of a descriptor's fixed part. The store calls mark the fixed part changed.
AudioChunk audioChunk(const ChunkDescriptor& chunk);
void storeAudioChunk(ChunkDescriptor& chunk, const AudioChunk& record);
ListChunk listChunk(const ChunkDescriptor& chunk);
void storeListChunk(ChunkDescriptor& chunk, const ListChunk& record);
DataFileChunk dataFileChunk(const ChunkDescriptor& chunk);
void storeDataFileChunk(ChunkDescriptor& chunk, const DataFileChunk& record);

/// The bytes of a variable part that are in use, as its fixed part counts them.
u32 variableInUse(const ChunkDescriptor& chunk);

} // namespace lumaris::audio
