// The stored form of QORNTIFF's documents, what it reads of others' files, and its shared tables.

#include "access/normalized_page.h"
#include "access/tests/modca_samples.h"
#include "access/tests/tiff_file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "tests/support/helper_process.h"

namespace lumaris::test {
namespace {

using Tiff = StoreMachine;

constexpr u32 kFirstBlock = 8;
// 2 bytes of count and 14 entries of 12 bytes reach 170, where the next directory's offset stands.
// Then come 4 bytes for it, two resolutions of 8 bytes and a colour map of 768 * 2 = 1536, which
// makes 1726.
constexpr u32 kBlockSize = 1726;
constexpr u32 kNextIfd = 170;

/// Where the value of a block's n-th entry lies, counted from 1.
constexpr u32 valueOf(u32 entry, u32 block = kFirstBlock)
{
    // An entry is a 2-byte tag, a 2-byte type, a 4-byte count and then the value, 8 bytes in.
    // Entry 2 of the first block thus has its value at 8 + 2 + 12 + 8 = 30. Taking off 4 gives its
    // count, and taking off 8 its tag.
    return block + 2 + (entry - 1) * 12 + 8;
}

u32 wordAt(const FileBytes& file, size_t offset)
{
    return ByteReader{slice(file, offset, 4)}.readU32();
}

imaging::Raster palettePels()
{
    imaging::Raster pels = samplePels(1, {5, 3, 8});
    // Blue rises, red falls and green stays the same, so an exchange of colours or a reversed
    // table would show.
    for (u32 entry = 0; entry < 256; ++entry)
        pels.table.push_back({.blue = u8(entry), .green = 7, .red = u8(255 - entry)});
    return pels;
}

// Gives the code of the open if that fails, else that of the get, so a test need not know which of
// the two refuses a file.
Code getFirstPage(const FileBytes& file)
{
    Document document;
    if (document.open(storeBytes(kTiffClass, file), OpenMode::Read) == Code::Ok)
        document.get(1);
    return document.status.usReturnCode;
}

TEST_F(Tiff, APageIsAFixedBlockAtAnEvenOffsetAndThenItsStrip)
{
    EXPECT_EQ(storedBytes(storeDocument(kTiffClass, {})), (FileBytes{0x49, 0x49, 42, 0, 0, 0, 0, 0}));

    const FileBytes file = storedBytes(storeDocument(kTiffClass, {palettePels(), samplePels(2)}));
    // The first strip lies at 8 + 1726 = 1734 and has 15 bytes. It ends at 1749, and one byte of
    // filling brings the second block to 1750.
    constexpr u32 kSecond = kFirstBlock + kBlockSize + 15 + 1;
    ByteWriter expected;
    expected.writeU16(14);
    const u32 entries[][4]{{254, 4, 1, 0}, {256, 4, 1, 5},    {257, 4, 1, 3},    {258, 3, 1, 8},
                           {259, 3, 1, 1}, {262, 3, 1, 0},    {273, 4, 1, 1734}, {277, 3, 1, 1},
                           {278, 4, 1, 1}, {279, 4, 1, 15},   {282, 5, 1, 182},  {283, 5, 1, 190},
                           {296, 3, 1, 2}, {320, 3, 768, 198}};
    for (const auto& entry : entries) {
        // The words are written with the low byte first, so the tag in the low half comes out
        // ahead of the type.
        expected.writeU32(entry[1] << 16 | entry[0]);
        expected.writeU32(entry[2]);
        expected.writeU32(entry[3]);
    }
    // The next block's offset, the two resolutions, and the first two reds of the colour map. 255
    // and 254 are stored as 16-bit values without scaling. These 24 bytes bring the 170 before
    // them to the 194 compared below.
    for (const u32 word : {kSecond, 200U, 1U, 200U, 1U, 254U << 16 | 255U})
        expected.writeU32(word);
    EXPECT_EQ(wordAt(file, 4), kFirstBlock);
    EXPECT_EQ(slice(file, kFirstBlock, 194), expected.take());
    EXPECT_EQ(slice(file, 1734, 15), palettePels().pels);

    // A bilevel page has no colour map. Its last entry carries the filler tag 999, and the room
    // for the map stays in the block as zeros, so each block has the same size.
    EXPECT_EQ(wordAt(file, valueOf(14, kSecond) - 8), 3U << 16 | 999);
    EXPECT_EQ(wordAt(file, kSecond + kNextIfd), 0U);
    EXPECT_EQ(slice(file, kSecond + 190, 1536), FileBytes(1536));
    EXPECT_EQ(file.size(), kSecond + kBlockSize + 64 * 48 / 8);
}

TEST_F(Tiff, LibtiffReadsAStoredPageOnceItsRowsPerStripIsPutRight)
{
    Document document;
    ASSERT_EQ(document.create(kTiffClass), Code::Ok);
    ASSERT_EQ(document.put(makePage(samplePels(1), Compression::ModifiedHuffman)), Code::Ok);
    ASSERT_EQ(document.close(), Code::Ok);
    const std::string path = scratchDirectory() + "/stored.tif";
    // Entry 9 is the rows per strip, which is stored as 1. 48 is the height of the page, so
    // libtiff then takes the single strip for the whole of it.
    std::ofstream{path, std::ios::binary} << asText(patched(storedBytes(document.hObj), valueOf(9), 48));

    // It complains of the filler tag, and goes on.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff{TIFFOpen(path.c_str(), "r"), TIFFClose};
    ASSERT_TRUE(tiff);
    FileBytes pels(64 * 48 / 8);
    // A size of -1 asks libtiff for the whole strip, which decodes to the 384 bytes of the buffer.
    TIFFReadEncodedStrip(tiff.get(), 0, pels.data(), -1);
    EXPECT_EQ(pels, samplePels(1).pels);
}

TEST_F(Tiff, FilesOfLibtiffAreReadAndCanBeEdited)
{
    Pages pages{samplePels(1, {2550, 30, 1}), samplePels(2, {40, 9, 4}), samplePels(3, {33, 7, 8})};
    Document document;
    ASSERT_EQ(document.catalog(kTiffClass, writtenByLibtiff(pages)), Code::Ok);
    EXPECT_EQ(document.pageCount, 3U);
    UnitPair units;
    RatioPair extents;
    PgGetPageExtents(document.get(1)->page, &units, &extents);
    // 2550 pels at 300 to the inch are 8.5 inches, or 12240 / 1440, and 30 pels are 0.1 inch, or
    // 144 / 1440.
    EXPECT_EQ(extents, (RatioPair{{12240, 1440}, {144, 1440}}));

    ASSERT_EQ(document.remove(2), Code::Ok);
    ASSERT_EQ(document.insert(pages[1]), Code::Ok);
    ASSERT_EQ(document.close(), Code::Ok);
    EXPECT_EQ(readDocument(document.hObj), (Pages{pages[0], pages[2], pages[1]}));

    const FileBytes coded = writtenByLibtiff(
        {samplePels(4)}, [](TIFF* tiff) { TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE); });
    EXPECT_EQ(readDocument(storeBytes(kTiffClass, coded)), Pages{samplePels(4)});
}

TEST_F(Tiff, OtherKindsOfFileAreRefusedWithTheirCodes)
{
    // The tag is set after the usual ones, so its value replaces theirs.
    const auto with = [](u32 tag, u32 value) {
        return writtenByLibtiff({samplePels(1)}, [=](TIFF* tiff) { TIFFSetField(tiff, tag, value); });
    };
    // 24 rows to a strip split the 48 rows into two strips, and only pages of one strip are read.
    EXPECT_EQ(getFirstPage(with(TIFFTAG_ROWSPERSTRIP, 24)), Code::BadTiffStripOffset);
    EXPECT_EQ(getFirstPage(with(TIFFTAG_COMPRESSION, COMPRESSION_LZW)), Code::BadTiffCompression);
    EXPECT_EQ(getFirstPage(with(TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4)), Code::BadTiffCompression);
    EXPECT_EQ(getFirstPage(writtenByLibtiff({samplePels(1, {8, 8, 2})})), Code::BadTiffBitsPerSample);
    // The mode "wb" makes libtiff write the file with the high byte first.
    EXPECT_EQ(getFirstPage(writtenByLibtiff({samplePels(1)}, {}, "wb")), Code::BadTiffHeader);
}

TEST_F(Tiff, HostileValuesAreRefusedWithTheirCodes)
{
    const FileBytes good = storedBytes(storeDocument(kTiffClass, {palettePels()}));
    struct Case {
        u32 offset, value;
        Code code;
    };
    // A next offset of 8 leads the directory back to itself. 0x10005 and 0x10003 would look right
    // if cut to 16 bits. 0xFFFFFFF8 + 15 wraps to 7, and a strip that starts 14 bytes before the
    // end is one byte short. 0x80000300 entries of 2 bytes wrap to 1536, the size of a proper map.
    const Case cases[]{
        {kFirstBlock + kNextIfd, kFirstBlock, Code::SystemFailure},
        {kFirstBlock + kNextIfd, 0xFFFFFFFE, Code::SystemFailure},
        {valueOf(2), 0x10005, Code::BadTiffWidth},
        {valueOf(3), 0x10003, Code::BadTiffHeight},
        {valueOf(7), 0xFFFFFFF8, Code::BadTiffStrip},
        {valueOf(7), static_cast<u32>(good.size()) - 14, Code::BadTiffStrip},
        {valueOf(10), 0xFFFFFFF0, Code::BadTiffStrip},
        {kFirstBlock + 174, 0, Code::BadTiffXResolution},
        {kFirstBlock + 186, 0, Code::BadTiffYResolution},
        {valueOf(13), 4, Code::BadTiffResolutionUnit},
        {valueOf(14) - 4, 767, Code::BadTiffColorMap},
        {valueOf(14) - 4, 0x80000300, Code::BadTiffColorMap},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getFirstPage(patched(good, c.offset, c.value)), c.code) << c.offset;

    // 5461 entries take 2 + 65532 + 4 = 65538 bytes, just over 64K. The file is made 70000 bytes
    // long so that the directory lies inside it and is refused for its own size.
    FileBytes hugeIfd = patched(good, kFirstBlock, 5461);
    hugeIfd.resize(70000);
    EXPECT_EQ(Document{}.open(storeBytes(kTiffClass, hugeIfd)), Code::SystemFailure);

    // The colour map comes first here, while the depth is still that of a bilevel page.
    FileBytes reordered = good;
    // Exchanges the 12 bytes of entry 1 with those of entry 14.
    std::swap_ranges(&reordered[valueOf(1) - 8], &reordered[valueOf(2) - 8], &reordered[valueOf(14) - 8]);
    EXPECT_EQ(readDocument(storeBytes(kTiffClass, reordered)), Pages{palettePels()});
}

TEST_F(Tiff, WhatTheFormatCannotHoldIsRefusedOrLogged)
{
    Document document;
    ASSERT_EQ(document.create(kTiffClass), Code::Ok);
    EXPECT_EQ(document.put(makePage(samplePels(1), Compression::Group4)), Code::CompressionNotStorable);
    EXPECT_EQ(document.insert(samplePels(1, {4, 4, 24})), Code::BadTiffBitsPerSample);

    const auto page = makePage(samplePels(1));
    TextHandle text = nullptr;
    ASSERT_EQ(PgCreatePText(pages::kDefaultAnchor, page->page, &text), 0U);
    EXPECT_EQ(document.put(page), Code::Ok);
    // The put succeeds, and only the log tells that the text was left out.
    EXPECT_EQ(loggedChain(document.status.ulLogEntry).at(0).calledCode, toNumber(Code::TextNotStored));
    ASSERT_EQ(document.close(), Code::Ok);
    // The size is that of one block and one strip, so the two refused pages left nothing in the
    // file.
    EXPECT_EQ(storedBytes(document.hObj).size(), kFirstBlock + kBlockSize + 64 * 48 / 8);
}

constexpr kernel::ProcessId kReusedId = 4000;

HELPER_PROCESS(holdTiffOpen)
{
    // Every helper takes the same id, so a new one looks like the one that was killed before it.
    // Without arguments it opens nothing and so does not use the handler.
    kernel::testing::chooseProcessId(kReusedId);
    kernel::attachToMachine();
    Document document;
    if (!arguments.empty())
        document.open(static_cast<HOBJ>(std::stoul(arguments[0])), OpenMode::Read);
    tellParent("ready");
    // The pages are read only after the parent has gone on, so the read goes through tables that
    // have changed since the open.
    awaitParent();
    return document.readAll() == Pages(5, samplePels(2)) ? 0 : 1;
}

TEST_F(Tiff, AnObjectIsOpenForAllProcessesUntilItsHolderEnds)
{
    const HOBJ first = storeDocument(kTiffClass, Pages(3, samplePels(1)));
    const HOBJ second = storeDocument(kTiffClass, Pages(5, samplePels(2)));
    const HOBJ third = storeDocument(kTiffClass, {});
    const auto hold = [](const kernel::Arguments& arguments) {
        auto holder = Process::helper("holdTiffOpen", arguments);
        // Waiting for the line makes sure that the object is open before the parent acts on it.
        EXPECT_EQ(holder.readLine(), "ready");
        return holder;
    };

    // The dead holder's id goes to a process that does not use the handler, and then to one that does.
    hold({std::to_string(first)}).kill();
    {
        const auto bystander = hold({});
        // The id is alive again, but its new owner does not hold the object, so the dead holder's
        // open must not count.
        EXPECT_EQ(deleteDocument(first), Code::Ok);
    }
    hold({std::to_string(third)}).kill();
    auto holder = hold({std::to_string(second)});
    // The new holder has the dead one's id and does use the handler, yet it must not inherit the
    // open of the third object. Its own open still protects the second.
    EXPECT_EQ(deleteDocument(third), Code::Ok);
    EXPECT_EQ(deleteDocument(second), Code::SystemFailure);

    // The tables grow and shrink under the other process.
    storeDocument(kTiffClass, Pages(600, samplePels(3)));
    // The holder ends with 0 only if it still read its five pages correctly.
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(deleteDocument(second), Code::Ok);
}

} // namespace
} // namespace lumaris::test
