/*
 * Keeps one image as stored data with the coding, shape and table needed to read it, and decodes
 * on demand. Changes to the data or its description drop earlier decoded results. The table must
 * be set after the depth, from which setTable takes its size. Decoded results live only while a
 * caller holds them. Output uses the stored bytes where they already have the form asked for, and
 * is made from decoded pels otherwise. One-bit pels whose table makes zero the darker colour are
 * inverted, so that one stands for black.
 */
#include "outside/imaging/image/image_object.h"

#include "base/environment/block.h"
#include "outside/imaging/raster/codec.h"
#include "outside/imaging/raster/transform.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace lumaris::imaging {
namespace {

constexpr Ratio kCentimetresPerInch{127, 50};

Ratio product(Ratio ratio, u32 numerator, u32 denominator)
{
    u64 above = u64{ratio.numerator} * numerator;
    u64 below = u64{ratio.denominator} * denominator;
    const u64 divisor = std::max<u64>(std::gcd(above, below), 1);
    above /= divisor;
    below /= divisor;
    // Terms still too large are halved together, which keeps their ratio nearly the same at the
    // cost of low bits.
    while (std::max(above, below) > std::numeric_limits<u32>::max()) {
        above /= 2;
        below /= 2;
    }
    return {static_cast<u32>(above), static_cast<u32>(below)};
}

size_t strideOf(RowLayout layout, RasterShape shape)
{
    if (layout.kind == RowLayout::Kind::Stated)
        return layout.statedBytes != 0 ? layout.statedBytes : shape.rowBytes();
    // Padded rows and bitmap rows end on a four-byte boundary: a row of 5 bytes takes 8, and one
    // of 8 stays at 8.
    return (shape.rowBytes() + 3) / 4 * 4;
}

EnvErrorValue handOut(Bytes data, u8*& block, u32& length)
{
    env::Block<u8> copy;
    ENV_TRY(copy.assign(data, Image::kModule));
    block = copy.release();
    length = static_cast<u32>(data.size());
    return 0;
}

EnvErrorValue handOutRows(const Raster& raster, size_t stride, u8*& block, u32& length)
{
    // A shorter stride would make rows overwrite each other and the unsigned padding length below
    // wrap round.
    if (stride < raster.shape.rowBytes())
        return Image::kModule.fail(env::kBadArgument);
    const size_t size = stride * raster.shape.height;
    env::Block<u8> rows;
    ENV_TRY(rows.allocate(size, Image::kModule));
    for (u32 y = 0; y < raster.shape.height; ++y) {
        // The copy ends where the padding starts; with rows of 5 bytes and a stride of 8, three
        // zero bytes follow each row.
        u8* padding = std::ranges::copy(raster.row(y), rows.get() + y * stride).out;
        std::fill_n(padding, stride - raster.shape.rowBytes(), 0);
    }
    block = rows.release();
    length = static_cast<u32>(size);
    return 0;
}

} // namespace

// Must follow a change to the data, coding, shape or table, or held results would still be given
// out for the old state. noRuns_ goes too, or new data would never be tried for runs.
void Image::forgetDecoded()
{
    decoded_.reset();
    decodedRuns_.reset();
    noRuns_ = false;
}

void Image::setCompression(Compression compression)
{
    compression_ = compression;
    forgetDecoded();
}

void Image::setBitsPerPel(u16 bitsPerPel)
{
    shape_.bitsPerPel = bitsPerPel;
    forgetDecoded();
}

void Image::setWidth(u32 width)
{
    shape_.width = width;
    forgetDecoded();
}

void Image::setHeight(u32 height)
{
    shape_.height = height;
    forgetDecoded();
}

void Image::setTable(const u8* table)
{
    // The size comes from the depth set by now. If the depth changes later so that the sizes
    // differ, hasTable turns false and the table is ignored. A null table leaves none.
    table_.resize(table ? shape_.tableEntries() : 0);
    for (Colour& colour : table_) {
        colour = {table[0], table[1], table[2]};
        table += 3;
    }
    forgetDecoded();
}

void Image::setData(Bytes data, RowLayout layout)
{
    data_.assign(data.begin(), data.end());
    layout_ = layout;
    forgetDecoded();
}

// Takes over the block: it is freed once its bytes are copied, and a failure to free it is only a
// warning, since the image is complete by then.
EnvErrorValue Image::adoptData(u8* block, u32 length, RowLayout::Kind kind)
{
    if (!block)
        return kModule.fail(env::kBadArgument);
    setData({block, length}, {kind});
    kModule.warn(env::freeBlock(block, kModule));
    return 0;
}

