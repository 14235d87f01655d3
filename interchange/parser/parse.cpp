#include "interchange/parser/parse.h"

#include "interchange/stream/code_pages.h"
#include "interchange/stream/tags.h"

namespace lumaris::interchange {
namespace {

constexpr std::string_view kBannerLine = "*****************************";

/// A name, class or value loses the blanks at its end, though never its first character.
std::string withoutTrailingBlanks(std::string text)
{
    while (text.size() > 1 && text.back() == ' ')
        text.pop_back();
    return text;
}

class Parser {
public:
    Parser(StreamReader& in, ImageStore& images, const Trace& trace, ParsedStream& out)
        : in_(in), images_(images), trace_(trace), out_(out)
    {}

    ParseEnd run()
    {
        out_.units.push_back({.kind = UnitKind::Beginning});
        const bool isWhole = header() && units();
        out_.units.push_back({.kind = UnitKind::End});
        if (noteTooLarge_)
            return ParseEnd::Abandoned;
        return isWhole && in_.ok() ? ParseEnd::Complete : ParseEnd::Broken;
    }

private:
    bool header();
    bool source();
    bool attributeDictionary();
    bool classDictionary();
    bool units();
    bool wrapper();
    bool folder();
    bool document();
    bool uid(const char* missing, const char* found);
    bool noteSet(const char* ending);
    bool note(std::string& text);
    bool noteText(std::string& text);
    bool attributeSet();
    bool group();
    bool values();
    bool content();

    /// A constructed element's tag and its length byte.
    bool opens(u8 tag)
    {
        if (in_.peek() != tag)
            return false;
        in_.readByte();
        in_.readByte();
        return in_.ok();
    }
    /// A string with a one-byte length, in code page 500.
    std::optional<std::string> string(u8 tag);
    /// A number of one or two bytes.
    std::optional<u32> number(u8 tag);
    bool fault(const char* message)
    {
        trace_.say("%s", message);
        return false;
    }
    bool faultWithTag(const char* message, u8 tag)
    {
        trace_.say("%s", message);
        trace_.say("%X", tag);
        trace_.say("\n");
        return false;
    }
    void emit(UnitKind kind);
    void addNoteText(std::string& note, const std::string& text);

