// Annotations: small pages, either a framed note or a shaded box, that are included in a page as overlays.
#include "outside/imaging/image.h"
#include "outside/imaging/ptext.h"
#include "pages/page/messages.h"
#include "pages/page/page.h"
#include "pages/page/stipple.h"

#include <cstring>

namespace lumaris {
namespace {

using namespace pages;
using env::send;

constexpr env::Module kModule{kPageEntries.name};
constexpr u16 kShadedBox = 0;
constexpr u16 kTextNote = 1;
constexpr u32 kFirstBufferSize = 8192;
constexpr u16 kDoubleByteCodePages[] = {300, 834, 835, 932, 934, 938, 942, 944, 948};

// Lengths are in 1/1440 inch.
struct Annotation {
    SizePair box;
    PageFont font;
    u16 lineSpacing;
    const AnnotTextLine* lines;
    u16 textFlag;

    Rat fontSize() const { return static_cast<Rat>(font.size.numerator); }
    Rat signedLineSpacing() const { return static_cast<i16>(lineSpacing); }
    RatioPair extents() const { return {{box.x, kUnitsPerInch}, {box.y, kUnitsPerInch}}; }

    // In bytes. The margins take one font size on either side.
    i32 longestLine() const
    {
        const Rat sizes = box.x / fontSize();
        const bool doubleByte = std::ranges::count(kDoubleByteCodePages, font.codePage) != 0;
        return std::max(doubleByte ? RATTOLONGROUND(2 * sizes) - 4 : RATTOLONG(sizes) - 2, 0);
    }

    i32 mostLines() const
    {
        return signedLineSpacing() < 0 ? 0 : RATTOLONG((box.y - 2 * fontSize()) / signedLineSpacing());
    }
};

u16 wholeUnits(Rat length)
{
    return static_cast<u16>(RATTOLONG(length));
}

// The controls of an annotation's text, until a text object takes them over.
class TextBuilder {
public:
    explicit TextBuilder(const Annotation& annotation) : annotation_(annotation) {}
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;
    ~TextBuilder() { env::freeBlock(buffer_.data); }

    EnvErrorValue build()
    {
        ENV_TRY(setCapacity(kFirstBufferSize));
        ENV_TRY(PtxPutFont(&buffer_, annotation_.font.id));
        ENV_TRY(PtxPutSize(&buffer_, annotation_.lineSpacing));
        ENV_TRY(annotation_.textFlag == kTextNote ? putNote() : putFrame(annotation_.fontSize() / 8));
        return buffer_.used <= buffer_.capacity ? setCapacity(buffer_.used)
                                                : kModule.fail(kTextBufferOverrun);
    }

    EnvErrorValue handTo(TextHandle text)
    {
        ENV_TRY(PtxSetData(text, buffer_.data, buffer_.used));
        buffer_ = {};
        return 0;
    }

private:
    EnvErrorValue setCapacity(u32 capacity)
    {
        env::Block<u8> block{buffer_.data};
        const EnvErrorValue result = block.resize(capacity, kModule);
        buffer_.data = block.release();
        if (result == 0)
            buffer_.capacity = capacity;
        return result;
    }

    EnvErrorValue moveTo(Rat x, Rat y)
    {
        const AxisPair<u16> position{wholeUnits(x), wholeUnits(y)};
        return PtxPutMove(&buffer_, &position);
    }

    EnvErrorValue putFrame(Rat inset)
    {
        ENV_TRY(moveTo(inset, inset));
        const SizePair box = annotation_.box;
        return PtxPutOrigin(wholeUnits(box.y - 2 * inset), wholeUnits(box.x - 2 * inset), 0, &buffer_);
    }

    EnvErrorValue putNote()
    {
        const Rat size = annotation_.fontSize();
        ENV_TRY(putFrame(size / 2));
        ENV_TRY(moveTo(size, size + annotation_.signedLineSpacing()));
        ENV_TRY(PtxPutMargin(&buffer_, wholeUnits(size)));

        i32 count = 0;
        for (const AnnotTextLine* line = annotation_.lines; line; line = line->next) {
            if (++count > annotation_.mostLines() || line->length > annotation_.longestLine())
                return kModule.fail(kTextDoesNotFit);
            if (line->length != 0)
                ENV_TRY(PtxPutText(&buffer_, line->text, line->length));
            if (line->next)
                ENV_TRY(PtxNewLine(&buffer_));
        }
        return 0;
    }

