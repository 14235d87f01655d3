/*
 * Makes Image instances reachable as environment objects, by message and by exported function.
 * Messages go through routeImage and its method table. The functions, apart from ImgCreate, go
 * through withImage, which asks the object for its instance, refuses null arguments and runs the
 * work under guarded, so that lack of memory leaves as an error value. Both ways end in the same
 * members of Image.
 */
#include "base/environment/router.h"
#include "outside/imaging/guard.h"
#include "outside/imaging/image/image_object.h"

namespace lumaris {
namespace {

using imaging::Image;
using imaging::RowLayout;

// How the entries reach the instance, wherever in the object's chain it stands.
constexpr OmMessage<Image**> kQueryInstance{1599};

// The instance still belongs to its object; withImage uses the address only within one call.
void giveInstance(Image& image, Image** ppImage)
{
    *ppImage = &image;
}

void doNothing(Image&) {}

void queryBitsPerPel(Image& image, u16* pBitsPerPel)
{
    *pBitsPerPel = image.format().shape.bitsPerPel;
}

void queryFormat(Image& image, ImageFormat* pFormat)
{
    *pFormat = image.format();
}

// Block and length take up both message parameters, so the row length cannot be stated and the
// layout is fixed as padded.
EnvErrorValue adoptPaddedRows(Image& image, u8* block, u32 length)
{
    return image.adoptData(block, length, RowLayout::Kind::Padded);
}

EnvErrorValue convert(Image& image, u32 target, const ConversionOptions*)
{
    // Undoes conversionTarget: 0x00180001 is depth 24 with compression 1. The inner cast cuts off
    // the depth before the rest becomes a Compression.
    return image.convert(static_cast<Compression>(static_cast<u16>(target)), static_cast<u16>(target >> 16));
}

constexpr env::Method<Image> kMethods[] = {
    env::on<kQueryInstance, giveInstance>,
    env::on<IMGMSG_APPLY, doNothing>,
    env::on<IMGMSG_SETCHANGE, doNothing>,
    env::on<IMGMSG_QUERYBITSPERPEL, queryBitsPerPel>,
    env::on<IMGMSG_QUERYFORMAT, queryFormat>,
    env::on<IMGMSG_SETBITSPERPEL, &Image::setBitsPerPel>,
    env::on<IMGMSG_SETCOMPRESSION, &Image::setCompression>,
    env::on<IMGMSG_SETWIDTH, &Image::setWidth>,
    env::on<IMGMSG_SETHEIGHT, &Image::setHeight>,
    env::on<IMGMSG_SETDATA, adoptPaddedRows>,
    env::on<IMGMSG_CONVERT, convert>,
};

// The router given to each object that ImgCreate and ImgCopy make. Without it kQueryInstance would
// find no instance, and withImage would refuse the handle.
EnvErrorValue routeImage(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node)
{
    return env::route<Image>(kMethods, {object, message, mp1, mp2, node});
}

// Runs `work` on the instance, provided that the handle is an image and none of `required` is null.
template <typename Work, typename... Pointers>
EnvErrorValue withImage(ImageHandle handle, Work work, const Pointers*... required)
{
    // Starts as null, so that a null handle and an object that leaves it untouched both end in
    // kBadArgument.
    Image* image = nullptr;
    if (handle)
        ENV_TRY(env::send(handle, kQueryInstance, &image));
    // With no pointers listed the fold is false. Since a null one ends the call here, `work` may
    // dereference whatever its entry lists.
    if (!image || (... || !required))
        return Image::kModule.fail(env::kBadArgument);
    // Because guarded accepts work with or without a result, plain setters need no return value;
    // they answer 0.
    return imaging::guarded(Image::kModule, [&] { return work(*image); });
}

} // namespace

EnvErrorValue ImgCreate(ImageHandle* pImage, PageHandle, u32)
{
    if (!pImage)
        return Image::kModule.fail(env::kBadArgument);
    env::OwnedObject image;
    // This entry does not run under guarded, so it relays a failure itself to give it the error
    // bit.
    ENV_TRY(Image::kModule.relay(env::createObject(image, routeImage)));
    *pImage = image.release();
    return 0;
}

// Creates a fresh object and assigns the whole Image to the instance inside it. The outer
// withImage checks the source and `pCopy`, the inner one reaches the new instance. The caller's
// handle is written only after both steps have succeeded.
EnvErrorValue ImgCopy(ImageHandle image, ImageHandle* pCopy)
{
    const auto duplicate = [pCopy](const Image& source) -> EnvErrorValue {
        env::OwnedObject copy;
        ENV_TRY(env::createObject(copy, routeImage));
        ENV_TRY(withImage(copy.get(), [&source](Image& target) { target = source; }));
        *pCopy = copy.release();
        return 0;
    };
    return withImage(image, duplicate, pCopy);
}

EnvErrorValue ImgDestroy(ImageHandle image)
{
    // withImage serves here to make sure that the handle is an image before the message goes out.
    // The instance must not be touched after the send; the result is relayed through the static
    // kModule, which does not depend on it.
    return withImage(image, [image](Image&) { return env::send(image, OMMSG_DESTROY); });
}

EnvErrorValue ImgSetCompression(ImageHandle image, Compression compression)
{
    return withImage(image, [=](Image& self) { self.setCompression(compression); });
}

EnvErrorValue ImgSetBitsPerPel(ImageHandle image, u16 bitsPerPel)
{
    return withImage(image, [=](Image& self) { self.setBitsPerPel(bitsPerPel); });
}

EnvErrorValue ImgSetWidth(ImageHandle image, u32 width)
{
    return withImage(image, [=](Image& self) { self.setWidth(width); });
}

EnvErrorValue ImgSetHeight(ImageHandle image, u32 height)
{
    return withImage(image, [=](Image& self) { self.setHeight(height); });
}

EnvErrorValue ImgSetResolution(ImageHandle image, u16 unitBase, const RatioPair* pResolution)
{
    // The pointer is dereferenced inside the lambda, which runs only after withImage has found it
    // not null.
    const auto set = [=](Image& self) { return self.setResolution(unitBase, *pResolution); };
    return withImage(image, set, pResolution);
}

EnvErrorValue ImgGetResolution(ImageHandle image, u16 unitBase, RatioPair* pResolution)
{
    const auto get = [=](const Image& self) { *pResolution = self.resolution(unitBase); };
    return withImage(image, get, pResolution);
}

EnvErrorValue ImgSetCLT(ImageHandle image, const u8* table)
{
    // The table is not listed as required, because null is a valid request to remove it.
    return withImage(image, [=](Image& self) { self.setTable(table); });
}

EnvErrorValue ImgSetData(ImageHandle image, const u8* data, u32 length, u16, u32 rowBytes, u16)
{
    const auto set = [=](Image& self) { self.setData({data, length}, {RowLayout::Kind::Stated, rowBytes}); };
    // Null data is refused even with a length of 0.
    return withImage(image, set, data);
}

EnvErrorValue ImgSetBitmapData(ImageHandle image, u8* data, u32 length)
{
    // Ends in adoptData like IMGMSG_SETDATA, but with the bitmap layout instead of the padded one.
    return withImage(image,
                     [=](Image& self) { return self.adoptData(data, length, RowLayout::Kind::Bitmap); });
}

EnvErrorValue ImgGetData(ImageHandle image, u8** ppData, u32* pLength, u16, u32 rowBytes, u16)
{
    const auto get = [=](Image& self) { return self.getData(rowBytes, *ppData, *pLength); };
    return withImage(image, get, ppData, pLength);
}

EnvErrorValue ImgGetPels(ImageHandle image, std::shared_ptr<const imaging::Raster>* pPels)
{
    const auto get = [=](Image& self) { return self.getPels(*pPels); };
    return withImage(image, get, pPels);
}

EnvErrorValue ImgSetPels(ImageHandle image, std::shared_ptr<const imaging::Raster> pels,
                         Compression compression)
{
    // Captured by reference because a copy inside the lambda would be const, and std::move could
    // then only copy the shared pointer. The lambda runs once at most, before this call returns.
    return withImage(image, [&](Image& self) { return self.setPels(std::move(pels), compression); });
}

EnvErrorValue imaging::lendData(ImageHandle image, u32 rowBytes,
                                const std::function<EnvErrorValue(Bytes)>& use)
{
    // `use` runs under guarded as well, so running out of memory inside it also comes back as an
    // error value.
    return withImage(image, [&](Image& self) { return self.lendData(rowBytes, use); });
}

EnvErrorValue imaging::runsOf(ImageHandle image, std::shared_ptr<const PelRuns>* pRuns)
{
    // getRuns gives no error value, so finding no runs is a success that shows only in the
    // pointer.
    const auto get = [=](Image& self) { self.getRuns(*pRuns); };
    return withImage(image, get, pRuns);
}

EnvErrorValue imaging::runsOrPelsOf(ImageHandle image, std::shared_ptr<const PelRuns>* pRuns,
                                    std::shared_ptr<const Raster>* pPels)
{
    const auto get = [=](Image& self) { return self.getRunsOrPels(*pRuns, *pPels); };
    // Both targets are required, although a success fills just one, since the caller cannot know
    // beforehand which.
    return withImage(image, get, pRuns, pPels);
}

} // namespace lumaris
