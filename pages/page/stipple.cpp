/*
 * Makes a one-bit shading for a box on a page. Messages to the page find the image whose
 * resolution counts, and that resolution turns the box's size into pels and rows. One Shader then
 * fills the rows from the top down and carries its accumulator from row to row, so the same bits
 * come out only if the rows are made in order and at their full padded width.
 */
#include "pages/page/stipple.h"

#include "outside/imaging/image.h"
#include "pages/page/members.h"
#include "pages/page/messages.h"

namespace lumaris::pages {
namespace {

using env::send;

constexpr env::Module kModule = Members::kModule;
constexpr Ratio kResolutionWithoutImage{200, 1};
constexpr u32 kPelsPerByte = 8;
constexpr u32 kRowAlignment = 4;

// `page` is an include's value, so it may be 0.
EnvErrorValue firstImageOf(uptr page, ImageHandle& image)
{
    env::Block<ImageHandle> images;
    u16 count = 0;
    if (page != 0)
        ENV_TRY(send(env::fromParam<PageHandle>(page), PAGEMSG_GETIMAGES, images.out(), &count));
    image = count != 0 ? images[0] : nullptr;
    return 0;
}

// Turns to the first include only if the page has no image of its own; later includes are not
// tried.
EnvErrorValue ownImageElseFirstOverlays(PageHandle page, ImageHandle& image)
{
    ENV_TRY(firstImageOf(env::toParam(page), image));
    u32 includes = 0;
    ENV_TRY(send(page, PAGEMSG_INCLUDECOUNT, &includes));
    if (image || includes == 0)
        return 0;

    uptr overlay = 0;
    ENV_TRY(send(page, PAGEMSG_GETINCLUDEVALUE, 1, &overlay));
    return firstImageOf(overlay, image);
}

// An include whose overlay has no image leaves `image` null, so the search goes on with the next
// member.
EnvErrorValue firstImageInMemberOrder(PageHandle page, ImageHandle& image)
{
    u32 count = 0;
    ENV_TRY(send(page, PAGEMSG_MEMBERCOUNT, &count));
    for (u32 position = 1; position <= count && !image; ++position) {
        // The message takes the position, counted from 1, and stores the kind over it, so it needs
        // a copy of the loop's counter.
        u32 kind = position;
        uptr handle = 0;
        ENV_TRY(send(page, PAGEMSG_GETMEMBER, &kind, &handle));
        if (kind == kImageMember)
            image = env::fromParam<ImageHandle>(handle);
        else if (kind == kIncludeMember)
            ENV_TRY(firstImageOf(handle, image));
    }
    return 0;
}

EnvErrorValue baseResolution(PageHandle page, RatioPair& resolution)
{
    u16 kind = 0;
    ENV_TRY(send(page, PAGEMSG_GETKIND, &kind));
    ImageHandle image = nullptr;
    ENV_TRY(kind == kInterchangeSet0000 ? ownImageElseFirstOverlays(page, image)
                                        : firstImageInMemberOrder(page, image));
    resolution = {kResolutionWithoutImage, kResolutionWithoutImage};
    return image ? ImgGetResolution(image, kUnitInch, &resolution) : 0;
}

u32 wholePels(u16 length, Ratio resolution)
{
    const Rat perInch =
        RATDIV(static_cast<Rat>(resolution.numerator), static_cast<Rat>(resolution.denominator));
    // The fraction is dropped: 7 units at 200 pels per inch are 0.97 pels and count as 0.
    return static_cast<u32>(RATTOLONG(RATMUL(RATFROMRATIO(length, kUnitsPerInch), perInch)));
}

// A pel is set whenever a byte-wide accumulator overflows. Its step and start vary from row to row, and
// stored annotations hold the result, so every number here is part of the format.
class Shader {
public:
    void fillRow(u32 row, MutableBytes bytes)
    {
        startRow(row);
        for (u8& byte : bytes) {
            byte = 0;
            for (u32 pel = 0; pel < kPelsPerByte; ++pel) {
                // The step stays between 15 and 41, so the sum is at most 296 and bit 8 alone
                // tells of an overflow.
                const u32 sum = accumulator_ + step_;
                byte = static_cast<u8>(byte << 1 | sum >> 8);
                accumulator_ = static_cast<u8>(sum);
            }
        }
    }

private:
    // Keeps the pattern from repeating within 256 rows.
    struct Nudge {
        // Compared with the row modulo 256, so row 267 is nudged as row 11 is.
        u8 row;
        i8 step;
        u8 startAfterEven;
        u8 startAfterOdd;
    };

    // Adding 29 a pel overflows 256 about once in 8.8 pels.
    static constexpr u32 kBaseStep = 29;
    static constexpr Nudge kNudges[] = {{0, 0, 1, 1},  {11, -1, 0, 1},  {27, 1, 0, 0},
                                        {96, 2, 0, 0}, {154, -2, 0, 3}, {231, -4, 0, 0}};

    void startRow(u32 row)
    {
        const u32 carried = accumulator_;
        const u32 swing = row % 4 + carried / 32;
        const u32 steps[] = {kBaseStep + swing, kBaseStep - swing, kBaseStep,
                             kBaseStep + row % 8 + carried / 64};
        // For row 1 with 97 carried, the swing is 1 + 3 = 4 and the choice (1 + 12) % 4 = 1, so
        // the step is 29 - 4 = 25. The row then starts at 98.
        step_ = steps[(row + carried / 8) % std::size(steps)];
        accumulator_ = static_cast<u8>(row + carried);

        for (const Nudge& nudge : kNudges) {
            if (nudge.row == static_cast<u8>(row)) {
                step_ += nudge.step;
                accumulator_ += carried % 2 == 0 ? nudge.startAfterEven : nudge.startAfterOdd;
            }
        }
    }

    u32 step_ = 0;
    u8 accumulator_ = 0;
};

} // namespace

EnvErrorValue makeStipple(PageHandle target, SizePair box, Stipple& stipple)
{
    RatioPair resolution;
    ENV_TRY(kModule.relay(baseResolution(target, resolution)));
    const u32 pels = wholePels(box.x, resolution.x);
    const u32 rows = wholePels(box.y, resolution.y);
    if (pels == 0 || rows == 0)
        return kModule.fail(kBoxTooSmall);

    constexpr u32 kPelsPerUnit = kPelsPerByte * kRowAlignment;
    // 200 pels round up to 7 units of 32, which make 28 bytes or 224 pels to a row.
    const size_t rowBytes = size_t{(pels + kPelsPerUnit - 1) / kPelsPerUnit} * kRowAlignment;
    ENV_TRY(stipple.data.allocate(rowBytes * rows, kModule));
    Shader shader;
    for (u32 row = 0; row < rows; ++row)
        shader.fillRow(row, {stipple.data.get() + row * rowBytes, rowBytes});

    stipple.length = static_cast<u32>(rowBytes * rows);
    stipple.width = static_cast<u32>(rowBytes * kPelsPerByte);
    stipple.rows = rows;
    return 0;
}

} // namespace lumaris::pages
