/*
 * Builds a page object from the fields of a page or an overlay. A Decomposer reads descriptors,
 * fonts and stored overlays first, then the objects in their order, and sets the size and the text
 * settings last. What a page object cannot represent is kept byte for byte, together with the
 * number of members before it, and attached to the page at the end so that composing can put it
 * back. Overlays, whether stored in the page or found in the document, go through the same
 * decompose function.
 */
#include "outside/imaging/data-stream/decompose.h"

#include "base/environment/block.h"
#include "outside/imaging/data-stream/foreign_fields.h"
#include "outside/imaging/data-stream/image_fields.h"
#include "outside/imaging/data-stream/notes.h"
#include "outside/imaging/data-stream/resource_maps.h"
#include "outside/imaging/ptext.h"
#include "pages/page/messages.h"

#include <algorithm>

namespace lumaris::imaging {
namespace {

using env::send;

// A page finds a member by walking its list, so the time to fill one grows with the square of their number.
constexpr size_t kMostElements = 8192;
// Data bytes of a descriptor with nothing beyond units, lengths and flags, which is the kind that
// composing writes.
constexpr size_t kPlainTextDescriptor = 14;

// The default argument is evaluated at the call, so the error carries the caller's line. A helper
// wrapped around this would report its own line instead.
EnvErrorValue badData(int line = __builtin_LINE())
{
    return kStreamModule.fail(kBadDataStream, line);
}

EnvErrorValue split(const Element& group, std::vector<Element>& elements)
{
    // The limit holds for one group, not for the whole page: 8192 elements pass, 8193 are bad
    // data.
    auto read = readElements(group.inside);
    if (!read || read->size() > kMostElements)
        return badData();
    elements = std::move(*read);
    return 0;
}

// Only the direct elements of a page are tested, so an overlay inside a resource group is no
// error.
bool belongsOutsideOfPages(const Element& element)
{
    constexpr std::array kIds{FieldId::BeginDocument, FieldId::EndDocument,  FieldId::BeginPage,
                              FieldId::EndPage,       FieldId::BeginOverlay, FieldId::EndOverlay};
    return std::ranges::count(kIds, element.first.id) != 0;
}

std::string withoutTrailingBlanks(const pages::Name& name)
{
    std::string text{name.data(), name.size()};
    // For a name of blanks alone the search gives npos, and npos + 1 is 0, so the whole text goes.
    text.erase(text.find_last_not_of(kNameBlank) + 1);
    return text;
}

// The page object of the document's overlay of that name, made now if need be; null when there is none.
EnvErrorValue findInDocument(DocHandle document, const pages::Name& name, PageHandle& overlay)
{
    DocPageHandle found = nullptr;
    // The full eight bytes are tried first, then the name without its padding, as a document may
    // know the overlay by either spelling.
    for (const std::string& spelling : {std::string{name.data(), name.size()}, withoutTrailingBlanks(name)}) {
        if (!found)
            ENV_TRY(send(document, MODCAMSG_FINDRESOURCE, spelling.c_str(), &found));
    }
    // A missing overlay is no error; the caller sees that the handle is still null.
    if (!found)
        return 0;

    const u8* data = nullptr;
    u32 length = 0;
    ENV_TRY(send(found, DOCPAGEMSG_GETDATA, &data, &length));
    // Without a data pointer the length is ignored and the element is read from no bytes.
    const auto stored = readElement({data, data ? length : 0});
    // A document can be told to search its pages too, and two pages could then include each other.
    if (stored && stored->first.id != FieldId::BeginOverlay)
        return 0;
    // A resource without readable data may still have a page object, so this is asked in either
    // case.
    ENV_TRY(send(found, DOCPAGEMSG_GETPAGEOBJECT, &overlay));
    if (overlay || !stored)
        return 0;

    pages::OwnedPage made;
    // Ends after one level, since a Decomposer for an overlay does not look for further overlays.
    ENV_TRY(decompose(*stored, document, made));
    ENV_TRY(send(found, DOCPAGEMSG_SETPAGEOBJECT, made.get()));
    // Given up only once the document has accepted the page; on an earlier failure the owner still
    // frees it. The caller gets a handle without a reference of its own.
    overlay = made.release();
    return 0;
}

// Fills one page, once: finish moves the kept fields away, and the page note can be read through
// only once.
class Decomposer {
public:
    Decomposer(PageHandle page, DocHandle document, bool isOverlay)
        : page_(page), document_(document), isOverlay_(isOverlay)
    {}

