// A page made from a bitmap of the window layer.
#include "base/environment/block.h"
#include "outside/imaging/image.h"
#include "pages/page/page.h"
#include "platform/window/bitmap.h"

namespace lumaris {
namespace {

using namespace pages;

constexpr i32 kMillimetresPerMetre = 1000;

Ratio pelsPerInch(u32 pelsPerMetre)
{
    const Rat millimetresPerPel =
        RATINVERSE(RATFROMRATIO(static_cast<i32>(pelsPerMetre), kMillimetresPerMetre));
    const Rat perInch = RATINVERSE(UNITTOINCH(millimetresPerPel, env::kMillimetres));
    return RATIOFROMNUMS(RATTOLONG(RATMUL(perInch, kUnitsPerInch)), kUnitsPerInch);
}

EnvErrorValue fillImage(PageHandle page, ImageHandle image, const win::MemoryBitmap& bitmap)
{
    const RatioPair resolution{pelsPerInch(bitmap.horizontalPelsPerMetre()),
                               pelsPerInch(bitmap.verticalPelsPerMetre())};
    const ResolutionPair resolutions{{resolution.x}, {resolution.y}};
    const SizePair pels{bitmap.width(), bitmap.height()};
    ENV_TRY(PgSetImageContent(page, image, &kInchUnits, 0, &kOrigin, &pels, &kUpright, &resolutions));

    env::Block<u8> bits;
    ENV_TRY(bits.assign(bitmap.bits(), env::Module{kPageEntries.name}));
    ENV_TRY(ImgSetCompression(image, Compression::None));
    ENV_TRY(ImgSetBitmapData(image, bits.get(), static_cast<u32>(bitmap.bits().size())));
    bits.release();

    ENV_TRY(ImgSetResolution(image, kUnitInch, &resolution));
    ENV_TRY(ImgSetWidth(image, pels.x));
    ENV_TRY(ImgSetHeight(image, pels.y));
    ENV_TRY(ImgSetBitsPerPel(image, bitmap.bitsPerPel()));
    return ImgSetCLT(image, bitmap.colorTable().data());
}

} // namespace

// The window layer makes no bitmap of a depth that an image cannot have.
EnvErrorValue PgCreatePageFromBitmap(uptr anchorBlock, const win::MemoryBitmap* bitmap, PageHandle* ppPage,
                                     ImageHandle* pImage)
{
    if (anchorBlock == 0 || !bitmap || !ppPage || *ppPage || !pImage || *pImage)
        return kPageEntries.fail(env::kBadArgument);
    if (PgCreatePage(anchorBlock, 0, 0, 0, 0, ppPage) != 0 ||
        PgCreateImage(anchorBlock, *ppPage, pImage) != 0)
        return env::Module{kPageEntries.name}.fail(kWindowSystemFailure);
    return kPageEntries.relay(fillImage(*ppPage, *pImage, *bitmap));
}

} // namespace lumaris
