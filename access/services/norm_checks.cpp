#include "access/services/norm_checks.h"

#include <algorithm>

namespace lumaris::access {
namespace {

struct Rule {
    bool holds;
    Code otherwise;
};

Code firstBroken(std::initializer_list<Rule> rules)
{
    for (const Rule& rule : rules) {
        if (!rule.holds)
            return rule.otherwise;
    }
    return Code::Ok;
}

template <typename T, typename Predicate>
bool both(const AxisPair<T>& pair, Predicate predicate)
{
    return predicate(pair.x) && predicate(pair.y);
}

template <typename T>
bool isOneOf(T value, std::initializer_list<T> allowed)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

bool isUnit(u16 unit)
{
    return unit == pages::kUnitInch || unit == pages::kUnitCentimetre;
}

bool isOffset(Ratio length)
{
    return length.numerator <= kLargestMeasurement && length.denominator != 0;
}

bool isSize(Ratio length)
{
    return isOffset(length) && length.numerator != 0;
}

bool isResolution(Ratio pels)
{
    return pels.numerator != 0 && pels.denominator != 0;
}

bool isPelCount(u16 pels)
{
    return pels != 0 && pels <= kLargestMeasurement;
}

bool isTerminated(const NormName& name)
{
    return std::find(name.begin(), name.end(), '\0') != name.end();
}

bool isAccepted(Compression compression)
{
    return isOneOf(compression, {Compression::Mmr, Compression::None, Compression::ModifiedHuffman,
                                 Compression::Group3OneDimensional, Compression::Group3TwoDimensional,
                                 Compression::Group4, Compression::Opaque});
}

} // namespace

Code check(const NormPageAttrs& attrs)
{
    return firstBroken({
        {isTerminated(attrs.name), Code::PageNameTooLong},
        {both(attrs.unitBases, isUnit), Code::BadPageUnit},
        {both(attrs.extents, isSize), Code::BadPageExtent},
    });
}

Code check(const NormImageDesc& desc)
{
    return firstBroken({
        {isOneOf<u16>(desc.bitsPerPel, {1, 4, 8, 24}), Code::BadBitsPerPel},
        {desc.dataLength != 0, Code::BadImageLength},
        {desc.rowBytes != 0, Code::BadRowLength},
        {desc.width != 0, Code::BadImageWidth},
        {desc.height != 0, Code::BadImageHeight},
        {isAccepted(desc.compression), Code::BadCompression},
        {both(desc.resolution, isResolution) && isUnit(desc.resolutionUnitBase), Code::BadResolution},
        {isTerminated(desc.name), Code::ImageNameTooLong},
    });
}

Code check(const NormImageContent& content)
{
    return firstBroken({
        {both(content.pels, isPelCount), Code::BadContentSize},
        {both(content.offsets, isOffset), Code::BadContentOffset},
        {content.orientations == pages::kUpright, Code::BadContentOrientation},
        {both(content.unitBases, isUnit), Code::BadContentOffset},
        {content.flag <= 1, Code::BadContentFlag},
    });
}

Code check(const NormImageArea& area)
{
    return firstBroken({
        {both(area.sizes, isSize), Code::BadAreaSize},
        {area.flag == 1, Code::BadAreaFlag},
        {area.mappingOption <= pages::kLargestMappingOption, Code::BadMappingOption},
        {both(area.unitBases, isUnit), Code::BadAreaUnit},
        {both(area.offsets, isOffset), Code::BadAreaOffset},
        {area.orientations == pages::kUpright, Code::BadAreaOrientation},
    });
}

} // namespace lumaris::access
