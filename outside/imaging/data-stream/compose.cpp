/*
 * Turns one page object into a run of structured fields. A Composer first reads the page, which
 * gathers its parts, settles the units and lists the overlays to store; only then can it write
 * resources, environment, page note and members, in that order. Fields that decompose could not
 * turn into page parts go back in at the places they were read from. Overlays stored in the page
 * pass through the same class by way of composeOverlay, one level deep.
 */
#include "outside/imaging/data-stream/compose.h"

#include "outside/imaging/data-stream/foreign_fields.h"
#include "outside/imaging/data-stream/image_fields.h"
#include "outside/imaging/data-stream/notes.h"
#include "outside/imaging/data-stream/resource_maps.h"
#include "outside/imaging/ptext.h"
#include "pages/page/page.h"

#include <algorithm>

namespace lumaris::imaging {
namespace {

constexpr size_t kPageDescriptorReserved = 3;
// Decompose keeps any text descriptor of more than 14 data bytes whole, so making this one longer
// changes how a page reads back.
constexpr size_t kTextDescriptorFlags = 2;

// An overlay stored inside the page. Its index plus one is the number that include notes carry.
struct Resource {
    PageHandle overlay;
    pages::Name name;
};

// One set of units serves the whole page: the fine ones, unless something is too large for them.
Units unitsFor(const PageParts& parts)
{
    // The text offset is written in the page note with the page's units, so it has to fit too.
    const Inches textOffset = inInches(parts.textContent.unitBases, parts.textContent.offsets);
    bool fine = kFineUnits.canHold(parts.size()) && kFineUnits.canHold(parts.textSpace()) &&
                kFineUnits.canHold(textOffset);
    for (const ImagePart* image : parts.all<ImagePart>()) {
        for (const Inches lengths : {image->areaOffset(), image->areaSize(), image->contentOffset()})
            fine = fine && kFineUnits.canHold(lengths);
    }
    for (const IncludePart* include : parts.all<IncludePart>())
        fine = fine && kFineUnits.canHold(include->offset());
    return fine ? kFineUnits : kCoarseUnits;
}

class Composer {
public:
    // Both references are kept, so the writer and the map must outlive the composer.
    Composer(FieldWriter& out, const SharedOverlays& shared) : out_(out), shared_(shared) {}

    EnvErrorValue read(PageHandle page)
    {
        ENV_TRY(readPage(page, parts_));
        if (!parts_.hasExtents())
            return kStreamModule.fail(kCannotCompose);
        // Copied, so the page keeps its fields and can be composed again.
        if (const ForeignFields* foreign = foreignFieldsOf(page))
            foreign_ = *foreign;
        // Kept fields contain lengths in the units they were read with, so those units stay even
        // where finer ones would do.
        units_ = foreign_.empty() ? unitsFor(parts_) : foreign_.units;
        return gatherResources();
    }

    const pages::Name& name() const { return parts_.name; }
    bool holdsOverlays() const { return !resources_.empty(); }

    // All that stands between the begin and the end field.
    EnvErrorValue writeContents()
    {
        ENV_TRY(writeResources());
        ENV_TRY(writeEnvironment());
        writePageNote();

        // The key is the number of members that came before the fields: those under key 2 go out
        // after members 0 and 1 and before member 2. The merge relies on ascending keys.
        auto foreign = foreign_.objects.begin();
        for (size_t index = 0; index < parts_.members.size(); ++index) {
            if (foreign != foreign_.objects.end() && foreign->first == index)
                out_.writeBytes((foreign++)->second);
            ENV_TRY(std::visit([this](const auto& part) { return write(part); }, parts_.members[index]));
        }
        // With three members, fields under key 3 or above are still waiting here.
        for (; foreign != foreign_.objects.end(); ++foreign)
            out_.writeBytes(foreign->second);
        return 0;
    }

private:
    // A duplicate includes overlays that are not in its own list, and a page may hold some that it never
    // includes.
    EnvErrorValue gatherResources()
    {
        // An overlay included twice is stored once, under the name of its first include.
        for (const IncludePart* include : parts_.all<IncludePart>()) {
            if (isNewResource(include->overlay))
                resources_.push_back({include->overlay, resourceName(include->name)});
        }
        // Overlays that were listed but not included follow, under their own page names.
        for (PageHandle overlay : parts_.overlays) {
            if (!isNewResource(overlay))
                continue;
            Resource& resource = resources_.emplace_back(Resource{overlay, pages::kNoName});
            ENV_TRY(PgGetPageName(overlay, resource.name.data(), pages::kNameLength));
        }
        return 0;
    }

