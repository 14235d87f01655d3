// cxwrite: `cxwrite LIST STREAM [E|A]` turns a list file, the index files that it leads to and the
// documents' image files into one interchange stream, and prints an account of it on standard output.
//
// The stream is written under a name of its own beside the stream file and takes the stream's name only
// once it is whole, so that no reader ever finds a cut stream under that name. Inputs are deleted only
// after that.
#include "interchange/stream/stream_writer.h"
#include "interchange/stream/tags.h"
#include "interchange/stream/text_files.h"
#include "interchange/stream/trace.h"
#include "interchange/stream/unit.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/process.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <map>

namespace lumaris::interchange {
namespace {

using kernel::Error;

// What run returns. Once the part file is open and the list is read, any failure gives kFailed,
// and only the trace tells the cause.
constexpr int kCompleted = 0;
constexpr int kUsage = 1;
constexpr int kNoList = 2;
constexpr int kNoStream = 3;
constexpr int kFailed = -1;

constexpr std::string_view kConverter = "chngtext";
constexpr std::string_view kIntoText = "E";
constexpr std::string_view kIdVariable = "CIF_ID";
constexpr std::string_view kAutoDeleteVariable = "CIF_AUTO_DEL";
constexpr std::string_view kYes = "YES";
// Added to the stream's path, so OUT.CIF is written as OUT.CIF~ in the same directory and the last
// step is a plain rename.
constexpr std::string_view kPartSuffix = "~";

/// The units of a run, and every input file that they were read from, in the order of reading.
struct Inputs {
    // A flat list in output order. A folder's contents stand between its Folder unit and its
    // EndOfFolder unit: a folder F with document A, followed by document B, gives Beginning, F, A,
    // EndOfFolder, B, End.
    std::vector<Unit> units;
    // Holds only files whose units go into the stream, since deleteInputs works from it. A file
    // that is named twice is here twice.
    std::vector<std::string> files;
};

// Number n stands at index n - 1 of its vector. Each map and its vector must grow together, or the
// numbers in the units point at the wrong entries.
struct Tables {
    std::vector<std::string> attributes;
    std::map<std::string, u16, std::less<>> attributeNumbers;
    std::vector<ClassEntry> classes;
    std::map<std::string, u16, std::less<>> classNumbers;
};

// The calls build on each other: readList collects the units, buildTables numbers them, and only
// then can printList and writeStream use the numbers. After a false return the builder holds half
// a run, so it must be dropped, as run does.
class Builder {
public:
    explicit Builder(const Trace& trace) : trace_(trace) {}

    bool readList(const std::vector<ListEntry>& entries);
    bool buildTables();
    void printList() const;
    bool writeStream(const kernel::File& file, bool isEbcdic);
    void deleteInputs(const std::string& list) const;

private:
    bool readUnit(const std::string& indexFile);
    bool readFolder(const std::string& indexFile, IndexFile folder);
    void writeHeader(StreamWriter& out, bool isEbcdic) const;
    void writeNote(StreamWriter& out, const Unit& unit) const;
    void writeAttributes(StreamWriter& out, const Unit& unit) const;
    bool writeImage(StreamWriter& out, const std::string& image) const;

