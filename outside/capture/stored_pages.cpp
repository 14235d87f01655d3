/*
 * Finds a stored document through an item manager search and turns the pages of a stored object
 * into pels or texts for printing. documentWith yields an object handle and storedPages opens such
 * a handle, so the two are separate steps that a caller joins. For each page storedPages picks a
 * source: the page's text controls, a drawing by the viewer reduced to black and white, or the
 * pels of its first image. Failures come back as text in the variant, and one failing page means
 * that no pages are returned.
 */
#include "outside/capture/stored_pages.h"

#include "access/class_object.h"
#include "access/page_record.h"
#include "base/environment/block.h"
#include "base/environment/rational.h"
#include "codeddata/exits/lookups.h"
#include "outside/imaging/image.h"
#include "outside/imaging/page_display.h"
#include "outside/imaging/ptext.h"
#include "outside/item-manager/criteria.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "outside/item-manager/settings.h"
#include "pages/page/messages.h"
#include "platform/kernel/scope.h"
#include "platform/window/image.h"
#include "platform/window/painter.h"

namespace lumaris::capture {

std::optional<HOBJ> handleOf(const std::string& text)
{
    // Ten digits are as many as UINT32_MAX, 4294967295, has. The limit and the digits-only test
    // keep std::stoull from throwing, and they refuse signs and spaces. Leading zeros count too:
    // "0000000012" gives 12, one more zero gives none.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const u64 value = std::stoull(text);
    // "4294967296" passes the test above with its ten digits and is refused here. 0 is no handle,
    // as Stored marks a failure with object 0.
    if (value == 0 || value > UINT32_MAX)
        return std::nullopt;
    return static_cast<HOBJ>(value);
}

namespace {

/// Black where the drawing is darker than mid grey.
imaging::Raster thresholded(const win::Image& drawn)
{
    const win::Size size = drawn.size();
    imaging::Raster pels =
        imaging::Raster::blank({static_cast<u32>(size.width), static_cast<u32>(size.height), 1});
    const std::span<const u32> pixels = drawn.pixels();
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            // The rows follow each other without padding: in a drawing 100 wide, the pixel at x 3,
            // y 2 is number 203.
            const u32 pixel =
                pixels[static_cast<size_t>(y) * static_cast<size_t>(size.width) + static_cast<size_t>(x)];
            const imaging::Colour colour{static_cast<u8>(pixel), static_cast<u8>(pixel >> 8),
                                         static_cast<u8>(pixel >> 16)};
            // A luminance of exactly 128 stays white; only darker pels are set on the blank
            // raster.
            if (colour.luminance() < 128)
                pels.setPel(static_cast<u32>(x), static_cast<u32>(y), 1);
        }
    return pels;
}

/// The page as the viewer draws it, at its actual size and the resolution given.
std::optional<PrintPage> drawnPage(PageMemory* page, u32 dpi)
{
    // The page is loaded twice: at actual size to learn its measures, then fitted to those
    // measures scaled to the wanted resolution.
    LmsStatus status;
    if (callSync(LmsLoadPage, &status, page, kDisplayModeActualSize, static_cast<const win::Size*>(nullptr),
                 kSmooth, u16{0}) != Code::Ok ||
        callSync(LmsQueryPageSize, &status, page) != Code::Ok)
        return std::nullopt;
    const kernel::SegmentPtr<PageSizeInfo> actual{status.valueAs<PageSizeInfo>()};
    // The product is formed in 64 bits before the division. At twice kActualPelsPerInch a width of
    // 500 becomes 1000. A tiny page that would round down to 0 still gets one pel.
    const win::Size size{std::max(1, static_cast<int>(i64{actual->width} * dpi / kActualPelsPerInch)),
                         std::max(1, static_cast<int>(i64{actual->height} * dpi / kActualPelsPerInch))};
    if (callSync(LmsLoadPage, &status, page, kDisplayModeFit, &size, kSmooth, u16{0}) != Code::Ok)
        return std::nullopt;
    win::Image drawn{size};
    {
        // The inner block ends the painter before thresholded reads the pixels.
        win::Painter painter{drawn};
        if (callSync(LmsDisplayPage, &status, &painter, page, win::Window{},
                     static_cast<const win::Rect*>(nullptr)) != Code::Ok)
            return std::nullopt;
    }
    return PrintPage{thresholded(drawn), dpi};
}

double inchesOf(const Ratio& length, u16 unit)
{
    // A zero denominator becomes length 0, which textPage reports as a page without a size.
    if (length.denominator == 0)
        return 0;
    return UNITTOINCH(RATFROMRATIO(static_cast<i32>(length.numerator), static_cast<i32>(length.denominator)),
                      unit);
}

/// The controls of each of the page's texts, its fonts and its size; a text after a failure.
std::variant<PrintPage, std::string> textPage(PageHandle page, u32 number)
{
    const std::string which = "page " + std::to_string(number);
    env::Block<TextHandle> texts;
    u16 count = 0;
    if (PgGetPText(page, texts.out(), &count) != 0 || count == 0)
        return which + " holds no image";
    UnitPair units{};
    RatioPair extents{};
    if (PgGetPageExtents(page, &units, &extents) != 0)
        return which + " has no size";
    PrintPage text{.widthInches = inchesOf(extents.x, units.x), .heightInches = inchesOf(extents.y, units.y)};
    if (text.widthInches <= 0 || text.heightInches <= 0)
        return which + " has no size";
    env::Block<PageFont> fonts;
    u16 fontCount = 0;
    if (PgGetPTextFont(page, pages::kAllFonts, fonts.out(), &fontCount) != 0)
        return which + "'s fonts cannot be read";
    text.fonts.assign(fonts.get(), fonts.get() + fontCount);
    for (u16 i = 0; i < count; ++i) {
        TextData data;
        if (PtxGetData(texts[i], &data) != 0)
            return which + "'s text cannot be read";
        // The unit is given per ten inches, hence the factor 10. A text in other units is refused,
        // not scaled.
        if (data.unitsPerTenInches != 10 * pages::kUnitsPerInch)
            return which + "'s text is measured in units that the image adapter does not take";
        text.texts.emplace_back(data.controls.begin(), data.controls.end());
    }
    return text;
}

} // namespace