    EnvErrorValue fill(const Element& whole)
    {
        std::vector<Element> elements;
        ENV_TRY(split(whole, elements));
        if (std::ranges::any_of(elements, belongsOutsideOfPages))
            return badData();
        ENV_TRY(PgSetPageName(page_, whole.first.name().data(), pages::kNameLength));
        // Runs before the page's own descriptor is read, so that the latter replaces the
        // document's units and size.
        ENV_TRY(readDocumentDescriptor());

        // Objects need the page's units and overlays, so these are read first, wherever they stand.
        std::vector<Element> objects;
        // Descriptors count even outside an environment group. In an overlay a resource group is
        // treated as an object and so kept whole.
        for (const Element& element : elements) {
            if (element.is(FieldId::BeginActiveEnvironment))
                ENV_TRY(readEnvironment(element));
            else if (element.is(FieldId::BeginResourceGroup) && !isOverlay_)
                ENV_TRY(readResources(element));
            else if (element.is(FieldId::PageDescriptor) || element.is(FieldId::TextDescriptor))
                ENV_TRY(readEnvironmentField(element));
            else if (const auto note = readNote(element, Note::Page))
                pageNote_ = note;
            else
                objects.push_back(element);
        }
        ENV_TRY(readObjects(objects));
        return finish();
    }

private:
    // Stored overlays stand in stream order, so the note number 1 means index 0. Those found in
    // the document come later and leave these numbers alone.
    struct Overlay {
        pages::Name name;
        PageHandle page;
    };

    EnvErrorValue readDocumentDescriptor()
    {
        if (!document_)
            return 0;
        Units units;
        AxisPair<u32> extents;
        ENV_TRY(send(document_, DOCMSG_GETUNITBASES, &units.bases.x, &units.bases.y));
        ENV_TRY(send(document_, DOCMSG_GETUNITS, &units.perTenBases.x, &units.perTenBases.y));
        ENV_TRY(send(document_, DOCMSG_GETEXTENTS, &extents.x, &extents.y));
        // Invalid units leave the defaults in place. An extent of 12240 at 14400 units in ten
        // inches gives 12240 / 1440 = 8.5 inches.
        if (units.isValid()) {
            foreign_.units = units;
            size_ = {extents.x / units.perInch().x, extents.y / units.perInch().y};
        }
        return 0;
    }

    EnvErrorValue readEnvironment(const Element& group)
    {
        std::vector<Element> elements;
        ENV_TRY(split(group, elements));
        for (const Element& element : elements)
            ENV_TRY(readEnvironmentField(element));
        return 0;
    }

    EnvErrorValue readEnvironmentField(const Element& element)
    {
        if (element.is(FieldId::PageDescriptor))
            return readDescriptor(element.first, foreign_.units, size_);
        if (element.is(FieldId::TextDescriptor)) {
            // Whether the descriptor must be kept depends on the texts, which are not read yet, so
            // finish decides.
            textDescriptor_ = element.first;
            return readDescriptor(element.first, textUnits_, textSpace_);
        }
        if (element.is(FieldId::MapCodedFont))
            return readFonts(element.first);
        if (!element.is(FieldId::MapPageOverlay)) // follows from the includes
            append(foreign_.environment, element.whole);
        return 0;
    }