// Checks and encodes before the first member changes, so a refusal leaves the image as it was.
EnvErrorValue Image::setPels(std::shared_ptr<const Raster> pels, Compression compression)
{
    if (!pels || !pels->shape.isValid() || pels->pels.size() != pels->shape.byteCount())
        return kModule.fail(env::kBadArgument);
    if (!canHold(compression, pels->shape.bitsPerPel))
        return kModule.fail(kUnsuitableCoding);
    std::vector<Colour> table = pels->table;
    auto data = encode(*pels, compression);
    if (!data)
        return kModule.fail(env::kNoMemory);

    compression_ = compression;
    shape_ = pels->shape;
    table_ = std::move(table);
    data_ = std::move(*data);
    layout_ = {};
    // The given pels may stand in for a decoding only where getPels would produce the same. It may
    // invert one-bit pels that have a table, and it never attaches a table of the wrong size, so
    // those cases are decoded afresh.
    const bool asDecoded = table_.empty() || (hasTable() && shape_.bitsPerPel > 1);
    forgetDecoded();
    if (asDecoded)
        decoded_ = pels;
    return 0;
}

EnvErrorValue Image::setResolution(u16 unitBase, const RatioPair& resolution)
{
    if (unitBase != pages::kUnitInch && unitBase != pages::kUnitCentimetre)
        return kModule.fail(env::kBadArgument);
    resolutionUnit_ = unitBase;
    resolution_ = resolution;
    return 0;
}

RatioPair Image::resolution(u16 unitBase) const
{
    const bool wantsInches = unitBase == pages::kUnitInch;
    if (wantsInches == (resolutionUnit_ == pages::kUnitInch))
        return resolution_;
    const auto converted = [wantsInches](Ratio pels) {
        // 200 pels per inch become 200 * 50 / 127, held as 10000/127 or about 78.7 per centimetre;
        // the other way multiplies by 127/50.
        const auto [centimetres, inches] = kCentimetresPerInch;
        return wantsInches ? product(pels, centimetres, inches) : product(pels, inches, centimetres);
    };
    return {converted(resolution_.x), converted(resolution_.y)};
}

ImageFormat Image::format()
{
    // The length is meant to match what getData gives when no row length is asked for: unpadded
    // rows if uncompressed, the recoded size if zero is black, which costs an encoding on each
    // call. Coded data that cannot be decoded keeps its stored size.
    size_t length = data_.size();
    if (compression_ == Compression::None && !data_.empty() && shape_.isValid())
        length = shape_.byteCount();
    else if (const auto recoded = recodedWithOneAsBlack())
        length = recoded->size();

    ImageFormat format{compression_, shape_, static_cast<u32>(length), {}};
    if (hasTable() && shape_.bitsPerPel > 1)
        format.colours = table_;
    return format;
}

bool Image::zeroIsBlack() const
{
    return shape_.bitsPerPel == 1 && hasTable() && table_[0].luminance() < table_[1].luminance();
}

std::optional<Raster> Image::unpackRows() const
{
    if (!shape_.isValid())
        return std::nullopt;
    const size_t stride = strideOf(layout_, shape_);
    // The last row may lack its padding: three 5-byte rows at a stride of 8 need 2 * 8 + 5 = 21
    // bytes, not 24.
    if (stride < shape_.rowBytes() || data_.size() < stride * (shape_.height - 1) + shape_.rowBytes())
        return std::nullopt;

    const bool bitmap = layout_.kind == RowLayout::Kind::Bitmap;
    Raster raster = Raster::blank(shape_);
    for (u32 y = 0; y < shape_.height; ++y) {
        // Bitmap rows are stored bottom first, so with three rows the top one is read from row 2.
        const size_t sourceRow = bitmap ? shape_.height - 1 - y : y;
        std::copy_n(data_.data() + sourceRow * stride, shape_.rowBytes(), raster.row(y).data());
    }
    if (bitmap && shape_.bitsPerPel == 24) {
        for (size_t at = 0; at < raster.pels.size(); at += 3)
            std::swap(raster.pels[at], raster.pels[at + 2]);
    }
    return raster;
}

EnvErrorValue Image::getPels(std::shared_ptr<const Raster>& pels)
{
    if (auto held = decoded_.lock()) {
        pels = std::move(held);
        return 0;
    }

    auto raster = compression_ == Compression::None ? unpackRows() : decode(data_, compression_, shape_);
    if (!raster)
        return kModule.fail(kBadImageData);
    // Inverting here, before the raster is shared as constant, lets callers do without the one-bit
    // table.
    if (zeroIsBlack())
        raster = inverted(std::move(*raster));
    else if (hasTable() && shape_.bitsPerPel > 1)
        raster->table = table_;
    pels = std::make_shared<const Raster>(std::move(*raster));
    decoded_ = pels;
    return 0;
}

