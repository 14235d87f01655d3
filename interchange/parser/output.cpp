#include "interchange/parser/output.h"

#include "interchange/stream/tags.h"
#include "interchange/stream/text_files.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/text.h"

namespace lumaris::interchange {
namespace {

using kernel::Error;

constexpr size_t kMostTransformedClasses = 20;
constexpr size_t kMostTransformedNames = 50;
constexpr u32 kLastNumber = 9'999'999;
constexpr std::string_view kIndexExtension = "INX";

bool namesFromDictionary(const ParsedStream& parsed, const Unit& unit)
{
    return parsed.sourceType == kSourceType || parsed.sourceType == kEbcdicSourceType ||
           (unit.kind == UnitKind::Document && !parsed.attributeNames.empty());
}

std::string attributeName(const ParsedStream& parsed, const Unit& unit, const Attribute& attribute)
{
    if (!namesFromDictionary(parsed, unit))
        return attribute.name;
    return attribute.number >= 1 && attribute.number <= parsed.attributeNames.size()
               ? parsed.attributeNames[attribute.number - 1]
               : std::string{};
}

std::string className(const ParsedStream& parsed, const Unit& unit)
{
    if (!unit.className.empty() || unit.classNumber < 1 || unit.classNumber > parsed.classes.size())
        return unit.className;
    return parsed.classes[unit.classNumber - 1].name;
}

/// The note, one ":line." a line, without its last two characters, which the builder added.
std::string noteBlock(const std::string& note)
{
    std::string block = ":note.\n:line.";
    const std::string_view text = std::string_view{note}.substr(0, note.size() < 2 ? 0 : note.size() - 2);
    for (const char c : text) {
        if (c == '\n')
            block += "\n:line.";
        else
            block += c == '\r' ? ' ' : c;
    }
    return block + "\n:enote.\n";
}

std::string indexText(const ParsedStream& parsed, const Unit& unit)
{
    const bool isDocument = unit.kind == UnitKind::Document;
    std::string text = isDocument ? ":document.\n" : ":folder.\n";
    text += ":class." + oneLine(className(parsed, unit)) + '\n';
    if (unit.note)
        text += noteBlock(*unit.note);
    if (!unit.attributes.empty()) {
        text += formatText(":attrcnt.%zu\n", unit.attributes.size());
        for (const Attribute& attribute : unit.attributes)
            text += ":attr." + oneLine(attributeName(parsed, unit, attribute)) + '.' +
                    oneLine(attribute.value) + '\n';
    }
    if (isDocument)
        text += ":image." + unit.fileName + "\n:edoc.\n";
    return text;
}

/// A file of ours that is made whole or not at all.
bool writeNewFile(const std::string& name, std::string_view text)
{
    auto file = kernel::File::open(
        name, {.access = kernel::Access::Write, .disposition = kernel::Disposition::CreateNew});
    if (!file)
        return false;
    const kernel::Transfer written = file->write(asBytes(text));
    if (written && written.count == text.size())
        return true;
    file = Error::BadHandle;
    (void)kernel::deleteFile(name);
    return false;
}

void traceWalk(const Unit& unit, const Trace& trace)
{
    if (unit.kind == UnitKind::Beginning)
        trace.say("Beginning flagged.\n");
    else if (unit.kind == UnitKind::End)
        trace.say("End flagged.\n");
}

struct TransformedClass {
    std::string name;
    std::vector<std::string> attributes;
};

std::vector<TransformedClass> readTransformation(const ParsedStream& parsed,
                                                 const std::vector<std::string>& lines, const Trace& trace)
{
    std::vector<TransformedClass> classes;
    bool isOpen = false;
    bool isTaking = false; ///< whether names go to the latest class entry
    for (const std::string& line : lines) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == ':') {
            trace.say("Type: %s %s\n", line.c_str() + 1, parsed.sourceType.c_str());
            if (line.substr(1) != parsed.sourceType)
                isOpen = false;
        } else if (line[0] == '@') {
            trace.say("ID: %s %s\n", line.c_str() + 1, parsed.sourceId.c_str());
            isOpen = line.substr(1) == parsed.sourceId;
            isTaking = false;
        } else if (isOpen && line[0] == '.') {
            trace.say("Class is :%s\n", line.c_str() + 1);
            isTaking = classes.size() < kMostTransformedClasses;
            if (isTaking)
                classes.push_back({line.substr(1), {}});
        } else if (isOpen && isTaking && classes.back().attributes.size() < kMostTransformedNames) {
            trace.say(" w/Attr : %s\n", line.c_str());
            classes.back().attributes.push_back(line);
        }
    }
    return classes;
}