    static EnvErrorValue readDescriptor(const Field& field, Units& units, Inches& size)
    {
        ByteReader in = field.reader();
        units = Units::read(in);
        // Checked before the lengths, which cannot be converted with invalid units.
        if (!units.isValid())
            return badData();
        size = units.readLengths(in);
        return in.ok() ? 0 : badData();
    }

    EnvErrorValue readFonts(const Field& map)
    {
        const std::vector<PageFont> fonts = readFontMap(map);
        for (const PageFont& font : fonts)
            ENV_TRY(PgSetPTextFont(page_, font, true));

        // Another writer's map names fonts in ways that the page's table cannot hold.
        FieldWriter ours;
        // The fonts are written again and compared byte for byte. An equal map can be made anew
        // when composing; any other is kept whole, and its ids are noted so that composing does
        // not map them a second time.
        writeFontMap(ours, fonts);
        if (!std::ranges::equal(ours.bytes(), map.whole)) {
            append(foreign_.environment, map.whole);
            for (const PageFont& font : fonts)
                foreign_.mappedFontIds.push_back(font.id);
        }
        return 0;
    }

    EnvErrorValue readResources(const Element& group)
    {
        std::vector<Element> elements;
        ENV_TRY(split(group, elements));
        for (const Element& element : elements) {
            if (!element.is(FieldId::BeginOverlay)) {
                append(foreign_.resources, element.whole);
                continue;
            }
            pages::OwnedPage overlay;
            ENV_TRY(decompose(element, document_, overlay));
            ENV_TRY(hold(element.first.name(), std::move(overlay)));
        }
        return 0;
    }

    EnvErrorValue hold(const pages::Name& name, pages::OwnedPage overlay)
    {
        if (overlays_.size() == kMostElements)
            return badData();
        overlays_.push_back({name, overlay.get()});
        // The page takes over the reference here. Should this fail, the owner still holds the
        // overlay and frees it.
        ENV_TRY(send(page_, PAGEMSG_ADDOVERLAY, overlay.get()));
        static_cast<void>(overlay.release());
        return 0;
    }

    EnvErrorValue readObjects(std::span<const Element> objects)
    {
        for (size_t index = 0; index < objects.size(); ++index) {
            const Element& element = objects[index];
            if (element.is(FieldId::BeginImage)) {
                ENV_TRY(readImage(element));
            } else if (element.is(FieldId::BeginText)) {
                ENV_TRY(readText(element));
            } else if (auto include = readInclude(element)) {
                const auto note =
                    index + 1 < objects.size() ? readNote(objects[index + 1], Note::Include) : std::nullopt;
                // Steps over the note, which would otherwise be kept as a field of its own and
                // written twice.
                index += note ? 1 : 0;
                ENV_TRY(addInclude(element.first.name(), std::move(*include), note));
            } else {
                // An include that cannot be placed lands here, and its note follows in the next
                // round under the same key, so the two stay together.
                keep(element.whole);
            }
        }
        return 0;
    }

    // Fields read before the first member go under key 0, and later ones for the same key are
    // added behind them. The test for empty avoids an entry without content.
    void keep(Bytes fields)
    {
        if (!fields.empty())
            append(foreign_.objects[members_], fields);
    }

    EnvErrorValue readImage(const Element& object)
    {
        StoredImage image;
        const Reading reading = readImageObject(object, foreign_.units, image);
        if (reading == Reading::Malformed)
            return badData();
        // Must come before the count goes up, so that comments from inside the image are written
        // in front of it. An object kept whole does not count as a member.
        keep(reading == Reading::Foreign ? object.whole : Bytes{image.comments});
        if (reading == Reading::Foreign)
            return 0;
        ++members_;
        return addImage(page_, image);
    }

