/*
 * Reads the measurements of a page and its first image, converts those that are not in a stored
 * form, and writes back the groups that changed. The steps for extents, content and area each read
 * a group into `was_` and `now_`, and convert `now_` through ModcaAdjustValues. The first failure
 * ends the run. ModcaSetPageInformation compares the two copies at the end and does the writing,
 * so a failed check or conversion leaves the page as it was. The order matters: the content step
 * needs the image's resolution, and useCommonUnits needs lengths that are already in stored units.
 */
#include "access/modca/page_measurements.h"

#include "access/normalized_page.h"
#include "access/page_record.h"
#include "access/reply.h"
#include "outside/imaging/image.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumaris::access {
namespace {

constexpr u32 kFineUnits = pages::kUnitsPerInch;
constexpr u32 kCoarseUnits = 240;
constexpr u32 kFinePerCoarse = kFineUnits / kCoarseUnits;
constexpr u32 kResolutionUnits = 10;
constexpr double kCentimetresPerInch = 2.54;
constexpr double kLongestImageInches = 22.75;

constexpr Code kAttributeCodes[]{Code::NullPageRecord, Code::InternalFailure, Code::NoMemory};
constexpr Code kImageListCodes[]{Code::NullPageRecord,     Code::InternalFailure, Code::NoMemory,
                                 Code::ServicesNotStarted, Code::NoThread,        Code::PageDisplayed,
                                 Code::PageNotLocked,      Code::ZeroDenominator};

struct Measurements {
    UnitPair unitBases;
    RatioPair extents;
    ImageContent content;
    ImageArea area;
};

u32 rounded(double value)
{
    // The limit comes before the cast because converting a double that u32 cannot hold is
    // undefined behaviour.
    return static_cast<u32>(std::min<double>(std::round(value), std::numeric_limits<u32>::max()));
}

bool hasZeroDenominator(const RatioPair& values)
{
    return values.x.denominator == 0 || values.y.denominator == 0;
}

bool hasStoredUnits(Ratio length)
{
    return length.denominator == kFineUnits || length.denominator == kCoarseUnits;
}

/// The two values of a page's extents may differ in their units; those of an image may not.
bool isStoredForm(const UnitPair& unitBases, const RatioPair& values)
{
    // Looks at units alone, not at the size of the numerators. A pair such as 720/1440 and 480/240
    // is refused because its two denominators differ.
    return unitBases == pages::kInchUnits && hasStoredUnits(values.x) &&
           values.x.denominator == values.y.denominator;
}

// Converts both values to inches over 1440, or over 240 if either gets too large. For example,
// 254/10 in centimetres is 100/10 in inches and becomes 14400/1440. The denominators must not be
// zero, since the code divides by them. On failure the arguments keep their old contents.
Code ModcaAdjustValues(const Dialect& dialect, UnitPair& unitBases, RatioPair& values, LmsStatus* pStatus)
{
    Call call{dialect.adjustValues, pStatus};
    const auto inInches = [](Ratio length, u16 unitBase) {
        return length.numerator / (unitBase == pages::kUnitCentimetre ? kCentimetresPerInch : 1.0);
    };
    double x = inInches(values.x, unitBases.x) * kFineUnits / values.x.denominator;
    // Y stays a numerator over its own denominator for now, because the units it must get depend
    // on how X turns out.
    double y = inInches(values.y, unitBases.y);
    u32 units = kFineUnits;
    // 30 inches would be 43200 over 1440, which is above 32767, so it becomes 7200 over 240.
    if (x > kLargestMeasurement) {
        x /= kFinePerCoarse;
        units = kCoarseUnits;
    }

    // A Y value that has the right units already is taken as it is, whatever its size.
    const bool convertsY = values.y.denominator != units;
    if (convertsY)
        y = y * units / values.y.denominator;
    // Here Y forces the coarse units and X must follow: 10 by 30 inches goes from 14400 and 43200
    // to 2400 and 7200. If X had already forced them, Y was converted straight to 240 and must not
    // be divided again.
    if (convertsY && y > kLargestMeasurement && units == kFineUnits) {
        x /= kFinePerCoarse;
        y /= kFinePerCoarse;
        units = kCoarseUnits;
    }
    // Even the coarse units end at 32767: 137 inches would be 32880 over 240 and fails.
    if (x > kLargestMeasurement || (convertsY && y > kLargestMeasurement))
        return call.fail(Code::MeasurementTooLarge, Site{1});

    values = {{rounded(x), units}, {rounded(y), units}};
    unitBases = pages::kInchUnits;
    return call.finish(Code::Ok);
}

// Writes the extents, the image content and the image area, in that order, and skips a group that
// equals its old copy. A failure in a later group does not take back the earlier ones.
Code ModcaSetPageInformation(const Dialect& dialect, PageHandle page, ImageHandle image,
                             const Measurements& was, const Measurements& now, LmsStatus* pStatus)
{
    Call call{dialect.setPageInformation, pStatus};
    if (now.unitBases != was.unitBases || now.extents != was.extents) {
        if (const EnvErrorValue result = PgSetPageExtents(page, &now.unitBases, &now.extents))
            return call.fail(Code::InternalFailure, Site{1}, {"PgSetPageExtents", result});
    }
    if (const ImageContent& content = now.content; content != was.content) {
        if (const EnvErrorValue result =
                PgSetImageContent(page, image, &content.unitBases, content.flag, &content.offsets,
                                  &content.pels, &content.orientations, &content.resolutions))
            return call.fail(Code::InternalFailure, Site{2}, {"PgSetImageContent", result});
    }
    if (const ImageArea& area = now.area; area != was.area) {
        if (const EnvErrorValue result = PgSetImageArea(page, image, area.flag, &area.unitBases,
                                                        &area.offsets, &area.sizes, &area.orientations))
            return call.fail(Code::InternalFailure, Site{3}, {"PgSetImageArea", result});
    }
    return call.finish(Code::Ok);
}

class Normaliser {
public:
    Normaliser(const Dialect& dialect, PageMemory& record, LmsStatus* pStatus)
        : dialect_(dialect), record_(record), call_(dialect.validateData, pStatus)
    {}

