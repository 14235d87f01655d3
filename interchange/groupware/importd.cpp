// importd: brings the interchange streams that arrive in its working directory into groupware databases,
// one stream a cycle, and mails each document's image to the fax gateway with the fields by which its
// reply finds the imported note again.
//
// A stream goes (into the save directory, or away) only when every document of it came in; otherwise it
// is renamed with ".BAD" added, so that it is not imported again at every cycle.
#include "interchange/groupware/frame.h"
#include "interchange/stream/text_files.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"

#include <set>

namespace lumaris::interchange::tasks {
namespace {

// Each cycle runs the parser over one stream, walks the list file that it wrote, reads the index
// files of each entry into memory and then writes them out as notes. Every document stored as a
// note is followed by a memo that carries the note's database path and id, so the order is always
// note first, memo second. The converted image passes from addDocument to sendMemo through one
// fixed file name in the current directory, which is why documents are handled strictly one after
// another. Failures are logged and gathered into one flag, which decides at the end what becomes
// of the stream.
constexpr std::string_view kParser = "cxread";
constexpr std::string_view kFaxImage = "TMPIMPRT.PCX";
constexpr std::string_view kFaxFormat = "PCX";
constexpr std::string_view kFaxFlag = "OFF";
constexpr std::string_view kMailbox = "mail.box";
constexpr std::string_view kNotesItem = "LM2_NOTES_FIELD";
constexpr std::string_view kBadSuffix = ".BAD";
constexpr size_t kMostAttributes = 20;
constexpr size_t kMostNoteCharacters = 32'000;

/// A folder or a document, as its index file gives it.
struct ImportObject {
    bool isFolder = false;
    std::string className;
    u32 attributeCount = 0;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::optional<std::string> note;
    std::string imageFile;
    std::vector<std::string> folderItems;
};

/// The tag from the first colon to the first full stop, and what follows the full stop.
std::optional<std::pair<std::string, std::string_view>> tagged(std::string_view line)
{
    // ":attr.Some Field.abc" gives "attr" and "Some Field.abc". The second part is a view into the
    // line, so the line must outlive it.
    const size_t colon = line.find(':');
    const size_t stop = colon == std::string_view::npos ? colon : line.find('.', colon);
    if (stop == std::string_view::npos)
        return std::nullopt;
    return std::pair{lowerAscii(line.substr(colon + 1, stop - colon - 1)), line.substr(stop + 1)};
}

// The note must already be set. A line that would pass the limit is dropped whole, its line end
// counted: after 31,990 characters a line of 9 still fits, one of 10 does not, and a later shorter
// one may.
void addNoteLine(ImportObject& object, std::string_view text)
{
    std::string& note = *object.note;
    if (note.size() + text.size() + 1 <= kMostNoteCharacters)
        note += std::string{text} + "\n";
}

// Goes through the tags in file order with one piece of state, whether a note is open. Lines
// without a tag are passed over, and "line" counts only inside a note; the other tags act there as
// well.
ImportObject readIndex(std::string_view text)
{
    ImportObject object;
    bool inNote = false;
    for (const std::string& line : textLines(text)) {
        const auto tag = tagged(line);
        if (!tag)
            continue;
        const auto& [name, value] = *tag;
        if (inNote && name == "enote") {
            inNote = false;
        } else if (inNote && name == "line") {
            addNoteLine(object, value);
        } else if (name == "folder") {
            object.isFolder = true;
        } else if (name == "class") {
            object.className = value;
        } else if (name == "attrcnt") {
            // A count that is not a number becomes 0, and addDocument then writes no attributes at
            // all.
            object.attributeCount = parseNumber<u32>(value).value_or(0);
        } else if (name == "attr" || name == "attri") {
            // Only the first full stop divides name from value: "Price.1.50" gives "Price" and
            // "1.50". Without one the whole text is the name and the value is empty. Attributes
            // after the twentieth are ignored.
            const size_t stop = value.find('.');
            if (object.attributes.size() < kMostAttributes)
                object.attributes.emplace_back(
                    cut(value.substr(0, std::min(stop, value.size())), kNameLength),
                    stop == std::string_view::npos ? "" : cut(value.substr(stop + 1), kNameLength));
        } else if (name == "note") {
            // Set before addNoteLine, which dereferences it. A second note tag starts the note
            // afresh.
            object.note = "";
            addNoteLine(object, value);
            inNote = true;
        } else if (name == "image") {
            object.imageFile = value;
        } else if (name == "folderitem") {
            object.folderItems.emplace_back(value);
        }
    }
    return object;
}

/// Whole lines, but none past a line without its line end, which ends the file.
std::string indexText(const std::string& file)
{
    // A file that cannot be read gives the same empty text as an empty one.
    std::string text = kernel::readWholeFile(file).valueOr("");
    if (const size_t end = text.rfind('\n'); end != std::string::npos)
        text.resize(end + 1);
    else
        text.clear();
    return text;
}

bool isDocumentIndex(std::string_view name)
{
    return isNumberedName(name, 'D', "INX");
}

bool isFolderIndex(std::string_view name)
{
    return isNumberedName(name, 'F', "INX");
}

/// The objects of one list entry: its outermost folder first, then every document below it in reading
/// order. Only the parser's names are read, each once.
struct ObjectList {
    std::optional<ImportObject> folder;
    std::vector<ImportObject> documents;
    std::set<std::string> read;
};

// The name is recorded before the file is read, so a folder that contains itself, directly or
// through another, ends the recursion. With F1 holding D1 and F2, and F2 holding F1 and D2, the
// list gets folder F1 and documents D1 and D2; of F2 only its documents are kept.
void readObject(ObjectList& list, const std::string& file, bool isOutermost)
{
    if (!list.read.insert(upperAscii(file)).second)
        return;
    if (isDocumentIndex(file)) {
        ImportObject document = readIndex(indexText(file));
        // The image name comes out of the stream and is later converted and deleted, so any name
        // not of the parser's form is dropped here. The document itself still comes in.
        if (!isNumberedName(document.imageFile, 'D', "MDI"))
            document.imageFile.clear();
        list.documents.push_back(std::move(document));
        return;
    }
    if (!isFolderIndex(file))
        return;
    ImportObject folder = readIndex(indexText(file));
    for (const std::string& item : folder.folderItems)
        readObject(list, item, false);
    // Moved only after the loop, which still reads the folder's items.
    if (isOutermost)
        list.folder = std::move(folder);
}

using gw::OpenDb;
using gw::OpenNote;

struct MemoItem {
    std::string_view name;
    std::string_view failure;
    bool abandons; ///< whether a failure abandons the memo
};

// Entry i is written with values[i] of sendMemo, so both lists must keep the same order and
// length.
constexpr MemoItem kMemoItems[] = {
    {"Form", "Error: Form of type Memo does not exist.", true},
    {"SendTo", "Error: could not insert sendto field.", true},
    {"Recipients", "Error: could not insert recipient field.", true},
    {"From", "Error: could not insert From field.", true},
    {"Subject", "Error: could not insert subject field.", true},
    {"CIF_Import_Field_Marker", "Error writing CIF_IMPORT_FIELD_MARKER", false},
    {"VIRDFAX_REPLY_OPTION_FIELD", "Error writing VIRDFAX_REPLY_OPTION_FIELD", false},
};

// The reply text goes out twice, as the subject and as the option field; replyd reads the option
// field to find the note.
bool sendMemo(const std::string& replyText)
{
    OpenDb mailbox;
    if (failed(gw::CVBDbOpen(kMailbox, &mailbox.handle))) {
        logLine("Could not open the <" + std::string{kMailbox} + "> database in Corvel");
        return false;
    }
    OpenNote memo;
    gw::CVBNoteCreate(mailbox.handle, &memo.handle);
    const std::string values[] = {"Memo", "VIRD FAX", "VIRD FAX", "Vexlo", replyText, "trash", replyText};
    for (size_t i = 0; i < std::size(kMemoItems); ++i)
        if (failed(gw::CVBItemSetText(memo.handle, kMemoItems[i].name, values[i]))) {
            logLine(kMemoItems[i].failure);
            if (kMemoItems[i].abandons)
                return false;
        }
    if (failed(gw::CVBNoteAttachFile(memo.handle, "$FILE", expandPath(kFaxImage), kFaxImage))) {
        logLine("Error on CVBNoteAttachFile()");
        return false;
    }
    if (failed(gw::CVBNoteUpdate(memo.handle, 0))) {
        logLine("Error on CVBNoteUpdate()");
        return false;
    }
    return true;
}

// The note is stored before its id is asked for and the memo sent, so no fax refers to a note that
// was not written. A failure after the update returns false but does not take the stored note
// back.
bool addDocument(gw::DbHandle db, const ImportObject& document)
{
    OpenNote note;
    gw::CVBNoteCreate(db, &note.handle);
    if (failed(gw::CVBItemSetText(note.handle, "Form", document.className))) {
        logLine("Error writing form type to pelmora note.");
        return false;
    }
    // The smaller of the stated and the read number: 3 stated and 5 read writes 3, 25 stated and
    // 20 read writes 20.
    const size_t count = std::min<size_t>(document.attributeCount, document.attributes.size());
    for (size_t i = 0; i < count; ++i) {
        std::string name = document.attributes[i].first;
        if (name.empty())
            continue;
        // Item names carry no blanks: "Some Field" is stored as "Some_Field". An attribute that
        // cannot be written is logged and the document goes on.
        std::replace(name.begin(), name.end(), ' ', '_');
        if (failed(gw::CVBItemSetText(note.handle, name, document.attributes[i].second)))
            logLine("Error writing inx attribute to pelmora note.");
    }
    // Each note line ends with a line end, so "a\nb\n" appends "a", then "b", and stops on the
    // empty rest. The first failed append gives up the remaining lines, not the document.
    if (document.note)
        for (std::string_view rest = *document.note; rest.find('\n') != std::string_view::npos;) {
            const size_t end = rest.find('\n');
            if (failed(gw::CVBItemAppendText(note.handle, kNotesItem, rest.substr(0, end))))
                break;
            rest.remove_prefix(end + 1);
        }
    // A conversion that fails must not fax the image of the document before.
    kernel::deleteFile(kFaxImage);
    if (!document.imageFile.empty())
        convertImage(document.imageFile, kFaxImage, kFaxFormat, kFaxFlag);
    if (failed(gw::CVBNoteUpdate(note.handle, 0)))
        return false;
    u32 id = 0;
    gw::CVBNoteGetInfo(note.handle, gw::kNoteInfoId, &id);
    std::string path;
    if (failed(gw::CVBDbGetPath(db, &path))) {
        logLine("Could not get DB Path");
        return false;
    }
    if (!sendMemo(path + " " + std::to_string(id))) {
        logLine("Error: Could not add <" + document.imageFile + "> to the image field.");
        return false;
    }
    return true;
}

/// Whether every document came in.
bool insertObjects(const Settings& settings, const ObjectList& list)
{
    // A folder's class names its database, which must lie inside the data directory and is never cut.
    const std::string database = list.folder ? list.folder->className : settings.importDefaultDatabase;
    // An entry that is a document, not a folder, goes to the default database. A name of 31
    // characters is opened; one of 32 is refused before the open.
    OpenDb db;
    if (database.size() > kNameLength || failed(gw::CVBDbOpen(database, &db.handle))) {
        logLine("Could not open the <" + database + "> database in Corvel");
        return false;
    }
    // One failed document does not keep the following ones out, but it does make the entry count
    // as failed.
    bool allAdded = true;
    for (const ImportObject& document : list.documents)
        if (!addDocument(db.handle, document)) {
            logLine("Error trying to add INX item to Crvl.");
            allAdded = false;
        }
    // Closed by hand because the status of the close counts towards the result; the handle is then
    // cleared so that db does not hold on to a closed one.
    const gw::Status closed = gw::CVBDbClose(db.handle);
    db.handle = nullptr;
    return allAdded && !failed(closed);
}

/// The first stream waiting in the working directory.
std::optional<std::string> waitingStream()
{
    // Sorted so that the lowest name goes first, whatever order the directory gives. An unreadable
    // directory counts as one without streams.
    auto names = kernel::listDirectory(".").valueOr({});
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const auto status = kernel::fileStatus(name);
        if (kernel::matchesWildcard("*.CIF", upperAscii(name)) && status && !status->isDirectory())
            return name;
    }
    return std::nullopt;
}

} // namespace