    EnvErrorValue readText(const Element& object)
    {
        std::vector<Element> elements;
        ENV_TRY(split(object, elements));
        std::vector<u8> controls;
        std::vector<u8> comments;
        u16 flag = 0;
        for (const Element& element : elements) {
            if (element.is(FieldId::TextData)) {
                append(controls, element.first.data());
            } else if (auto note = readNote(element, Note::Text)) {
                flag = note->readU16();
            } else if (element.is(FieldId::NoOperation)) {
                append(comments, element.whole);
            } else {
                // One field of another kind makes the whole object foreign. Nothing has been added
                // to the page yet, so the controls gathered so far are simply dropped.
                keep(object.whole);
                return 0;
            }
        }
        // Like an image's comments, these move in front of the object and have to be kept before
        // addText counts it.
        keep(comments);
        return addText(object.first.name(), flag, controls);
    }

    EnvErrorValue addText(const pages::Name& name, u16 flag, Bytes controls)
    {
        TextHandle text = nullptr;
        ENV_TRY(PgCreatePText(pages::kDefaultAnchor, page_, &text));
        ++members_;
        hasText_ = true;
        env::Block<u8> block;
        ENV_TRY(block.assign(controls, kStreamModule));
        ENV_TRY(PtxSetData(text, block.get(), static_cast<u32>(controls.size())));
        // The text owns the block once PtxSetData succeeds; until then the block frees itself on
        // failure.
        block.release();
        // 1440 units per inch are set as 14400; 10000 per inch would be 100000 and are cut to
        // 65535. Without a text descriptor the fine units apply.
        ENV_TRY(PtxSetUnits(
            text, static_cast<u16>(std::min<long>(std::lround(textUnits_.perInch().x * 10), UINT16_MAX))));
        ENV_TRY(PgSetPTextName(page_, text, name.data(), pages::kNameLength));
        return send(page_, PAGEMSG_SETTEXTFLAG, text, flag);
    }

    // Nothing for another field, and for an include that is turned or lies where a page cannot place one.
    std::optional<IncludePart> readInclude(const Element& element) const
    {
        if (!element.is(FieldId::IncludePageOverlay))
            return std::nullopt;
        ByteReader in = element.first.reader();
        in.skip(pages::kNameLength);
        const Inches offset = foreign_.units.readLengths(in);
        // The orientation may be absent, which counts as upright.
        const bool upright = in.atEnd() || in.readU16() == pages::kDegrees0;
        const long x = std::lround(offset.x * pages::kUnitsPerInch);
        const long y = std::lround(offset.y * pages::kUnitsPerInch);
        // Offsets from 0 to 65535 page units pass. Anything else returns nothing, so readObjects
        // keeps the field as it stands.
        if (!in.ok() || !upright || std::min(x, y) < 0 || std::max(x, y) > UINT16_MAX)
            return std::nullopt;
        const pages::Name name = element.first.name();
        return IncludePart{.name = {name.data(), name.size()},
                           .position = {static_cast<u32>(x), static_cast<u32>(y)}};
    }

    EnvErrorValue addInclude(const pages::Name& storedName, IncludePart include,
                             std::optional<ByteReader> note)
    {
        // Stays 0 without a note, and 0 in a note means the page did not store the overlay; both
        // lead to a search by name. The values are read in the order in which Composer::write puts
        // them.
        size_t number = 0;
        if (note) {
            for (u16& attribute : include.attributes)
                attribute = note->readU16();
            note->readInto(include.bytes);
            number = note->readU16();
            // Replaces the padded eight-byte name from the field with the full one.
            include.name = asText(note->rest());
        }
        // Names need not be unique, which is why the note has a number.
        if (number != 0 && number <= overlays_.size())
            include.overlay = overlays_[number - 1].page;
        else if (!isOverlay_)
            ENV_TRY(findOverlay(storedName, include.overlay));
        ++members_;
        // Qualified because this member function hides the free one of the same name.
        return imaging::addInclude(page_, include);
    }

