// The annotation file layer against real files: what it writes, what it makes of damaged files, and that
// a save that fails at any write leaves the old file as it was.
#include "audio/file/audio_file.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "tests/support/helper_process.h"

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace lumaris::audio {
namespace {

using kernel::testing::Fault;
using kernel::testing::FaultAction;

// The directory part matters too: the fault tests match files by the path part NOTES, so both
// files of the pair must stay under it.
constexpr const char* kMemo = "C:\\NOTES\\MEMO._AU";
constexpr const char* kMemoData = "C:\\NOTES\\MEMO._AD";
constexpr u16 kBlocks = 50;
// The chunks follow the directory without gaps: the index at 800 takes 64 + 50 * 3 = 214 bytes,
// the data chunk at 1014 takes 112, the levels at 1126 take 32 + 50 = 82, and the file ends at
// 1208. A change to kBlocks moves every one of these except kAudioAt.
constexpr size_t kAudioAt = 800;
constexpr size_t kDataChunkAt = 1014;
constexpr size_t kLevelsAt = 1126;
constexpr size_t kMemoSize = 1208;

// A file that cannot be read gives the text "(missing)", so a comparison with the expected bytes
// fails instead of the test stopping here.
std::string contents(std::string_view path)
{
    return kernel::readWholeFile(path).valueOr("(missing)");
}

// Writes the low byte first, so 0x0500 with width 2 becomes 00 05. The string must already reach
// offset + width, since indexing does not extend it, and width must not exceed 4, the bytes in a
// u32.
void put(std::string& bytes, size_t offset, u32 value, size_t width)
{
    for (size_t n = 0; n < width; ++n)
        bytes[offset + n] = static_cast<char>(value >> (8 * n));
}

// The inverse of put: it starts at the highest byte and shifts each lower one in. The cast to u8
// is needed because char may be signed, and a byte such as 0x88 would otherwise spread its sign
// over the upper bits.
u32 get(const std::string& bytes, size_t offset, size_t width)
{
    u32 value = 0;
    for (size_t n = width; n-- > 0;)
        value = value << 8 | static_cast<u8>(bytes[offset + n]);
    return value;
}

size_t entryAt(size_t index)
{
    return kHeaderBytes + index * kEntryBytes;
}

// A refused open is reported with its path but does not end the test, because a fatal assertion
// cannot be used in a function that returns a value. Callers get the pointer as it is and have to
// check it before use.
std::unique_ptr<AudioFile> open(std::string_view name, u16 kind, u16 optional = kWithLevels,
                                SizeKind sizes = SizeKind::Standard)
{
    std::unique_ptr<AudioFile> file;
    EXPECT_EQ(AudOpenFile(name, kind, u16(sizes), optional, file), AudioCode::Ok) << name;
    return file;
}

/// As a recording leaves the chunks: `blocks` index entries one block apart, and a level byte each.
void record(AudioFile& file, u16 blocks)
{
    ChunkDescriptor& audio = file.chunks[0];
    // This is a decoded value, not a view: the changes below reach the descriptor only through
    // storeAudioChunk.
    AudioChunk chunk = audioChunk(audio);
    ByteWriter index{MutableBytes{audio.variableStore}};
    // Each entry takes three bytes. With dataEnd 1160 and blocks of 1128 bytes, the first entries
    // are 1160, 2288 and 3416. No samples are written and dataEnd stays put, so only the index
    // grows.
    for (u16 n = 0; n < blocks; ++n)
        index.writeU24(chunk.dataEnd + u32{n} * chunk.bytesPerBlock);
    chunk.blockCount = blocks;
    chunk.duration = u32{blocks} * chunk.millisecondsPerBlock;
    storeAudioChunk(audio, chunk);
    // Marks the variable part as changed, which the save relies on to tell a chunk with new
    // contents from one it can carry over.
    audio.state |= kVariableChanged;
    // A file opened without levels has no such chunk to find here, so its index can grow while the
    // stored levels keep their old count.
    for (ChunkDescriptor& levels : file.chunks) {
        if (levels.type != ChunkType::Levels)
            continue;
        // The values wrap at 16, so entry 17 holds 1; the read-back test checks exactly that one.
        for (u16 n = 0; n < blocks; ++n)
            levels.variableStore.at(n) = static_cast<u8>(n % 16);
        storeListChunk(levels, {0, blocks});
        levels.state |= kVariableChanged;
    }
}

void makeMemo(u16 optional = kWithLevels)
{
    // The result is ignored because the directory may exist already; if it is really absent, the
    // open below reports it.
    static_cast<void>(kernel::makeDirectories("C:\\NOTES"));
    auto file = open(kMemo, u16(OpenKind::Create), optional);
    // A fatal assertion leaves only this helper, not the test that called it, so the caller
    // carries on even if no memo was made.
    ASSERT_TRUE(file);
    record(*file, kBlocks);
    // The save has to come before the close, since closing a new annotation that was never saved
    // deletes both of its files.
    ASSERT_EQ(AudSaveFile(*file, 0), AudioCode::Ok);
    AudCloseFile(std::move(file));
}

TEST(AnnotationFile, NewFileHasItsLayoutAndReadsBack)
{
    makeMemo();
    const std::string memo = contents(kMemo);
    ASSERT_EQ(memo.size(), kMemoSize);
    // The lengths are given explicitly here and below because the expected bytes contain zeros, at
    // which a plain C string would end.
    EXPECT_EQ(memo.substr(0, 8), std::string("+R+P+T+\0", 8));
    EXPECT_EQ(get(memo, 10, 2), 0x0500u);
    EXPECT_EQ(get(memo, 12, 4), kMemoSize);
    // Offset 20 holds how many entries the directory has room for and offset 22 how many are used.
    EXPECT_EQ(get(memo, 20, 2), 20u);
    EXPECT_EQ(get(memo, 22, 2), 3u);
    // The header keeps the path without its extension: 13 characters and the closing zero.
    EXPECT_EQ(memo.substr(36, 14), std::string("C:\\NOTES\\MEMO\0", 14));
    // Index, data chunk, levels: each with its type, fixed and variable size, stored size and offset.
    const struct {
        u32 type, fixed, variable, offset;
    } kEntries[] = {{0x0500, 64, 150, kAudioAt}, {0x8500, 112, 0, kDataChunkAt}, {0x0501, 32, 50, kLevelsAt}};
    for (size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(get(memo, entryAt(n), 2), kEntries[n].type);
        EXPECT_EQ(get(memo, entryAt(n) + 6, 2), kEntries[n].fixed);
        EXPECT_EQ(get(memo, entryAt(n) + 8, 4), kEntries[n].variable);
        EXPECT_EQ(get(memo, entryAt(n) + 12, 4), kEntries[n].fixed + kEntries[n].variable);
        EXPECT_EQ(get(memo, entryAt(n) + 20, 4), kEntries[n].offset);
    }
    // The 17 unused entries, from the fourth to the twentieth, must be zero right up to the first
    // chunk.
    EXPECT_EQ(memo.substr(entryAt(3), kAudioAt - entryAt(3)), std::string(kAudioAt - entryAt(3), '\0'));
    EXPECT_EQ(memo.substr(kAudioAt, 8), std::string("AUDIO  \0", 8));
    EXPECT_EQ(memo.substr(kDataChunkAt, 8), std::string("ESCAPE \0", 8));
    EXPECT_EQ(memo.substr(kDataChunkAt + 28, 18), std::string("C:\\NOTES\\MEMO._AD\0", 18));
    EXPECT_EQ(memo.substr(kLevelsAt, 8), std::string("AUDVOL \0", 8));
    // The first index entry names the first block behind the silence block, low byte first.
    EXPECT_EQ(memo.substr(kAudioAt + 64, 3), std::string("\x88\x04\x00", 3));

    const std::string data = contents(kMemoData);
    // A new data file holds its 32-byte header and one silence block of 1128 bytes, hence 1160
    // bytes.
    ASSERT_EQ(data.size(), 32u + 1128);
    // The last two bytes are the file kind at offset 10, here 0x8000 where the annotation file has
    // 0x0500. Everything behind them, silence included, is zero.
    EXPECT_EQ(data.substr(0, 12), std::string("+R+P+T+\0\0\0\0\x80", 12));
    EXPECT_EQ(data.find_first_not_of('\0', 12), std::string::npos);

    // AsStored sizes the parts by what the file holds, so the index below comes back with 150
    // bytes rather than the 18,000 a new file gets.
    auto file = open(kMemo, u16(OpenKind::Existing), kWithLevels, SizeKind::AsStored);
    ASSERT_TRUE(file);
    const AudioChunk audio = audioChunk(file->chunks[0]);
    EXPECT_EQ(audio.millisecondsPerBlock, 100);
    EXPECT_EQ(audio.bytesPerBlock, 1128);
    EXPECT_EQ(audio.blockCount, kBlocks);
    EXPECT_EQ(audio.entrySize, 3);
    // Only the silence block counts as written, because record added index entries without any
    // sample data; dataEnd stays at 1160 for the same reason.
    EXPECT_EQ(audio.blocksWritten, 1);
    EXPECT_EQ(audio.dataEnd, 32u + 1128);
    EXPECT_EQ(audio.flags, kAudioChunkMade | kSilenceBlockPresent);
    EXPECT_EQ(audio.content, kContentSampled);
    EXPECT_EQ(audio.quality, 1);
    EXPECT_EQ(audio.formatLevel, 1);
    EXPECT_EQ(file->chunks[0].variableSize, 150u);
    EXPECT_EQ(listChunk(file->chunks[2]).count, kBlocks);
    EXPECT_EQ(file->chunks[2].variableStore[17], 1);
    EXPECT_TRUE(file->chunks[1].buffers & kDataFileOpen);
}

TEST(AnnotationFile, OpenKindsAndCloseOfAnUnsavedFile)
{
    static_cast<void>(kernel::makeDirectories("C:\\NOTES"));
    std::unique_ptr<AudioFile> file;
    EXPECT_EQ(AudOpenFile(kMemo, u16(OpenKind::Existing), 0, 0, file), AudioCode::FileNotFound);
    // An open that finds no annotation must not leave a new data file behind.
    EXPECT_FALSE(kernel::pathExists(kMemoData));

    file = open(kMemo, u16(OpenKind::CreateOrOpen));
    ASSERT_TRUE(file);
    EXPECT_TRUE(kernel::pathExists(kMemo));
    EXPECT_TRUE(kernel::pathExists(kMemoData));
    // At three bytes an entry this is room for 6,000 blocks, or 600 seconds at 100 milliseconds
    // each.
    EXPECT_EQ(file->chunks[0].variableSize, 18'000u);
    // Neither file has been saved, so the close takes both away again; the close further down, on
    // a memo that was saved before, must leave it at its full size.
    AudCloseFile(std::move(file));
    EXPECT_FALSE(kernel::pathExists(kMemo));
    EXPECT_FALSE(kernel::pathExists(kMemoData));

    makeMemo();
    EXPECT_EQ(AudOpenFile(kMemo, u16(OpenKind::Create), 0, 0, file), AudioCode::FileExists);
    file = open(kMemo, u16(OpenKind::CreateOrOpen));
    ASSERT_TRUE(file);
    EXPECT_EQ(audioChunk(file->chunks[0]).blockCount, kBlocks);
    AudCloseFile(std::move(file));
    EXPECT_EQ(contents(kMemo).size(), kMemoSize);

    // A new annotation whose data file is somebody else's: the open fails and removes only what it made.
    ASSERT_FALSE(kernel::failed(kernel::writeWholeFile("C:\\NOTES\\OTHER._AD", "theirs")));
    EXPECT_EQ(AudOpenFile("C:\\NOTES\\OTHER._AU", u16(OpenKind::Create), 0, 0, file),
              AudioCode::DataFileFailed);
    EXPECT_FALSE(kernel::pathExists("C:\\NOTES\\OTHER._AU"));
    EXPECT_EQ(contents("C:\\NOTES\\OTHER._AD"), "theirs");
}

TEST(AnnotationFile, DamagedFilesGiveTheirCodes)
{
    makeMemo();
    const std::string good = contents(kMemo);
    const std::string goodData = contents(kMemoData);
    // Each case damages copies of a good pair. Where a size or count is wrong, it is often by the
    // least step: 21 entries used of 20, or 51 blocks in an index of 50. The chunk moved to 1200
    // would end at 1312, beyond 1208. The offset 0xFFFFFFF0 plus 82 stored bytes wraps to 66 in 32
    // bits, so a bounds check summing in that width would take it for a place inside the file.
    const struct {
        const char* what;
        std::function<void(std::string& memo, std::string& data)> damage;
        AudioCode expected;
    } kCases[] = {
        {"magic", [](std::string& memo, std::string&) { memo[1] = 'X'; }, AudioCode::FileNotOpened},
        {"file kind", [](std::string& memo, std::string&) { put(memo, 10, 0x8000, 2); },
         AudioCode::FileNotOpened},
        {"short header", [](std::string& memo, std::string&) { memo.resize(100); }, AudioCode::FileNotOpened},
        {"short directory", [](std::string& memo, std::string&) { memo.resize(200); },
         AudioCode::FileNotOpened},
        {"used above capacity", [](std::string& memo, std::string&) { put(memo, 22, 21, 2); },
         AudioCode::FileNotOpened},
        {"short fixed part", [](std::string& memo, std::string&) { put(memo, entryAt(0) + 6, 40, 2); },
         AudioCode::ChunkNotRead},
        {"sizes that do not add up",
         [](std::string& memo, std::string&) { put(memo, entryAt(2) + 12, 90, 4); }, AudioCode::ChunkNotRead},
        {"levels above the capacity",
         [](std::string& memo, std::string&) {
             put(memo, entryAt(2) + 8, 7000, 4);
             // The stored size moves along, 32 + 7000, so that the entry still adds up. The limit
             // is 6,000 levels, one for each three-byte entry in 18,000 bytes of index.
             put(memo, entryAt(2) + 12, 7032, 4);
         },
         AudioCode::ChunkNotRead},
        {"index above the capacity",
         [](std::string& memo, std::string&) {
             // One entry more than the index may hold: 6,001 * 3 = 18,003, with 64 fixed bytes
             // making 18,067.
             put(memo, entryAt(0) + 8, 18'003, 4);
             put(memo, entryAt(0) + 12, 18'067, 4);
         },
         AudioCode::ChunkNotRead},
        {"a chunk past the end", [](std::string& memo, std::string&) { put(memo, entryAt(1) + 20, 1200, 4); },
         AudioCode::ChunkNotRead},
        {"an offset far past the end",
         [](std::string& memo, std::string&) { put(memo, entryAt(2) + 20, 0xFFFFFFF0, 4); },
         AudioCode::ChunkNotRead},
        {"more blocks than the index holds",
         [](std::string& memo, std::string&) { put(memo, kAudioAt + 28, 51, 2); }, AudioCode::ChunkNotRead},
        {"more levels than the part holds",
         [](std::string& memo, std::string&) { put(memo, kLevelsAt + 16, 51, 2); }, AudioCode::ChunkNotRead},
        {"entry size 0", [](std::string& memo, std::string&) { put(memo, kAudioAt + 30, 0, 2); },
         AudioCode::ChunkNotRead},
        {"entry size 5", [](std::string& memo, std::string&) { put(memo, kAudioAt + 30, 5, 2); },
         AudioCode::ChunkNotRead},
        {"data file magic", [](std::string&, std::string& data) { data[0] = '-'; },
         AudioCode::DataFileFailed},
        {"short data file", [](std::string&, std::string& data) { data.resize(20); },
         AudioCode::DataFileFailed},
    };
    for (const auto& each : kCases) {
        SCOPED_TRACE(each.what);
        std::string memo = good;
        std::string data = goodData;
        each.damage(memo, data);
        ASSERT_FALSE(kernel::failed(kernel::writeWholeFile(kMemo, memo)));
        ASSERT_FALSE(kernel::failed(kernel::writeWholeFile(kMemoData, data)));
        std::unique_ptr<AudioFile> file;
        EXPECT_EQ(AudOpenFile(kMemo, u16(OpenKind::Existing), u16(SizeKind::AtLeast), kWithLevels, file),
                  each.expected);
        // A refused open hands out no object and, as the next two checks show, neither repairs nor
        // deletes what it found.
        EXPECT_FALSE(file);
        EXPECT_EQ(contents(kMemo), memo);
        EXPECT_EQ(contents(kMemoData), data);
    }
    // The good annotation goes back first, so that the absent data file is the only thing wrong
    // and its code differs from the FileNotFound of an absent annotation.
    ASSERT_FALSE(kernel::failed(kernel::writeWholeFile(kMemo, good)));
    ASSERT_FALSE(kernel::failed(kernel::deleteFile(kMemoData)));
    std::unique_ptr<AudioFile> file;
    EXPECT_EQ(AudOpenFile(kMemo, u16(OpenKind::Existing), 0, kWithLevels, file), AudioCode::DataFileFailed);
}

TEST(AnnotationFile, SavesKeepChunksThatWereNotLoaded)
{
    makeMemo(kWithLevels | kWithPoints | kWithLabels);
    {
        auto file = open(kMemo, u16(OpenKind::Existing), kWithLevels | kWithPoints | kWithLabels);
        ASSERT_TRUE(file);
        // Two points of 76 bytes each, and below one label of 12; the stores have spare room, so
        // the counts set by storeListChunk decide how much is saved.
        for (size_t n = 0; n < 2 * 76; ++n)
            file->chunks[3].variableStore[n] = static_cast<u8>(n);
        storeListChunk(file->chunks[3], {0, 2});
        for (size_t n = 0; n < 12; ++n)
            file->chunks[4].variableStore[n] = static_cast<u8>(0xA0 + n);
        storeListChunk(file->chunks[4], {0, 1});
        // Unlike record, the test sets no state bits for these two chunks itself; the flags name
        // them to the save.
        ASSERT_EQ(AudSaveFile(*file, kSavePoints | kSaveLabels), AudioCode::Ok);
        AudCloseFile(std::move(file));
    }
    const std::string before = contents(kMemo);

    // Opened without levels, points and labels; the index gains a block and is saved twice.
    auto file = open(kMemo, u16(OpenKind::Existing), 0);
    ASSERT_TRUE(file);
    record(*file, kBlocks + 1);
    ASSERT_EQ(AudSaveFile(*file, kSaveAudio), AudioCode::Ok);
    const std::string once = contents(kMemo);
    ASSERT_EQ(AudSaveFile(*file, 0), AudioCode::Ok);
    const std::string twice = contents(kMemo);
    AudCloseFile(std::move(file));

    // The unchanged chunks lie behind the directory in directory order, the index behind them.
    const size_t kStays = 112 + (32 + 50) + (32 + 152) + (32 + 12);
    EXPECT_EQ(once.size(), kAudioAt + kStays + 64 + 153);
    EXPECT_EQ(get(once, entryAt(0) + 20, 4), kAudioAt + kStays);
    EXPECT_EQ(get(once, entryAt(1) + 20, 4), kAudioAt);
    // Starts at 1 because the index is the chunk that changed; the other four may move but must
    // keep every stored byte, though three of them were never loaded.
    for (size_t n = 1; n < 5; ++n) {
        SCOPED_TRACE(n);
        const size_t was = get(before, entryAt(n) + 20, 4);
        const size_t is = get(once, entryAt(n) + 20, 4);
        const size_t stored = get(before, entryAt(n) + 12, 4);
        EXPECT_EQ(once.substr(is, stored), before.substr(was, stored));
    }
    // Nothing changed for the second save, so everything now lies in directory order.
    ASSERT_EQ(twice.size(), once.size());
    // Walks the chunks as the directory lists them, each starting where the last ended: 800, 1017,
    // 1129, 1211 and 1395, ending at 1439.
    size_t next = kAudioAt;
    for (size_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        const size_t stored = get(once, entryAt(n) + 12, 4);
        EXPECT_EQ(get(twice, entryAt(n) + 20, 4), next);
        EXPECT_EQ(twice.substr(next, stored), once.substr(get(once, entryAt(n) + 20, 4), stored));
        next += stored;
    }

    file = open(kMemo, u16(OpenKind::Existing), kWithLevels | kWithPoints | kWithLabels);
    ASSERT_TRUE(file);
    EXPECT_EQ(audioChunk(file->chunks[0]).blockCount, kBlocks + 1);
    EXPECT_EQ(listChunk(file->chunks[3]).count, 2);
    EXPECT_EQ(file->chunks[3].variableStore[151], 151);
    EXPECT_EQ(file->chunks[4].variableStore[11], 0xAB);
}

TEST(AnnotationFile, CapacitiesAndRepeatedTypes)
{
    makeMemo();
    std::unique_ptr<AudioFile> file;
    ASSERT_EQ(AudOpenFile(kMemo, u16(OpenKind::Existing), u16(SizeKind::AtLeast), kWithLevels, file, 300, 10),
              AudioCode::Ok);
    // The 300 bytes asked for exceed the 150 stored, so the request wins. They hold 100 entries,
    // which gives the levels 100 bytes.
    EXPECT_EQ(file->chunks[0].variableSize, 300u);
    EXPECT_EQ(file->chunks[2].variableSize, 100u) << "a level byte for every index entry";
    AudCloseFile(std::move(file));
    ASSERT_EQ(AudOpenFile(kMemo, u16(OpenKind::Existing), u16(SizeKind::AtLeast), kWithLevels, file, 99'999),
              AudioCode::Ok);
    // A request above the limit is cut to it and is not an error.
    EXPECT_EQ(file->chunks[0].variableSize, 18'000u);
    AudCloseFile(std::move(file));

    // A fourth entry repeats the levels' type with another count: the first one counts.
    std::string memo = contents(kMemo);
    memo.replace(entryAt(3), kEntryBytes, memo.substr(entryAt(2), kEntryBytes));
    put(memo, 22, 4, 2);
    // Pointing the copy at the data chunk makes the bytes where its count would be read differ
    // from those of the real levels, so using the wrong entry shows in the count or the offset.
    put(memo, entryAt(3) + 20, kDataChunkAt, 4);
    ASSERT_FALSE(kernel::failed(kernel::writeWholeFile(kMemo, memo)));
    file = open(kMemo, u16(OpenKind::Existing));
    ASSERT_TRUE(file);
    EXPECT_EQ(listChunk(file->chunks[2]).count, kBlocks);
    EXPECT_EQ(file->chunks[2].entry.offset, kLevelsAt);
}

TEST(AnnotationFile, LongPathsAreKeptWholeAndStoredCut)
{
    // The directory alone is 153 characters, longer than either stored name field can take.
    const std::string directory = "C:\\" + std::string(150, 'D');
    ASSERT_FALSE(kernel::failed(kernel::makeDirectories(directory)));
    const std::string name = directory + "\\MEMO._AU";
    auto file = open(name, u16(OpenKind::Create));
    ASSERT_TRUE(file);
    // The object in memory keeps the full path; only the copies in the file are cut, to 123
    // characters in the header and 63 in the data chunk.
    EXPECT_EQ(file->dataName, directory + "\\MEMO._AD");
    ASSERT_EQ(AudSaveFile(*file, 0), AudioCode::Ok);
    AudCloseFile(std::move(file));
    const std::string memo = contents(name);
    EXPECT_EQ(memo.substr(36, 123), name.substr(0, 123));
    EXPECT_EQ(memo[36 + 123], '\0');
    // That this open succeeds shows that the data file is found from the path given, not from the
    // stored name, which here is cut off inside the directory.
    EXPECT_EQ(dataFileChunk(open(name, u16(OpenKind::Existing))->chunks[1]).dataName, name.substr(0, 63));

    file = open(directory + "\\SCRAP._AU", u16(OpenKind::Create));
    ASSERT_TRUE(file);
    // Removing the unsaved pair also needs the whole paths; a cut name would leave the files
    // behind.
    AudCloseFile(std::move(file));
    EXPECT_FALSE(kernel::pathExists(directory + "\\SCRAP._AU"));
    EXPECT_FALSE(kernel::pathExists(directory + "\\SCRAP._AD"));
}

TEST(AnnotationFile, NamesOfTheDataFileAndTheHeader)
{
    // The extension ._AU keeps its first two characters and ends in D, while those of one or four
    // letters, or none, give .AD. A dot before the last separator belongs to a directory and is no
    // extension, with either kind of slash.
    const struct {
        const char* annotation;
        const char* data;
        const char* base;
    } kCases[] = {
        {"C:\\NOTES\\MEMO._AU", "C:\\NOTES\\MEMO._AD", "C:\\NOTES\\MEMO"},
        {"C:\\NOTES\\MEMO.X", "C:\\NOTES\\MEMO.AD", "C:\\NOTES\\MEMO"},
        {"C:\\NOTES\\MEMO.LONG", "C:\\NOTES\\MEMO.AD", "C:\\NOTES\\MEMO"},
        {"C:\\NOTES\\MEMO", "C:\\NOTES\\MEMO.AD", "C:\\NOTES\\MEMO"},
        {"C:\\NO.TES\\MEMO", "C:\\NO.TES\\MEMO.AD", "C:\\NO.TES\\MEMO"},
        {"C:/NO.TES/MEMO", "C:/NO.TES/MEMO.AD", "C:/NO.TES/MEMO"},
    };
    for (const auto& each : kCases) {
        EXPECT_EQ(dataFileName(each.annotation), each.data);
        EXPECT_EQ(baseName(each.annotation), each.base);
    }
}

/// Adds five blocks and saves, killed at the given write of the save when there is one.
HELPER_PROCESS(saveDying)
{
    // Has to come first, so that the helper opens the same files its parent made.
    kernel::attachToMachine();
    auto file = open(kMemo, u16(OpenKind::Existing));
    record(*file, kBlocks + 5);
    if (!arguments.empty()) {
        // Armed only after the open and the recording, so that call 1 is the first matching call
        // of the save. The test raises the number from run to run to reach each later one.
        kernel::testing::injectFault(Fault{
            .action = FaultAction::Die, .atCall = u32(std::stoul(arguments.at(0))), .pathPart = "NOTES"});
    }
    const AudioCode saved = AudSaveFile(*file, 0);
    AudCloseFile(std::move(file));
    // A killed helper never gets here, so the parent reads "saved" or "failed" only from one that
    // lived through the save.
    test::tellParent(saved == AudioCode::Ok ? "saved" : "failed");
    return 0;
}

TEST(AnnotationFile, AKillAtAnyWriteOfASaveLeavesTheOldFileOrTheNew)
{
    makeMemo();
    const std::string old = contents(kMemo);
    // A run without arguments saves undisturbed and supplies the reference for the new contents.
    // This works because record sets the count to 55 rather than adding to it, so each run from
    // the old file aims at the same bytes.
    ASSERT_EQ(test::Process::helper("saveDying").readLine(), "saved");
    const std::string saved = contents(kMemo);
    ASSERT_NE(saved, old);
    for (u32 at = 1;; ++at) {
        SCOPED_TRACE(at);
        // Starts each round from the old annotation, as an earlier kill may have come after the
        // new one was in place.
        ASSERT_FALSE(kernel::failed(kernel::writeWholeFile(kMemo, old)));
        auto saver = test::Process::helper("saveDying", {std::to_string(at)});
        const std::string said = saver.readLine();
        const int exitCode = saver.wait();
        kernel::testing::clearFault();
        const std::string left = contents(kMemo);
        // Comparing whole contents rules out any mixture of the two, and the open after it shows
        // that the survivor is usable too.
        EXPECT_TRUE(left == old || left == saved);
        EXPECT_TRUE(open(kMemo, u16(OpenKind::Existing)));
        // Exit code 0 means the fault number lay beyond the last matching call, so every earlier
        // one has been tried. Ending only above 3 proves that at least three kills took place, and
        // keeps the test from passing without any.
        if (exitCode == 0) {
            EXPECT_EQ(said, "saved");
            EXPECT_GT(at, 3u) << "the save was killed at too few of its writes";
            break;
        }
    }
}

TEST(AnnotationFile, AFailedSaveLeavesTheOldFileWhole)
{
    makeMemo();
    const std::string old = contents(kMemo);
    for (const FaultAction action : {FaultAction::DiskFull, FaultAction::Fail}) {
        // Counts upwards until a save passes without reaching its fault, which covers every
        // matching call however many the save makes.
        for (u32 at = 1;; ++at) {
            SCOPED_TRACE(testing::Message()
                         << (action == FaultAction::Fail ? "failing" : "full") << " at " << at);
            auto file = open(kMemo, u16(OpenKind::Existing));
            ASSERT_TRUE(file);
            record(*file, kBlocks + 5);
            kernel::testing::injectFault(Fault{.action = action, .atCall = at, .pathPart = "NOTES"});
            const AudioCode saved = AudSaveFile(*file, 0);
            // Read before clearFault and kept for the end of the round. Clearing comes before the
            // close and the checks, so that these cannot run into the fault themselves.
            const bool happened = kernel::testing::faultHappened();
            kernel::testing::clearFault();
            AudCloseFile(std::move(file));
            // A fault where the save needs no space is no failure: the file is then wholly new.
            if (saved == AudioCode::Ok) {
                // Five more blocks add 5 * 3 bytes of index and 5 levels: 1208 + 20 = 1228.
                EXPECT_EQ(contents(kMemo).size(), kMemoSize + 5 * 3 + 5);
                // Puts the old annotation back, since the next round may fail and is then compared
                // with it.
                ASSERT_FALSE(kernel::failed(kernel::writeWholeFile(kMemo, old)));
            } else {
                EXPECT_EQ(saved, AudioCode::SaveFailed);
                EXPECT_EQ(contents(kMemo), old);
            }
            // Besides keeping the contents, a save must leave no working file behind, whether it
            // failed or not. Sorting makes the comparison independent of the listing order.
            std::vector<std::string> left = *kernel::listDirectory("C:\\NOTES");
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, (std::vector<std::string>{"MEMO._AD", "MEMO._AU"}));
            if (!happened)
                break;
            // An outright failure must always reach the caller; only a full disk may strike a call
            // that needs no space and let the save succeed.
            EXPECT_TRUE(saved != AudioCode::Ok || action == FaultAction::DiskFull);
        }
    }
}

} // namespace
} // namespace lumaris::audio
