/*
 * Builds pages and overlays in a document, composes them to a stream, parses that stream into a
 * new document and compares the results. Composing and parsing again replaces the document, so
 * handles taken from the old one are dead afterwards and whatever is needed for comparison must be
 * copied first. Further tests cover reading in pieces, compression, interchange sets, the search
 * for resources, destruction and counted references. Where the owner matters, a test answers
 * through react or checks the order of notices.
 */
#include "outside/imaging/data_stream.h"
#include "outside/imaging/ptext.h"
#include "pages/document/tests/document_fixture.h"

#include <thread>

namespace lumaris::test {
namespace {

using namespace pages;
using env::send;
using imaging::Raster;

constexpr env::Module kModule{"TEST"};

// Bytes run 0, 7, 14 and so on modulo 256, so index 37 gives 259 - 256 = 3. As 7 is odd, a value
// repeats only after 256 bytes, and shifted or swapped bytes show up in a comparison.
Raster pattern(u16 bitsPerPel)
{
    Raster raster = Raster::blank({64, 16, bitsPerPel});
    for (size_t index = 0; index < raster.pels.size(); ++index)
        raster.pels[index] = static_cast<u8>(index * 7);
    return raster;
}

// Copies the pels, so the result outlives the image. An image that gives none yields an empty
// raster, which then fails the comparison instead of crashing.
Raster pelsOf(ImageHandle image)
{
    std::shared_ptr<const Raster> pels;
    EXPECT_EQ(ImgGetPels(image, &pels), 0U);
    return pels ? *pels : Raster{};
}

PageHandle letterPage()
{
    const PageHandle page = newPage();
    PgSetPageExtents(page, &kInchUnits, &kLetterSize);
    return page;
}

class Document : public DocumentFixture {
protected:
    // A new page that is filled by one uncompressed image.
    PageHandle addPageOf(const Raster& raster)
    {
        const DocPageHandle page = ask(document, DOCMSG_CREATEPAGE);
        env::Owned<DocPageAttr> attributes;
        env::create(attributes, kModule, DocPageAttr{.extents = kLetterSize});
        // release() gives up ownership here, and the block's pointer travels on as the page's user
        // value.
        send(page, MODCAMSG_SETUSER, env::toParam(attributes.release()));

        const DocImageDesc description{.resolutions = {{{200, 1}}, {{100, 1}}},
                                       .bitsPerPel = raster.shape.bitsPerPel,
                                       .compression = toNumber(Compression::None),
                                       .height = raster.shape.height,
                                       .width = raster.shape.width};
        const ImageHandle image = ask(page, DOCPAGEMSG_ADDIMAGE, &description);
        ImgSetData(image, raster.pels.data(), static_cast<u32>(raster.pels.size()), kOnePlane, 0, kCopyData);
        return ask(page, DOCPAGEMSG_GETPAGEOBJECT);
    }

    std::string addOverlay(PageHandle page)
    {
        // The extra zeroed byte ends the name even when it fills all kNameLength characters.
        char name[kNameLength + 1]{};
        EXPECT_EQ(send(document, DOCMSG_ADDOVERLAY, page, name), 0U);
        return name;
    }

    std::string composed(u32 pieceSize) const
    {
        std::string stream;
        std::vector<u8> piece(pieceSize);
        DocReadRequest request{.buffer = piece.data(), .size = pieceSize};
        u16 more = 0;
        // Each read must bring at least one byte. A failed expectation also ends the loop, which
        // could otherwise run forever if more stayed set.
        do {
            EXPECT_EQ(send(document, DOCMSG_READDATA, &request, &more), 0U);
            EXPECT_NE(request.returned, 0U);
            stream += asText({piece.data(), request.returned});
        } while (more != 0 && !HasFailure());
        return stream;
    }

    void composeAndParseAgain()
    {
        // Must be taken before renew(), which destroys the document it comes from.
        const std::string stream = composed(100);
        renew();
        // A failure here returns from this helper only, and the calling test goes on.
        ASSERT_EQ(parseInPieces(document, stream), 0U);
    }

