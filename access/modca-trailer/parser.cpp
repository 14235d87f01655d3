/*
 * Builds the tables of a document by walking its structured fields from front to back.
 * ModcaParseObject demands a Begin Document, then reads one introducer after another and lets
 * parseField choose the handler, until the End Document has been seen. The handlers share
 * `position_` and `field_` for the current field, and remember the open page, the open object and
 * their names to check that begin and end pair up. Each finished page becomes a table entry;
 * fields outside pages are listed separately. The first broken rule ends the walk.
 */
#include "access/modca-trailer/parser.h"

#include "access/modca-trailer/document_triplets.h"
#include "access/modca-trailer/library.h"
#include "access/modca/field_io.h"

#include <string>

namespace lumaris::access::trailer {
namespace {

constexpr Routine kBuildTrailerCatalog = routine("ModcaBuildTrailerCatalog", 1170, 1670);
constexpr Routine kParseObject = routine("ModcaParseObject", 1171, 1671);
constexpr Routine kParseBeginDocument = routine("ModcaParseBeginDocument", 1172, 1832);
constexpr Routine kParseBeginPage = routine("ModcaParseBeginPage", 1173, 1847);
constexpr Routine kParseEndPage = routine("ModcaParseEndPage", 1174, 1674);
constexpr Routine kParseEndDocument = routine("ModcaParseEndDocument", 1175, 1675);
constexpr Routine kParseBeginObject = routine("ModcaParseBeginObject", 1176, 1676);
constexpr Routine kParseEndObject = routine("ModcaParseEndObject", 1177, 1677);
constexpr Routine kParseTextDescriptor = routine("ModcaParsePTextDescriptor", 1178, 1678);
constexpr Routine kReadSfi = routine("ModcaReadSFI", 1182, 1682);
constexpr Routine kMatchName = routine("ModcaMatchName", 1183, 1683);
constexpr Routine kGetName = routine("ModcaGetName", 1184, 1684);

constexpr u16 kNamedFieldSize = kIntroducerSize + modca::kNameSize;
// Must not fall below kNamedFieldSize: ModcaParseBeginDocument subtracts that from the length to
// size its buffer.
constexpr u16 kShortestBeginDocument = 27;

enum class ObjectKind : u8 { None, Image, Text };

class Parser {
public:
    Parser(StoredObject& object, Tables& tables, LmsStatus* pStatus)
        : object_(object), tables_(tables), status_(pStatus)
    {}

    Code ModcaParseObject(u32 objectSize);

private:
    Code ModcaReadSFI();
    Code ModcaGetName(std::string& name);
    Code ModcaMatchName(const std::string& beginName);

    Code parseField();
    Code ModcaParseBeginDocument();
    Code ModcaParseEndDocument();
    Code ModcaParseBeginPage();
    Code ModcaParseEndPage();
    Code ModcaParseBeginObject(ObjectKind kind, bool allowed);
    Code ModcaParseEndObject(ObjectKind kind);
    Code ModcaParsePTextDescriptor();

    // Only the two exact lengths pass; one in between, with part of a name, is refused.
    bool hasAtMostAName() const
    {
        return field_.length == kIntroducerSize || field_.length == kNamedFieldSize;
    }
    u32 position() const { return static_cast<u32>(position_); }

    StoredObject& object_;
    Tables& tables_;
    LmsStatus* status_;

    // Held in 64 bits so that adding a field's length near the 32-bit limit cannot wrap and slip
    // past the check against the object's size.
    u64 position_ = 0;
    Introducer field_; ///< The one at that position.

    AllowedObjects allowed_;
    std::string documentName_;
    bool ended_ = false;

    // Start of the open page. It has a value exactly while a page is open, so it also answers
    // whether a field lies inside one.
    std::optional<u32> pageStart_;
    std::string pageName_;
    bool hasTextDescriptor_ = false;