    Code run()
    {
        if (normaliseExtents() != Code::Ok || findImage() != Code::Ok)
            return call_.code();
        // Without an image the content and area of both copies keep their equal initial values, so
        // only the extents can be written and the null handle is never passed to an image call.
        if (image_) {
            RatioPair resolution;
            if (readResolution(resolution) != Code::Ok || normaliseContent(resolution) != Code::Ok ||
                normaliseArea() != Code::Ok)
                return call_.code();
            useCommonUnits();
        }
        const Code code = ModcaSetPageInformation(dialect_, record_.page, image_, was_, now_, call_.status());
        return code == Code::Ok ? call_.finish(code)
                                : call_.passOn(code, Site{1}, dialect_.setPageInformation.name);
    }

private:
    // Replaces the general code of a failed conversion with one that names the measurement
    // concerned, and keeps the original as its cause.
    Code adjust(UnitPair& unitBases, RatioPair& values, Code ifTooLarge)
    {
        const Code code = ModcaAdjustValues(dialect_, unitBases, values, call_.status());
        return code == Code::Ok ? code : call_.fail(ifTooLarge, Site{2}, {dialect_.adjustValues.name, code});
    }

    Code normaliseExtents()
    {
        NormPageAttrs* attrs = nullptr;
        const Reply read =
            ask("LmcQueryNormPageAttrs", LmcQueryNormPageAttrs, call_.status(), &record_, &attrs);
        if (read.failed())
            return read.report(call_, kAttributeCodes, Site{3});
        // The query hands over a kernel segment, which this owner frees on each way out.
        const kernel::SegmentPtr<NormPageAttrs> owner{attrs};
        now_.unitBases = was_.unitBases = attrs->unitBases;
        now_.extents = was_.extents = attrs->extents;

        // Must come before adjust, which divides by these denominators.
        if (hasZeroDenominator(now_.extents))
            return call_.fail(Code::ZeroDenominator, Site{4});
        if (now_.unitBases == pages::kInchUnits && hasStoredUnits(now_.extents.x) &&
            hasStoredUnits(now_.extents.y))
            return Code::Ok;
        return adjust(now_.unitBases, now_.extents, Code::PageTooLarge);
    }

    Code findImage()
    {
        const Reply list = askService("LmsQueryPageImgSegs", LmsQueryPageImgSegs, call_.status(), &record_);
        if (list.failed())
            return list.report(call_, kImageListCodes, Site{5});
        const kernel::SegmentPtr<ImageHandle[]> images{list.valueAs<ImageHandle>()};
        // The handle is copied out before the list is freed. An empty list is no error and gives a
        // null image.
        image_ = list.usAux != 0 ? images[0] : nullptr;
        return Code::Ok;
    }

    Code readResolution(RatioPair& resolution)
    {
        if (const EnvErrorValue result = ImgGetResolution(image_, pages::kUnitInch, &resolution))
            return call_.fail(Code::SystemFailure, Site{6}, {"ImgGetResolution", result});
        for (Ratio* pels : {&resolution.x, &resolution.y}) {
            // A zero numerator is refused too, since no length can be worked out from a resolution
            // of zero.
            if (pels->numerator == 0 || pels->denominator == 0)
                return call_.fail(Code::ZeroDenominator, Site{7});
            *pels = {rounded(double{kResolutionUnits} * pels->numerator / pels->denominator),
                     kResolutionUnits};
        }
        return Code::Ok;
    }