    EnvErrorValue findOverlay(const pages::Name& name, PageHandle& overlay)
    {
        // Overlays fetched from the document are held as well, so a second include of the name
        // finds them here. Among equal names the first wins.
        if (const auto held = std::ranges::find(overlays_, name, &Overlay::name); held != overlays_.end()) {
            overlay = held->page;
            return 0;
        }
        if (document_)
            ENV_TRY(findInDocument(document_, name, overlay));
        // The include is still added, with a null overlay, and keeps its name.
        if (!overlay)
            return 0;
        // The document keeps its own reference, and hold passes one on to the page, so another is
        // needed first.
        ENV_TRY(send(overlay, PAGEMSG_ADDREF));
        return hold(name, pages::OwnedPage{overlay});
    }

    EnvErrorValue finish()
    {
        // Neither the page nor the document gave a usable size. The parts can supply one only now
        // that all objects have been added.
        if (size_.x <= 0 || size_.y <= 0) {
            PageParts parts;
            ENV_TRY(readPage(page_, parts));
            size_ = parts.size();
        }
        const auto extents = foreign_.units.toRatios(size_);
        if (!extents)
            return badData();
        ENV_TRY(PgSetPageExtents(page_, &pages::kInchUnits, &*extents));
        ENV_TRY(applyPageNote());

        // Composing makes a plain descriptor for the page's own texts; any other has to be kept.
        if (textDescriptor_ && (!hasText_ || textDescriptor_->data().size() > kPlainTextDescriptor))
            append(foreign_.textDescriptor, textDescriptor_->whole);
        // Has to be last, because the units in these fields serve all conversions before it.
        return foreign_.empty() ? 0 : attachForeignFields(page_, std::move(foreign_));
    }

    EnvErrorValue applyPageNote()
    {
        TextContent text{.flag = 1, .orientations = pages::kUpright};
        Inches offset;
        if (pageNote_) {
            ENV_TRY(send(page_, PAGEMSG_SETKIND, pageNote_->readU16()));
            ENV_TRY(send(page_, PAGEMSG_SETPAGEFLAG, pageNote_->readU16()));
            text.flag = pageNote_->readU8() != 0 ? 1 : 0;
            offset = foreign_.units.readLengths(*pageNote_);
            // Overrides the size from the text descriptor, which composing may have cut.
            textSpace_ = foreign_.units.readLengths(*pageNote_);
            text.orientations = readOrientations(*pageNote_);
        }
        // Values that cannot be expressed fall back to the origin instead of failing the page, as
        // an unusable page size does.
        text.offsets = foreign_.units.toRatios(offset).value_or(pages::kOrigin);
        text.sizes = foreign_.units.toRatios(textSpace_).value_or(pages::kOrigin);
        return send(page_, PAGEMSG_SETTEXTCONTENT, &text);
    }

    // Not owned; decompose holds the page while it is filled.
    PageHandle page_;
    DocHandle document_;
    bool isOverlay_;
    // Its units are those of all the page's lengths, even when no field is kept.
    ForeignFields foreign_;
    Inches size_;
    Units textUnits_ = kFineUnits;
    Inches textSpace_;
    std::optional<Field> textDescriptor_;
    std::optional<ByteReader> pageNote_;
    std::vector<Overlay> overlays_;
    // Must go up once for each image, text or include put on the page, as it is the key under
    // which fields are kept.
    size_t members_ = 0;
    bool hasText_ = false;
};

} // namespace

EnvErrorValue decompose(const Element& element, DocHandle document, pages::OwnedPage& page)
{
    const bool isOverlay = element.first.id == FieldId::BeginOverlay;
    if (!isOverlay && element.first.id != FieldId::BeginPage)
        return badData();
    // The caller's page is replaced only on success; after an error it is as it was.
    pages::OwnedPage made;
    ENV_TRY(pages::createPage(made));
    ENV_TRY((Decomposer{made.get(), document, isOverlay}.fill(element)));
    page = std::move(made);
    return 0;
}

} // namespace lumaris::imaging