std::variant<std::vector<PrintPage>, std::string> storedPages(HOBJ object, std::optional<u32> drawAt,
                                                              bool withText)
{
    LmsStatus status;
    if (const Code code = callSync(LmsOpenClsObj, &status, object, OpenMode::Read, AccessMode::Normal,
                                   kOpenShared, u16{0}, kNoCancel);
        code != Code::Ok)
        return "the document " + std::to_string(object) + " cannot be opened (" +
               std::to_string(toNumber(code)) + ")";
    // The open answers in the status: the handle in usAux, the page count in ulValue. Both are
    // taken out now because the page calls below reuse the same status.
    const auto handle = static_cast<ClassObjectHandle>(status.usAux);
    // The open gives the page count: asking for a page past the last would leave an entry in the error log
    // at every print or fax.
    const auto pageCount = static_cast<u32>(status.ulValue);
    std::vector<PrintPage> pages;
    // From here on errors set this text and break instead of returning, so that the close after
    // the loop is reached.
    std::string failure;
    for (u32 number = 1; number <= pageCount; ++number) {
        PageMemory* memory = nullptr;
        const Code code = callSync(LmsGetObjPage, &status, handle, &memory, number, u16{0});
        const access::PageRecord page{memory};
        // A document that ends before its announced count is no failure: the pages read so far are
        // returned.
        if (code == Code::NoSuchPage)
            break;
        if (code != Code::Ok || !page) {
            failure = "page " + std::to_string(number) + " cannot be read";
            break;
        }
        env::Block<ImageHandle> images;
        u16 count = 0;
        std::shared_ptr<const imaging::Raster> pels;
        RatioPair resolution{};
        const bool listed = PgGetImage(page->page, images.out(), &count) == 0;
        u16 texts = 0;
        // Texts are taken only from a page without images. A page with both goes on to the image
        // branches, even with `withText`.
        if (listed && count == 0 && withText && PgGetNumOfPText(page->page, &texts) == 0 && texts > 0) {
            auto text = textPage(page->page, number);
            if (auto* problem = std::get_if<std::string>(&text)) {
                failure = std::move(*problem);
                break;
            }
            pages.push_back(std::move(std::get<PrintPage>(text)));
            continue;
        }
        // A page that holds more than one image, such as a note laid over a scan, is drawn whole; a page of
        // one image alone keeps its very pels.
        u32 members = 0;
        // The image list does not show what else lies on the page, so the members are counted as
        // well: one image with a text over it has count 1 but members 2, and is not alone.
        const bool imageAlone =
            listed && count == 1 && env::send(page->page, PAGEMSG_MEMBERCOUNT, &members) == 0 && members == 1;
        // Without `drawAt` a page of several images passes this branch and gives the pels of the
        // first one below.
        if (drawAt && listed && count > 0 && !imageAlone) {
            const auto drawn = drawnPage(memory, *drawAt);
            if (!drawn) {
                failure = "page " + std::to_string(number) + " cannot be drawn";
                break;
            }
            pages.push_back(*drawn);
            continue;
        }
        // With `drawAt` such a page is drawn. Without it the page is refused, and the message
        // tells a page of presentation text from one that holds nothing to print.
        if (!listed || count == 0) {
            if (!drawAt && listed && PgGetNumOfPText(page->page, &texts) == 0 && texts > 0) {
                failure = "page " + std::to_string(number) +
                          " holds presentation text, which only the image adapter's printer draws";
                break;
            }
            const auto drawn = drawAt ? drawnPage(memory, *drawAt) : std::nullopt;
            if (!drawn) {
                failure =
                    "page " + std::to_string(number) + (drawAt ? " cannot be drawn" : " holds no image");
                break;
            }
            pages.push_back(*drawn);
            continue;
        }
        if (ImgGetPels(images[0], &pels) != 0 || !pels ||
            ImgGetResolution(images[0], pages::kUnitInch, &resolution) != 0) {
            failure = "page " + std::to_string(number) + " holds no image";
            break;
        }
        // The resolution is a fraction, and only its horizontal part is used, rounded down:
        // 2400/10 gives 240. A zero denominator gives 0 instead of a division by zero.
        const u32 dpi = resolution.x.denominator == 0 ? 0 : resolution.x.numerator / resolution.x.denominator;
        pages.push_back({*pels, dpi});
    }
    // Every way out of the loop leads here. The close's own result is not looked at, so it cannot
    // turn pages already read into a failure.
    callSync(LmsCloseClsObj, &status, handle, kDiscardChanges);
    if (!failure.empty())
        return failure;
    return pages;
}

