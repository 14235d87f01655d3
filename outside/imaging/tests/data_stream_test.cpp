/*
 * Checks that pages turn into MO:DCA bytes and back without loss, and that bad pages and bad bytes
 * give the right code. The small builders at the top assemble streams by hand, so the reader also
 * meets bytes that the composer did not write. Other tests build pages through the page and image
 * calls, compose them, read the result back and compare parts as well as bytes. The last ones
 * cover whole documents: overlays shared between pages, and a locator that lists where each page
 * lies in a file.
 */
#include "outside/imaging/data-stream/field_writer.h"
#include "outside/imaging/structured_field.h"
#include "outside/imaging/tests/fixtures.h"
#include "pages/document/document.h"
#include "platform/kernel/file.h"

#include <algorithm>

namespace lumaris::imaging {
namespace {

using enum modca::FieldId;
using modca::FieldId;
using Lines = std::vector<std::string>;

ByteVector join(std::initializer_list<ByteVector> pieces)
{
    ByteVector bytes;
    for (const ByteVector& piece : pieces)
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes;
}

// The length counts the introducer, so 14 bytes of data give a field of 22. It has 16 bits, so the
// data must not exceed 65527 bytes.
ByteVector field(FieldId id, const ByteVector& data = {})
{
    const auto introducer = modca::introducerBytes(id, data.size());
    return join({{introducer.begin(), introducer.end()}, data});
}

ByteVector text(std::string_view characters)
{
    return {characters.begin(), characters.end()};
}

ByteVector page(std::initializer_list<ByteVector> contents)
{
    return join({field(BeginPage), join(contents), field(EndPage)});
}

ByteVector document(std::initializer_list<ByteVector> contents)
{
    return join({{modca::kBeginDocumentField.begin(), modca::kBeginDocumentField.end()},
                 join(contents),
                 field(EndDocument)});
}

// The name must have exactly eight characters, or the bytes after it shift out of place.
ByteVector include(std::string_view name)
{
    return field(IncludePageOverlay, join({text(name), {0, 0, 10, 0, 0, 20}}));
}

// Eight by ten inches at 300 units to the inch.
const ByteVector kDescriptor =
    field(PageDescriptor, {0, 0, 0x0B, 0xB8, 0x0B, 0xB8, 0, 0x09, 0x60, 0, 0x0B, 0xB8});

// Two grey pels at 100 to the inch, with one more parameter.
ByteVector greyImage(const ByteVector& parameter = {})
{
    // The extra parameter goes between these and the data, so a test can add one that the reader
    // does not know or one that spoils the image.
    const ByteVector start{0x70, 0,    0x91, 1, 0xFF, 0x94, 9,    0, 0x03, 0xE8,
                           0x03, 0xE8, 0,    2, 0,    1,    0x96, 1, 8};
    const ByteVector data{0xFE, 0x92, 0, 2, 0, 255, 0x93, 0, 0x71, 0};
    return join({field(BeginImage), field(ImageData, join({start, parameter, data})), field(EndImage)});
}

// Trusts every length it reads: one of zero would never end the walk and one too long would leave
// the span. It is meant for composed bytes, not for the broken ones below.
std::vector<modca::Introducer> fieldsOf(Bytes bytes)
{
    std::vector<modca::Introducer> fields;
    for (; !bytes.empty(); bytes = bytes.subspan(fields.back().length))
        fields.push_back(modca::readIntroducer(bytes.first<modca::kIntroducerSize>()));
    return fields;
}

auto countOf(FieldId id, Bytes bytes)
{
    return std::ranges::count(fieldsOf(bytes), id, &modca::Introducer::id);
}

// Finds the first match anywhere, not only where a field starts, so a piece has to be distinctive.
// After a failure the result is npos, which sorts behind every real place.
size_t placeOf(const ByteVector& piece, const ByteVector& bytes)
{
    const size_t place = asText(bytes).find(asText(piece));
    EXPECT_NE(place, std::string_view::npos);
    return place;
}

// The length query has to fail just as composing would, and it leaves no buffer to release.
EnvErrorValue composing(PageHandle handle)
{
    u32 length = 0;
    return DsQueryModcaPageLength(handle, &length);
}

// The three messages have to come in this order. The whole stream is passed in one piece, and the
// returned object owns the document.
env::OwnedObject parsed(const ByteVector& bytes)
{
    DocHandle handle = nullptr;
    EXPECT_EQ(DOCCREATEDOC(nullptr, &handle), 0U);
    EXPECT_EQ(env::send(handle, MODCAMSG_BEGINPARSE), 0U);
    EXPECT_EQ(env::send(handle, MODCAMSG_PARSE, bytes.data(), static_cast<u32>(bytes.size())), 0U);
    EXPECT_EQ(env::send(handle, MODCAMSG_ENDPARSE), 0U);
    return env::OwnedObject{handle};
}

// The block frees the list but not the pages, which still belong to the document; to outlive it, a
// page needs a reference of its own.
std::vector<PageHandle> pagesOf(DocHandle handle)
{
    env::Block<PageHandle> list;
    u32 count = 0;
    EXPECT_EQ(DOCGETPAGELIST(handle, &count, list.out()), 0U);
    return {list.get(), list.get() + count};
}

// Text, a grey image with a colour table that needs several fields, a note, a shaded box and a bare name.
OwnedPage richPage(const Raster& pels)
{
    OwnedPage made = textPage({"First line", "Zweite Zeile: \xC3\xA4"});
    ImagePart image = firstImage(imagePage(pels, Compression::None).get());
    // The copied part still names the image of a temporary page that is already gone, so the
    // handle is cleared before a new image is made in this page.
    image.handle = nullptr;
    image.name = {'S', 'C', 'A', 'N', '0', '0', '0', '1'};
    image.area.offsets = {{720, 1440}, {2880, 1440}};
    image.content.offsets = {{10, 1440}, {20, 1440}};
    image.mapping = kMapCentreAndTrim;
    image.flag = 0;
    EXPECT_EQ(PgCreateImage(1, made.get(), &image.handle), 0U);
    EXPECT_EQ(ImgSetPels(image.handle, std::make_shared<Raster>(pels), Compression::None), 0U);
    EXPECT_EQ(placeImage(made.get(), image), 0U);
    annotate(made.get(), {1000, 2000}, true);
    annotate(made.get(), {3000, 4000}, false);
    // Sixteen characters are twice kNameSize, so this name cannot travel in the fixed name of a
    // field.
    EXPECT_EQ(addInclude(made.get(), {.name = "A LONG LOGO NAME", .position = {5, 6}, .bytes = {1, 2}}), 0U);
    EXPECT_EQ(PgSetPageName(made.get(), "PAGE", 4), 0U);
    return made;
}

TEST(DataStream, APageComesBackAsItWas)
{
    const Raster pels = withTable(pattern({401, 203, 8}));
    const OwnedPage original = richPage(pels);
    const ByteVector bytes = composed(original.get());
    // The image alone has 401 x 203 = 81403 bytes of pels, so it has to be split over at least
    // three fields.
    EXPECT_LE(std::ranges::max(fieldsOf(bytes), {}, &modca::Introducer::length).length, 32767);
    EXPECT_EQ(countOf(BeginResourceGroup, bytes), 1);
    u32 length = 0;
    EXPECT_EQ(DsQueryModcaPageLength(original.get(), &length), 0U);
    EXPECT_EQ(length, bytes.size());

    u32 used = 0;
    // The extra field behind the page must not count as used.
    const OwnedPage back = decomposed(join({bytes, field(NoOperation)}), &used);
    EXPECT_EQ(used, bytes.size());
    // Equal bytes alone would not show a part that composing drops both times, hence the
    // comparison of parts below.
    EXPECT_EQ(composed(back.get()), bytes);

    const PageParts before = partsOf(original.get());
    const PageParts after = partsOf(back.get());
    EXPECT_EQ(std::tie(after.name, after.extents, after.fonts, after.textContent),
              std::tie(before.name, before.extents, before.fonts, before.textContent));
    EXPECT_EQ(linesOf(back.get()), (Lines{"First line", "Zweite Zeile: \xC3\xA4"}));
    // The handles differ between the pages, so the pels are compared instead.
    const auto imageFacts = [](const ImagePart& image) {
        return std::tuple{image.name,    image.area, image.content,
                          image.mapping, image.flag, pelsOf(image.handle)};
    };
    EXPECT_EQ(imageFacts(firstImage(back.get())), imageFacts(firstImage(original.get())));

    // The overlay is left out for the same reason, and its contents are compared further down.
    const auto includeFacts = [](const IncludePart* part) {
        return std::tie(part->name, part->position, part->attributes, part->bytes);
    };
    const auto includes = after.all<IncludePart>();
    ASSERT_EQ(includes.size(), 3U);
    for (size_t index = 0; index < includes.size(); ++index)
        EXPECT_EQ(includeFacts(includes[index]), includeFacts(before.all<IncludePart>()[index]));
    EXPECT_EQ(linesOf(includes[0]->overlay), (Lines{"Paid", "Gr\xC3\xBC\xC3\x9F"
                                                            "e"}));
    EXPECT_EQ(pelsOf(firstImage(includes[1]->overlay).handle), pelsOf(firstImage(before.overlays[1]).handle));
    EXPECT_EQ(includes[2]->overlay, nullptr);
}

TEST(DataStream, DataWrittenRunByRunFillsTheSameFieldsAsWrittenAtOnce)
{
    // A page's pels reach their fields in runs of every size; the fields must break where they would for
    // the whole data, around the largest field above all.
    constexpr size_t most = imaging::kLargestFieldData;
    // The last total fills three fields and puts five bytes in a fourth. With a total of zero the
    // sink is never called, and the result must still match.
    for (const size_t total : {size_t{0}, size_t{1}, most - 1, most, most + 1, 3 * most + 5}) {
        ByteVector data(total);
        for (size_t at = 0; at < total; ++at)
            data[at] = static_cast<u8>(at * 7 + at / 251);
        // The quotient keeps the pattern from repeating every 256 bytes, so a run put in the wrong
        // place shows.
        imaging::FieldWriter whole;
        whole.writeSplit(ImageData, data);
        for (const size_t run : {size_t{1}, size_t{7}, most, most + 3, size_t{100'000}}) {
            imaging::FieldWriter runs;
            runs.writeSplitRuns(ImageData, total, [&](const auto& sink) {
                // The last run is cut to what remains, so a run longer than the total gives all
                // the data at once.
                for (size_t at = 0; at < total; at += run)
                    sink(Bytes{data}.subspan(at, std::min(run, total - at)));
            });
            EXPECT_EQ(runs.bytes().size(), whole.bytes().size()) << total << " in runs of " << run;
            EXPECT_TRUE(std::ranges::equal(runs.bytes(), whole.bytes())) << total << " in runs of " << run;
        }
    }
}

TEST(DataStream, ADuplicateKeepsItsOverlaysWhenTheSourceIsGone)
{
    OwnedPage source = decomposed(composed(richPage(pattern({20, 20, 4})).get()));
    PageHandle handle = nullptr;
    ASSERT_EQ(PgDuplicatePage(source.get(), &handle), 0U);
    const OwnedPage duplicate{handle};
    // Only now does the duplicate stand alone: overlays that it merely borrowed would be gone when
    // it is composed.
    source.reset();

    const OwnedPage back = decomposed(composed(duplicate.get()));
    EXPECT_EQ(linesOf(partsOf(back.get()).overlays.at(0)).at(0), "Paid");
    EXPECT_EQ(pelsOf(firstImage(back.get()).handle), pattern({20, 20, 4}));
}

TEST(DataStream, CodedDataIsCarriedUnchangedUnderItsOwnCode)
{
    const OwnedPage original = imagePage(pattern({100, 30, 1}), Compression::ModifiedHuffman, {204, 98});
    const ImageHandle image = firstImage(original.get()).handle;
    // Changes only the label. The coded bytes stay as they are and must come back as they are,
    // with the image's own code written ahead of them.
    ASSERT_EQ(ImgSetCompression(image, Compression::Opaque), 0U);
    const ByteVector bytes = composed(original.get());
    EXPECT_LT(placeOf({0x95, 2, 131, 1}, bytes), placeOf(dataOf(image), bytes));

    const OwnedPage back = decomposed(bytes);
    EXPECT_EQ(dataOf(firstImage(back.get()).handle), dataOf(image));
    // Resolutions come back in tenths: 204 to the inch as 2040 over 10.
    EXPECT_EQ(firstImage(back.get()).ownResolution, (RatioPair{{2040, 10}, {980, 10}}));
}

TEST(DataStream, LengthsComeBackInInchesOver1440Or240)
{
    // Base 1 is centimetres: 21 / 2.54 x 1440 = 11905.5, rounded to 11906. Base 0 is inches: 30 of
    // them would be 43200 at 1440, so the page falls back to 240. Both sides change together,
    // although 11 inches alone keep 1440 in the last check.
    const struct {
        UnitPair unitBases;
        RatioPair given;
        RatioPair expected;
    } cases[] = {
        {{1, 1}, {{2100, 100}, {2970, 100}}, {{11906, 1440}, {16838, 1440}}},
        {{0, 0}, {{30, 1}, {11, 1}}, {{7200, 240}, {2640, 240}}},
    };
    for (const auto& each : cases) {
        const OwnedPage original = textPage({"x"});
        ASSERT_EQ(PgSetPageExtents(original.get(), &each.unitBases, &each.given), 0U);
        EXPECT_EQ(partsOf(decomposed(composed(original.get())).get()).extents, each.expected);
    }
    // A page that states no size is taken as 8.5 by 11 inches: 12240 / 1440 = 8.5.
    EXPECT_EQ(partsOf(decomposed(page({})).get()).extents, (RatioPair{{12240, 1440}, {15840, 1440}}));
}

TEST(DataStream, SomePagesCannotBeComposed)
{
    OwnedPage withoutExtents;
    ASSERT_EQ(pages::createPage(withoutExtents), 0U);
    EXPECT_EQ(composing(withoutExtents.get()), failure(kCannotCompose));

    const OwnedPage withoutData = textPage({});
    ImageHandle image = nullptr;
    ASSERT_EQ(PgCreateImage(1, withoutData.get(), &image), 0U);
    // Joining the codes with | gives zero only if both calls succeeded.
    ASSERT_EQ(ImgSetWidth(image, 8) | ImgSetHeight(image, 8), 0U);
    EXPECT_EQ(composing(withoutData.get()), failure(kCannotCompose));

    // At two pels to the inch, 300 pels are 150 inches, which is 36000 units even at 240 to the
    // inch.
    EXPECT_EQ(composing(imagePage(pattern({300, 8, 1}), Compression::None, {2, 2}).get()),
              failure(kCannotCompose));

    const OwnedPage nested = textPage({});
    annotate(nested.get(), {0, 0}, true);
    // An overlay on a page is fine, as richPage shows; one inside another overlay is refused.
    annotate(partsOf(nested.get()).overlays.at(0), {0, 0}, true);
    EXPECT_EQ(composing(nested.get()), failure(kCannotCompose));
}

TEST(DataStream, BadBytesGiveACodeAndNoPage)
{
    // Among the cases are a stream that does not start with a page, a page within a page, a field
    // of length zero that a walk would never get past, a wrong class byte, an image without its
    // end and a descriptor of zeros, which would divide by zero units.
    std::vector<ByteVector> cases{
        field(NoOperation),
        page({page({})}),
        page({{0, 0, 0xD3, 0xEE, 0xEE, 0, 0, 0}}),
        page({{0, 8, 0x5A, 0xEE, 0xEE, 0, 0, 0}}),
        page({field(BeginImage)}),
        page({field(PageDescriptor, ByteVector(12))}),
        page({greyImage({0xFE, 0x92, 0x7F, 0xFF})}),
        page({greyImage({0x94, 9, 0, 0, 99, 0, 99, 0x80, 0, 0, 1})}),
    };
    const ByteVector whole = composed(richPage(pattern({8, 8, 1})).get());
    // Every cut is shorter than the page and so lacks at least part of End Page. The first is no
    // bytes at all.
    for (size_t length = 0; length < whole.size(); length += 97)
        cases.emplace_back(whole.data(), whole.data() + length);

    for (const ByteVector& bytes : cases) {
        PageHandle handle = nullptr;
        EXPECT_EQ(
            DsDecomposeModcaPage(0, 1, 0, bytes.data(), static_cast<u32>(bytes.size()), 0, &handle, nullptr),
            failure(kBadDataStream))
            << &bytes - cases.data();
        // A caller must not be left with a half-built page to release.
        EXPECT_EQ(handle, nullptr);
    }
}

TEST(DataStream, WhatIsNotUnderstoodIsWrittenBackInItsPlace)
{
    // These identifiers are not in FieldId, but an enum with a fixed underlying type can hold any
    // u16.
    const ByteVector resource = join({field(FieldId{0xA85F}, text("SEGMENT1")), field(FieldId{0xA95F})});
    // The 18 is the length of the group and counts itself: 6 + 8 + 4 bytes.
    const ByteVector fontMap =
        field(MapCodedFont, join({{0, 18, 12, 2, 0x8E, 0}, text("X0GT10  "), {4, 0x24, 5, 1}}));
    const ByteVector graphics =
        join({field(FieldId{0xA8BB}), field(FieldId{0xEEBB}, text("lines")), field(FieldId{0xA9BB})});
    const ByteVector tiledImage = greyImage({0x8C, 0});
    const ByteVector tag = field(FieldId{0xA090}, text("account 12"));
    const OwnedPage foreign = decomposed(
        page({field(BeginResourceGroup), resource, field(EndResourceGroup), field(BeginActiveEnvironment),
              fontMap, kDescriptor, field(EndActiveEnvironment), graphics, greyImage(), tiledImage, tag}));

    const PageParts parts = partsOf(foreign.get());
    // The eight by ten inches of kDescriptor, times 1440.
    EXPECT_EQ(parts.extents, (RatioPair{{11520, 1440}, {14400, 1440}}));
    EXPECT_EQ(parts.fonts.size(), 1U);
    ASSERT_EQ(parts.members.size(), 1U);
    const Raster grey = pelsOf(firstImage(foreign.get()).handle);
    EXPECT_EQ(grey.colourOf(grey.pel(0, 0)), Colour::grey(0)) << "the standard has 0 as black";

    const ByteVector bytes = composed(foreign.get());
    // Leaves out the two length bytes, so the match depends on the contents alone.
    const ByteVector units{kDescriptor.begin() + 2, kDescriptor.end()};
    // The places follow the order of the source. The three bytes in the middle are those of an
    // image descriptor: greyImage() has none, so only the image that was understood and written
    // anew can supply it.
    const std::array places{placeOf(resource, bytes),
                            placeOf(fontMap, bytes),
                            placeOf(units, bytes),
                            placeOf(graphics, bytes),
                            placeOf({0xD3, 0xA6, 0xFB}, bytes),
                            placeOf(tiledImage, bytes),
                            placeOf(tag, bytes)};
    EXPECT_TRUE(std::ranges::is_sorted(places));
    // The foreign font map is carried over and no second one is added beside it.
    EXPECT_EQ(countOf(MapCodedFont, bytes), 1);
    EXPECT_EQ(composed(decomposed(bytes).get()), bytes);
}

TEST(DataStream, PagesShareTheOverlaysOfTheirDocument)
{
    // Includes itself, which must stay unresolved, or following the overlays would never end.
    const ByteVector logo = join({field(BeginOverlay, text("LOGO0001")), kDescriptor, greyImage(),
                                  include("LOGO0001"), field(EndOverlay)});
    const ByteVector unused = join({field(BeginOverlay, text("UNUSED01")), field(EndOverlay)});
    // PAGE0001 is the name of a page and not of an overlay, so its include finds nothing.
    const ByteVector first =
        join({field(BeginPage, text("PAGE0001")), include("LOGO0001"), include("PAGE0001"), field(EndPage)});
    auto source = parsed(document({logo, first, page({include("LOGO0001"), include("MISSING1")}), unused}));
    ASSERT_EQ(env::send(source.get(), DOCMSG_SETSEARCHPAGES, 1), 0U);

    const std::vector<PageHandle> sheets = pagesOf(source.get());
    ASSERT_EQ(sheets.size(), 2U);
    // The same handle is expected on both sheets: one overlay object, not a copy for each page.
    const PageHandle shared = partsOf(sheets[0]).overlays.at(0);
    for (const PageHandle sheet : sheets) {
        const PageParts parts = partsOf(sheet);
        EXPECT_EQ(parts.all<IncludePart>().at(0)->overlay, shared);
        EXPECT_EQ(parts.all<IncludePart>().at(1)->overlay, nullptr);
    }
    EXPECT_EQ(partsOf(shared).all<IncludePart>().at(0)->overlay, nullptr)
        << "an overlay that includes itself";

    env::Block<u8> data;
    u32 length = 0;
    ASSERT_EQ(DsComposeModcaDocument(source.get(), 0, data.out(), &length), 0U);
    const ByteVector bytes{data.get(), data.get() + length};
    EXPECT_EQ(placeOf({modca::kBeginDocumentField.begin(), modca::kBeginDocumentField.end()}, bytes), 0U);
    EXPECT_EQ(fieldsOf(bytes).at(1).id, BeginPage);
    // The logo is written once although two pages include it; the other is the overlay that no
    // page uses.
    EXPECT_EQ(countOf(BeginOverlay, bytes), 2);
    // The unused overlay goes behind the pages, just before End Document: its 24 bytes and the
    // closing 8 put it 32 bytes from the end.
    EXPECT_EQ(placeOf(join({unused, field(EndDocument)}), bytes),
              bytes.size() - unused.size() - modca::kIntroducerSize);

    // A page holds its own reference on the overlay.
    const auto again = parsed(bytes);
    const OwnedPage kept{sheets[1]};
    // OwnedPage will release a reference that pagesOf() never gave it, so one is added here,
    // before the document goes.
    ASSERT_EQ(env::send(kept.get(), PAGEMSG_ADDREF), 0U);
    source.reset();
    EXPECT_EQ(composed(kept.get()), composed(pagesOf(again.get()).at(1)));
}

using Located = std::vector<std::pair<u32, u32>>;

EnvErrorValue locate(const ByteVector& bytes, Located& located)
{
    EXPECT_EQ(kernel::writeWholeFile("C:\\DOC", asText(bytes)), kernel::Error::None);
    const auto file = kernel::File::open("C:\\DOC");
    LocatedPage* next = nullptr;
    u16 count = 0;
    const EnvErrorValue result = DsLocateModcaPage(file->handle(), 0, 0, 0, 0, &next, &count, 0, 0);
    located.clear();
    // Each element is owned for one round and freed at its end, so the next pointer is read from
    // it before that.
    while (const env::Block<LocatedPage> element{next}) {
        located.emplace_back(element[0].offset, element[0].length);
        next = element[0].next;
    }
    // Also holds on failure, where both have to be zero.
    EXPECT_EQ(count, located.size());
    return result;
}

TEST(DataStream, TheLocatorListsThePagesOfAWholeDocumentOnly)
{
    Located located;
    EXPECT_EQ(locate(document({}), located), 0U);
    EXPECT_EQ(
        locate(document({field(NoOperation), page({kDescriptor}), field(NoOperation), page({})}), located),
        0U);
    // The first page starts behind 45 bytes of Begin Document and 8 of the no-operation, and takes
    // 8 + 20 + 8 = 36. The second starts at 53 + 36 + 8 = 97 and takes two bare introducers.
    EXPECT_EQ(located, (Located{{53, 36}, {97, 16}}));

    ByteVector tooMany;
    const ByteVector empty = page({});
    // One page more than the 16-bit count can tell.
    for (int count = 0; count < 65536; ++count)
        tooMany.insert(tooMany.end(), empty.begin(), empty.end());
    ByteVector unfinished = document({empty});
    unfinished.pop_back();
    // Nothing at all, a page without a document, a document short of its last byte, a page never
    // ended, one never begun, a field of length zero and too many pages.
    for (const ByteVector& bytes :
         {ByteVector{}, empty, unfinished, document({field(BeginPage)}), document({field(EndPage)}),
          document({{0, 0, 0xD3, 0xEE, 0xEE, 0, 0, 0}}), document({tooMany})}) {
        EXPECT_EQ(locate(bytes, located), failure(kBadDataStream)) << bytes.size();
        // Pages found before the fault are not handed out either.
        EXPECT_TRUE(located.empty());
    }
}

} // namespace
} // namespace lumaris::imaging