    // Only a reference, so the trace must outlive the builder.
    const Trace& trace_;
    Inputs inputs_;
    Tables tables_;
    // The folders from the outermost down to the one being read. It serves both the check for a
    // folder that holds itself and the depth limit.
    std::vector<kernel::FileIdentity> openFolders_;
};

// The first entry that fails ends the whole run. An empty list is no failure: it leaves just the
// two marks, which make a stream without units.
bool Builder::readList(const std::vector<ListEntry>& entries)
{
    inputs_.units.push_back({.kind = UnitKind::Beginning, .fileName = "BEGINNING"});
    for (const ListEntry& entry : entries) {
        trace_.say("File: %s \tType: %s\n", entry.indexFile.c_str(), entry.kind.c_str());
        if (!readUnit(entry.indexFile))
            return false;
    }
    inputs_.units.push_back({.kind = UnitKind::End, .fileName = "END"});
    return true;
}

// Calls readFolder for a folder, which calls back here for each item, so one list entry may add a
// whole tree of units.
bool Builder::readUnit(const std::string& indexFile)
{
    const auto text = kernel::readWholeFile(indexFile);
    if (!text) {
        trace_.say("Error opening %s - isfol().\n", indexFile.c_str());
        return false;
    }
    IndexFile index = parseIndexFile(*text);
    if (!index.isFolder)
        trace_.say("Working on document: %s\n", indexFile.c_str());
    trace_.say("There are %u attributes.\n", index.attributeCount);
    if (index.noteWasCut)
        trace_.say("Note too large!  Truncated to 32K.\n");
    // An incomplete index file is passed over and the run goes on. It adds no unit, its folder
    // items are not followed, and it is not noted for deletion.
    if (!index.isComplete)
        return true;
    // A parser keeps no more, so a stream with more could not be read back.
    if (index.unit.attributes.size() > kMostAttributes) {
        trace_.say("Error, %s has more than %zu attributes.\n", indexFile.c_str(), kMostAttributes);
        return false;
    }
    if (index.isFolder)
        return readFolder(indexFile, std::move(index));
    // The image's name must be copied before the unit is moved from below.
    inputs_.files.push_back(index.unit.fileName);
    inputs_.files.push_back(indexFile);
    inputs_.units.push_back(std::move(index.unit));
    return true;
}

// The folder is taken by value because its unit is moved into the list while its item names are
// still needed for the loop.
bool Builder::readFolder(const std::string& indexFile, IndexFile folder)
{
    // Folders are compared by file identity, not by path, and only with those still open. A in B
    // in A fails, while a folder that lies twice side by side in A is read twice.
    const auto status = kernel::fileStatus(indexFile);
    for (const kernel::FileIdentity& open : openFolders_) {
        if (status && status->identity == open) {
            trace_.say("Error, folder %s holds itself.\n", indexFile.c_str());
            return false;
        }
    }
    // The limit counts the folders already open. The parser keeps to the same depth, so a deeper
    // stream could not be read back.
    if (openFolders_.size() >= kDeepestNesting) {
        trace_.say("Error, folder %s lies more than %zu folders deep.\n", indexFile.c_str(), kDeepestNesting);
        return false;
    }
    folder.unit.fileName = indexFile;
    inputs_.files.push_back(indexFile);
    inputs_.units.push_back(std::move(folder.unit));

    trace_.say("Working on Folder: %s\n", indexFile.c_str());
    // Without a status an empty identity takes the place, so that the depth and the later pop
    // still match.
    openFolders_.push_back(status ? status->identity : kernel::FileIdentity{});
    for (const std::string& item : folder.folderItems)
        if (!readUnit(item))
            return false;
    openFolders_.pop_back();
    trace_.say("Done with folder: %s\n", indexFile.c_str());
    inputs_.units.push_back({.kind = UnitKind::EndOfFolder});
    return true;
}

/// Numbers each distinct name from 1, in order of first use.
template <typename Table>
u16 numberOf(std::map<std::string, u16, std::less<>>& numbers, Table& table, const std::string& name,
             bool& isNew)
{
    // The caller must append the name to the table when isNew is set, before the next call, or two
    // names would share a number. With two names in the table a third gets 3; asked for again, it
    // gets 3 from the map and isNew is false.
    const auto [entry, inserted] = numbers.try_emplace(name, static_cast<u16>(table.size() + 1));
    isNew = inserted;
    return entry->second;
}

// Numbers attributes and classes in one pass over the units. If the first unit is of class Bill
// with Name and Date, they become attributes 1 and 2, and Bill is class 1 with the list 1, 2. A
// second unit of class Letter with Date and City uses attributes 2 and 3, and Letter is class 2
// with the list 2, 3.
bool Builder::buildTables()
{
    trace_.say("Entered do_classes\n");
    for (Unit& unit : inputs_.units) {
        // The marks carry no class. Without this their empty class name would take a number of its
        // own.
        if (unit.kind != UnitKind::Folder && unit.kind != UnitKind::Document)
            continue;
        for (Attribute& attribute : unit.attributes) {
            bool isNew = false;
            attribute.number = numberOf(tables_.attributeNumbers, tables_.attributes, attribute.name, isNew);
            if (isNew) {
                trace_.say("Adding an attribute to list.\n");
                tables_.attributes.push_back(attribute.name);
            }
        }
        bool isNew = false;
        unit.classNumber = numberOf(tables_.classNumbers, tables_.classes, unit.className, isNew);
        // A class is described by the first unit that uses it. Later units of the class may carry
        // other attributes, which get numbers but do not join the class's list.
        if (isNew) {
            ClassEntry entry{unit.className, {}};
            for (const Attribute& attribute : unit.attributes)
                entry.attributes.push_back(attribute.number);
            tables_.classes.push_back(std::move(entry));
        }
        // Tested after each unit, so the tables can pass the limits by no more than one unit's
        // names before the run ends.
        if (tables_.attributes.size() > kMostAttributeNames || tables_.classes.size() > kMostClasses) {
            trace_.say("Error, more than %zu attribute names or %zu classes.\n", kMostAttributeNames,
                       kMostClasses);
            return false;
        }
    }
    trace_.say("There where %zu attributes found:\n", tables_.attributes.size());
    for (size_t i = 0; i < tables_.attributes.size(); ++i)
        trace_.say(" %zu) %s\n", i + 1, tables_.attributes[i].c_str());
    trace_.say("There where %zu classes found:\n", tables_.classes.size());
    for (size_t i = 0; i < tables_.classes.size(); ++i) {
        const ClassEntry& entry = tables_.classes[i];
        trace_.say(" %zu) %s with the following %zu attributes:\n", i + 1, entry.name.c_str(),
                   entry.attributes.size());
        // The numbers start at 1 and the vector at 0, hence the - 1.
        for (size_t a = 0; a < entry.attributes.size(); ++a)
            trace_.say("    %zu)  %3.3u %s\n", a + 1, entry.attributes[a],
                       tables_.attributes[entry.attributes[a] - 1].c_str());
    }
    trace_.say("Exited do_classes\n");
    return true;
}

void Builder::printList() const
{
    trace_.say("Entered print_list\n");
    for (const Unit& unit : inputs_.units) {
        // The marks go straight on to the next unit with continue. Folders and documents break out
        // of the switch to have their attributes and note shown.
        switch (unit.kind) {
        case UnitKind::Beginning:
            trace_.say("BEGINNING of LST\n");
            continue;
        case UnitKind::End:
            trace_.say("END of LST\n");
            continue;
        case UnitKind::EndOfFolder:
            trace_.say("End Of Folder\n");
            continue;
        case UnitKind::Folder:
            trace_.say("Folder is of class: %s and number: %u.\n", unit.className.c_str(), unit.classNumber);
            break;
        case UnitKind::Document:
            trace_.say("Document %s is of class: %s and number: %u.\n", unit.fileName.c_str(),
                       unit.className.c_str(), unit.classNumber);
            break;
        }
        for (size_t i = 0; i < unit.attributes.size(); ++i) {
            const Attribute& attribute = unit.attributes[i];
            trace_.say("  Attribute #%zu %s :: %s AN:%u\n", i + 1, attribute.name.c_str(),
                       attribute.value.c_str(), attribute.number);
        }
        if (unit.note)
            trace_.say("  The note is %zu bytes in length.\n", unit.note->size());
    }
    trace_.say("Exited print_list\n");
}

// Leaves two elements open, the data stream and the set that takes the units. The End unit in
// writeStream closes them.
void Builder::writeHeader(StreamWriter& out, bool isEbcdic) const
{
    trace_.say("Entered beg_cif.\n");
    out.open(kTagDataStream);
    // Elements given to raw are spelled out as tag, length and value, so the length byte must be
    // changed along with the value.
    out.raw({kTagNumber, 0x02, kLevel[0], kLevel[1]});
    // The high byte goes first: a code page of 850, which is 0x0352, would be written as 0x03,
    // 0x52.
    out.raw({kTagCodePage, 0x02, static_cast<u8>(kStreamCodePage >> 8), static_cast<u8>(kStreamCodePage)});
    out.open(kTagGroup);
    out.text(kTagCharacters, isEbcdic ? kEbcdicSourceType : kSourceType);
    out.text(kTagCharacters, kernel::environmentVariable(kIdVariable).value_or(kDefaultSourceId));
    out.end();

    out.open(kTagAttributeDictionary);
    // The number written is the position plus 1, which is what numberOf gave out, so the table
    // must keep its order of first use.
    for (size_t i = 0; i < tables_.attributes.size(); ++i) {
        out.open(kTagSequence);
        out.number(kTagNumber, static_cast<u32>(i + 1));
        out.raw({kTagValue, 0x01, kAttributeType});
        out.text(kTagName, tables_.attributes[i]);
        out.end();
    }
    out.end();

    out.open(kTagClassDictionary);
    for (size_t i = 0; i < tables_.classes.size(); ++i) {
        out.open(kTagSequence);
        out.number(kTagNumber, static_cast<u32>(i + 1));
        out.text(kTagName, tables_.classes[i].name);
        // The same tag again, one level down: here it holds only the numbers of the class's
        // attributes, which refer to the dictionary written above.
        out.open(kTagClassDictionary);
        for (const u16 attribute : tables_.classes[i].attributes)
            out.number(kTagNumber, attribute);
        out.end();
        out.end();
    }
    out.end();

    out.open(kTagSet);
    trace_.say("Exited beg_ciu.\n");
}

/// The wrapper of a top-level unit and its prefix, an empty name in a group.
void openWrapper(StreamWriter& out)
{
    // The wrapper itself stays open on return, and the caller must end it after the unit. Only the
    // group is closed here.
    out.open(kTagUnitWrapper);
    out.open(kTagGroup);
    out.raw({kTagName, 0x00});
    out.end();
}

// A unit without a note writes nothing at all, but a note that is present and empty still gets its
// elements.
void Builder::writeNote(StreamWriter& out, const Unit& unit) const
{
    if (!unit.note)
        return;
    trace_.say("Entered do_note\n");
    out.open(kTagNoteSet);
    out.uid(kTagUid);
    out.open(kTagSequence);
    out.open(kTagSequence);
    trace_.say("Entered do_text\n");
    out.text(kTagValue, *unit.note);
    trace_.say("Exited do_text\n");
    // Three ends for the two sequences and the note set.
    out.end();
    out.end();
    out.end();
    trace_.say("Exited do_note\n");
}

// Writes the class name, the class number and the values as three members of one set, each led by
// its code point. The numbers must have been set by buildTables.
void Builder::writeAttributes(StreamWriter& out, const Unit& unit) const
{
    out.open(kTagAttributeSet);
    out.uid(kTagUid);
    out.open(kTagSet);

    out.open(kTagGroup);
    out.raw({kTagCodePoint, 0x01, kPointClassName});
    out.text(kTagCharacters, unit.className);
    out.end();

    out.open(kTagGroup);
    out.raw({kTagCodePoint, 0x01, kPointClassNumber});
    out.number(kTagInteger, unit.classNumber);
    out.end();

    out.open(kTagMultiGroup);
    out.raw({kTagCodePoint, 0x01, kPointValues});
    out.open(kTagSet);
    // Values go out under their numbers, not their names: City with number 3 and the value Paris
    // becomes a sequence of 3 and Paris.
    for (const Attribute& attribute : unit.attributes) {
        out.open(kTagSequence);
        out.number(kTagNumber, attribute.number);
        out.text(kTagValue, attribute.value);
        out.end();
    }
    out.end();
    out.end();

    out.end();
    out.end();
}

/// The image file whole, at the size it has when it is opened. A short read fails like a missing file.
bool Builder::writeImage(StreamWriter& out, const std::string& image) const
{
    const auto file = kernel::File::open(image);
    // A file that did not open is turned into a failed size, so that both cases take the one error
    // path below.
    const auto size = file ? file->size() : kernel::Result<u64>{Error::NotFound};
    // The header takes a 32-bit length, so an image of 4 GiB or more is refused here rather than
    // written with a cut length.
    if (!size || *size > 0xFFFFFFFF) {
        trace_.say("Error, could not open image %s.\n", image.c_str());
        return false;
    }
    trace_.say("File size of %s is %lu bytes.\n", image.c_str(), static_cast<unsigned long>(*size));
    // The length is written before any of the data, so exactly that many bytes must follow. An
    // empty image gets a header of length 0 and the loop does not run.
    out.octetsHeader(kTagOctets, static_cast<u32>(*size));
    std::vector<u8> piece(kImagePiece);
    for (u64 done = 0; done < *size;) {
        // The last piece is only what is left. If a piece were 1,000 bytes, an image of 2,500
        // would go out as 1,000, 1,000 and 500.
        const size_t wanted = static_cast<size_t>(std::min<u64>(kImagePiece, *size - done));
        const kernel::Transfer read = file->read(MutableBytes{piece}.first(wanted));
        if (!read || read.count != wanted) {
            trace_.say("Error, could not read all of image %s.\n", image.c_str());
            return false;
        }
        out.raw(Bytes{piece}.first(wanted));
        done += wanted;
        if (*size < kImagePiece)
            trace_.say("There was %d chunk read.\n", 1);
        else
            trace_.say("There were %u chunk of %u bytes read out of %lu::%lu.\n", 1u,
                       static_cast<unsigned>(wanted), static_cast<unsigned long>(done),
                       static_cast<unsigned long>(*size));
    }
    // The loop does not look at the writer's state, so a failed write is reported only here, once
    // the image has been read to its end.
    return out.ok();
}

// Walks the flat list and rebuilds the nesting from it, so every open must meet its end, often in
// another case of the switch. Only outermost units have a wrapper. For F holding G, F opens the
// wrapper and makes the count 1, and G makes it 2. The end of G brings it back to 1, and the end
// of F brings it to 0 and closes the wrapper.
bool Builder::writeStream(const kernel::File& file, bool isEbcdic)
{
    StreamWriter out{file};
    size_t openFolders = 0;
    trace_.say("Entered build_cif\n");
    for (const Unit& unit : inputs_.units) {
        switch (unit.kind) {
        case UnitKind::Beginning:
            trace_.say("Starting cif data stream\n");
            writeHeader(out, isEbcdic);
            break;
        case UnitKind::Folder:
            trace_.say("Outputing Folder information to the cif data stream.\n");
            // The test sees the count before this folder is added, so only an outermost folder
            // opens a wrapper.
            if (openFolders++ == 0)
                openWrapper(out);
            trace_.say("Entered beg_folder.\n");
            out.open(kTagFolder);
            out.uid(kTagUid);
            writeNote(out, unit);
            writeAttributes(out, unit);
            // Stays open for the folder's contents until its EndOfFolder unit.
            out.open(kTagSet);
            trace_.say("Exited beg_folder.\n");
            break;
        case UnitKind::Document:
            trace_.say("Outputing a Document to the cif data stream.\n");
            if (openFolders == 0)
                openWrapper(out);
            trace_.say("Entered document.\n");
            out.open(kTagDocument);
            out.uid(kTagUid);
            writeNote(out, unit);
            writeAttributes(out, unit);
            out.open(kTagContent);
            if (!writeImage(out, unit.fileName))
                return false;
            // Closes the content and the document. The wrapper follows only if this document
            // opened one.
            out.end();
            out.end();
            trace_.say("Exited document.\n");
            if (openFolders == 0)
                out.end();
            break;
        case UnitKind::EndOfFolder:
            trace_.say("Ending a Folder\n");
            // Closes the set of contents, then the folder. The wrapper goes last, when no folder
            // is left open.
            out.end();
            out.end();
            if (--openFolders == 0)
                out.end();
            break;
        case UnitKind::End:
            trace_.say("Ending cif data stream\n");
            // Closes the set and the data stream that writeHeader left open.
            out.end();
            out.end();
            break;
        }
    }
    trace_.say("Exited build_cif\n");
    // The writer must be flushed before the file is synced, or the bytes it still holds would miss
    // the sync. The caller renames the file only when both succeed.
    if (!out.flush() || failed(file.sync())) {
        trace_.say("Error, could not write the cif data stream.\n");
        return false;
    }
    return true;
}

// A delete that fails is traced and changes nothing else, not even the exit code. That covers a
// file noted twice, whose second delete finds nothing. The list goes last.
void Builder::deleteInputs(const std::string& list) const
{
    trace_.say("Entered del_files\n");
    for (const std::string& input : inputs_.files)
        trace_.say("Delete rc=%u on: %s\n", toNumber(kernel::deleteFile(input)), input.c_str());
    trace_.say("Delete rc=%u on: %s\n", toNumber(kernel::deleteFile(list)), list.c_str());
    trace_.say("Exited del_files\n");
}

int run(const kernel::Arguments& arguments)
{
    const Trace trace;
    if (arguments.size() < 2) {
        trace.say("Usage: cxwrite file.lst file.cif E|A\a\n       specify E for output in EBCDIC\n");
        return kUsage;
    }
    const std::string& list = arguments[0];
    const std::string& stream = arguments[1];
    const std::string part = stream + std::string{kPartSuffix};
    // Opened before the list is converted or read, so a stream that cannot be written ends the run
    // with kNoStream even if the list is missing too.
    auto file = kernel::File::open(
        part, {.access = kernel::Access::Write, .disposition = kernel::Disposition::Replace});
    if (!file) {
        trace.say("Error on opening file %s for writing.\a\n", stream.c_str());
        return kNoStream;
    }
    // Runs on every return up to the dismiss. Assigning an error drops the open file, so that it
    // is closed before it is deleted.
    kernel::ScopeExit removePart{[&] {
        file = Error::BadHandle;
        (void)kernel::deleteFile(part);
    }};

    // Only the first letter counts, in either case, so e and EBCDIC do the same as E.
    const bool isEbcdic =
        arguments.size() == 3 && (arguments[2].starts_with('E') || arguments[2].starts_with('e'));
    // Must come before the list is read below. The converter's result is ignored, and the run goes
    // on with whatever the list then holds.
    if (isEbcdic)
        (void)kernel::runAndWait(kConverter, {list, std::string{kIntoText}});

    const auto listText = kernel::readWholeFile(list);
    if (!listText) {
        trace.say("Error on opening file %s for reading.\a\n", list.c_str());
        return kNoList;
    }
    Builder builder{trace};
    if (!builder.readList(parseList(*listText)) || !builder.buildTables())
        return kFailed;
    builder.printList();
    if (!builder.writeStream(*file, isEbcdic))
        return kFailed;
    // Closes the file before the rename. If the rename fails, removePart repeats this harmlessly
    // and deletes the part file.
    file = Error::BadHandle;
    if (failed(kernel::renameFile(part, stream, kernel::IfExists::Replace))) {
        trace.say("Error, could not name the cif data stream %s.\n", stream.c_str());
        return kFailed;
    }
    // The part file now bears the stream's name, so nothing is left to remove.
    removePart.dismiss();

    // An unset variable reads as empty text, which is not YES, so the inputs are kept by default.
    if (equalsIgnoringCase(kernel::environmentVariable(kAutoDeleteVariable).value_or(""), kYes))
        builder.deleteInputs(list);
    return kCompleted;
}

} // namespace
} // namespace lumaris::interchange

int main(int argc, char** argv)
{
    // run gets the arguments without the program's name: its first one is the list.
    lumaris::kernel::runMain(argc, argv, lumaris::interchange::run);
}