std::variant<HOBJ, std::string> documentWith(const std::string& indexClass, const IndexValues& values,
                                             size_t* matches)
{
    LmsStatus status;
    if (const Code code = oim::logOn(oim::Role::Import, oim::kLogonShared, &status); code != Code::Ok)
        return "the item manager refused the logon (" + std::to_string(toNumber(code)) + ")";
    // Set up only after the logon succeeded, so a refused logon is not logged off. Being declared
    // before the lookups and the replies, it runs after they are destroyed, on every return below.
    const kernel::ScopeExit logOff{[] { oim::Reply{}.call(OIMLOGOFF); }};
    coded::Lookups lookups{false};
    std::string className = indexClass;
    oim::ClassId classId = 0;
    // A lookup that fails and one that answers with id 0 are both treated as an unknown name; the
    // attributes below follow the same rule.
    if (lookups.classNamed(className, classId) || classId == 0)
        return "there is no index class " + indexClass;
    oim::Criteria criteria;
    criteria.addClass(classId);
    for (const auto& [name, value] : values) {
        std::string attributeName = name;
        oim::AttrId attribute = 0;
        if (lookups.attributeNamed(attributeName, attribute) || attribute == 0)
            return "there is no attribute " + name;
        criteria.add(attribute, value);
    }
    oim::Reply hits;
    if (const Code code =
            hits.call(OIMSEARCH, oim::Filter{oim::KindFilter::Documents}, oim::ClassId{0}, criteria.bytes(),
                      Bytes{}, oim::ListKind::Ids, kernel::SemaphoreHandle{}, oim::Match::Exact);
        code != Code::Ok)
        return "the search failed (" + std::to_string(toNumber(code)) + ")";
    const auto found = hits.list<ItemId>();
    // Set before the test for an empty list, so the caller reads 0 when nothing matches. On an
    // earlier failure `matches` is left untouched.
    if (matches)
        *matches = found.size();
    if (found.empty())
        return "no document of " + className + " has those values";
    std::string object;
    // With several hits the first in the search's order is taken; the caller can tell from
    // `matches` that there were more.
    if (coded::itemAttributeValue(found[0], oim::kAttrObject, object))
        return "the document's object cannot be read";
    // The item keeps its object as text, so it passes the same checks as a typed handle: an empty
    // text or "0" means no stored object.
    const auto handle = handleOf(object);
    if (!handle)
        return "the document has no stored object";
    return *handle;
}

} // namespace lumaris::capture