// Nothing is kept in memory between cycles. The stream is removed or renamed last, so a task that
// ends halfway finds it again at its next start.
void importCycle(const Settings& settings)
{
    const auto stream = waitingStream();
    if (!stream)
        return;
    logLine("Start processing of <" + *stream + ">.");
    const std::string list = setExtension(*stream, "LST");
    // The list is read even when the parser failed, so the entries it holds are still imported,
    // but the stream then ends as a bad one.
    bool whole = runProgram(kParser, {*stream, list}, setExtension(*stream, "log"));
    for (const ListEntry& entry : parseList(indexText(list))) {
        ObjectList objects;
        readObject(objects, entry.indexFile, true);
        if (!insertObjects(settings, objects)) {
            logLine("Error inserting objects into <" + settings.importDefaultDatabase + "> DB.");
            whole = false;
        }
        // Only now, since addDocument converts from these files. They go whether or not the insert
        // succeeded.
        for (const ImportObject& document : objects.documents)
            if (!document.imageFile.empty())
                kernel::deleteFile(document.imageFile);
        // The list's text decides this name, so only names of the parser's form may be deleted.
        if (isDocumentIndex(entry.indexFile) || isFolderIndex(entry.indexFile))
            kernel::deleteFile(entry.indexFile);
    }
    kernel::deleteFile(list);
    if (whole && !settings.importSaveDirectory.empty()) {
        std::string target = settings.importSaveDirectory;
        if (!target.ends_with('\\'))
            target += '\\';
        // A failed move clears the flag again, so the stream gets the bad suffix below just as
        // after a failed import.
        whole = !failed(moveFile(*stream, target + *stream));
        if (!whole)
            logLine("Could not move <" + *stream + "> into <" + settings.importSaveDirectory + ">.");
    } else if (whole) {
        whole = !failed(kernel::deleteFile(*stream));
    }
    // "C0000000.CIF" becomes "C0000000.CIF.BAD", which "*.CIF" no longer matches. An older file of
    // that name is replaced.
    if (!whole)
        kernel::renameFile(*stream, *stream + std::string{kBadSuffix}, kernel::IfExists::Replace);
    logLine("Completed processing of <" + *stream + ">.");
}

} // namespace lumaris::interchange::tasks

namespace lumaris::groupware {

int AddInMain()
{
    return interchange::tasks::runTask(interchange::tasks::TaskKind::Import, interchange::tasks::importCycle);
}

} // namespace lumaris::groupware