    bool isNewResource(PageHandle overlay) const
    {
        // A null overlay is an include whose target was not found; it is written by name only.
        return overlay && !shared_.contains(overlay) && numberOf(overlay) == 0;
    }

    // From 1; 0 for an overlay that the page does not store.
    size_t numberOf(PageHandle overlay) const
    {
        const auto found = std::ranges::find(resources_, overlay, &Resource::overlay);
        return found == resources_.end() ? 0 : found - resources_.begin() + 1;
    }

    // Two includes of one stored overlay, named FORM1 and FORM2, both refer to FORM1; the note
    // beside each keeps its own name. An overlay that is neither stored nor shared falls back to
    // the include's name, so the reference survives.
    pages::Name storedName(const IncludePart& include) const
    {
        if (const size_t number = numberOf(include.overlay); number != 0)
            return resources_[number - 1].name;
        const auto shared = shared_.find(include.overlay);
        return shared != shared_.end() ? shared->second : resourceName(include.name);
    }

    EnvErrorValue writeResources()
    {
        if (resources_.empty() && foreign_.resources.empty())
            return 0;
        out_.writeEmptyField(FieldId::BeginResourceGroup);
        // Keep the order of the list: decompose counts the stored overlays to resolve the numbers
        // in include notes.
        for (const Resource& resource : resources_)
            ENV_TRY(composeOverlay(out_, resource.overlay, resource.name));
        out_.writeBytes(foreign_.resources);
        out_.writeEmptyField(FieldId::EndResourceGroup);
        return 0;
    }

    EnvErrorValue writeEnvironment()
    {
        std::vector<PageFont> fonts = parts_.fonts;
        // The kept environment already maps these fonts, and a second map would define their ids
        // twice.
        std::erase_if(fonts, [this](const PageFont& font) {
            return std::ranges::count(foreign_.mappedFontIds, font.id) != 0;
        });
        // The map names each overlay once, however many includes refer to it.
        std::vector<pages::Name> included;
        for (const IncludePart* include : parts_.all<IncludePart>()) {
            const pages::Name name = storedName(*include);
            if (std::ranges::count(included, name) == 0)
                included.push_back(name);
        }

        out_.writeEmptyField(FieldId::BeginActiveEnvironment);
        writeFontMap(out_, fonts);
        out_.writeBytes(foreign_.environment);
        writeOverlayMap(out_, included);
        out_.writeField(FieldId::PageDescriptor, [this] {
            units_.write(out_);
            units_.writeLengths(out_, parts_.size());
            out_.fill(kPageDescriptorReserved);
        });
        ENV_TRY(writeTextDescriptor());
        out_.writeEmptyField(FieldId::EndActiveEnvironment);
        return 0;
    }

    EnvErrorValue writeTextDescriptor()
    {
        const auto texts = parts_.all<TextPart>();
        // A kept descriptor wins over a made one. With no texts and none kept, the page gets no
        // text descriptor.
        if (texts.empty() || !foreign_.textDescriptor.empty()) {
            out_.writeBytes(foreign_.textDescriptor);
            return 0;
        }
        TextData first;
        ENV_TRY(PtxGetData(texts.front()->handle, &first));
        // The controls fix the units, so on a very large page the text's space is cut to what they can reach.
        const Units units{{}, {first.unitsPerTenInches, first.unitsPerTenInches}};
        // At 14400 units in ten inches there are 1440 to the inch, so the reach is kLargestValue /
        // 1440 inches.
        const double reach = kLargestValue / units.perInch().x;
        const Inches space = parts_.textSpace();
        out_.writeField(FieldId::TextDescriptor, [&] {
            units.write(out_);
            units.writeLengths(out_, {std::min(space.x, reach), std::min(space.y, reach)});
            out_.fill(kTextDescriptorFlags);
        });
        return 0;
    }

