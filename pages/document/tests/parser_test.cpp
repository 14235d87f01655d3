/*
 * Feeds handwritten streams to the parser and checks the names, descriptors, page contents, error
 * codes and notices that come out. Most tests go through parseInPieces(), which begins the parse,
 * sends pieces of a chosen size and ends it, so that fields are cut at different places. A
 * document takes one parse only, and each further stream therefore needs renew() first. Tests that
 * look at the order of calls, or stop midway, send the messages themselves.
 */
#include "pages/document/tests/document_fixture.h"

namespace lumaris::test {
namespace {

using namespace pages;
using namespace std::string_literals;
using env::send;
using modca::FieldId;
using Parser = DocumentFixture;

std::string environment(const std::string& contents)
{
    return field(FieldId::BeginEnvironmentGroup) + contents + field(FieldId::EndEnvironmentGroup);
}

std::string resources(const std::string& contents)
{
    return field(FieldId::BeginResourceGroup) + contents + field(FieldId::EndResourceGroup);
}

// Index 1 is the low byte of the big-endian length that opens a field. A field without data has 0
// in the high byte, so it then claims exactly this length, whatever its true size.
std::string withLength(u8 length, FieldId id)
{
    return field(id).replace(1, 1, 1, static_cast<char>(length));
}

std::string documentName(DocHandle document)
{
    env::Block<char> name;
    u16 length = 0;
    EXPECT_EQ(send(document, DOCMSG_GETNAME, name.out(), &length), 0U);
    return {name.get(), length};
}

template <typename T>
AxisPair<T> axes(DocHandle document, OmMessage<T*, T*> message)
{
    AxisPair<T> pair;
    send(document, message, &pair.x, &pair.y);
    return pair;
}

TEST_F(Parser, TheSizeOfThePiecesMakesNoDifference)
{
    // The length field has two bytes and counts the introducer too, so this is the longest field
    // there can be, 65535 bytes in all.
    const std::string largest =
        field(FieldId::NoOperation, std::string(0xFFFF - modca::kIntroducerSize, 'x'));
    // The page and overlay nested in the resource group belong to the first page's contents and
    // must not be listed as the document's own. Of a longer name field only the first 8 characters
    // are the name, and the third page must not take its name from a later field.
    const std::vector<std::string> pages = {
        pageFields("PAGE0001 and triplets", resources(pageFields("NESTED") + overlayFields("INNER"))),
        pageFields("BIG", largest + largest),
        pageFields("", field(FieldId::NoOperation, "NOT A NAME")),
    };
    const std::string overlay = overlayFields("FORM0001");
    // Unit bases 0 and 1, then units 0x3840 = 14400 and 0x0960 = 2400, then three-byte extents
    // 0x010203 and 0x040506. The string needs its s suffix because it starts with a zero byte.
    const std::string descriptor =
        field(FieldId::PageDescriptor, "\x00\x01\x38\x40\x09\x60\x01\x02\x03\x04\x05\x06"s);
    // The long field and the empty page descriptor stand between pages. They must end up in no
    // page, and the descriptor must not disturb the values read from the environment group.
    const std::string stream = documentFields(environment(descriptor) + pages[0] + largest + overlay +
                                              pages[1] + field(FieldId::PageDescriptor) + pages[2]);

    // From the whole stream at once down to single bytes, where even the length of a field is
    // split. At 0x8000 the longest fields still span several pieces.
    for (const size_t pieceSize : {stream.size(), size_t{0x8000}, size_t{13}, size_t{8}, size_t{1}}) {
        SCOPED_TRACE(pieceSize);
        renew();
        ASSERT_EQ(parseInPieces(document, stream, pieceSize), 0U);
        // Compared outside EXPECT_EQ, so a failure does not print more than 130000 characters.
        EXPECT_TRUE(contentsOf(document) == pages);
        EXPECT_EQ(contentsOf(document, DOCMSG_GETOVERLAYLIST), std::vector{overlay});
        EXPECT_EQ(docPageName(at(1)) + '|' + docPageName(at(2)) + '|' + docPageName(at(3)), "PAGE0001|BIG|");
        EXPECT_EQ(documentName(document), "DOCUMENT");
        EXPECT_EQ(ask(document, DOCMSG_HASDESCRIPTOR), 1);
        EXPECT_EQ(axes(document, DOCMSG_GETUNITBASES), (AxisPair<u8>{0, 1}));
        EXPECT_EQ(axes(document, DOCMSG_GETUNITS), (AxisPair<u16>{14400, 2400}));
        EXPECT_EQ(axes(document, DOCMSG_GETEXTENTS), (AxisPair<u32>{0x010203, 0x040506}));
        // Notices follow the order of the stream, with the overlay between the first and second
        // page. The nested page and overlay cause none.
        EXPECT_EQ(notices, (std::vector<u16>{MODCAMSG_PAGEDONE, MODCAMSG_OVERLAYDONE, MODCAMSG_PAGEDONE,
                                             MODCAMSG_PAGEDONE, MODCAMSG_DOCENDED}));
    }
}

TEST_F(Parser, TheBeginFieldGivesNameCharsetAndInterchangeSet)
{
    // Seven bytes are too few for a name. In the fifth case 0x0D = 13 covers four leading bytes
    // and the nine of "Long name", which replaces the eight-byte name. In the last, the same kind
    // of triplet has 07 in place of 01 and leaves the name alone. Bytes 09 00 give set 1, while 0D
    // 00 gives 4, as does having no such triplet.
    const struct {
        std::string data;
        const char* name;
        u16 interchangeSet;
        // What the character set ends with when the stream names none.
        u8 lastCharsetByte = 0xF4;
    } cases[] = {
        {"SEVEN77", "", 4},
        {"EIGHT888\x05\x18", "EIGHT888", 4},
        {"EIGHT888\x00\x00\x05\x18\x01\x09\x00"s, "EIGHT888", 1},
        {"EIGHT888\x09\x18\x01\x00\x00\x03\x01\x01\x51\x01\x07"s, "EIGHT888", 5, 0x07},
        {"EIGHT888\x05\x18\x01\x0D\x00\x04\x21..\x0D\x02\x01\x00Long name"s, "Long name", 4},
        {"EIGHT888\x06\x02\x07\x00no\x05\x18\x01\x09\x00\x7F\x21."s, "EIGHT888", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        renew();
        EXPECT_EQ(parseInPieces(document, documentFields("", c.data)), 0U);
        EXPECT_EQ(documentName(document), c.name);
        EXPECT_EQ(ask(document, DOCMSG_GETINTERCHANGESET), c.interchangeSet);
        EXPECT_EQ(ask(document, DOCMSG_GETCHARSET).back(), c.lastCharsetByte);
    }
}

TEST_F(Parser, BadStreamsGiveTheirCodesAndEndTheParse)
{
    // Puts the bytes straight behind the eight characters of the name, where triplets start.
    const auto triplets = [](const std::string& bytes) { return documentFields("", "DOCUMENT" + bytes); };
    // The place of a fault decides its code: a length of 0 is malformed between pages but out of
    // order inside one, and a stray overlay is out of order in an environment group but bad
    // nesting in a page.
    const std::pair<std::string, u16> cases[] = {
        {"This is no stream", kNotAField},
        {pageFields("EARLY"), kOutOfOrder},
        {field(FieldId::EndDocument), kOutOfOrder},
        {documentFields(field(FieldId::BeginDocument)), kOutOfOrder},
        {documentFields(field(FieldId::EndEnvironmentGroup)), kOutOfOrder},
        {documentFields(environment(overlayFields("FORM"))), kOutOfOrder},
        {documentFields(environment(field(FieldId::MediumDescriptor, "11 bytes..."))), kMalformedField},
        {documentFields(withLength(0, FieldId::NoOperation)), kMalformedField},
        {documentFields(pageFields("PAGE", withLength(7, FieldId::NoOperation))), kMalformedField},
        {documentFields(pageFields("PAGE", withLength(0, FieldId::NoOperation))), kOutOfOrder},
        {documentFields(pageFields("PAGE", overlayFields("FORM"))), kBadNesting},
        {documentFields(pageFields("PAGE", field(FieldId::EndOverlay))), kBadNesting},
        {documentFields(pageFields("PAGE", resources(resources("")))), kBadNesting},
        {documentFields(pageFields("PAGE", field(FieldId::EndResourceGroup))), kBadNesting},
        {triplets("\x02\x21."), kMalformedField},
        {triplets("\x03\x21.\x05"), kMalformedField},
        {triplets("\x03\x02\x01\x00"s), kMalformedField},
        {triplets("\x09\x02\x01\x00only"s), kMalformedField},
        {triplets("\x06\x01..."), kMalformedField},
        {triplets("\x05\x18\x01\x09"), kMalformedField},
        {triplets("\x05\x18\x02\x09\x00"s), kBadInterchangeSet},
        {triplets("\x05\x18\x01\x09\x01"), kBadInterchangeSet},
    };
    const std::string sound = documentFields("");
    for (const auto& c : cases) {
        // The code must not depend on whether the fault arrives whole or byte by byte.
        for (const size_t pieceSize : {SIZE_MAX, size_t{1}}) {
            renew();
            EXPECT_EQ(env::codeOf(parseInPieces(document, c.first, pieceSize)), c.second)
                << "case " << &c - cases;
            // After a failure even the first byte of a sound stream is refused.
            EXPECT_EQ(codeOfSending(document, MODCAMSG_PARSE, asBytes(sound).data(), 1), kOutOfOrder);
        }
    }
}

TEST_F(Parser, WhatFollowsTheEndIsReportedOnceAndIgnored)
{
    std::string rest;
    react = [&](u16 message, uptr mp1, uptr mp2) {
        if (message == MODCAMSG_DOCENDED)
            rest += asText({env::fromParam<const u8*>(mp1), mp2});
    };
    // An overlay that stands alone is a complete stream too, and its end also ends the parse.
    for (const std::string& stream : {documentFields(""), overlayFields("ALONE")}) {
        renew();
        rest.clear();
        // No parse has begun yet, so the first piece is refused.
        EXPECT_EQ(codeOfSending(document, MODCAMSG_PARSE, asBytes(stream).data(), 8), kOutOfOrder);
        // The first piece reaches four bytes beyond the end, so the notice carries "rest". The
        // remaining " and more" comes as a second piece and is dropped without another notice.
        EXPECT_EQ(parseInPieces(document, stream + "rest and more", stream.size() + 4), 0U);
        EXPECT_EQ(rest, "rest");
        EXPECT_EQ(notices, std::vector<u16>{MODCAMSG_DOCENDED});
        // A finished document cannot begin a second parse.
        EXPECT_EQ(codeOfSending(document, MODCAMSG_BEGINPARSE), kOutOfOrder);
    }
}

TEST_F(Parser, PagesMayBeDestroyedWhileItRuns)
{
    std::string names;
    react = [&](u16 message, uptr mp1, uptr) {
        if (message == MODCAMSG_PAGEDONE) {
            // The name is read first, as the next line destroys the page from inside the notice
            // about it.
            names += docPageName(env::fromParam<DocPageHandle>(mp1));
            send(env::fromParam<DocPageHandle>(mp1), OMMSG_DESTROY);
        }
    };
    // The third page is begun but not ended, so it causes no notice and stays open for the checks
    // below.
    const std::string stream = documentFields(pageFields("A") + pageFields("B") + field(FieldId::BeginPage));
    send(document, MODCAMSG_BEGINPARSE);
    ASSERT_EQ(send(document, MODCAMSG_PARSE, asBytes(stream).data(), static_cast<u32>(stream.size())), 0U);
    EXPECT_EQ(names, "AB");
    // A and B are gone, and the open page counts already.
    ASSERT_EQ(ask(document, DOCMSG_GETPAGECOUNT), 1U);

    send(at(1), OMMSG_DESTROY);
    // With its open page destroyed the parse has nowhere to put further bytes and refuses them.
    EXPECT_EQ(codeOfSending(document, MODCAMSG_PARSE, asBytes(stream).data(), 8), kOutOfOrder);
}

} // namespace
} // namespace lumaris::test
