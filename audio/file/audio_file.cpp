/*
 * Opens, saves and closes an annotation file made of chunks, together with the data file that its
 * DataFile chunk stands for. AudOpenFile builds the chunk descriptors, then finds or creates the
 * annotation, sizes and loads the chunks and opens the data file, in that order, because each step
 * uses what the one before it left in the AudioFile. The bits in a descriptor's state and buffers
 * tell the later calls which parts are listed, allocated, valid or changed. Saving builds a
 * complete new image in memory and swaps it in by a rename. Until a save succeeds,
 * createdAnnotation and createdData mark files that a failed open or a close deletes again.
 */
#include "audio/file/audio_file.h"

#include <algorithm>
#include <array>

namespace lumaris::audio {
namespace {

// The on-disk directory in memory. After readDirectory, entries holds header.used items in file
// order, and saveFile relies on that order to pair them with descriptors.
struct Directory {
    AnnotationHeader header;
    std::vector<DirectoryEntry> entries;
};

struct OptionalChunk {
    u16 bit;
    ChunkType type;
};

// Descriptors follow the two that every file has in this order.
constexpr std::array<OptionalChunk, 3> kOptionalChunks{{
    {kWithLevels, ChunkType::Levels},
    {kWithPoints, ChunkType::Points},
    {kWithLabels, ChunkType::Labels},
}};

struct SaveBit {
    ChunkType type;
    u16 bit;
};

// Maps a chunk type to its bit in a save mask. A type without a row here can't be selected by the
// mask and is rewritten only when it is new or changed.
constexpr std::array<SaveBit, 5> kSaveBits{{
    {ChunkType::Audio, kSaveAudio},
    {ChunkType::Levels, kSaveLevels},
    {ChunkType::DataFile, kSaveDataFile},
    {ChunkType::Points, kSavePoints},
    {ChunkType::Labels, kSaveLabels},
}};

// CreateNew fails when the name is taken. That failure lets openAnnotation fall back to the
// existing file, and it means that a created flag is set only for a file that this open really
// made, so discard can't delete an older one.
constexpr kernel::OpenOptions kCreateNew{kernel::Access::ReadWrite, kernel::Disposition::CreateNew};
constexpr kernel::OpenOptions kOpenExisting{kernel::Access::ReadWrite, kernel::Disposition::OpenExisting};

FileResult openFailure(kernel::Error error)
{
    switch (error) {
    case kernel::Error::NotFound:
        return FileResult::NotFound;
    case kernel::Error::AccessDenied:
        return FileResult::AccessDenied;
    case kernel::Error::FileExists:
        return FileResult::Exists;
    case kernel::Error::TooManyHandles:
        return FileResult::TooManyFiles;
    default:
        return FileResult::OpenFailed;
    }
}

AudioCode openCode(FileResult result)
{
    switch (result) {
    case FileResult::Exists:
        return AudioCode::FileExists;
    case FileResult::NotFound:
        return AudioCode::FileNotFound;
    default:
        return AudioCode::FileNotOpened;
    }
}

// Used for failures of learnEntrySize and loadChunk. A part that isn't allocated is reported like
// a lack of memory, and the other results count as a failed read.
AudioCode loadCode(FileResult result)
{
    return result == FileResult::PartNotValid || result == FileResult::NoMemory ? AudioCode::NoChunkMemory
                                                                                : AudioCode::ChunkNotRead;
}

// A short read is a failure even when the kernel reports no error, so callers can treat Ok as a
// completely filled target.
FileResult readExactly(const kernel::File& file, u64 position, MutableBytes target)
{
    const kernel::Transfer moved = file.readAt(position, target);
    return moved && moved.count == target.size() ? FileResult::Ok : FileResult::ReadFailed;
}

FileResult writeAll(const kernel::File& file, Bytes bytes)
{
    const kernel::Transfer moved = file.write(bytes);
    if (moved && moved.count == bytes.size())
        return FileResult::Ok;
    // A short write without a kernel error also ends here and becomes WriteFailed.
    return moved.error == kernel::Error::DiskFull ? FileResult::DiskFull : FileResult::WriteFailed;
}

FileResult readDirectory(const kernel::File& file, Directory& directory)
{
    std::vector<u8> header(kHeaderBytes);
    if (const FileResult result = readExactly(file, 0, header); result != FileResult::Ok)
        return result;
    if (const FileResult result = readHeader(header, directory.header); result != FileResult::Ok)
        return result;
    // The table lies directly behind the header and only its used entries are read, though the
    // room on disk is laid out for header.capacity of them.
    std::vector<u8> table(size_t{directory.header.used} * kEntryBytes);
    if (const FileResult result = readExactly(file, kHeaderBytes, table); result != FileResult::Ok)
        return result;
    ByteReader in{table};
    directory.entries.clear();
    for (u16 n = 0; n < directory.header.used; ++n)
        directory.entries.push_back(readDirectoryEntry(in));
    return FileResult::Ok;
}

bool validIndex(const AudioFile& file, size_t index)
{
    return index < file.chunks.size();
}

// Zeroes the part and drops what it held. The valid and changed bits in state are left to the
// caller.
void allocateFixed(ChunkDescriptor& chunk, u16 size)
{
    chunk.fixed.assign(size, 0);
    chunk.fixedSize = size;
    chunk.buffers |= kFixedAllocated;
}

void allocateVariable(ChunkDescriptor& chunk, u32 size)
{
    chunk.variableStore.assign(size, 0);
    chunk.variableSize = size;
    // The prefix holds a raw pointer into variableStore, so it must be set again whenever the
    // store is resized. The owner mark is what FreeChunkParts checks before it frees the part.
    chunk.prefix = {chunk.variableStore.data(), kOwnedByLayer};
    chunk.buffers |= kVariableAllocated;
}

// Copies the directory's sizes and numbers into the descriptors. The first entry of a type wins,
// as in entryOwners. A descriptor without an entry stays unlisted and is initialised by loadChunk,
// and an entry without a descriptor is ignored here but carried over by saveFile.
void matchDirectory(AudioFile& file, const Directory& directory)
{
    for (ChunkDescriptor& chunk : file.chunks) {
        const auto entry = std::find_if(directory.entries.begin(), directory.entries.end(),
                                        [&](const DirectoryEntry& e) { return e.type == u16(chunk.type); });
        if (entry == directory.entries.end())
            continue;
        chunk.entry = *entry;
        chunk.fixedSize = entry->fixedSize;
        chunk.variableSize = entry->variableSize;
        chunk.number = entry->number;
        chunk.state |= kChunkListed;
    }
    file.flags |= kFileWritten;
}

FileResult openAnnotation(AudioFile& file, OpenKind kind)
{
    // Any kind but Existing tries to create first. Create then stops at a failure, while the
    // remaining kinds go on to open the file that may already be there.
    if (kind != OpenKind::Existing) {
        auto created = kernel::File::open(file.name, kCreateNew);
        if (created) {
            file.annotation = std::move(*created);
            file.createdAnnotation = true;
            // A new file has no directory yet, so nothing is listed and loadChunk will initialise
            // the chunks instead of reading them.
            for (ChunkDescriptor& chunk : file.chunks)
                chunk.state &= ~kChunkListed;
            return FileResult::Ok;
        }
        if (kind == OpenKind::Create)
            return openFailure(created.error());
    }
    auto opened = kernel::File::open(file.name, kOpenExisting);
    if (!opened)
        return openFailure(opened.error());
    file.annotation = std::move(*opened);
    Directory directory;
    if (const FileResult result = readDirectory(file.annotation, directory); result != FileResult::Ok)
        return result;
    matchDirectory(file, directory);
    return FileResult::Ok;
}

/// The block index's entry size, read from a listed index chunk, whose fixed part stays in memory.
FileResult learnEntrySize(AudioFile& file, u16& entrySize)
{
    // Relies on AudOpenFile placing the Audio descriptor first. If it isn't listed, entrySize
    // keeps the standard value that the caller passed in.
    ChunkDescriptor& audio = file.chunks[0];
    if (!(audio.state & kChunkListed))
        return FileResult::Ok;
    if (audio.entry.fixedSize < chunkKind(ChunkType::Audio).fixedBytes)
        return FileResult::ReadFailed;
    if (const FileResult result = ReadChunk(kAllocateFixed | kReadFixed, file, 0); result != FileResult::Ok)
        return result;
    entrySize = audioChunk(audio).entrySize;
    // The lower bound matters as much as the upper one, since setCapacities divides by this value.
    if (entrySize < 1 || entrySize > 4 || !entryFits(audio.entry, entrySize))
        return FileResult::ReadFailed;
    return FileResult::Ok;
}

// Capacities in bytes that the caller asks for. They count only for SizeKind::AtLeast on a file
// that already existed.
struct Sizes {
    u32 audio;
    u32 levels;
    u32 points;
    u32 labels;
};

void setCapacities(AudioFile& file, SizeKind kind, u16 entrySize, const Sizes& asked)
{
    // A newly created annotation gets the largest capacities whatever kind was asked, since it has
    // no stored sizes to start from. For other kinds than Standard and AtLeast the sizes from the
    // directory stay as they are.
    const bool standard = kind == SizeKind::Standard || file.createdAnnotation;
    if (!standard && kind != SizeKind::AtLeast)
        return;
    u32 blocks = 0;
    for (ChunkDescriptor& chunk : file.chunks) {
        const u32 largest = largestVariable(chunk.type, entrySize);
        const u32 wanted = chunk.type == ChunkType::Audio    ? asked.audio
                           : chunk.type == ChunkType::Levels ? asked.levels
                           : chunk.type == ChunkType::Points ? asked.points
                                                             : asked.labels;
        // AtLeast grows the stored size to the wanted one but stops at the largest: 400 stored,
        // 1000 wanted and a largest of 800 give 800. The DataFile chunk also gets a value here,
        // which loadChunk sets back to 0.
        chunk.variableSize = standard ? largest : std::min(std::max(chunk.variableSize, wanted), largest);
        if (chunk.type == ChunkType::Audio)
            blocks = chunk.variableSize / entrySize;
    }
    // A level byte for every block that the index has room for.
    for (ChunkDescriptor& chunk : file.chunks) {
        // This runs as a second pass so that blocks is final, and after the cap, so it can lift
        // the levels above their own largest size. An index of 4000 bytes with 4-byte entries has
        // room for 1000 blocks, so the levels get at least 1000 bytes.
        if (chunk.type == ChunkType::Levels)
            chunk.variableSize = std::max(chunk.variableSize, blocks);
    }
}

FileResult loadChunk(AudioFile& file, size_t index, u16 entrySize)
{
    ChunkDescriptor& chunk = file.chunks[index];
    const bool listed = (chunk.state & kChunkListed) != 0;
    if (listed && !entryFits(chunk.entry, entrySize))
        return FileResult::ReadFailed;
    // The Audio chunk may already hold its fixed part from learnEntrySize. Allocating again would
    // zero it while kFixedValid stays set, and the read below would then be skipped.
    if (!(chunk.buffers & kFixedAllocated))
        allocateFixed(chunk, listed ? chunk.entry.fixedSize : chunkKind(chunk.type).fixedBytes);
    if (chunk.type == ChunkType::DataFile)
        chunk.variableSize = 0;
    else if (!(chunk.buffers & kVariableAllocated))
        allocateVariable(chunk, chunk.variableSize);
    // A chunk that the file doesn't list starts out blank, with quality 0, and is marked changed
    // so that a save picks it up if it has a directory entry.
    if (!listed)
        return InitChunk(file, chunk.type, 0, index);
    u16 parts = chunk.state & kFixedValid ? 0 : kReadFixed;
    if (chunk.type != ChunkType::DataFile)
        parts |= kReadVariable;
    if (const FileResult result = ReadChunk(parts, file, index); result != FileResult::Ok)
        return result;
    // The counts in the fixed part must not claim more than the file stored. With 300 blocks of 4
    // bytes, 1200 bytes are in use, so a stored variable part of 1000 bytes is refused.
    return variableInUse(chunk) <= chunk.entry.variableSize ? FileResult::Ok : FileResult::ReadFailed;
}

FileResult openData(AudioFile& file)
{
    // Relies on the DataFile descriptor being second. A record with no reference mark and no name
    // hasn't had a data file yet, so one is created; otherwise the existing one must open.
    const DataFileChunk record = dataFileChunk(file.chunks[1]);
    const bool fresh = record.referenceMark == 0 && record.dataName.empty();
    return OpenDataFile(fresh ? kCreateDataFile : kOpenDataFile, file, 1);
}

/// Closes what the file holds and deletes what it made, for an open that failed or a close of a file
/// that was never written.
void discard(AudioFile& file)
{
    // Both files are closed before they are deleted. Errors are dropped because the callers have a
    // result of their own to return. After a successful save both created flags are false and this
    // only closes.
    static_cast<void>(file.data.close());
    if (file.createdData)
        static_cast<void>(kernel::deleteFile(file.dataName));
    static_cast<void>(file.annotation.close());
    if (file.createdAnnotation)
        static_cast<void>(kernel::deleteFile(file.name));
}

AudioCode abandon(AudioFile& file, AudioCode code)
{
    discard(file);
    return code;
}

void writeDataHandle(ChunkDescriptor& chunk, i16 handle)
{
    // Changes the bytes without setting kFixedChanged, unlike storeDataFileChunk. The handle has
    // meaning only while the file is open, so it is no reason to rewrite the chunk.
    DataFileChunk record = readDataFileChunk(chunk.fixed);
    record.handle = handle;
    writeDataFileChunk(chunk.fixed, record);
}

FileResult makeDataFile(AudioFile& file, const std::string& path)
{
    // Index 0 is where AudOpenFile puts the Audio chunk. FindChunk leaves the index alone when it
    // answers OtherNumber, so an Audio chunk with a number other than 0 is still reached.
    size_t audioIndex = 0;
    if (FindChunk(file, ChunkType::Audio, 0, audioIndex) == ChunkFound::Absent ||
        !(file.chunks[audioIndex].state & kFixedValid))
        return FileResult::PartNotValid;
    ChunkDescriptor& audio = file.chunks[audioIndex];
    auto created = kernel::File::open(path, kCreateNew);
    if (!created)
        return openFailure(created.error());
    file.data = std::move(*created);
    // Set before the first write, so that a failed write still leads discard to delete the partial
    // file.
    file.createdData = true;
    AudioChunk record = audioChunk(audio);
    std::vector<u8> area = dataFileHeader();
    // The file starts with its header and one zeroed block of bytesPerBlock bytes. The audio
    // record then counts that block as written and moves dataEnd past it, and storeAudioChunk
    // marks the change for the next save.
    area.resize(kDataHeaderBytes + record.bytesPerBlock, 0);
    if (const FileResult result = writeAll(file.data, area); result != FileResult::Ok)
        return result;
    record.dataEnd += static_cast<u32>(area.size());
    record.flags |= kSilenceBlockPresent;
    record.blocksWritten = 1;
    storeAudioChunk(audio, record);
    return FileResult::Ok;
}

FileResult openExistingDataFile(AudioFile& file, const std::string& path)
{
    auto opened = kernel::File::open(path, kOpenExisting);
    if (!opened)
        return openFailure(opened.error());
    file.data = std::move(*opened);
    std::vector<u8> header(kDataHeaderBytes);
    if (const FileResult result = readExactly(file.data, 0, header); result != FileResult::Ok)
        return result;
    return checkDataFileHeader(header);
}

bool selectedForSave(const ChunkDescriptor& chunk, u16 mask)
{
    return std::any_of(kSaveBits.begin(), kSaveBits.end(),
                       [&](const SaveBit& bit) { return bit.type == chunk.type && (mask & bit.bit) != 0; });
}

bool changedInMemory(const ChunkDescriptor& chunk)
{
    // The DataFile chunk has no variable part, so its kVariableChanged bit is not looked at.
    const u8 changed = chunk.type == ChunkType::DataFile ? kFixedChanged : kFixedChanged | kVariableChanged;
    return (chunk.state & changed) != 0;
}

/// For each directory entry, the descriptor that it belongs to: the first entry of each type.
std::vector<ChunkDescriptor*> entryOwners(AudioFile& file, const std::vector<DirectoryEntry>& entries)
{
    // An entry keeps a null owner when it repeats a type, when its type has no descriptor or when
    // the descriptor's fixed part isn't valid. saveFile copies the stored bytes of such entries
    // unchanged.
    std::vector<ChunkDescriptor*> owners(entries.size(), nullptr);
    for (ChunkDescriptor& chunk : file.chunks) {
        const auto first = std::find_if(entries.begin(), entries.end(),
                                        [&](const DirectoryEntry& e) { return e.type == u16(chunk.type); });
        if (first != entries.end() && (chunk.state & kFixedValid))
            owners[size_t(first - entries.begin())] = &chunk;
    }
    return owners;
}

/// Writes the new image beside the file and renames it over the old one, then holds the new one open.
FileResult replaceFile(AudioFile& file, Bytes image)
{
    // The old file stays complete until the rename, and the sync comes before it so that the name
    // doesn't move to data that may not be on disk yet. The lambda gathers the failures so that
    // one place removes the temporary file.
    const std::string temporary = file.name + "$";
    const auto written = [&] {
        auto created =
            kernel::File::open(temporary, {kernel::Access::ReadWrite, kernel::Disposition::Replace});
        if (!created)
            return openFailure(created.error());
        if (const FileResult result = writeAll(*created, image); result != FileResult::Ok)
            return result;
        if (kernel::failed(created->sync()) || kernel::failed(created->close()))
            return FileResult::WriteFailed;
        if (kernel::failed(kernel::renameFile(temporary, file.name, kernel::IfExists::Replace)))
            return FileResult::WriteFailed;
        return FileResult::Ok;
    }();
    if (written != FileResult::Ok) {
        static_cast<void>(kernel::deleteFile(temporary));
        return written;
    }
    auto reopened = kernel::File::open(file.name, kOpenExisting);
    if (!reopened)
        return openFailure(reopened.error());
    // The old handle still refers to the replaced file. Later ReadChunk calls use the new offsets,
    // so they need the handle of the new file.
    file.annotation = std::move(*reopened);
    return FileResult::Ok;
}

FileResult saveFile(AudioFile& file, u16 mask)
{
    // A file that was never saved has no directory to read, so one is made from the descriptors
    // with empty entries that the rewrite loop fills in.
    const bool fresh = !(file.flags & kFileWritten);
    Directory directory;
    if (fresh) {
        directory.header = {kAnnotationKind, 0, kStandardCapacity, file.count, baseName(file.name)};
        for (const ChunkDescriptor& chunk : file.chunks)
            directory.entries.push_back({u16(chunk.type), chunk.number, 0, 0, 0, 0});
    } else if (const FileResult result = readDirectory(file.annotation, directory);
               result != FileResult::Ok) {
        return result;
    }
    const std::vector<ChunkDescriptor*> owners = entryOwners(file, directory.entries);
    std::vector<bool> rewrite(owners.size());
    // The mask can only add chunks to the rewrite. A changed chunk is written even if its bit is
    // missing, so unsaved changes aren't replaced by the old stored bytes.
    for (size_t n = 0; n < owners.size(); ++n)
        rewrite[n] = owners[n] && (fresh || selectedForSave(*owners[n], mask) || changedInMemory(*owners[n]));

    const kernel::Result<u64> oldSize = fresh ? kernel::Result<u64>{u64{0}} : file.annotation.size();
    if (!oldSize)
        return FileResult::ReadFailed;
    ByteWriter out;
    // Keeps room for the full directory capacity, not just the used entries. The header and
    // entries are written over it at the end, once the offsets are known.
    out.fill(kHeaderBytes + size_t{directory.header.capacity} * kEntryBytes);
    // What stays unchanged moves, back to back, behind the directory; the rest follows it.
    for (size_t n = 0; n < owners.size(); ++n) {
        DirectoryEntry& entry = directory.entries[n];
        if (rewrite[n])
            continue;
        // The sum is formed in 64 bits so that it can't wrap: offset 0xFFFFFFF0 plus 0x20 bytes
        // would be 0x10 in 32 bits and pass. The check also comes before the buffer is sized from
        // storedSize.
        if (u64{entry.offset} + entry.storedSize > *oldSize)
            return FileResult::ReadFailed;
        std::vector<u8> bytes(entry.storedSize);
        if (const FileResult result = readExactly(file.annotation, entry.offset, bytes);
            result != FileResult::Ok)
            return result;
        entry.offset = static_cast<u32>(out.size());
        out.writeBytes(bytes);
    }
    for (size_t n = 0; n < owners.size(); ++n) {
        if (!rewrite[n])
            continue;
        const ChunkDescriptor& chunk = *owners[n];
        const u32 inUse = variableInUse(chunk);
        // Taking more bytes than the store holds would be undefined. This also stops a save of a
        // chunk whose variable part was freed while its fixed part still counts entries.
        if (inUse > chunk.variableStore.size())
            return FileResult::WriteFailed;
        const u16 fixedSize = static_cast<u16>(chunk.fixed.size());
        // The stored size is the fixed part plus the bytes in use, without the spare capacity: 100
        // fixed bytes and 1200 in use are stored as 1300. The offset must be taken before the
        // parts are appended.
        directory.entries[n] = {u16(chunk.type), chunk.number,      fixedSize,
                                inUse,           fixedSize + inUse, static_cast<u32>(out.size())};
        out.writeBytes(chunk.fixed);
        out.writeBytes(Bytes{chunk.variableStore}.first(inUse));
    }
    directory.header.endOfData = static_cast<u32>(out.size());
    std::vector<u8> image = out.take();
    // Writes in place over the front of the finished image, so the sizes and offsets behind it
    // don't move.
    ByteWriter front{MutableBytes{image}.first(kHeaderBytes + directory.entries.size() * kEntryBytes)};
    writeHeader(front, directory.header);
    for (const DirectoryEntry& entry : directory.entries)
        writeDirectoryEntry(front, entry);
    if (const FileResult result = replaceFile(file, image); result != FileResult::Ok)
        return result;

    // The descriptors change only after the new file is in place, so a failed write or rename
    // leaves the changed bits set for another try. Chunks that were merely copied get their new
    // entry too, because their offset may have moved.
    for (size_t n = 0; n < owners.size(); ++n) {
        if (!owners[n])
            continue;
        owners[n]->entry = directory.entries[n];
        owners[n]->state |= kChunkListed;
        if (rewrite[n])
            owners[n]->state &= ~(kFixedChanged | kVariableChanged);
    }
    file.flags |= kFileWritten;
    // From here on the files are kept: discard closes them but no longer deletes them.
    file.createdAnnotation = false;
    file.createdData = false;
    return FileResult::Ok;
}

} // namespace

AudioCode AudOpenFile(std::string_view name, u16 openKind, u16 sizeKind, u16 optionalChunks,
                      std::unique_ptr<AudioFile>& fileOut, u32 audioSize, u32 levelSize, u32 pointSize,
                      u32 labelSize)
{
    auto file = std::make_unique<AudioFile>();
    file->name = name;
    // The order is fixed: learnEntrySize takes index 0 as Audio and openData takes index 1 as
    // DataFile.
    file->chunks.push_back({.type = ChunkType::Audio});
    file->chunks.push_back({.type = ChunkType::DataFile});
    for (const OptionalChunk& optional : kOptionalChunks) {
        if (optionalChunks & optional.bit)
            file->chunks.push_back({.type = optional.type});
    }
    file->count = static_cast<u16>(file->chunks.size());

    // A failure in any step goes through abandon, which closes and deletes what this call created.
    // fileOut is assigned at the very end, so the caller's pointer is untouched on failure.
    if (const FileResult result = openAnnotation(*file, OpenKind{openKind}); result != FileResult::Ok)
        return abandon(*file, openCode(result));
    u16 entrySize = kStandardEntrySize;
    if (const FileResult result = learnEntrySize(*file, entrySize); result != FileResult::Ok)
        return abandon(*file, loadCode(result));
    setCapacities(*file, SizeKind{sizeKind}, entrySize, {audioSize, levelSize, pointSize, labelSize});
    for (size_t index = 0; index < file->chunks.size(); ++index) {
        if (const FileResult result = loadChunk(*file, index, entrySize); result != FileResult::Ok)
            return abandon(*file, loadCode(result));
    }
    if (openData(*file) != FileResult::Ok)
        return abandon(*file, AudioCode::DataFileFailed);
    fileOut = std::move(file);
    return AudioCode::Ok;
}

AudioCode AudSaveFile(AudioFile& file, u16 chunkMask)
{
    const FileResult result = saveFile(file, chunkMask);
    if (result == FileResult::Ok)
        return AudioCode::Ok;
    return result == FileResult::NoMemory ? AudioCode::NoFileMemory : AudioCode::SaveFailed;
}

AudioCode AudCloseFile(std::unique_ptr<AudioFile> file)
{
    // Closing doesn't save, so changes since the last AudSaveFile are lost, and files made by this
    // open and never saved are deleted. A null file is accepted.
    if (file) {
        for (size_t index = 0; index < file->chunks.size(); ++index) {
            if (file->chunks[index].buffers & kDataFileOpen)
                static_cast<void>(CloseDataFile(*file, index));
        }
        discard(*file);
    }
    return AudioCode::Ok;
}

// Sets index only for Found. OtherNumber means that the type exists but not with this number, and
// it leaves index as the caller set it.
ChunkFound FindChunk(const AudioFile& file, ChunkType type, u16 number, size_t& index)
{
    ChunkFound found = ChunkFound::Absent;
    for (size_t n = 0; n < file.chunks.size(); ++n) {
        if (file.chunks[n].type != type)
            continue;
        if (file.chunks[n].number == number) {
            index = n;
            return ChunkFound::Found;
        }
        found = ChunkFound::OtherNumber;
    }
    return found;
}

// Runs in a fixed order, allocation before reading, so one call can do both. Reading replaces the
// part's contents from the file and clears its changed bit, which drops unsaved edits. A failure
// in the variable part leaves an already read fixed part valid.
FileResult ReadChunk(u16 flags, AudioFile& file, size_t index)
{
    if (!validIndex(file, index))
        return FileResult::BadIndex;
    ChunkDescriptor& chunk = file.chunks[index];
    if (flags & kAllocateFixed)
        allocateFixed(chunk, chunk.entry.fixedSize);
    // Room for the capacity that the open gave the chunk, which a recording fills up to.
    if (flags & kAllocateVariable)
        allocateVariable(chunk, std::max(chunk.variableSize, chunk.entry.variableSize));
    if (flags & kReadFixed) {
        if (!(chunk.buffers & kFixedAllocated) || chunk.fixed.size() < chunk.entry.fixedSize)
            return FileResult::PartNotValid;
        const MutableBytes target = MutableBytes{chunk.fixed}.first(chunk.entry.fixedSize);
        if (const FileResult result = readExactly(file.annotation, chunk.entry.offset, target);
            result != FileResult::Ok)
            return result;
        chunk.state = (chunk.state & ~kFixedChanged) | kFixedValid;
    }
    if (flags & kReadVariable) {
        if (!(chunk.buffers & kVariableAllocated))
            return FileResult::PartNotValid;
        if (chunk.entry.variableSize > chunk.variableStore.size())
            return FileResult::ReadFailed;
        const MutableBytes target = MutableBytes{chunk.variableStore}.first(chunk.entry.variableSize);
        // The variable part follows the fixed one directly: offset 512 with 100 fixed bytes puts
        // it at 612.
        const u64 position = u64{chunk.entry.offset} + chunk.entry.fixedSize;
        if (const FileResult result = readExactly(file.annotation, position, target);
            result != FileResult::Ok)
            return result;
        chunk.state = (chunk.state & ~kVariableChanged) | kVariableValid;
    }
    return FileResult::Ok;
}

FileResult InitChunk(AudioFile& file, ChunkType type, u16 quality, size_t index)
{
    if (!validIndex(file, index))
        return FileResult::BadIndex;
    ChunkDescriptor& chunk = file.chunks[index];
    if (!(chunk.buffers & kFixedAllocated))
        return FileResult::PartNotValid;
    chunk.type = type;
    // Marked changed because the contents exist only in memory so far. The fixed part must already
    // be allocated, and the copy below is cut to its size.
    chunk.state |= kFixedValid | kFixedChanged | kVariableValid;
    std::fill(chunk.fixed.begin(), chunk.fixed.end(), u8{0});
    const std::vector<u8> named = namedFixedPart(type);
    std::copy_n(named.begin(), std::min(named.size(), chunk.fixed.size()), chunk.fixed.begin());
    if (type == ChunkType::Audio) {
        // An unknown quality leaves the chunk named and nothing more, at format level 0.
        if (const std::optional<Quality> row = findQuality(quality)) {
            writeAudioChunk(chunk.fixed, {.millisecondsPerBlock = row->millisecondsPerBlock,
                                          .bytesPerBlock = row->bytesPerBlock,
                                          .entrySize = kStandardEntrySize,
                                          .flags = kAudioChunkMade,
                                          .content = row->content,
                                          .quality = row->code,
                                          .formatLevel = 1});
        }
    } else if (type == ChunkType::DataFile) {
        chunk.state &= ~kVariableValid;
        writeDataFileChunk(chunk.fixed, {});
    }
    return FileResult::Ok;
}

FileResult OpenDataFile(u16 flags, AudioFile& file, size_t index)
{
    if (!validIndex(file, index))
        return FileResult::BadIndex;
    ChunkDescriptor& chunk = file.chunks[index];
    if (chunk.type != ChunkType::DataFile)
        return FileResult::NotDataChunk;
    // Any flag value other than kOpenDataFile creates the file. Opening an existing one needs a
    // chunk that the directory lists.
    const bool create = flags != kOpenDataFile;
    if (!create && !(chunk.state & kChunkListed))
        return FileResult::NoDataChunk;
    if (!(chunk.buffers & kFixedAllocated) || !(chunk.state & kFixedValid))
        return FileResult::PartNotValid;
    if (chunk.buffers & kDataFileOpen)
        return FileResult::Ok;
    // The data file is found by the annotation's present name, never by the name that the chunk stored.
    const std::string path = dataFileName(file.name);
    // Stored before the attempt because discard deletes by this name if the creation succeeds and
    // a later step fails.
    file.dataName = path;
    if (const FileResult result = create ? makeDataFile(file, path) : openExistingDataFile(file, path);
        result != FileResult::Ok)
        return result;
    DataFileChunk record = readDataFileChunk(chunk.fixed);
    record.dataName = path;
    record.handle = static_cast<i16>(file.data.handle());
    writeDataFileChunk(chunk.fixed, record);
    // Set last, so a failed open isn't taken for an open data file. A repeated call after success
    // returns Ok early and changes nothing.
    chunk.buffers |= kDataFileOpen;
    return FileResult::Ok;
}

FileResult CloseDataFile(AudioFile& file, size_t index)
{
    if (!validIndex(file, index))
        return FileResult::BadIndex;
    ChunkDescriptor& chunk = file.chunks[index];
    if (chunk.type != ChunkType::DataFile)
        return FileResult::NotDataChunk;
    if (!(chunk.buffers & kDataFileOpen))
        return FileResult::DataNotOpen;
    // The flag and the stored handle are cleared before the close, so the chunk counts as closed
    // even when the close itself fails.
    chunk.buffers &= ~kDataFileOpen;
    writeDataHandle(chunk, 0);
    return kernel::failed(file.data.close()) ? FileResult::DataCloseFailed : FileResult::Ok;
}

FileResult FreeChunkParts(u16 flags, AudioFile& file, size_t index)
{
    if (!validIndex(file, index))
        return FileResult::BadIndex;
    ChunkDescriptor& chunk = file.chunks[index];
    // Without kFreeChanged a chunk with unsaved changes is kept whole, and the result is still Ok.
    if (!(flags & kFreeChanged) && changedInMemory(chunk))
        return FileResult::Ok;
    if (chunk.buffers & kVariableAllocated) {
        // Checked before anything is freed, so NotOwned leaves both parts in place.
        if (chunk.prefix.ownerMark != kOwnedByLayer)
            return FileResult::NotOwned;
        chunk.variableStore = {};
        chunk.prefix = {};
        chunk.buffers &= ~kVariableAllocated;
        chunk.state &= ~(kVariableValid | kVariableChanged);
    }
    if (!(flags & kFreeVariableOnly)) {
        chunk.fixed = {};
        chunk.buffers &= ~kFixedAllocated;
        chunk.state &= ~(kFixedValid | kFixedChanged);
    }
    return FileResult::Ok;
}

AudioChunk audioChunk(const ChunkDescriptor& chunk)
{
    return readAudioChunk(chunk.fixed);
}

// Callers change a record by reading it, editing the copy and storing it here. The changed bit
// makes the next save write the chunk whatever its mask says.
void storeAudioChunk(ChunkDescriptor& chunk, const AudioChunk& record)
{
    writeAudioChunk(chunk.fixed, record);
    chunk.state |= kFixedChanged;
}

ListChunk listChunk(const ChunkDescriptor& chunk)
{
    return readListChunk(chunk.fixed);
}

void storeListChunk(ChunkDescriptor& chunk, const ListChunk& record)
{
    writeListChunk(chunk.fixed, chunk.type, record);
    chunk.state |= kFixedChanged;
}

DataFileChunk dataFileChunk(const ChunkDescriptor& chunk)
{
    return readDataFileChunk(chunk.fixed);
}

void storeDataFileChunk(ChunkDescriptor& chunk, const DataFileChunk& record)
{
    writeDataFileChunk(chunk.fixed, record);
    chunk.state |= kFixedChanged;
}

// Computes the used bytes from the counts in the fixed part, so that part must be valid. The
// result can be less than the capacity in variableSize: 300 blocks with 4-byte entries use 1200
// bytes however large the store is.
u32 variableInUse(const ChunkDescriptor& chunk)
{
    switch (chunk.type) {
    case ChunkType::Audio: {
        const AudioChunk record = audioChunk(chunk);
        return u32{record.blockCount} * record.entrySize;
    }
    case ChunkType::DataFile:
        return 0;
    default:
        return u32{listChunk(chunk).count} * chunkKind(chunk.type).entryBytes;
    }
}

} // namespace lumaris::audio
