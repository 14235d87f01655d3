/*
 * Converts between an image on a page and the image object of the data stream. Writing puts out
 * the name, the environment with sizes and positions, a note for what the other fields do not
 * carry, and the image segment split over data fields. Reading gathers the same parts into a
 * StoredImage, settles measurements and colours once everything has been seen, and reports an
 * object it cannot express as foreign. addImage then creates the page's image from that result.
 */
#include "outside/imaging/data-stream/image_fields.h"

#include "base/environment/block.h"
#include "outside/imaging/data-stream/foreign_fields.h"
#include "outside/imaging/data-stream/notes.h"
#include "pages/page/page.h"

#include <algorithm>

namespace lumaris::imaging {
namespace {

// Written to both the area descriptor and the area position, which ties the two together.
constexpr u8 kPositionId = 1;
// Must change along with what writeEnvironment puts behind it in the area position field.
constexpr u8 kPositionGroupLength = 23;
constexpr u8 kActualAreaSize = 0x02;
constexpr u8 kPageCoordinates = 0x01;
constexpr u32 kTenths = 10;

// The standard's values, in the order of the page's mapping options.
constexpr std::array<u8, 3> kMappingValues{0x20, 0x10, 0x30};

void writeEnvironment(FieldWriter& out, const ImagePart& image, const ImageSize& space, const Units& units)
{
    out.writeEmptyField(FieldId::BeginObjectEnvironment);
    out.writeField(FieldId::ObjectAreaDescriptor, [&] {
        out.writeTriplet(TripletId::DescriptorPosition, [&] { out.writeU8(kPositionId); });
        out.writeTriplet(TripletId::MeasurementUnits, [&] { units.write(out); });
        out.writeTriplet(TripletId::ObjectAreaSize, [&] {
            out.writeU8(kActualAreaSize);
            units.writeLengths(out, image.areaSize());
        });
    });
    out.writeField(FieldId::ObjectAreaPosition, [&] {
        out.writeU8(kPositionId);
        out.writeU8(kPositionGroupLength);
        units.writeLengths(out, image.areaOffset());
        writeOrientations(out, image.area.orientations);
        out.writeU8(0);
        units.writeLengths(out, image.contentOffset());
        writeOrientations(out, image.content.orientations);
        out.writeU8(kPageCoordinates);
    });
    out.writeField(FieldId::MapImage, [&] {
        // An index without a check here; writeImageObject has already refused mappings beyond the
        // table.
        const u8 value = kMappingValues[image.mapping];
        out.writeRepeatingGroup(
            [&] { out.writeTriplet(TripletId::MappingOption, [&] { out.writeU8(value); }); });
    });
    out.writeField(FieldId::ImageDescriptor, [&] { space.write(out); });
    out.writeEmptyField(FieldId::EndObjectEnvironment);
}

// The layout must match readImageNote: two one-byte flags, a two-byte flag, then three bytes per
// colour. An image with 16 colours has 4 + 48 = 52 bytes of contents.
void writeImageNote(FieldWriter& out, const ImagePart& image)
{
    writeNote(out, Note::Image, [&] {
        out.writeU8(image.area.flag);
        out.writeU8(image.content.flag);
        out.writeU16(image.flag);
        for (const Colour colour : image.format.colours)
            out.writeBytes(std::array{colour.blue, colour.green, colour.red});
    });
}

// What the fields of an object's environment say, before it is known whether they say enough.
struct Placement {
    // Starts out as the page's units, which hold when the descriptor names none. Sizes left at
    // zero count as not stated.
    Units areaUnits;
    Inches areaSize;
    Inches areaOffset;
    Inches contentOffset;
    ImageSize space;
};

bool readAreaDescriptor(const Field& field, Placement& placement)
{
    const auto triplets = readTriplets(field.reader());
    // Takes two passes because the size can stand in front of the units it is measured in. Each
    // pass reads from copies of the triplets, so the first does not use up the contents for the
    // second.
    for (Triplet triplet : triplets) {
        if (triplet.id == TripletId::MeasurementUnits)
            placement.areaUnits = Units::read(triplet.contents);
    }
    if (!placement.areaUnits.isValid())
        return false;
    for (Triplet triplet : triplets) {
        // The first byte tells the kind of size and is consumed by this test, which leaves the
        // reader at the lengths.
        if (triplet.id == TripletId::ObjectAreaSize && triplet.contents.readU8() == kActualAreaSize)
            placement.areaSize = placement.areaUnits.readLengths(triplet.contents);
    }
    return true;
}

// The area's offset is in page units, but the content's offset is in the area's own. The
// descriptor therefore has to be read first; until then areaUnits still holds the page's units.
bool readAreaPosition(ByteReader in, const Units& pageUnits, Placement& placement, ImagePart& part)
{
    in.skip(sizeof kPositionId + sizeof kPositionGroupLength);
    placement.areaOffset = pageUnits.readLengths(in);
    part.area.orientations = readOrientations(in);
    in.skip(1);
    placement.contentOffset = placement.areaUnits.readLengths(in);
    part.content.orientations = readOrientations(in);
    return in.ok();
}

// The options that a page cannot name, such as filling the area, come closest to scaling.
u16 readMapping(const Field& field)
{
    for (const auto& group : readRepeatingGroups(field.reader())) {
        for (Triplet triplet : group) {
            const auto* known = std::ranges::find(kMappingValues, triplet.contents.readU8());
            // The position in the table is the page's option, the reverse of the lookup in
            // writeEnvironment: 0x10 stands at index 1 and gives 1. The first known value wins.
            if (triplet.id == TripletId::MappingOption && known != kMappingValues.end())
                return static_cast<u16>(known - kMappingValues.begin());
        }
    }
    return kMapScaleToFit;
}

bool readEnvironment(const Element& group, const Units& pageUnits, Placement& placement, StoredImage& image)
{
    // Handles one field and returns false for one that is unknown, flagged or cut short. `in` is
    // made anew for each field, so its state tells about that field alone.
    const auto understand = [&](const Element& element) {
        ByteReader in = element.first.reader();
        if (element.is(FieldId::ObjectAreaDescriptor))
            return readAreaDescriptor(element.first, placement);
        if (element.is(FieldId::ObjectAreaPosition))
            return readAreaPosition(in, pageUnits, placement, image.part);
        if (element.is(FieldId::MapImage))
            image.part.mapping = readMapping(element.first);
        else if (element.is(FieldId::ImageDescriptor))
            placement.space = ImageSize::read(in);
        else if (element.is(FieldId::NoOperation))
            append(image.comments, element.whole);
        else
            return false;
        return in.ok();
    };
    const auto elements = readElements(group.inside);
    // Stops at the first field that is not understood, with `image` perhaps partly filled. The
    // caller then gives up the whole object as foreign.
    return elements && std::ranges::all_of(*elements, understand);
}

void readImageNote(ByteReader in, StoredImage& image)
{
    image.part.area.flag = in.readU8();
    image.part.content.flag = in.readU8();
    image.part.flag = in.readU16();
    // Taken as it comes; settleColours later checks whether the length suits the pel format.
    image.colourTable.assign(in.rest().begin(), in.rest().end());
}

// Chooses for each axis separately, with zero meaning not stated: {0, 200} with fallback {100,
// 300} gives {100, 200}.
SizePair firstStated(SizePair preferred, SizePair fallback)
{
    return {preferred.x != 0 ? preferred.x : fallback.x, preferred.y != 0 ? preferred.y : fallback.y};
}

// Fills in the measurements; false when the page's records cannot express them.
bool settleMeasurements(const Placement& placement, const Units& pageUnits, StoredImage& image)
{
    ImagePart& part = image.part;
    const ImageSize& size = image.segment.size;
    // For the shape the segment's own pel counts come first, because they describe the data. For
    // the content's extent below, the environment comes first.
    const SizePair pels = firstStated(size.pels, placement.space.pels);
    part.format.shape = {pels.x, pels.y, image.segment.bitsPerPel};
    part.content.pels = firstStated(placement.space.pels, pels);

    // The environment's resolution comes before the segment's, and if neither is valid the part's
    // own answer is used.
    const Units& stated = placement.space.resolution.isValid() ? placement.space.resolution : size.resolution;
    const PelsPerInch resolution = stated.isValid() ? stated.perInch() : part.resolution();
    const auto inTenths = [](double value) {
        // Keeps one decimal place: 203.2 pels per inch becomes 2032/10.
        return Ratio{static_cast<u32>(std::lround(value * kTenths)), kTenths};
    };
    part.ownResolution = {inTenths(resolution.x), inTenths(resolution.y)};
    part.content.resolutions = {{part.ownResolution.x}, {part.ownResolution.y}};

    // An area with one side missing is ignored as a whole and the natural size is used, asked for
    // after the part has received its shape and resolution.
    const bool hasArea = placement.areaSize.x != 0 && placement.areaSize.y != 0;
    const auto areaSizes = pageUnits.toRatios(hasArea ? placement.areaSize : part.naturalSize());
    const auto areaOffsets = pageUnits.toRatios(placement.areaOffset);
    const auto contentOffsets = pageUnits.toRatios(placement.contentOffset);
    // All conversions are checked before the area and the offsets are set. A failure makes the
    // object foreign, not malformed.
    if (pels.x == 0 || pels.y == 0 || !areaSizes || !areaOffsets || !contentOffsets)
        return false;
    part.area.sizes = *areaSizes;
    part.area.offsets = *areaOffsets;
    part.content.offsets = *contentOffsets;
    return true;
}

void settleColours(StoredImage& image)
{
    const size_t entries = image.part.format.shape.tableEntries();
    // A stored table is kept if its length fits exactly: 16 entries of three bytes need 48. Any
    // other length is discarded.
    if (image.colourTable.size() == entries * sizeof(Colour))
        return;
    image.colourTable.clear();
    // Without a table, pels of several bits get greys from black to white: with 16 entries, value
    // 5 becomes 5 * 255 / 15 = 85 in all three colours. One-bit images and those where zero is
    // white stay without a table.
    if (image.segment.bitsPerPel > 1 && !image.segment.zeroIsWhite) {
        for (size_t value = 0; value < entries; ++value)
            image.colourTable.insert(image.colourTable.end(), sizeof(Colour),
                                     static_cast<u8>(value * 255 / (entries - 1)));
    }
}

} // namespace

EnvErrorValue writeImageObject(FieldWriter& out, const ImagePart& image, const Units& pageUnits)
{
    const RasterShape shape = image.format.shape;
    // Refused before anything is written: the mapping indexes a table, and the compression has to
    // fit in one byte.
    if (!shape.isValid() || toNumber(image.format.compression) > UINT8_MAX ||
        image.mapping >= kMappingValues.size())
        return kStreamModule.fail(kCannotCompose);
    const PelsPerInch resolution = image.resolution();
    // Resolutions are written in tenths, so 3276.7 per inch is the most that fits. Beyond that the
    // writer carries on with zeros and allFitted() turns false.
    const Units tenths{{}, {out.fitted(resolution.x * kTenths), out.fitted(resolution.y * kTenths)}};
    const SizePair pels{out.fitted(shape.width), out.fitted(shape.height)};
    // An image without colours is marked as zero being white, which is also what keeps
    // settleColours from inventing a grey table when it is read back.
    const ImageSegment segment{.size = {tenths, pels},
                               .compression = image.format.compression,
                               .bitsPerPel = shape.bitsPerPel,
                               .zeroIsWhite = image.format.colours.empty()};
    // The pels go from the image into the fields at once; the segment frames them as it goes.
    return imaging::lendData(image.handle, 0, [&](Bytes data) -> EnvErrorValue {
        // The segment is framed twice from the same data. The first run only adds up its length,
        // so that writeSplitRuns can make room once.
        size_t total = 0;
        writeImageSegment(segment, data, [&](Bytes run) { total += run.size(); });
        out.writeNamedField(FieldId::BeginImage, image.name);
        writeEnvironment(out, image, {tenths, firstStated(image.content.pels, pels)}, pageUnits);
        writeImageNote(out, image);
        out.writeSplitRuns(FieldId::ImageData, total, [&](const auto& sink) {
            writeImageSegment(segment, data, [&](Bytes run) { sink(run); });
        });
        out.writeNamedField(FieldId::EndImage, image.name);
        return 0;
    });
}

Reading readImageObject(const Element& object, const Units& pageUnits, StoredImage& image)
{
    const auto elements = readElements(object.inside);
    if (!elements)
        return Reading::Malformed;
    image.part.name = object.first.name();
    // Defaults for an object whose environment has no area position field.
    image.part.area.orientations = pages::kUpright;
    image.part.content.orientations = pages::kUpright;

    Placement placement{.areaUnits = pageUnits};
    std::vector<u8> segment;
    // The data fields all lie inside the object, so its size is an upper bound and the joined
    // segment does not have to grow.
    segment.reserve(object.inside.size());
    // The segment may be cut anywhere between data fields, so its pieces are joined here and
    // interpreted after the loop. One field that is not understood makes the whole object foreign
    // instead of being dropped.
    for (const Element& element : *elements) {
        if (element.is(FieldId::ImageData))
            append(segment, element.first.data());
        else if (const auto note = readNote(element, Note::Image))
            readImageNote(*note, image);
        else if (element.is(FieldId::NoOperation))
            append(image.comments, element.whole);
        else if (!element.is(FieldId::BeginObjectEnvironment) ||
                 !readEnvironment(element, pageUnits, placement, image))
            return Reading::Foreign;
    }

    if (const Reading reading = readImageSegment(segment, image.segment); reading != Reading::Understood)
        return reading;
    // Needs the sizes from the segment, and in turn sets the shape from which settleColours
    // derives the number of table entries.
    if (!settleMeasurements(placement, pageUnits, image))
        return Reading::Foreign;
    settleColours(image);
    return image.part.format.shape.isValid() ? Reading::Understood : Reading::Malformed;
}

// Expects an image that readImageObject has understood. The new handle goes into image.part, where
// placeImage finds it. A step that fails ends the call with the image already created on the page.
EnvErrorValue addImage(PageHandle page, StoredImage& image)
{
    ImageHandle& handle = image.part.handle;
    const RasterShape shape = image.part.format.shape;
    const std::vector<u8>& data = image.segment.data;
    ENV_TRY(PgCreateImage(pages::kDefaultAnchor, page, &handle));
    ENV_TRY(ImgSetCompression(handle, image.segment.compression));
    ENV_TRY(ImgSetBitsPerPel(handle, shape.bitsPerPel));
    ENV_TRY(ImgSetWidth(handle, shape.width));
    ENV_TRY(ImgSetHeight(handle, shape.height));
    // An empty table is passed as null, not as the address of an empty vector.
    ENV_TRY(ImgSetCLT(handle, image.colourTable.empty() ? nullptr : image.colourTable.data()));
    ENV_TRY(ImgSetData(handle, data.data(), static_cast<u32>(data.size()), kOnePlane, 0, kCopyData));
    return placeImage(page, image.part);
}

} // namespace lumaris::imaging
