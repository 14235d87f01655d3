/*
 * Copies a page's contents into plain PageParts values by sending messages to the page, and writes
 * images and includes back the same way. readPage takes the page-wide values first and then lets
 * readMembers go through the members in order, each kind with its own reader. The size methods
 * work on those copies alone, turn lengths into inches and fall back step by step where the page
 * states nothing usable. An error ends a read or write at once, with the earlier steps left done.
 */
#include "outside/imaging/parts/page_parts.h"

#include "base/environment/block.h"
#include "pages/page/messages.h"

#include <algorithm>

namespace lumaris::imaging {
namespace {

using env::send;

// In pels per inch, for an image where neither the page nor the image itself states a resolution.
constexpr double kCommonResolution = 200;

// Entry i reads attribute i, and the setters below keep the same order. Both lists need an entry
// for each element of IncludePart's `attributes`, whose size bounds the loops.
constexpr std::array kAttributeGetters{PAGEMSG_GETINCLUDEATTR1, PAGEMSG_GETINCLUDEATTR2,
                                       PAGEMSG_GETINCLUDEATTR3};
constexpr std::array kAttributeSetters{PAGEMSG_SETINCLUDEATTR1, PAGEMSG_SETINCLUDEATTR2,
                                       PAGEMSG_SETINCLUDEATTR3};

// A zero denominator gives 0, which the callers treat as not stated, instead of a division by
// zero.
double valueOf(Ratio ratio)
{
    return ratio.denominator == 0 ? 0 : static_cast<double>(ratio.numerator) / ratio.denominator;
}

// Any base but the centimetre counts as the inch.
double unitsPerInch(u16 unitBase)
{
    return unitBase == pages::kUnitCentimetre ? kCentimetresPerInch : 1;
}

bool coversAnything(Inches size)
{
    return size.x > 0 && size.y > 0;
}

// The page's statement goes before the image's own. It may be per centimetre: 100 pels to the
// centimetre give 254 to the inch. The image's own value was asked for per inch and needs no
// conversion. The result is always above 0, so sizes can be divided by it.
double resolutionOf(Resolution ofContent, Ratio ofImage)
{
    if (valueOf(ofContent.pels) > 0)
        return valueOf(ofContent.pels) * unitsPerInch(ofContent.unitBase);
    return valueOf(ofImage) > 0 ? valueOf(ofImage) : kCommonResolution;
}

EnvErrorValue readText(PageHandle page, TextHandle text, TextPart& part)
{
    part.handle = text;
    const NameBuffer name{part.name.data(), pages::kNameLength};
    ENV_TRY(send(page, PAGEMSG_GETTEXTNAME, text, &name));
    return send(page, PAGEMSG_GETTEXTFLAG, text, &part.flag);
}

// `position` counts the includes alone, from 1, and is not the place among all members.
EnvErrorValue readInclude(PageHandle page, u32 position, IncludePart& part)
{
    env::Block<char> name;
    ENV_TRY(send(page, PAGEMSG_GETINCLUDENAME, position, name.out()));
    part.name = name.get();
    ENV_TRY(send(page, PAGEMSG_GETINCLUDEPOS, position, &part.position));
    for (size_t index = 0; index < part.attributes.size(); ++index)
        ENV_TRY(send(page, kAttributeGetters[index], position, &part.attributes[index]));
    return send(page, PAGEMSG_GETINCLUDEBYTES, position, &part.bytes);
}

EnvErrorValue readMembers(PageHandle page, std::vector<Member>& members)
{
    u32 count = 0;
    ENV_TRY(send(page, PAGEMSG_MEMBERCOUNT, &count));
    u32 includes = 0;
    for (u32 position = 1; position <= count; ++position) {
        // Goes in as the position and comes back as the member's kind.
        u32 kind = position;
        uptr value = 0;
        ENV_TRY(send(page, PAGEMSG_GETMEMBER, &kind, &value));
        Member& member = members.emplace_back();
        if (kind == pages::kImageMember) {
            ENV_TRY(readImage(page, env::fromParam<ImageHandle>(value), member.emplace<ImagePart>()));
        } else if (kind == pages::kTextMember) {
            ENV_TRY(readText(page, env::fromParam<TextHandle>(value), member.emplace<TextPart>()));
        } else {
            // Whatever is neither image nor text is read as an include. With the members image,
            // include, text, include, the one at position 4 is include 2, hence the separate
            // count.
            IncludePart& include = member.emplace<IncludePart>();
            include.overlay = env::fromParam<PageHandle>(value);
            ENV_TRY(readInclude(page, ++includes, include));
        }
    }
    return 0;
}

} // namespace

// Each axis has its own unit base. 21 centimetres give 21 / 2.54 = 8.27 inches.
Inches inInches(const UnitPair& unitBases, const RatioPair& lengths)
{
    return {valueOf(lengths.x) / unitsPerInch(unitBases.x), valueOf(lengths.y) / unitsPerInch(unitBases.y)};
}

PelsPerInch ImagePart::resolution() const
{
    return {resolutionOf(content.resolutions.x, ownResolution.x),
            resolutionOf(content.resolutions.y, ownResolution.y)};
}

// 1700 pels at 200 to the inch are 8.5 inches.
Inches ImagePart::naturalSize() const
{
    const PelsPerInch pels = resolution();
    return {format.shape.width / pels.x, format.shape.height / pels.y};
}

// One missing side is enough to drop both stated sides, so the two always come from the same
// source.
Inches ImagePart::areaSize() const
{
    const Inches stated = inInches(area.unitBases, area.sizes);
    return coversAnything(stated) ? stated : naturalSize();
}

bool PageParts::hasExtents() const
{
    return coversAnything(inInches(unitBases, extents));
}

// Without extents, the page reaches to the farthest right and bottom edges of its image areas: an
// area 4 inches wide that starts at 1 inch makes it at least 5 wide. Text and includes do not
// count. With no image to measure by, it is letter size.
Inches PageParts::size() const
{
    if (hasExtents())
        return inInches(unitBases, extents);
    Inches covered;
    for (const ImagePart* image : all<ImagePart>()) {
        covered.x = std::max(covered.x, image->areaOffset().x + image->areaSize().x);
        covered.y = std::max(covered.y, image->areaOffset().y + image->areaSize().y);
    }
    return coversAnything(covered) ? covered : kLetterSize;
}

Inches PageParts::textSpace() const
{
    const Inches stated = inInches(textContent.unitBases, textContent.sizes);
    return coversAnything(stated) ? stated : size();
}

EnvErrorValue readPage(PageHandle page, PageParts& parts)
{
    ENV_TRY(send(page, PAGEMSG_GETPAGENAME, parts.name.data(), pages::kNameLength));
    ENV_TRY(send(page, PAGEMSG_GETEXTENTS, &parts.unitBases, &parts.extents));
    ENV_TRY(send(page, PAGEMSG_GETKIND, &parts.kind));
    ENV_TRY(send(page, PAGEMSG_GETPAGEFLAG, &parts.flag));
    ENV_TRY(send(page, PAGEMSG_GETTEXTCONTENT, &parts.textContent));

    env::Block<PageFont> fonts;
    u16 count = 0;
    const FontRequest request{pages::kAllFonts, fonts.out(), &count};
    ENV_TRY(send(page, PAGEMSG_GETFONTS, &request));
    // Copied before `count` is used again for the overlays.
    parts.fonts.assign(fonts.get(), fonts.get() + count);

    env::Block<PageHandle> overlays;
    ENV_TRY(send(page, PAGEMSG_GETOVERLAYS, overlays.out(), &count));
    parts.overlays.assign(overlays.get(), overlays.get() + count);

    return readMembers(page, parts.members);
}

EnvErrorValue readImage(PageHandle page, ImageHandle image, ImagePart& part)
{
    // The page is asked first: until it knows the handle, that may point anywhere.
    ENV_TRY(send(page, PAGEMSG_GETIMAGEAREA, image, &part.area));
    // Set only once the page has accepted the handle.
    part.handle = image;
    ENV_TRY(send(page, PAGEMSG_GETIMAGECONTENT, image, &part.content));
    ENV_TRY(send(page, PAGEMSG_GETIMAGEFLAG, image, &part.flag));
    const NameBuffer name{part.name.data(), pages::kNameLength};
    ENV_TRY(send(page, PAGEMSG_GETIMAGENAME, image, &name));
    u16 given = 0;
    const MappingRequest mapping{image, &given, &part.mapping};
    ENV_TRY(send(page, PAGEMSG_GETMIO, &mapping));
    // Format and resolution come from the image itself, the rest from the page. The resolution is
    // asked for per inch, as resolutionOf expects.
    ENV_TRY(send(image, IMGMSG_QUERYFORMAT, &part.format));
    return ImgGetResolution(image, pages::kUnitInch, &part.ownResolution);
}

// The counterpart of readImage for an image that the page already has; `part.handle` must be set.
// The format is not written, since it follows from the pels.
EnvErrorValue placeImage(PageHandle page, const ImagePart& part)
{
    const NameRequest name{part.name.data(), pages::kNameLength};
    ENV_TRY(send(page, PAGEMSG_SETIMAGENAME, part.handle, &name));
    ENV_TRY(send(page, PAGEMSG_SETIMAGEAREA, part.handle, &part.area));
    ENV_TRY(send(page, PAGEMSG_SETIMAGECONTENT, part.handle, &part.content));
    ENV_TRY(send(page, PAGEMSG_SETMIO, part.handle, part.mapping));
    ENV_TRY(send(page, PAGEMSG_SETIMAGEFLAG, part.handle, part.flag));
    return ImgSetResolution(part.handle, pages::kUnitInch, &part.ownResolution);
}

EnvErrorValue addInclude(PageHandle page, const IncludePart& part)
{
    // The page answers with the new include's position, by which all later calls name it.
    u32 position = 0;
    ENV_TRY(send(page, PAGEMSG_ADDINCLUDE, part.name.c_str(), &position));
    ENV_TRY(send(page, PAGEMSG_SETINCLUDEPOS, position, &part.position));
    for (size_t index = 0; index < part.attributes.size(); ++index)
        ENV_TRY(send(page, kAttributeSetters[index], position, part.attributes[index]));
    ENV_TRY(send(page, PAGEMSG_SETINCLUDEBYTES, position, &part.bytes));
    return send(page, PAGEMSG_SETINCLUDEVALUE, position, env::toParam(part.overlay));
}

} // namespace lumaris::imaging