    Code normaliseContent(const RatioPair& resolution)
    {
        ImageContent& content = now_.content;
        if (const EnvErrorValue result =
                PgGetImageContent(record_.page, image_, &content.unitBases, &content.flag, &content.offsets,
                                  &content.pels, &content.orientations, &content.resolutions))
            return call_.fail(Code::SystemFailure, Site{8}, {"PgGetImageContent", result});
        // Taken before any change, so that the comparison at the end sees what this step altered.
        was_.content = content;

        if (hasZeroDenominator(content.offsets) ||
            hasZeroDenominator({content.resolutions.x.pels, content.resolutions.y.pels}))
            return call_.fail(Code::ZeroDenominator, Site{9});
        // The resolution stored with the page gives way to the image's own, whatever it was. If
        // the two differ, the content group counts as changed even when its offsets stay.
        content.resolutions = {{resolution.x, pages::kUnitInch}, {resolution.y, pages::kUnitInch}};
        if (!isStoredForm(content.unitBases, content.offsets) &&
            adjust(content.unitBases, content.offsets, Code::ContentOffsetTooLarge) != Code::Ok)
            return call_.code();

        const auto fits = [](double pels, Ratio perInch) {
            // Multiplies across instead of dividing. At 3000/10 pels per inch a side of 6825 pels
            // just fits, as 6825 * 10 equals 22.75 * 3000.
            return pels * perInch.denominator <= kLongestImageInches * perInch.numerator;
        };
        const bool imageFits = fits(content.pels.x, resolution.x) && fits(content.pels.y, resolution.y);
        return imageFits ? Code::Ok : call_.fail(Code::ImageTooLarge, Site{10});
    }

    Code normaliseArea()
    {
        ImageArea& area = now_.area;
        if (const EnvErrorValue result = PgGetImageArea(record_.page, image_, &area.flag, &area.unitBases,
                                                        &area.offsets, &area.sizes, &area.orientations))
            return call_.fail(Code::SystemFailure, Site{11}, {"PgGetImageArea", result});
        was_.area = area;

        if (hasZeroDenominator(area.offsets) || hasZeroDenominator(area.sizes))
            return call_.fail(Code::ZeroDenominator, Site{12});
        // If either pair is not in a stored form, both are converted, because they share one field
        // for their unit bases.
        if (isStoredForm(area.unitBases, area.offsets) && isStoredForm(area.unitBases, area.sizes))
            return Code::Ok;

        // The position and the size share their unit bases, and each is converted from the old ones.
        UnitPair sizeUnitBases = area.unitBases;
        // This call overwrites `area.unitBases` with inches. Without the copy above, sizes in
        // centimetres would then be read as inches and come out 2.54 times too large.
        if (adjust(area.unitBases, area.offsets, Code::AreaOffsetTooLarge) != Code::Ok)
            return call_.code();
        return adjust(sizeUnitBases, area.sizes, Code::AreaTooLarge);
    }

    /// An image object has one unit for all its lengths.
    void useCommonUnits()
    {
        const auto groups = {&now_.content.offsets, &now_.area.offsets, &now_.area.sizes};
        // Testing X is enough: by now X and Y of a group share their units, either from
        // isStoredForm or from adjust.
        const auto isFine = [](const RatioPair* group) { return group->x.denominator == kFineUnits; };
        if (std::all_of(groups.begin(), groups.end(), isFine))
            return;
        // One coarse group pulls the others down to 240, because a coarse length such as 7200/240
        // would be 43200 over 1440, above the limit. The division drops the remainder, so
        // 1445/1440 becomes 240/240.
        for (RatioPair* group : groups) {
            if (isFine(group)) {
                *group = {{group->x.numerator / kFinePerCoarse, kCoarseUnits},
                          {group->y.numerator / kFinePerCoarse, kCoarseUnits}};
            }
        }
    }

    const Dialect& dialect_;
    PageMemory& record_;
    Call call_;
    ImageHandle image_ = nullptr;
    // Both copies start out value-initialised and therefore equal, which ModcaSetPageInformation
    // relies on for groups that were not read.
    Measurements was_{};
    Measurements now_{};
};

} // namespace

Code ModcaValidateData(const Dialect& dialect, PageMemory& record, LmsStatus* pStatus)
{
    return Normaliser{dialect, record, pStatus}.run();
}

} // namespace lumaris::access