    ObjectKind openObject_ = ObjectKind::None;
    std::string objectName_;
};

Code Parser::ModcaParseObject(u32 objectSize)
{
    RuleCall call{kParseObject, status_};
    if (const Code code = ModcaParseBeginDocument(); code != Code::Ok)
        return call.passOn(code, Site{1}, kParseBeginDocument.name);

    // The step also runs after the End Document, so the position ends up just behind that field.
    // ModcaReadSFI refuses lengths shorter than an introducer, which guarantees that each round
    // moves forward.
    for (position_ = field_.length; !ended_; position_ += field_.length) {
        // The data ran out before an End Document was seen.
        if (position_ >= objectSize)
            return call.refuse(Reason::NoEndDocument);
        if (const Code code = ModcaReadSFI(); code != Code::Ok)
            return call.passOn(code, Site{2}, kReadSfi.name);
        if (const Code code = parseField(); code != Code::Ok)
            return call.fail(code, Site{3});
    }

    tables_.trailer.dataEnd = position();
    // Bytes behind the End Document are cut off, so that the tables can follow the data directly.
    // An object that ends there already is not changed.
    const Reply cut = position_ != objectSize ? object_.resize(position()) : Reply{};
    return cut.failed() ? call.passOn(cut.code, Site{4}, cut.called) : call.finish(Code::Ok);
}

Code Parser::parseField()
{
    switch (field_.id) {
    case FieldId::EndDocument:
        return ModcaParseEndDocument();
    case FieldId::BeginPage:
        return ModcaParseBeginPage();
    case FieldId::EndPage:
        return ModcaParseEndPage();
    case FieldId::BeginImage:
        return ModcaParseBeginObject(ObjectKind::Image, allowed_.images);
    case FieldId::EndImage:
        return ModcaParseEndObject(ObjectKind::Image);
    case FieldId::BeginText:
        return ModcaParseBeginObject(ObjectKind::Text, allowed_.texts);
    case FieldId::EndText:
        return ModcaParseEndObject(ObjectKind::Text);
    case FieldId::TextDescriptor:
        return ModcaParsePTextDescriptor();
    default:
        // Inside a page, an unknown field needs no entry of its own, because the page's extent
        // covers it.
        if (!pageStart_)
            tables_.addField(position(), field_.length);
        return Code::Ok;
    }
}

Code Parser::ModcaReadSFI()
{
    RuleCall call{kReadSfi, status_};
    if (readIntroducerAt(call, object_, position_, field_) != Code::Ok)
        return call.code();
    return call.require({
        {field_.fieldClass == modca::kFieldClass, Reason::FieldClass},
        {field_.flags == 0 && field_.reserved == 0, Reason::FlagsNotZero},
        {field_.length >= kIntroducerSize, Reason::FieldTooShort},
    });
}

/// Empty if the field has no name, or one that says so.
Code Parser::ModcaGetName(std::string& name)
{
    // Clears the name first, so that a field without one does not inherit the name of an earlier
    // page or object.
    Call call{kGetName, status_};
    name.clear();
    if (field_.length < kNamedFieldSize)
        return Code::Ok;

    std::array<u8, modca::kNameSize> bytes{};
    if (readFieldBytes(call, object_, position_ + kIntroducerSize, bytes) != Code::Ok)
        return call.code();
    // Both of the first two bytes must have the special value to mean "no name"; one alone is
    // taken as part of a name.
    if (bytes[0] != modca::kNoNameByte || bytes[1] != modca::kNoNameByte)
        name = ByteReader{bytes}.readPaddedText(bytes.size());
    return Code::Ok;
}

Code Parser::ModcaMatchName(const std::string& beginName)
{
    RuleCall call{kMatchName, status_};
    std::string name;
    if (const Code code = ModcaGetName(name); code != Code::Ok)
        return call.passOn(code, Site{1}, kGetName.name);
    // An empty name on either side matches anything: "A" ended without a name passes, "A" ended by
    // "B" does not.
    return call.require({{name.empty() || beginName.empty() || name == beginName, Reason::NamesDiffer}});
}

Code Parser::ModcaParseBeginDocument()
{
    RuleCall call{kParseBeginDocument, status_};
    if (const Code code = ModcaReadSFI(); code != Code::Ok)
        return call.passOn(code, Site{1}, kReadSfi.name);
    if (call.require({{field_.id == FieldId::BeginDocument, Reason::NoBeginDocument},
                      {field_.length >= kShortestBeginDocument, Reason::FieldTooShort}}) != Code::Ok)
        return call.code();
    if (const Code code = ModcaGetName(documentName_); code != Code::Ok)
        return call.passOn(code, Site{2}, kGetName.name);

    // Everything behind the name. The read below can use kNamedFieldSize as its offset because
    // this field starts at 0.
    std::vector<u8> rest(field_.length - kNamedFieldSize);
    if (readFieldBytes(call, object_, kNamedFieldSize, rest) != Code::Ok)
        return call.code();
    tables_.addField(0, field_.length);
    // Fills `allowed_`, which decides for the rest of the walk whether images and texts are
    // accepted.
    return parseDocumentTriplets(call, rest, allowed_);
}

Code Parser::ModcaParseEndDocument()
{
    RuleCall call{kParseEndDocument, status_};
    if (call.require({{!pageStart_, Reason::PageNotEnded}, {hasAtMostAName(), Reason::EndDocumentLength}}) !=
        Code::Ok)
        return call.code();
    // Listed while all pages are already counted, so it comes behind the last page.
    tables_.addField(position(), field_.length);
    ended_ = true;
    return call.finish(ModcaMatchName(documentName_));
}

Code Parser::ModcaParseBeginPage()
{
    RuleCall call{kParseBeginPage, status_};
    if (call.require({{!pageStart_, Reason::PageNotEnded}, {hasAtMostAName(), Reason::BeginPageLength}}) !=
        Code::Ok)
        return call.code();
    pageStart_ = position();
    return call.finish(ModcaGetName(pageName_));
}

Code Parser::ModcaParseEndPage()
{
    RuleCall call{kParseEndPage, status_};
    // An object must end within its page; without this rule it could run on into the next one.
    if (call.require({{pageStart_.has_value(), Reason::OutsidePage},
                      {openObject_ == ObjectKind::None, Reason::ObjectNotEnded},
                      {hasAtMostAName(), Reason::EndPageLength}}) != Code::Ok)
        return call.code();
    // The extent takes in both the begin and the end field: a page that starts at 200 and whose
    // end field of 16 bytes lies at 950 is 766 bytes long.
    tables_.toc.push_back({{*pageStart_, position() + field_.length - *pageStart_}});
    ++tables_.trailer.pageCount;
    pageStart_.reset();
    // Every page needs a text descriptor of its own before its first text.
    hasTextDescriptor_ = false;
    return call.finish(ModcaMatchName(pageName_));
}

Code Parser::ModcaParseBeginObject(ObjectKind kind, bool allowed)
{
    RuleCall call{kParseBeginObject, status_};
    // Objects do not nest: the one that is open must end before another begins. A text also needs
    // the descriptor earlier in the same page, while an image does not.
    if (call.require({{kind != ObjectKind::Text || hasTextDescriptor_, Reason::TextWithoutDescriptor},
                      {allowed, Reason::ObjectKindNotAllowed},
                      {pageStart_.has_value(), Reason::OutsidePage},
                      {openObject_ == ObjectKind::None, Reason::ObjectNotEnded},
                      {hasAtMostAName(), Reason::BeginObjectLength}}) != Code::Ok)
        return call.code();
    openObject_ = kind;
    return call.finish(ModcaGetName(objectName_));
}

Code Parser::ModcaParseEndObject(ObjectKind kind)
{
    RuleCall call{kParseEndObject, status_};
    // Refuses both an end without any open object and one of the other kind, such as an end of
    // text while an image is open.
    if (call.require({{openObject_ == kind, Reason::ObjectNotBegun},
                      {hasAtMostAName(), Reason::EndObjectLength}}) != Code::Ok)
        return call.code();
    openObject_ = ObjectKind::None;
    return call.finish(ModcaMatchName(objectName_));
}

Code Parser::ModcaParsePTextDescriptor()
{
    // The exchange sets the flag and yields its old value: the first descriptor of a page finds
    // false and passes, the second finds true and is refused. ModcaParseEndPage clears the flag
    // again.
    return RuleCall{kParseTextDescriptor, status_}.require({
        {allowed_.texts, Reason::TextNotAllowed},
        {pageStart_.has_value(), Reason::DescriptorOutsidePage},
        {!std::exchange(hasTextDescriptor_, true), Reason::SecondDescriptor},
    });
}

} // namespace

Code ModcaBuildTrailerCatalog(StoredObject& object, Tables& tables, LmsStatus* pStatus)
{
    Call call{kBuildTrailerCatalog, pStatus};
    u32 size = 0;
    if (const Reply measured = object.size(size); measured.failed())
        return measured.report(call, kStoreCodes, Site{1});
    // The size limits the walk and shows whether anything lies behind the End Document. On failure
    // `tables` may be partly filled, so the caller must not write them.
    const Code code = Parser{object, tables, pStatus}.ModcaParseObject(size);
    return code == Code::Ok ? call.finish(code) : call.passOn(code, Site{2}, kParseObject.name);
}

} // namespace lumaris::access::trailer
