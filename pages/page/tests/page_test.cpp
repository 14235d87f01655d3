/*
 * Checks pages through both of their doors, the Pg entries and the messages. Most tests fill the
 * fixture's page by one door and read it back by the other, so that the two must agree on the same
 * state. The entries' results are compared as bare codes, while refused messages go through
 * codeOfSending(). Witness counts show when images and overlays really end, which depends on the
 * order in which pages and references are given up.
 */
#include "outside/imaging/ptext.h"
#include "pages/page/tests/page_fixture.h"

namespace lumaris::test {
namespace {

using namespace pages;
using env::send;
using Page = PageFixture;

// The axes differ, and the numbers in the records below differ from field to field, so that a swap
// of axes or fields shows.
constexpr UnitPair kMixedUnits{kUnitInch, kUnitCentimetre};
constexpr ImageArea kArea{7, kMixedUnits, {{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}, {9, 10}};
constexpr ImageContent kContent{kMixedUnits, 1,      {{1, 2}, {3, 4}},
                                {5, 6},      {7, 8}, {{{9, 10}, 11}, {{12, 13}, 14}}};
constexpr TextContent kTextContent{kMixedUnits, 0, {{2, 3}, {4, 5}}, {{6, 7}, {8, 9}}, {10, 11}};

// The flag is passed with a bit above its byte: 0x107 must come back as 7.
EnvErrorValue setArea(PageHandle page, ImageHandle image, const ImageArea& area)
{
    return PgSetImageArea(page, image, 0x100 + area.flag, &area.unitBases, &area.offsets, &area.sizes,
                          &area.orientations);
}

EnvErrorValue setContent(PageHandle page, ImageHandle image, const ImageContent& content)
{
    return PgSetImageContent(page, image, &content.unitBases, 0x100 + content.flag, &content.offsets,
                             &content.pels, &content.orientations, &content.resolutions);
}

// Here the flag is passed as it is, without a higher bit.
EnvErrorValue setTextContent(PageHandle page, const TextContent& content)
{
    return PgSetPTextContent(page, &content.unitBases, content.flag, &content.offsets, &content.sizes,
                             &content.orientations);
}

std::vector<std::pair<u32, uptr>> membersOf(PageHandle page)
{
    std::vector<std::pair<u32, uptr>> members(ask(page, PAGEMSG_MEMBERCOUNT));
    u32 position = 0;
    // PAGEMSG_GETMEMBER reads the position from the variable in which it then stores the kind, so
    // `kind` is loaded with the position first.
    for (auto& [kind, handle] : members) {
        kind = ++position;
        EXPECT_EQ(send(page, PAGEMSG_GETMEMBER, &kind, &handle), 0U);
    }
    return members;
}

std::vector<PageFont> fontsOf(PageHandle page, u16 id)
{
    env::Block<PageFont> fonts;
    u16 count = 0;
    EXPECT_EQ(PgGetPTextFont(page, id, fonts.out(), &count), 0U);
    return {fonts.get(), fonts.get() + count};
}

TEST_F(Page, RecordsComeBackAsTheyWereSet)
{
    // A first image that is left alone. The records set for the second must not reach it, which
    // the end of the test checks.
    addImage(page);
    const ImageHandle image = addImage(page);
    // A fresh page answers 1, although TextContent's own default is 0. Setting kTextContent, whose
    // flag is 0, is thus a visible change.
    EXPECT_EQ(ask(page, PAGEMSG_GETTEXTCONTENT).flag, 1);
    ASSERT_EQ(setArea(page, image, kArea), 0U);
    ASSERT_EQ(setContent(page, image, kContent), 0U);
    ASSERT_EQ(setTextContent(page, kTextContent), 0U);
    ASSERT_EQ(PgSetPageExtents(page, &kMixedUnits, &kLetterSize), 0U);
    ASSERT_EQ(PgSetMIO(page, image, 2), 0U);

    ImageArea area;
    PgGetImageArea(page, image, &area.flag, &area.unitBases, &area.offsets, &area.sizes, &area.orientations);
    EXPECT_EQ(area, kArea);
    ImageContent content;
    PgGetImageContent(page, image, &content.unitBases, &content.flag, &content.offsets, &content.pels,
                      &content.orientations, &content.resolutions);
    EXPECT_EQ(content, kContent);
    TextContent text;
    PgGetPTextContent(page, &text.unitBases, &text.flag, &text.offsets, &text.sizes, &text.orientations);
    EXPECT_EQ(text, kTextContent);
    UnitPair units;
    RatioPair extents;
    PgGetPageExtents(page, &units, &extents);
    EXPECT_EQ(std::pair(units, extents), std::pair(kMixedUnits, kLetterSize));

    std::pair<u16, u16> mapping;
    PgGetMIO(page, image, &mapping.first, &mapping.second);
    // The first value tells whether an option was given, the second is the option. The untouched
    // image has 0 and the default option 1.
    EXPECT_EQ(mapping, (std::pair<u16, u16>{1, 2}));
    const ImageHandle untouched = imagesOf(page).at(0);
    PgGetMIO(page, untouched, &mapping.first, &mapping.second);
    EXPECT_EQ(mapping, (std::pair<u16, u16>{0, 1}));
    EXPECT_EQ(ask(page, PAGEMSG_GETIMAGEAREA, untouched), ImageArea{});
}

TEST_F(Page, EntriesRefuseBadArgumentsInTheirOrder)
{
    const ImageHandle image = addImage(page);
    // Already holds a handle, so PgCreateImage must refuse to store another over it.
    ImageHandle occupied = image;
    PageHandle noPage = nullptr;
    char name[9]{};
    constexpr UnitPair kBadUnits{0, 2};
    constexpr RatioPair kNoDenominator{{1, 1}, {1, 0}};

    // The calls run in the order written, while the list is being filled. Where two arguments are
    // bad, the code shows which is checked first: a zero denominator in the extents comes before a
    // bad unit base, but a bad unit base comes before a bad content flag. A name of length 0
    // succeeds even for a handle that is no image of the page. Reading nine characters of a name
    // has a code of its own for images, but not for pages.
    const std::pair<EnvErrorValue, u16> cases[] = {
        {PgCreatePage(0, 0, 0, 0, 0, &noPage), env::kBadArgument},
        {PgCreatePage(1, 0, 1, 0, 0, &noPage), env::kBadArgument},
        {PgDestroyPage(nullptr), env::kBadArgument},
        {PgCreateImage(1, page, &occupied), env::kBadArgument},
        {PgSetPageExtents(page, &kBadUnits, &kNoDenominator), env::kBadArgument},
        {PgSetPageExtents(page, &kBadUnits, &kOrigin), kBadUnitBase},
        {PgSetPageExtents(page, &kInchUnits, &kOrigin), env::kBadArgument},
        {PgSetPageExtents(page, nullptr, &kLetterSize), env::kBadArgument},
        {setArea(page, image, {.unitBases = kBadUnits}), kBadUnitBase},
        {setArea(page, image, {.sizes = kNoDenominator}), env::kBadArgument},
        {setContent(page, image, {.unitBases = kBadUnits, .flag = 2}), kBadUnitBase},
        {setContent(page, image, {.flag = 2}), env::kBadArgument},
        {setContent(page, image, {.resolutions = {{{200, 0}}, {}}}), env::kBadArgument},
        {setTextContent(page, {.flag = 2}), env::kBadArgument},
        {setArea(page, page, kArea), kNoSuchMember},
        {PgSetMIO(page, image, 3), env::kBadArgument},
        {PgSetImageName(page, image, name, 9), env::kBadArgument},
        {PgSetImageName(page, page, nullptr, 0), 0},
        {PgGetImageName(page, name, image, 9), kBadNameLength},
        {PgGetPageName(page, name, 9), env::kBadArgument},
        {PgSetPageName(page, nullptr, 1), env::kBadArgument},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.first, c.second) << "case " << &c - cases;
    // None of the refused calls may have left anything behind: there is still one image, with its
    // default content.
    EXPECT_EQ(imagesOf(page), std::vector{image});
    EXPECT_EQ(ask(page, PAGEMSG_GETIMAGECONTENT, image), ImageContent{});
}

TEST_F(Page, MessagesTellAMissingListFromAMissingMember)
{
    u16 word = 0;
    u32 position = 1;
    uptr value = 0;
    // `page` stands in for a handle that is no member. While the page has had no image, destroying
    // one succeeds and does nothing, whereas messages about a member report that there is no list.
    EXPECT_EQ(PgDestroyImage(page, page), 0U);
    EXPECT_EQ(codeOfSending(page, PAGEMSG_GETIMAGEFLAG, page, &word), kNoList);
    EXPECT_EQ(codeOfSending(page, PAGEMSG_SETMIO, page, 0), kNoListOfKind);
    EXPECT_EQ(codeOfSending(page, PAGEMSG_GETMEMBER, &position, &value), kNoList);
    EXPECT_EQ(codeOfSending(page, PAGEMSG_SETINCLUDEATTR1, 1, 0), kNoIncludeList);
    EXPECT_EQ(codeOfSending(page, PAGEMSG_REMOVEOVERLAY, page), kNoList);
    EXPECT_EQ(ask(page, PAGEMSG_GETIMAGELIST), nullptr);

    // Making an image and destroying it leaves an empty list behind. From here on the same calls
    // find the list and miss the member, so their codes change.
    EXPECT_EQ(PgDestroyImage(page, addImage(page)), 0U);
    ask(page, PAGEMSG_ADDINCLUDE, "FORM");
    EXPECT_EQ(PgDestroyImage(page, page), kNoSuchMember);
    EXPECT_EQ(codeOfSending(page, PAGEMSG_SETMIO, page, 0), kNoSuchMember);
    // One include exists, so position 2 is past the end.
    EXPECT_EQ(codeOfSending(page, PAGEMSG_SETINCLUDEATTR1, 2, 0), kBadPosition);
    EXPECT_EQ(codeOfSending(page, PAGEMSG_FINDINCLUDE, 5, &position), kNoSuchMember);
}

TEST_F(Page, NamesAreOverwrittenFromTheFrontAndNeverOverrun)
{
    PgSetPageName(page, "AB", 2);
    // The shorter name replaces just the first byte: "AB" becomes "XB", and the other six bytes
    // stay filler.
    PgSetPageName(page, "X", 1);
    const ImageHandle image = addImage(page);
    const TextHandle text = ask(page, PAGEMSG_CREATETEXT, 0);
    PgSetImageName(page, image, "IMAGE", 5);
    PgSetPTextName(page, text, "TEXT5678", 8);

    const NameRequest tooLong{"123456789", 9};
    EXPECT_EQ(codeOfSending(page, PAGEMSG_SETPAGENAME, tooLong.name, tooLong.length), kBadNameLength);
    EXPECT_EQ(codeOfSending(page, PAGEMSG_SETIMAGENAME, image, &tooLong), kBadNameLength);
    EXPECT_EQ(codeOfSending(page, PAGEMSG_SETTEXTNAME, text, &tooLong), kBadNameLength);

    EXPECT_EQ(nameOf(page), "XB\xFF\xFF\xFF\xFF\xFF\xFF");
    // The dots show how far a read has written: ten of them before the terminator.
    char name[] = "..........";
    // Room for six takes the five letters and one filler byte, and the four dots behind them stay.
    PgGetImageName(page, name, image, 6);
    EXPECT_STREQ(name, "IMAGE\xFF....");
    // The room is larger than a name, so eight bytes are written and the last two dots stay.
    const NameBuffer roomy{name, 10};
    EXPECT_EQ(send(page, PAGEMSG_GETTEXTNAME, text, &roomy), 0U);
    EXPECT_STREQ(name, "TEXT5678..");
}

TEST_F(Page, FontsAreKeptByTheirIds)
{
    constexpr PageFont kFirst{5, 1, 850, 2, {240, 1440}};
    constexpr PageFont kSecond{6, 0, 500};
    constexpr PageFont kReplacement{5, 0, 932};
    // With no fonts on the page, asking for one id succeeds and gives none. Once there are fonts,
    // a missing id is an error, as id 7 shows below.
    EXPECT_TRUE(fontsOf(page, 5).empty());
    PgSetPTextFont(page, kFirst, false);
    PgSetPTextFont(page, kSecond, false);
    EXPECT_EQ(PgSetPTextFont(page, kReplacement, false), kFontExists);
    // Only the low byte of the id counts, so 0x105 finds font 5.
    EXPECT_EQ(fontsOf(page, 0x105), std::vector{kFirst});
    EXPECT_EQ(PgSetPTextFont(page, kReplacement, true), 0U);
    // The replacement takes the place of the old font, so font 5 still comes before font 6.
    EXPECT_EQ(fontsOf(page, kAllFonts), (std::vector{kReplacement, kSecond}));

    PageFont* none = nullptr;
    // Starts at 1 to prove that the failing call sets the count to 0.
    u16 count = 1;
    EXPECT_EQ(PgGetPTextFont(page, 7, &none, &count), kNoSuchFont);
    EXPECT_EQ(count, 0);
}

TEST_F(Page, MembersStayInTheOrderOfTheirMaking)
{
    // Made first and destroyed later, so that the members behind it have to move up without
    // changing their order.
    const ImageHandle doomed = Witness::watch(addImage(page));
    const TextHandle text = ask(page, PAGEMSG_CREATETEXT, 0);
    const u32 include = ask(page, PAGEMSG_ADDINCLUDE, "FORM");
    const ImageHandle image = Witness::watch(addImage(page));
    EXPECT_EQ(send(page, PAGEMSG_SETINCLUDEVALUE, include, 77), 0U);
    // The value of an include can be set once. The second try is refused and 77 stays, as the
    // search after it shows.
    EXPECT_EQ(codeOfSending(page, PAGEMSG_SETINCLUDEVALUE, include, 78), kIncludeValueSet);
    EXPECT_EQ(ask(page, PAGEMSG_FINDINCLUDE, 77), include);

    EXPECT_EQ(PgDestroyImage(page, doomed), 0U);
    // Destroying the image ends the object itself and does not just take it off the page; the
    // other watched image lives on.
    EXPECT_EQ(Witness::living, 1);
    EXPECT_EQ(membersOf(page), (decltype(membersOf(page)){{kTextMember, env::toParam(text)},
                                                          {kIncludeMember, 77},
                                                          {kImageMember, env::toParam(image)}}));
    EXPECT_EQ(PgDestroyPText(page, text), 0U);
    EXPECT_EQ(ask(page, PAGEMSG_TEXTCOUNT), 0);

    // Clearing ends the remaining image, while the page itself stays usable and answers the next
    // messages.
    EXPECT_EQ(send(page, PAGEMSG_CLEAR), 0U);
    EXPECT_EQ(Witness::living, 0);
    EXPECT_TRUE(membersOf(page).empty());
}

TEST_F(Page, OverlaysGetFreeNamesAndEndWithTheLastReference)
{
    // An include that has just a name still occupies it, so the first overlay gets the name ending
    // in 1 and not in 0. It also takes position 1, which is why the overlay lands at 2.
    ask(page, PAGEMSG_ADDINCLUDE, overlayNamed(0).c_str());
    const PageHandle first = Witness::watch(newPage());
    const PageHandle second = Witness::watch(newPage());
    EXPECT_EQ(ask(page, PAGEMSG_INCLUDEOVERLAY, first), 2U);
    EXPECT_EQ(nameOf(first), overlayNamed(1));
    EXPECT_EQ(includedBy(page, 2), first);

    const NameBuffer name = ask(page, PAGEMSG_NEWOVERLAYNAME, second);
    // The characters of the new name belong to the caller, and this block frees them.
    const env::Block<char> nameBlock{name.name};
    EXPECT_EQ(std::string(name.name, name.length), overlayNamed(2));
    // Seven bytes are the part that the overlay names share, so the search stops at `first`. The
    // whole name, ending in 2, finds nothing: `second` was offered it but is not found by it.
    const NameRequest prefix{name.name, 7};
    const NameRequest whole{name.name, 8};
    EXPECT_EQ(ask(page, PAGEMSG_FINDOVERLAY, &prefix), first);
    EXPECT_EQ(ask(page, PAGEMSG_FINDOVERLAY, &whole), nullptr);

    // Takes `second` off the page's list without ending it, so a second removal finds nothing and
    // the test must destroy it itself.
    EXPECT_EQ(send(page, PAGEMSG_REMOVEOVERLAY, second), 0U);
    EXPECT_EQ(codeOfSending(page, PAGEMSG_REMOVEOVERLAY, second), kNoSuchMember);
    // With one more reference, PgDestroyPage gives up just one and both overlays live on. The
    // reset gives up the last, and the page ends together with `first`, which it includes.
    send(page, PAGEMSG_ADDREF);
    PgDestroyPage(page);
    EXPECT_EQ(Witness::living, 2);
    reference.reset();
    EXPECT_EQ(Witness::living, 1);
    PgDestroyPage(second);
    EXPECT_EQ(Witness::living, 0);
}

OwnedPage duplicateOf(PageHandle page)
{
    PageHandle copy = nullptr;
    EXPECT_EQ(PgDuplicatePage(page, &copy), 0U);
    return OwnedPage{copy};
}

TEST_F(Page, ADuplicateHasAllButTheFlagsAndOutlivesItsSource)
{
    const ImageHandle image = addImage(page);
    ImgSetWidth(image, 123);
    setArea(page, image, kArea);
    setContent(page, image, kContent);
    PgSetImageName(page, image, "IMAGE678", 8);
    send(page, PAGEMSG_SETIMAGEFLAG, image, 9);
    const PageHandle overlay = Witness::watch(newPage());
    const u32 include = ask(page, PAGEMSG_INCLUDEOVERLAY, overlay);
    // The low 16 bits of a position are what the copy keeps: 0x10003 must come back as 3.
    const IncludePosition position{0x10003, 4};
    send(page, PAGEMSG_SETINCLUDEPOS, include, &position);
    ask(page, PAGEMSG_CREATETEXT, 0);
    setTextContent(page, kTextContent);
    PgSetPTextFont(page, {.id = 3}, false);
    PgSetPageName(page, "PAGE5678", 8);
    send(page, PAGEMSG_SETKIND, 4);
    send(page, PAGEMSG_SETPAGEFLAG, 9);

    // The page has no extents yet, and without them it can't be duplicated. The refusal must leave
    // the result null.
    PageHandle refused = nullptr;
    EXPECT_EQ(PgDuplicatePage(page, &refused), env::kBadArgument);
    EXPECT_EQ(refused, nullptr);
    PgSetPageExtents(page, &kInchUnits, &kLetterSize);
    // A copy of a copy. The assignment ends the source page, and the copy in between ends with the
    // statement, so what is checked below can't lean on either of them. `page` must be set again,
    // as its old handle is gone.
    reference = duplicateOf(duplicateOf(page).get());
    page = reference.get();

    // The overlay is shared and not copied: the watched object is still the one included, held now
    // by the last copy.
    ASSERT_EQ(Witness::living, 1);
    EXPECT_EQ(nameOf(includedBy(page, include)), overlayNamed(0));
    EXPECT_EQ(ask(page, PAGEMSG_GETINCLUDEPOS, include), (IncludePosition{3, 4}));
    // The copy includes the overlay but has no overlay list of its own, so there is nothing to
    // remove it from.
    EXPECT_EQ(codeOfSending(page, PAGEMSG_REMOVEOVERLAY, overlay), kNoList);
    // The members were made as image, include and text, so the text must be third.
    EXPECT_EQ(membersOf(page).at(2).first, kTextMember);
    EXPECT_EQ(nameOf(page), "PAGE5678");
    EXPECT_EQ(ask(page, PAGEMSG_GETKIND), 4);
    // The page flag of 9 is not carried over, and the image flag checked below is back at 1.
    EXPECT_EQ(ask(page, PAGEMSG_GETPAGEFLAG), 0);
    EXPECT_EQ(ask(page, PAGEMSG_GETTEXTCONTENT), kTextContent);
    EXPECT_EQ(fontsOf(page, 3).size(), 1U);

    const ImageHandle copied = imagesOf(page).at(0);
    char name[9]{};
    PgGetImageName(page, name, copied, 8);
    EXPECT_STREQ(name, "IMAGE678");
    EXPECT_EQ(ask(copied, IMGMSG_QUERYFORMAT).shape.width, 123U);
    EXPECT_EQ(ask(page, PAGEMSG_GETIMAGEAREA, copied), kArea);
    EXPECT_EQ(ask(page, PAGEMSG_GETIMAGECONTENT, copied), kContent);
    EXPECT_EQ(ask(page, PAGEMSG_GETIMAGEFLAG, copied), 1);

    // The last copy held the last reference to the overlay, so both end here.
    reference.reset();
    EXPECT_EQ(Witness::living, 0);
}

} // namespace
} // namespace lumaris::test