    const Annotation& annotation_;
    PtxBuffer buffer_;
};

// The resolution at which that many pels fill that length.
Ratio resolutionToFill(u32 pels, u16 length)
{
    const Rat perInch = RATDIV(static_cast<Rat>(pels), RATFROMRATIO(length, kUnitsPerInch));
    return RATIOFROMNUMS(RATTOLONG(RATMUL(perInch, kUnitsPerInch)), kUnitsPerInch);
}

EnvErrorValue addShading(PageHandle page, PageHandle target, const Annotation& annotation)
{
    Stipple stipple;
    ENV_TRY(makeStipple(target, annotation.box, stipple));

    ImageHandle image = nullptr;
    ENV_TRY(send(page, PAGEMSG_CREATEIMAGE, kDefaultAnchor, &image));
    ENV_TRY(send(page, PAGEMSG_SETIMAGEFLAG, image, 0));
    ENV_TRY(send(image, IMGMSG_SETCOMPRESSION, Compression::None));
    ENV_TRY(send(image, IMGMSG_SETDATA, stipple.data.get(), stipple.length));
    stipple.data.release();
    ENV_TRY(send(image, IMGMSG_SETBITSPERPEL, 1));
    ENV_TRY(send(image, IMGMSG_SETWIDTH, stipple.width));
    ENV_TRY(send(image, IMGMSG_SETHEIGHT, stipple.rows));

    const RatioPair resolution{resolutionToFill(stipple.width, annotation.box.x),
                               resolutionToFill(stipple.rows, annotation.box.y)};
    ENV_TRY(ImgSetResolution(image, kUnitInch, &resolution));
    const ResolutionPair resolutions{{resolution.x}, {resolution.y}};
    const SizePair pels{static_cast<u16>(stipple.width), static_cast<u16>(stipple.rows)};
    ENV_TRY(PgSetImageContent(page, image, &kInchUnits, 1, &kOrigin, &pels, &kUpright, &resolutions));
    const RatioPair extents = annotation.extents();
    return PgSetImageArea(page, image, 1, &kInchUnits, &kOrigin, &extents, &kUpright);
}

EnvErrorValue buildPage(OwnedPage& page, PageHandle target, const Annotation& annotation)
{
    TextBuilder builder{annotation};
    ENV_TRY(builder.build());

    const RatioPair extents = annotation.extents();
    ENV_TRY(createPage(page));
    ENV_TRY(PgSetPageExtents(page.get(), &kInchUnits, &extents));
    if (annotation.textFlag == kShadedBox)
        ENV_TRY(addShading(page.get(), target, annotation));

    TextHandle text = nullptr;
    ENV_TRY(PgCreatePText(kDefaultAnchor, page.get(), &text));
    ENV_TRY(builder.handTo(text));
    ENV_TRY(PgSetPTextFont(page.get(), annotation.font, true));
    ENV_TRY(PgSetPTextContent(page.get(), &kInchUnits, 1, &kOrigin, &extents, &kUpright));
    return send(page.get(), PAGEMSG_SETPAGEFLAG, annotation.textFlag);
}

EnvErrorValue attach(OwnedPage page, PageHandle target, const IncludePosition* pPosition, u16 attribute2,
                     u16 attribute3, char* pName)
{
    u32 include = 0;
    ENV_TRY(send(target, PAGEMSG_INCLUDEOVERLAY, page.get(), &include));
    page.release();

    constexpr IncludeBytes kNoBytes{};
    ENV_TRY(send(target, PAGEMSG_SETINCLUDEPOS, include, pPosition));
    ENV_TRY(send(target, PAGEMSG_SETINCLUDEATTR1, include, 1));
    ENV_TRY(send(target, PAGEMSG_SETINCLUDEATTR3, include, attribute3));
    ENV_TRY(send(target, PAGEMSG_SETINCLUDEATTR2, include, attribute2));
    ENV_TRY(send(target, PAGEMSG_SETINCLUDEBYTES, include, &kNoBytes));

    env::Block<char> name;
    ENV_TRY(send(target, PAGEMSG_GETINCLUDENAME, include, name.out()));
    if (std::strlen(name.get()) != kNameLength)
        return kModule.fail(kBadNameLength);
    std::copy_n(name.get(), kNameLength, pName);
    return 0;
}

} // namespace

EnvErrorValue PgCreateAnnotate(PageHandle page, const IncludePosition* pPosition, const SizePair* pBox,
                               const PageFont* pFont, u16 lineSpacing, const AnnotTextLine* pLines,
                               u16 textFlag, u16 attribute2, u16 attribute3, char* pName)
{
    if (!page || !pPosition || !pBox || !pFont || !pName || lineSpacing == 0 ||
        pFont->size.denominator != kUnitsPerInch)
        return kPageEntries.fail(env::kBadArgument);
    const bool isNote = textFlag == kTextNote && pFont->size.numerator != 0;
    const bool isBox = textFlag == kShadedBox && !pLines;
    if (!isNote && !isBox)
        return kPageEntries.fail(env::kBadArgument);
    if (std::min(pBox->x, pBox->y) < pFont->size.numerator)
        return kPageEntries.fail(kBoxTooSmall);

    OwnedPage annotation;
    ENV_TRY(kPageEntries.relay(buildPage(annotation, page, {*pBox, *pFont, lineSpacing, pLines, textFlag})));
    return kPageEntries.relay(attach(std::move(annotation), page, pPosition, attribute2, attribute3, pName));
}

} // namespace lumaris