    void writePageNote()
    {
        const TextContent& text = parts_.textContent;
        // Decomposer::applyPageNote reads these values in exactly this order. The text sizes are
        // not cut to the reach of the text's units here, unlike those in the text descriptor.
        writeNote(out_, Note::Page, [&] {
            out_.writeU16(parts_.kind);
            out_.writeU16(parts_.flag);
            out_.writeU8(text.flag);
            units_.writeLengths(out_, inInches(text.unitBases, text.offsets));
            units_.writeLengths(out_, inInches(text.unitBases, text.sizes));
            writeOrientations(out_, text.orientations);
        });
    }

    EnvErrorValue write(const ImagePart& image) { return writeImageObject(out_, image, units_); }

    EnvErrorValue write(const TextPart& text)
    {
        TextData data;
        ENV_TRY(PtxGetData(text.handle, &data));
        out_.writeNamedField(FieldId::BeginText, text.name);
        writeNote(out_, Note::Text, [&] { out_.writeU16(text.flag); });
        // The reader joins the data of all text fields again, so the places of the cuts do not
        // matter.
        out_.writeSplit(FieldId::TextData, data.controls);
        out_.writeNamedField(FieldId::EndText, text.name);
        return 0;
    }

    EnvErrorValue write(const IncludePart& include)
    {
        out_.writeField(FieldId::IncludePageOverlay, [&] {
            out_.writeName(storedName(include));
            units_.writeLengths(out_, include.offset());
        });
        // The note has to follow its include directly, as the reader looks for it only there. The
        // name comes last because it is read as the rest of the note.
        writeNote(out_, Note::Include, [&] {
            for (const u16 attribute : include.attributes)
                out_.writeU16(attribute);
            out_.writeBytes(include.bytes);
            out_.writeU16(out_.fitted(static_cast<double>(numberOf(include.overlay))));
            out_.writeText(include.name);
        });
        return 0;
    }

    FieldWriter& out_;
    const SharedOverlays& shared_;
    PageParts parts_;
    ForeignFields foreign_;
    // Serves all lengths except those of the text descriptor, which has units of its own.
    Units units_;
    std::vector<Resource> resources_;
};

} // namespace

EnvErrorValue composePage(FieldWriter& out, PageHandle page, const SharedOverlays& shared)
{
    Composer composer{out, shared};
    // Comes before the begin field, so a page that cannot be read leaves the output untouched.
    ENV_TRY(composer.read(page));
    out.writeNamedField(FieldId::BeginPage, composer.name());
    ENV_TRY(composer.writeContents());
    out.writeNamedField(FieldId::EndPage, composer.name());
    return 0;
}

EnvErrorValue composeOverlay(FieldWriter& out, PageHandle overlay, const pages::Name& name)
{
    // With nothing shared, any overlay that this one includes counts as held and is refused below.
    // That also keeps overlays that include each other from recursing without end.
    const SharedOverlays none;
    Composer composer{out, none};
    ENV_TRY(composer.read(overlay));
    if (composer.holdsOverlays())
        return kStreamModule.fail(kCannotCompose);
    out.writeNamedField(FieldId::BeginOverlay, name);
    ENV_TRY(composer.writeContents());
    out.writeNamedField(FieldId::EndOverlay, name);
    return 0;
}

pages::Name resourceName(std::string_view name)
{
    // LETTERHEAD becomes LETTERHE, and FORM1 gets three blanks. Long names can thus become equal,
    // and the number in the include note tells their overlays apart.
    pages::Name result;
    result.fill(kNameBlank);
    std::ranges::copy(name.substr(0, result.size()), result.begin());
    return result;
}

} // namespace lumaris::imaging