bool Image::givesRuns() const
{
    // Runs are not offered where zero is black, because they would come straight from the coded
    // data without the inversion that getPels does.
    return !noRuns_ && shape_.bitsPerPel == 1 && !zeroIsBlack() && isFaxCoding(compression_);
}

// For data that gives runs. False when it cannot be decoded.
bool Image::decodeRunsOrPels(std::shared_ptr<const PelRuns>& runs, std::shared_ptr<const Raster>& pels)
{
    auto decoded = decodeFax(data_, compression_, shape_);
    if (!decoded)
        return false;
    if (auto* found = std::get_if<PelRuns>(&*decoded)) {
        runs = std::make_shared<const PelRuns>(std::move(*found));
        decodedRuns_ = runs;
        return true;
    }
    // Remembered so that later calls go to getPels and do not try for runs again. Pels that
    // someone still holds are preferred to the new ones, so that both users share one copy.
    noRuns_ = true;
    pels = decoded_.lock();
    if (!pels) {
        pels = std::make_shared<const Raster>(std::move(std::get<Raster>(*decoded)));
        decoded_ = pels;
    }
    return true;
}

EnvErrorValue Image::getRunsOrPels(std::shared_ptr<const PelRuns>& runs, std::shared_ptr<const Raster>& pels)
{
    runs = decodedRuns_.lock();
    if (runs)
        return 0;
    if (!givesRuns())
        return getPels(pels);
    return decodeRunsOrPels(runs, pels) ? 0 : kModule.fail(kBadImageData);
}

void Image::getRuns(std::shared_ptr<const PelRuns>& runs)
{
    runs = decodedRuns_.lock();
    std::shared_ptr<const Raster> pels;
    if (!runs && givesRuns())
        decodeRunsOrPels(runs, pels);
}

// Nothing when the data needs no recoding or cannot be decoded.
std::optional<std::vector<u8>> Image::recodedWithOneAsBlack()
{
    std::shared_ptr<const Raster> pels;
    if (!zeroIsBlack() || getPels(pels) != 0)
        return std::nullopt;
    return encode(*pels, compression_);
}

std::optional<Bytes> Image::dataAsGiven(u32 rowBytes) const
{
    if (compression_ == Compression::None) {
        const size_t stride = rowBytes != 0 ? rowBytes : shape_.rowBytes();
        // Rows kept top first, unpadded and as they are shown go out as they stand.
        const size_t size = stride * shape_.height;
        if (shape_.isValid() && !zeroIsBlack() && layout_.kind != RowLayout::Kind::Bitmap &&
            stride == shape_.rowBytes() && strideOf(layout_, shape_) == stride && data_.size() >= size)
            return Bytes{data_.data(), size};
        return std::nullopt;
    }
    // Zero-is-black data must be recoded first, if its coding can take one-bit pels at all.
    if ((zeroIsBlack() && canHold(compression_, 1)) || data_.empty())
        return std::nullopt;
    return Bytes{data_};
}

EnvErrorValue Image::getData(u32 rowBytes, u8*& block, u32& length)
{
    if (const auto given = dataAsGiven(rowBytes))
        return handOut(*given, block, length);
    if (compression_ == Compression::None) {
        const size_t stride = rowBytes != 0 ? rowBytes : shape_.rowBytes();
        std::shared_ptr<const Raster> pels;
        ENV_TRY(getPels(pels));
        return handOutRows(*pels, stride, block, length);
    }
    if (zeroIsBlack() && canHold(compression_, 1)) {
        const auto recoded = recodedWithOneAsBlack();
        return recoded ? handOut(*recoded, block, length) : kModule.fail(kBadImageData);
    }
    // Only empty coded data gets this far.
    return kModule.fail(kBadImageData);
}

EnvErrorValue Image::lendData(u32 rowBytes, const std::function<EnvErrorValue(Bytes)>& use)
{
    if (const auto given = dataAsGiven(rowBytes))
        return use(*given);
    env::Block<u8> made;
    u32 length = 0;
    ENV_TRY(getData(rowBytes, *made.out(), length));
    return use({made.get(), length});
}

EnvErrorValue Image::convert(Compression compression, u16 bitsPerPel)
{
    if (compression == compression_ && bitsPerPel == shape_.bitsPerPel)
        return 0;
    if (!canHold(compression, bitsPerPel))
        return kModule.fail(kUnsuitableCoding);
    // This pointer keeps the raster alive, as the image holds it only weakly, while setPels
    // replaces the data it came from.
    std::shared_ptr<const Raster> pels;
    ENV_TRY(getPels(pels));
    if (bitsPerPel != shape_.bitsPerPel)
        pels = std::make_shared<const Raster>(atDepth(*pels, bitsPerPel));
    return setPels(std::move(pels), compression);
}

} // namespace lumaris::imaging