    StreamReader& in_;
    ImageStore& images_;
    const Trace& trace_;
    ParsedStream& out_;
    Unit current_;
    std::optional<std::string> pendingTime_;
    std::optional<std::string> pendingUser_;
    bool noteIsFull_ = false;
    bool noteTooLarge_ = false;
    size_t depth_ = 0;
};

std::optional<std::string> Parser::string(u8 tag)
{
    if (in_.readByte() != tag)
        return std::nullopt;
    const u8 length = in_.readByte();
    if (length > kLongestShortLength) {
        trace_.say("Unsupported length %d.\n", length);
        return std::nullopt;
    }
    std::string text = in_.readText(length);
    if (!in_.ok())
        return std::nullopt;
    return fromStreamText(text);
}

std::optional<u32> Parser::number(u8 tag)
{
    if (in_.readByte() != tag)
        return std::nullopt;
    const u8 length = in_.readByte();
    if (length < 1 || length > 2)
        return std::nullopt;
    const u32 value = in_.readNumber(length);
    return in_.ok() ? std::optional{value} : std::nullopt;
}

void Parser::emit(UnitKind kind)
{
    Unit unit = current_;
    unit.kind = kind;
    out_.units.push_back(std::move(unit));
    current_.className.clear();
    current_.attributes.clear();
    current_.note.reset();
    noteIsFull_ = false;
}

bool Parser::header()
{
    if (in_.readByte() != kTagDataStream)
        return fault("Error, no data stream tag.\n");
    in_.readByte();
    trace_.say("Data Stream\n");
    if (in_.readByte() != kTagNumber || in_.readByte() != 0x02 || in_.readByte() != kLevel[0] ||
        in_.readByte() != kLevel[1])
        return fault("Error, Incorrect Level.\n");
    trace_.say("--Level 0x01 0x01.\n");

    if (in_.readByte() != kTagCodePage)
        return fault("Error, Code Page Expected.\n");
    const u8 length = in_.readByte();
    if (length == 1) {
        trace_.say("--Code Page is %X.\n", in_.readByte());
    } else if (length == 2) {
        in_.readNumber(2);
        trace_.say("--Code Page is 500.\n");
    } else {
        return fault("Error, Code Page Expected.\n");
    }
    if (!source() || !attributeDictionary() || !classDictionary())
        return false;
    if (!opens(kTagSet))
        return fault("Error, not set of CIU's tag.\n");
    trace_.say("--Set of CIU's.\n");
    return true;
}

bool Parser::source()
{
    if (!opens(kTagGroup))
        return fault("Error, Not Source.\n");
    trace_.say("--Source.\n");
    const auto type = string(kTagCharacters);
    if (!type)
        return fault("Error, Not Type.\n");
    out_.sourceType = *type;
    trace_.say("----Type.\n");
    const auto id = string(kTagCharacters);
    if (!id)
        return fault("Error, Not ID.\n");
    out_.sourceId = *id;
    trace_.say("----ID.\n");
    in_.takeEnd();
    trace_.say("--End of Source.\n");
    return true;
}

bool Parser::attributeDictionary()
{
    if (!opens(kTagAttributeDictionary))
        return true;
    while (!in_.takeEnd()) {
        if (out_.attributeNames.size() >= kMostAttributeNames)
            return fault("Error, too many attribute names.\n");
        if (!opens(kTagSequence) || !number(kTagNumber))
            return fault("Error in parse.\n");
        // An entry without its type ends the header quietly.
        if (in_.readByte() != kTagValue)
            return false;
        in_.skip(2);
        const auto name = string(kTagName);
        if (!name || !in_.takeEnd())
            return fault("Error in parse.\n");
        out_.attributeNames.push_back(withoutTrailingBlanks(*name));
        trace_.say("--> Attribute %zu is %s\n", out_.attributeNames.size(),
                   out_.attributeNames.back().c_str());
    }
    return in_.ok();
}

bool Parser::classDictionary()
{
    if (!opens(kTagClassDictionary))
        return true;
    while (!in_.takeEnd()) {
        if (out_.classes.size() >= kMostClasses)
            return fault("Error, too many classes.\n");
        const auto name = opens(kTagSequence) && number(kTagNumber) ? string(kTagName) : std::nullopt;
        if (!name || !opens(kTagClassDictionary))
            return fault("Error in parse.\n");
        ClassEntry entry{withoutTrailingBlanks(*name), {}};
        trace_.say("--> Class %zu is %s\n", out_.classes.size() + 1, entry.name.c_str());
        while (!in_.takeEnd()) {
            const auto attribute = number(kTagNumber);
            if (!attribute || *attribute < 1 || *attribute > kMostAttributeNames ||
                entry.attributes.size() >= kMostAttributes)
                return fault("Error, class attribute out of range.\n");
            entry.attributes.push_back(static_cast<u16>(*attribute));
            trace_.say("  --> Has atttribute %u assigned to it.\n", *attribute);
        }
        if (!in_.takeEnd())
            return fault("Error in parse.\n");
        out_.classes.push_back(std::move(entry));
    }
    return in_.ok();
}

bool Parser::units()
{
    for (bool isFirst = true;; isFirst = false) {
        if (!isFirst && in_.takeEnd())
            break;
        if (!wrapper())
            return false;
        const u8 tag = in_.peek().value_or(0);
        if (tag == kTagFolder && opens(kTagFolder)) {
            trace_.say("------Folder.\n");
            if (!folder())
                return false;
            trace_.say("------End of Folder.\n");
        } else if (tag == kTagDocument && opens(kTagDocument)) {
            trace_.say("------Document.\n");
            if (!document())
                return false;
            trace_.say("------End of Document.\n");
        } else {
            return faultWithTag("Error, not a doc or folder.\n", tag);
        }
        if (!in_.takeEnd())
            return fault("Error in parse.\n");
    }
    in_.takeEnd();
    return true;
}

/// The wrapper of a top-level unit and its prefix: a group that holds one empty name.
bool Parser::wrapper()
{
    if (!opens(kTagUnitWrapper))
        return fault("Error, no CIU tag.\n");
    trace_.say("----CIU.\n");
    const u8 group = in_.readByte();
    const u8 length = in_.readByte();
    trace_.say("------Set of CIU.\n");
    const u8 name = in_.readByte();
    in_.readByte();
    trace_.say("--------New Object.\n");
    if (group != kTagGroup || name != kTagName || (length == kIndefiniteLength && !in_.takeEnd()) ||
        !in_.ok())
        return fault("Error in parse.\n");
    trace_.say("------End Set of CIU.\n");
    return true;
}

bool Parser::uid(const char* missing, const char* found)
{
    if (in_.peek() != kTagUid || in_.peek(1) != 0x01) {
        trace_.say(missing, in_.peek().value_or(0));
        return false;
    }
    in_.skip(2);
    trace_.say(found, in_.readByte());
    return in_.ok();
}

bool Parser::folder()
{
    if (++depth_ > kDeepestNesting)
        return fault("Error, folders nested too deeply.\n");
    current_.kind = UnitKind::Folder;
    if (!uid("Error, no UID present %X.\n", "--------UID is %d.\n"))
        return false;
    while (!in_.takeEnd()) {
        const u8 tag = in_.peek().value_or(0);
        if (tag == kTagNoteSet) {
            if (!noteSet("--------End of Note.\n"))
                return false;
            continue;
        }
        if (tag != kTagAttributeSet)
            return faultWithTag("Error, not a attribute or note set(folder).\n", tag);
        if (!attributeSet())
            return false;
        if (in_.peek() == kTagNoteSet) {
            trace_.say("--------Set of Attributes.\n");
            if (!noteSet("--------End of Note.\n"))
                return false;
        }
        if (!opens(kTagSet)) {
            trace_.say("Error, Not Set of Contents.%X\n", in_.peek().value_or(0));
            return false;
        }
        trace_.say("--------Set of Contents.\n");
        emit(UnitKind::Folder);
        trace_.say("Folder flagged.\n");
        while (!in_.takeEnd()) {
            const u8 inner = in_.peek().value_or(0);
            if (inner == kTagDocument && opens(kTagDocument)) {
                trace_.say("--------Document.\n");
                if (!document())
                    return false;
                trace_.say("--------End of Document.\n");
            } else if (inner == kTagFolder && opens(kTagFolder)) {
                trace_.say("--------Folder.\n");
                if (!folder())
                    return false;
                trace_.say("--------End of Folder.\n");
            } else {
                return fault("Error, not a attribute or document.\n");
            }
        }
        if (!in_.takeEnd())
            return fault("Error in parse.\n");
        emit(UnitKind::EndOfFolder);
        trace_.say("End of Folder flagged.\n");
        break;
    }
    --depth_;
    return in_.ok();
}

bool Parser::document()
{
    current_.kind = UnitKind::Document;
    if (!uid("Error, no UID present.\n", "--------UID is %d.\n"))
        return false;
    for (;;) {
        const u8 tag = in_.peek().value_or(0);
        if (tag == kTagNoteSet) {
            if (!noteSet("--------End of Note Set.\n"))
                return false;
        } else if (tag == kTagAttributeSet) {
            if (!attributeSet())
                return false;
        } else if (tag == kTagContent && opens(kTagContent)) {
            trace_.say("------Document Content.\n");
            if (!content())
                return false;
            break;
        } else {
            return faultWithTag("Error, not a attribute or note set(document).\n", tag);
        }
    }
    if (!in_.takeEnd())
        return fault("Error in parse.\n");
    emit(UnitKind::Document);
    trace_.say("Document flagged.\n");
    return true;
}

bool Parser::noteSet(const char* ending)
{
    opens(kTagNoteSet);
    trace_.say("--------Note Set.\n");
    if (!uid("Error, no UID present.\n", "----------UID is %d\n"))
        return false;
    if (!opens(kTagSequence))
        return fault("Error, note defintion wrong.\n");
    trace_.say("----------Seq of Notes.\n");
    std::string text = current_.note.value_or("");
    while (!in_.takeEnd())
        if (!note(text))
            return false;
    trace_.say("----------End Seq of Notes.\n");
    current_.note = std::move(text);
    if (!in_.takeEnd())
        return fault("Error in parse.\n");
    trace_.say("%s", ending);
    return true;
}

bool Parser::note(std::string& text)
{
    if (!opens(kTagSequence))
        return fault("Error, note defintion wrong.\n");
    trace_.say("------------Note.\n");
    if (opens(kTagContent)) {
        // Exactly the creation time and the creation user, in two groups.
        if (!group() || !group() || !in_.takeEnd())
            return fault("Error, note defintion wrong.\n");
    }
    if (!noteText(text))
        return false;
    if (!in_.takeEnd())
        return fault("Error in parse.\n");
    trace_.say("------------End Note.\n");
    return true;
}

bool Parser::noteText(std::string& note)
{
    if (in_.readByte() != kTagValue)
        return fault("Error, bad note text.\n");
    const u8 form = in_.peek().value_or(0);
    const auto length = in_.readLength();
    if (!length) {
        trace_.say("Unsupported length %d.\n", form);
        return false;
    }
    if (length->form == LengthForm::FourBytes && length->value > kLongestNote) {
        noteTooLarge_ = true;
        return fault("Note too large.\n");
    }
    const std::string text = in_.readText(length->value);
    if (!in_.ok())
        return fault("Error, bad note text.\n");
    trace_.say("--------------Note Text.\n");
    addNoteText(note, fromStreamText(text));
    return true;
}

void Parser::addNoteText(std::string& note, const std::string& text)
{
    std::string addition;
    if (pendingTime_ && pendingUser_) {
        if (current_.note || !note.empty())
            addition += '\n';
        addition += std::string{kBannerLine} + "\n " + *pendingTime_ + ' ' + *pendingUser_ + '\n' +
                    std::string{kBannerLine} + '\n';
        pendingTime_.reset();
        pendingUser_.reset();
    }
    addition += text;
    if (noteIsFull_ || note.size() + addition.size() > kLongestNote) {
        if (!noteIsFull_)
            trace_.say("Note too large. Truncated to 32K\n");
        noteIsFull_ = true;
        return;
    }
    note += addition;
}

bool Parser::attributeSet()
{
    opens(kTagAttributeSet);
    trace_.say("------Attribute Set.\n");
    if (!uid("Error, no UID present.\n", "--------UID is %d.\n"))
        return false;
    if (!opens(kTagSet))
        return fault("Error in parse.\n");
    trace_.say("--------Set of Attrib.\n");
    while (!in_.takeEnd())
        if (!group())
            return false;
    trace_.say("--------End of Set of Attrib.\n");
    if (!in_.takeEnd())
        return fault("Error in parse.\n");
    trace_.say("--------End of Attribute Set.\n");
    return true;
}

bool Parser::group()
{
    const u8 tag = in_.peek().value_or(0);
    if (tag == kTagGroup)
        trace_.say("----------I+ Single Attrib.\n");
    else if (tag == kTagMultiGroup)
        trace_.say("----------I+ Multi-valued Attrib.\n");
    else
        return fault(("Error, not valid attrib sub-ID. " + std::to_string(tag) + "\n").c_str());
    opens(tag);
    if (in_.readByte() != kTagCodePoint || in_.readByte() != 0x01)
        return fault("Error in parse.\n");
    const u8 point = in_.readByte();
    trace_.say("Code point is %2.2X\n", point);
    switch (point) {
    case kPointClassName:
    case kPointOtherClassName: {
        const auto name = string(kTagCharacters);
        if (!name)
            return fault("Error in parse.\n");
        current_.className = withoutTrailingBlanks(*name);
        trace_.say("Class is: %s\n", current_.className.c_str());
        break;
    }
    case kPointClassNumber: {
        const auto number = this->number(kTagInteger);
        if (!number || *number < 1 || *number > kMostClasses)
            return fault("Error, class number out of range.\n");
        current_.classNumber = static_cast<u16>(*number);
        current_.attributes.clear();
        trace_.say("Will be using class %u.\n", *number);
        break;
    }
    case kPointValues:
        if (!values())
            return false;
        break;
    case kPointCreationTime:
    case kPointCreationUser: {
        const auto text = string(kTagCharacters);
        if (!text)
            return fault("Error in parse.\n");
        (point == kPointCreationTime ? pendingTime_ : pendingUser_) = withoutTrailingBlanks(*text);
        trace_.say(point == kPointCreationTime ? "Creation time is: %s\n" : "Creation user id is: %s\n",
                   withoutTrailingBlanks(*text).c_str());
        break;
    }
    default: {
        const auto text = string(in_.peek().value_or(0));
        if (!text)
            return fault("Error in parse.\n");
        trace_.say("String is: %s\n", text->c_str());
        break;
    }
    }
    if (!in_.takeEnd())
        return fault("Error in parse.\n");
    return true;
}

bool Parser::values()
{
    if (!opens(kTagSet))
        return fault("Error in parse.\n");
    while (!in_.takeEnd()) {
        if (!opens(kTagSequence))
            return fault("Error in parse.\n");
        const auto number = this->number(kTagNumber);
        const bool isKnown = number && *number >= 1 && *number <= kMostAttributeNames &&
                             (out_.attributeNames.empty() || *number <= out_.attributeNames.size());
        if (!isKnown || current_.attributes.size() >= kMostAttributes)
            return fault("Error, attribute number or count out of range.\n");
        trace_.say("Will be using attribute %u.\n", *number);
        const auto value = string(kTagValue);
        if (!value || !in_.takeEnd())
            return fault("Error in parse.\n");
        current_.attributes.push_back({{}, withoutTrailingBlanks(*value), static_cast<u16>(*number)});
        trace_.say("With the following assignment: %s.\n", current_.attributes.back().value.c_str());
    }
    return true;
}

bool Parser::content()
{
    in_.readByte();
    const u8 form = in_.readByte();
    u32 size = form;
    if (form == kLongLength1) {
        size = in_.readNumber(1);
    } else if (form > kLongestShortLength) {
        const size_t width = form == kLongLength2 ? 2 : 4;
        trace_.say("Image size is %zu bytes long.\n", width);
        size = in_.readNumber(width);
        const u32 swapped = width == 2 ? ((size & 0xFF) << 8 | size >> 8) : __builtin_bswap32(size);
        trace_.say("Size before swapping 0x%X, after swapping 0x%X.\n", swapped, size);
    }
    trace_.say("Image is 0x%X bytes long.\n", size);
    if (!in_.ok() || size > in_.remaining())
        return fault("Error, the image runs past the end of the stream.\n");

    const auto name = images_.begin();
    if (!name)
        return fault("Error Creating File.\n");
    current_.fileName = *name;
    u32 done = 0;
    const bool isCopied = in_.copyOut(size, kImagePiece, [&](Bytes piece) {
        done += static_cast<u32>(piece.size());
        trace_.say("There were %u chunk of %u bytes read out of %u::%u.\n", 1u,
                   static_cast<unsigned>(piece.size()), done, size);
        return images_.write(piece);
    });
    if (!isCopied || !in_.takeEnd()) {
        images_.discard();
        return fault("Error, the image could not be copied out.\n");
    }
    return images_.finish() || fault("Error, the image could not be written.\n");
}

} // namespace

ParseEnd parseStream(StreamReader& in, ImageStore& images, const Trace& trace, ParsedStream& parsed)
{
    return Parser{in, images, trace, parsed}.run();
}

} // namespace lumaris::interchange