std::string numberedName(char letter, u32 number, std::string_view extension)
{
    return formatText("%c%07u.", letter, number) + std::string{extension};
}

} // namespace

TakenNames::TakenNames()
{
    for (const std::string& name : kernel::listDirectory(".").valueOr({}))
        names_.insert(upperAscii(name));
}

bool TakenNames::has(std::string_view name) const
{
    return names_.contains(upperAscii(name));
}

void TakenNames::add(std::string_view name)
{
    names_.insert(upperAscii(name));
}

std::optional<std::string> ImageFiles::begin()
{
    for (; number_ <= kLastNumber; ++number_) {
        const std::string image = numberedName('D', number_, "MDI");
        if (taken_.has(image) || taken_.has(numberedName('D', number_, kIndexExtension)))
            continue;
        auto file = kernel::File::open(
            image, {.access = kernel::Access::Write, .disposition = kernel::Disposition::CreateNew});
        taken_.add(image);
        if (file.error() == Error::FileExists)
            continue;
        if (!file)
            return std::nullopt;
        taken_.add(numberedName('D', number_, kIndexExtension));
        file_ = std::move(*file);
        name_ = image;
        return name_;
    }
    return std::nullopt;
}

bool ImageFiles::write(Bytes piece)
{
    const kernel::Transfer written = file_->write(piece);
    return written && written.count == piece.size();
}

bool ImageFiles::finish()
{
    file_.reset();
    return true;
}

void ImageFiles::discard()
{
    file_.reset();
    (void)kernel::deleteFile(name_);
}

std::string indexFileOf(const Unit& unit)
{
    const std::string& name = unit.fileName;
    return name.substr(0, name.size() < 3 ? 0 : name.size() - 3) + std::string{kIndexExtension};
}

void applyTransformation(ParsedStream& parsed, const std::string& path, const Trace& trace)
{
    const auto lines = readTextLines(path);
    if (!lines) {
        trace.say("Cannot open cif transformation file in transform_exit.\n");
        return;
    }
    const std::vector<TransformedClass> classes = readTransformation(parsed, *lines, trace);
    for (Unit& unit : parsed.units) {
        traceWalk(unit, trace);
        if (unit.kind == UnitKind::EndOfFolder)
            trace.say("End of folder.\n");
        if (unit.kind == UnitKind::Document)
            trace.say("Document.\n");
        if (unit.kind != UnitKind::Folder || unit.className.empty())
            continue;
        for (const TransformedClass& entry : classes) {
            trace.say("Comparing: %s & %s\n", unit.className.c_str(), entry.name.c_str());
            if (entry.name != unit.className)
                continue;
            trace.say("Transforming: %s\n", unit.className.c_str());
            for (size_t i = 0; i < unit.attributes.size() && i < entry.attributes.size(); ++i)
                unit.attributes[i].name = entry.attributes[i];
        }
    }
}

void nameFolders(ParsedStream& parsed, TakenNames& taken)
{
    u32 number = 0;
    for (Unit& unit : parsed.units) {
        if (unit.kind != UnitKind::Folder)
            continue;
        do
            ++number;
        while (taken.has(numberedName('F', number, kIndexExtension)));
        unit.fileName = numberedName('F', number, kIndexExtension);
        taken.add(unit.fileName);
    }
}