    std::vector<PageHandle> list(decltype(&DOCGETPAGELIST) entry = DOCGETPAGELIST) const
    {
        env::Block<PageHandle> pages;
        u32 count = 0;
        EXPECT_EQ(entry(document, &count, pages.out()), 0U);
        // With a null block both ends are the same null pointer, so the vector is empty.
        return {pages.get(), pages.get() + (pages ? count : 0)};
    }
};

std::string textOf(PageHandle page)
{
    env::Block<TextHandle> texts;
    env::Block<PageFont> fonts;
    u16 textCount = 0;
    u16 fontCount = 0;
    PgGetPText(page, texts.out(), &textCount);
    PgGetPTextFont(page, kAllFonts, fonts.out(), &fontCount);
    const TextSetting setting{{fonts.get(), fontCount}};
    TextLayout layout;
    // Only a page with exactly one text is laid out, and only its first run is returned. Otherwise
    // the result is empty.
    if (textCount == 1)
        PtxGetLayout(texts[0], &setting, &layout);
    return layout.runs.empty() ? "" : layout.runs[0].characters;
}

TEST_F(Document, ARichPageSurvivesComposingParsingAndCopying)
{
    const PageHandle page = addPageOf(pattern(1));
    const PageFont font{.id = 1, .codePage = 850, .size = {240, kUnitsPerInch}};
    PtxBuffer controls;
    PtxPutFont(&controls, font.id);
    // Byte 0x82 is é in code page 850, so the "Café" expected below also shows that the font's
    // code page survived.
    PtxPutText(&controls, "Caf\x82", 4);
    PtxSetData(ask(page, PAGEMSG_CREATETEXT, 0), controls.data, controls.used);
    PgSetPTextFont(page, font, false);
    PgSetPTextContent(page, &kInchUnits, 1, &kOrigin, &kLetterSize, &kUpright);

    const IncludePosition position{144, 288};
    const SizePair box{2880, 1440};
    const AnnotTextLine line{"Approved", 8};
    Name name;
    ASSERT_EQ(PgCreateAnnotate(page, &position, &box, &font, 240, &line, 1, 0, 0, name.data()), 0U);
    // Without text lines this annotation consists of its box alone, and the image in it is what
    // the next line keeps.
    ASSERT_EQ(PgCreateAnnotate(page, &position, &box, &font, 240, nullptr, 0, 0, 0, name.data()), 0U);
    // Copied now, because the page is gone once the document is replaced.
    const Raster shading = pelsOf(imagesOf(includedBy(page, 2)).at(0));

    // The first of the document's names is that of the page's second annotation too.
    addOverlay(letterPage());
    ask(page, PAGEMSG_ADDINCLUDE, addOverlay(letterPage()).c_str());

    composeAndParseAgain();
    const PageHandle parsed = list().at(0);
    // Listing again must hand out the same page object, not decode a second one.
    EXPECT_EQ(list(), std::vector{parsed});
    // The page's third include must lead to the document's second overlay itself, not to a copy of
    // it.
    EXPECT_EQ(list(DOCGETOVERLAYLIST).at(1), includedBy(parsed, 3));
    PageHandle copy = nullptr;
    ASSERT_EQ(PgDuplicatePage(parsed, &copy), 0U);
    const OwnedPage owner{copy};
    // The document goes first, so the checks below fail if the copy still leans on anything the
    // document owned.
    reference.reset();

    EXPECT_EQ(pelsOf(imagesOf(copy).at(0)), pattern(1));
    EXPECT_EQ(textOf(copy), "Café");
    EXPECT_EQ(textOf(includedBy(copy, 1)), "Approved");
    EXPECT_EQ(ask(copy, PAGEMSG_GETINCLUDEPOS, 1), position);
    EXPECT_EQ(pelsOf(imagesOf(includedBy(copy, 2)).at(0)), shading);
    EXPECT_EQ(nameOf(includedBy(copy, 3)), overlayNamed(2));
}

TEST_F(Document, IsReadInPiecesAndComposedAnewForEachSizeQuery)
{
    EXPECT_EQ(ask(document, DOCMSG_GETDATALENGTH), 0U);
    const PageHandle page = addPageOf(pattern(1));
    const u32 length = ask(document, DOCMSG_GETDATALENGTH);
    // The size query promises the exact length, so one buffer of that size takes the whole stream.
    // Pieces of 7 bytes must add up to the same bytes.
    const std::string stream = composed(length);
    EXPECT_EQ(stream.size(), length);
    EXPECT_EQ(composed(7), stream);
    // The page's bytes equal everything behind the begin field, so nothing follows the last page
    // in a composed stream.
    EXPECT_EQ(bytesOf(at(1)), stream.substr(modca::kBeginDocumentSize));

    u32 pageLength = 0;
    DsQueryModcaPageLength(page, &pageLength);
    u32 estimate = 0;
    send(document, DOCMSG_SETNAME, "Ten bytes.", 10);
    EXPECT_EQ(DOCGETMODCADOCLEN(document, &estimate), 0U);
    EXPECT_EQ(estimate, 59 + pageLength);

    // A page without an object or data makes both the listing and the size query fail, until it is
    // given bytes further down.
    const DocPageHandle empty = ask(document, DOCMSG_CREATEPAGE);
    u32 count = 0;
    PageHandle* pages = nullptr;
    EXPECT_EQ(DOCGETPAGELIST(document, &count, &pages), kPageWithoutData);
    EXPECT_TRUE(env::isError(send(document, DOCMSG_GETDATALENGTH, &count)));
    // The first page had bytes at the check above. They are gone after these calls, and the size
    // query at the end has to compose them anew.
    EXPECT_EQ(bytesOf(at(1)), "");

    env::Block<u8> bytes;
    bytes.assign(asBytes(stream).subspan(modca::kBeginDocumentSize, pageLength), kModule);
    // The second page gets a copy of the first one's bytes, cut from the old stream, and the block
    // is handed over with release().
    send(empty, DOCPAGEMSG_SETDATA, bytes.release(), pageLength);
    // One begin field and two equal pages. As length was taken before the name was set, this also
    // shows that the ten-byte name leaves the begin field's size alone.
    EXPECT_EQ(ask(document, DOCMSG_GETDATALENGTH), length + pageLength);
}

TEST_F(Document, CompressesEveryUncompressedImageByItsDepth)
{
    for (const u16 bitsPerPel : {1, 4, 24})
        addPageOf(pattern(bitsPerPel));
    PageHandle overlay = nullptr;
    PgDuplicatePage(list().at(0), &overlay);
    addOverlay(overlay);
    composeAndParseAgain();

    ASSERT_EQ(DOCCOMPRESSALL(document, toNumber(Compression::Group4)), 0U);
    // By now no image is uncompressed, so this call must change nothing. The expected table still
    // has Group4, not ModifiedHuffman.
    ASSERT_EQ(DOCCOMPRESSALL(document, toNumber(Compression::ModifiedHuffman)), 0U);
    std::vector<PageHandle> all = list();
    all.push_back(list(DOCGETOVERLAYLIST).at(0));
    // The three pages in order, then the overlay. Only 1-bit images take the requested method; the
    // deeper ones get Deflate, and the 4-bit image ends up with 8 bits.
    const std::pair<Compression, u16> expected[] = {{Compression::Group4, 1},
                                                    {Compression::Deflate, 8},
                                                    {Compression::Deflate, 24},
                                                    {Compression::Group4, 1}};
    for (size_t index = 0; index < std::size(expected); ++index) {
        const ImageFormat format = ask(imagesOf(all.at(index)).at(0), IMGMSG_QUERYFORMAT);
        EXPECT_EQ(std::pair(format.compression, format.shape.bitsPerPel), expected[index]) << index;
    }
    EXPECT_EQ(pelsOf(imagesOf(all[0]).at(0)), pattern(1));
}

TEST_F(Document, ANewInterchangeSetReachesEveryPageObject)
{
    addPageOf(pattern(1));
    addOverlay(letterPage());
    composeAndParseAgain();

    EXPECT_EQ(send(document, DOCMSG_SETINTERCHANGESET, kInterchangeSet0000), 0U);
    // A parsed page has no page object yet, and setting kInterchangeSet0000 does not make one.
    // Setting 7 does, and each object then reports 7 as its kind.
    EXPECT_EQ(ask(at(1), DOCPAGEMSG_GETPAGEOBJECT), nullptr);
    EXPECT_EQ(send(document, DOCMSG_SETINTERCHANGESET, 7), 0U);
    for (const DocPageHandle page : {at(1), at(1, DOCMSG_GETOVERLAY)})
        EXPECT_EQ(ask(ask(page, DOCPAGEMSG_GETPAGEOBJECT), PAGEMSG_GETKIND), 7);
}

TEST_F(Document, LooksForResourcesInOverlaysThenPagesOrElseAsksItsOwner)
{
    ASSERT_EQ(parseInPieces(document, documentFields(pageFields("PAGE") + overlayFields(overlayNamed(2)))),
              0U);
    // Only name 2 is taken, yet the new overlay gets 3 and not 1.
    EXPECT_EQ(addOverlay(newPage()), overlayNamed(3));
    EXPECT_EQ(ask(document, MODCAMSG_FINDRESOURCE, overlayNamed(3).c_str()), at(2, DOCMSG_GETOVERLAY));
    EXPECT_EQ(codeOfSending(document, DOCMSG_ADDOVERLAY, nullptr, nullptr), env::kBadBlock);

    // From here on the owner claims to know whatever name it is asked for, and answers with the
    // document itself.
    react = [&](u16, uptr query, uptr pFound) {
        *env::fromParam<OmObject**>(pFound) = env::fromParam<const DocResourceQuery*>(query)->document;
    };
    EXPECT_EQ(ask(document, MODCAMSG_FINDRESOURCE, "PAGE"), document);
    // Every candidate name now counts as taken, so the overlay is refused. The page then stays
    // with the caller, which is why it has an owner here.
    const OwnedPage refused{newPage()};
    Name name;
    EXPECT_EQ(codeOfSending(document, DOCMSG_ADDOVERLAY, refused.get(), name.data()), kNoFreeOverlayName);
    EXPECT_EQ(ask(document, DOCMSG_GETOVERLAYCOUNT), 2U);

    send(document, DOCMSG_SETSEARCHPAGES, 1);
    EXPECT_EQ(ask(document, MODCAMSG_FINDRESOURCE, "PAGE"), at(1));
    // The owner would still answer with the document, so null shows that it is not asked here. It
    // also shows that the beginning of a name is no match.
    EXPECT_EQ(ask(document, MODCAMSG_FINDRESOURCE, "PAG"), nullptr);
}

TEST_F(Document, DestroysEachOfItsPartsExactlyOnce)
{
    for (int count = 0; count < 2; ++count) {
        // Two rounds with a page and an overlay each make four watched objects.
        Witness::watch(addPageOf(pattern(1)));
        addOverlay(Witness::watch(newPage()));
    }
    void* userValue = nullptr;
    L2MEMALLOC(8, &userValue);
    send(document, MODCAMSG_SETUSER, env::toParam(userValue));
    notices.clear();

    EXPECT_EQ(send(at(1, DOCMSG_GETOVERLAY), OMMSG_DESTROY), 0U);
    // The detached page is no longer the document's to destroy, so it needs an owner here.
    const env::OwnedObject detached{at(2)};
    EXPECT_EQ(send(detached.get(), MODCAMSG_DETACH), 0U);
    EXPECT_STREQ(detached->pHead->pszClass, "OmDefault");
    EXPECT_EQ(ask(document, DOCMSG_GETPAGECOUNT), 1U);
    EXPECT_EQ(ask(document, DOCMSG_GETOVERLAYCOUNT), 1U);
    // Of four, one went with the destroyed overlay and one with the detached page, whose page
    // object does not outlive the detaching.
    EXPECT_EQ(Witness::living, 2);

    // release() lets the test see the result of the destroy without a second one following from
    // the owner.
    EXPECT_EQ(send(reference.release(), OMMSG_DESTROY), 0U);
    EXPECT_EQ(Witness::living, 0);
    // One each for the destroyed overlay, the detached page, and the page and overlay that go with
    // the document, whose own notice comes last.
    std::vector<u16> expected(4, MODCAMSG_PAGEDESTROYED);
    expected.push_back(MODCAMSG_DOCDESTROYED);
    EXPECT_EQ(notices, expected);
    // The document has freed its user value already, so the block is unknown by now.
    EXPECT_EQ(L2MEMFREE(&userValue), env::kBadBlock);
}

TEST_F(Document, WithReferencesItEndsAtTheLastDestroy)
{
    send(document, OMMSG_ADDROUTER, REF);
    // This extra reference outlasts the threads, so their destroys cannot be the last, however
    // they interleave.
    send(document, REFMSG_ADDREF);
    const auto borrow = [this] {
        for (int round = 0; round < 2000; ++round) {
            send(document, REFMSG_ADDREF);
            send(document, OMMSG_DESTROY);
        }
    };
    {
        // Joined at the end of this block, so both threads have given back their references before
        // the count is tested.
        const std::jthread other{borrow};
        borrow();
    }
    // Gives back the extra reference, lowering the count from 1 to 0. The document lives on and
    // its owner hears nothing.
    send(document, OMMSG_DESTROY);
    EXPECT_TRUE(notices.empty());

    u16 lateReference = 0;
    // Runs inside the last destroy, when the document can still be reached but must refuse new
    // references.
    react = [&](u16, uptr, uptr) { lateReference = codeOfSending(document, REFMSG_ADDREF); };
    reference.reset();
    EXPECT_EQ(lateReference, kObjectDestroyed);
}

} // namespace
} // namespace lumaris::test