bool IndexOutput::writeIndexFiles()
{
    for (const Unit& unit : parsed_.units) {
        traceWalk(unit, trace_);
        if (unit.kind == UnitKind::EndOfFolder)
            trace_.say("End of Folder flagged.\n");
        if (unit.kind != UnitKind::Folder && unit.kind != UnitKind::Document)
            continue;
        const std::string name = indexFileOf(unit);
        trace_.say("%s\n", name.c_str());
        if (unit.kind == UnitKind::Folder) {
            folders_[name].head = indexText(parsed_, unit);
            continue;
        }
        if (!isStopped_ && writeNewFile(name, indexText(parsed_, unit))) {
            written_.insert(name);
            continue;
        }
        if (!isStopped_)
            trace_.say("Error Creating File.\n");
        isStopped_ = true;
        // No index file will name the image, so nobody would ever take it.
        (void)kernel::deleteFile(unit.fileName);
    }
    return !isStopped_;
}

size_t nestingLevels(const ParsedStream& parsed)
{
    size_t depth = 0;
    size_t deepest = 0;
    for (const Unit& unit : parsed.units) {
        if (unit.kind == UnitKind::Folder)
            deepest = std::max(deepest, ++depth);
        else if (unit.kind == UnitKind::EndOfFolder && depth > 0)
            --depth;
    }
    return deepest > 0 ? deepest - 1 : 0;
}

bool IndexOutput::writeFolderItems()
{
    const size_t levels = nestingLevels(parsed_);
    trace_.say("There are %zu levels of nested folders in this cif.\n", levels);
    for (size_t level = 1; level <= levels + 1; ++level) {
        trace_.say("In write_inxf, working on level %zu\n", level);
        size_t depth = 0;
        FolderFile* open = nullptr;
        for (const Unit& unit : parsed_.units) {
            traceWalk(unit, trace_);
            if (unit.kind == UnitKind::Folder) {
                ++depth;
                if (depth == level) {
                    trace_.say("Working on folder %s\n", unit.fileName.c_str());
                    open = &folders_[unit.fileName];
                } else if (depth == level + 1 && open) {
                    trace_.say("Folder should be included: %s\n", unit.fileName.c_str());
                    open->items.push_back(unit.fileName);
                }
            } else if (unit.kind == UnitKind::Document && depth == level && open) {
                trace_.say("File should be included: %s\n", indexFileOf(unit).c_str());
                open->items.push_back(indexFileOf(unit));
            } else if (unit.kind == UnitKind::EndOfFolder && depth > 0) {
                if (depth-- == level && open) {
                    trace_.say("Done with folder.\n");
                    open->isClosed = true;
                    open = nullptr;
                }
            }
        }
    }
    trace_.say("Out of write_inxf\n");

    // The folders inside a folder come after it in the list, so going backwards writes them first.
    for (auto unit = parsed_.units.rbegin(); unit != parsed_.units.rend() && !isStopped_; ++unit) {
        if (unit->kind != UnitKind::Folder)
            continue;
        const FolderFile& folder = folders_[unit->fileName];
        std::string text = folder.head;
        for (const std::string& item : folder.items)
            if (written_.contains(item))
                text += ":folderitem." + item + '\n';
        if (folder.isClosed)
            text += ":efolder.\n";
        if (!writeNewFile(unit->fileName, text)) {
            trace_.say("Error Creating File.\n");
            isStopped_ = true;
            break;
        }
        written_.insert(unit->fileName);
    }
    return !isStopped_;
}

bool IndexOutput::writeList(const std::string& path)
{
    std::string list;
    size_t depth = 0;
    for (const Unit& unit : parsed_.units) {
        traceWalk(unit, trace_);
        std::string line;
        if (unit.kind == UnitKind::Document && depth == 0)
            line = indexFileOf(unit) + "-DOCUMENT\n";
        else if (unit.kind == UnitKind::Folder && depth++ == 0)
            line = unit.fileName + "-FOLDER\n";
        else if (unit.kind == UnitKind::EndOfFolder && depth > 0)
            --depth;
        trace_.say("%s", line.c_str());
        if (!line.empty() && written_.contains(line.substr(0, line.find('-'))))
            list += line;
    }
    return !failed(kernel::writeWholeFile(path, list));
}

} // namespace lumaris::interchange
