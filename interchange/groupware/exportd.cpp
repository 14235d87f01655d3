// exportd: turns the first mail of the export mailbox that carries an attached file into an interchange
// stream for the folder application, one mail a cycle.
//
// The mail leaves the mailbox only once its stream exists. A mail whose export failed, or that could not be
// deleted once its stream was made, stays, is passed over by this run's later cycles and is tried again
// after a restart.
#include "interchange/groupware/frame.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"

#include <set>

namespace lumaris::interchange::tasks {

namespace {

constexpr std::string_view kFileItem = "$FILE";
constexpr std::string_view kFormItem = "Form";
constexpr std::string_view kNotesItem = "LM2_NOTES_FIELD";
constexpr std::string_view kSkippedAttachment = "EMBDICON.DOC";
constexpr std::string_view kBuilder = "cxwrite";
constexpr std::string_view kTargetFormat = "MO:DCA-P";
constexpr std::string_view kTargetFlag = "ON";
constexpr size_t kMostAttributes = 20;
constexpr size_t kMostNoteCharacters = 1000;
constexpr u16 kEntryBuffer = gw::kTextEntryBufferSize;

/// One mail, as it goes into its index file.
struct ExportRecord {
    bool hasForm = false;
    std::string className;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::string> notes; ///< whole entries, within the notes' limit
    std::string imageFile;
    u32 filesSeen = 0; ///< "$FILE" items met so far in the scan
    bool failed = false;
};

struct Scan {
    gw::NoteHandle note;
    ExportRecord record;
    std::vector<std::string> made; ///< files of the working directory made for this mail
};

/// Mails that failed in this run.
std::set<gw::NoteId>& passedOver()
{
    static std::set<gw::NoteId> ids;
    return ids;
}

void readNotes(Scan& scan)
{
    size_t total = 0;
    const u16 count = gw::CVBItemTextCount(scan.note, kNotesItem);
    for (u16 i = 0; i < count; ++i) {
        char entry[kEntryBuffer];
        const u16 length = gw::CVBItemGetTextEntry(scan.note, kNotesItem, i, entry, kEntryBuffer);
        if (total + length + 1 > kMostNoteCharacters)
            break;
        total += length + 1;
        scan.record.notes.push_back(oneLineText({entry, length}));
    }
}

/// The "$FILE" item that the scan has come to: the scan gives the value, the conversion needs the item.
std::optional<gw::ItemBlock> nthFileItem(gw::NoteHandle note, u32 n, u32* length)
{
    gw::ItemBlock item;
    gw::ItemBlock value;
    u16 type = 0;
    if (failed(gw::CVBItemInfo(note, kFileItem, &item, &type, &value, length)))
        return std::nullopt;
    for (u32 i = 1; i < n; ++i)
        if (failed(gw::CVBItemInfoNext(note, item, kFileItem, &item, &type, &value, length)))
            return std::nullopt;
    return item;
}

/// Fails the scan, or answers 0 and takes the attachment's converted image.
gw::Status takeAttachment(Scan& scan)
{
    u32 length = 0;
    const auto item = nthFileItem(scan.note, ++scan.record.filesSeen, &length);
    if (!item)
        return gw::Status::NoItem;
    const auto name = attachedFileName(*item, length);
    if (!name) {
        logLine("Error getting attached file name.");
        return gw::Status::NoItem;
    }
    if (upperAscii(*name).find(kSkippedAttachment) != std::string::npos)
        return gw::Status::Ok;
    const auto attachment = extractAttachment(scan.note, *item);
    if (!attachment) {
        logLine("Error extracting VIRD document.");
        return gw::Status::WriteFailed;
    }
    scan.made.push_back(*attachment);
    const auto image = firstFreeName('D', "MDI");
    if (!image)
        return gw::Status::WriteFailed;
    scan.made.push_back(*image);
    logLine("CONVIMG.CMD " + *attachment + " " + *image + " " + std::string{kTargetFormat} + " " +
            std::string{kTargetFlag});
    const bool converted = convertImage(*attachment, *image, kTargetFormat, kTargetFlag);
    kernel::deleteFile(*attachment);
    if (!converted || !kernel::pathExists(*image)) {
        logLine("Error converting <" + *name + ">.");
        return gw::Status::NoFile;
    }
    scan.record.imageFile = *image;
    return gw::Status::Ok;
}

gw::Status scanItem(std::string_view name, std::span<const u8> value, void* parameter)
{
    Scan& scan = *static_cast<Scan*>(parameter);
    ExportRecord& record = scan.record;
    const u16 type = value.size() < 2 ? 0 : static_cast<u16>(value[0] | value[1] << 8);
    const std::string_view text{reinterpret_cast<const char*>(value.data()) +
                                    std::min<size_t>(2, value.size()),
                                value.size() - std::min<size_t>(2, value.size())};
    if (equalsIgnoringCase(name, kFormItem)) {
        record.hasForm = true;
        record.className = cut(oneLineText(text), kNameLength);
    } else if (equalsIgnoringCase(name, kFileItem)) {
        if (record.imageFile.empty())
            return takeAttachment(scan);
        ++record.filesSeen;
    } else if (equalsIgnoringCase(name, kNotesItem)) {
        readNotes(scan);
    } else if (type == gw::kTypeText && record.attributes.size() < kMostAttributes) {
        std::string attribute = cut(name, kNameLength);
        std::replace(attribute.begin(), attribute.end(), '_', ' ');
        record.attributes.emplace_back(oneLineText(attribute), cut(oneLineText(text), kNameLength));
    }
    return gw::Status::Ok;
}

std::string indexText(const ExportRecord& record)
{
    std::string text = ":document.\n:class." + record.className + "\n" +
                       formatText(":attrcnt.%zu\n", record.attributes.size());
    for (const auto& [name, value] : record.attributes)
        text += ":attr." + name + "." + value + "\n";
    text += ":note.\n";
    for (const std::string& line : record.notes)
        text += ":line." + line + "\n";
    return text + ":enote.\n:image." + record.imageFile + "\n:edoc.\n";
}

/// The list and index files and the stream; false when any of them could not be made whole.
bool buildStream(const Settings& settings, Scan& scan)
{
    const std::string index = setExtension(scan.record.imageFile, "INX");
    const auto list = firstFreeName('L', "LST");
    if (!list)
        return false;
    scan.made.push_back(index);
    if (failed(kernel::writeWholeFile(index, indexText(scan.record)))) {
        logLine("Error opening inx file.");
        logLine(index);
        return false;
    }
    scan.made.push_back(*list);
    if (failed(kernel::writeWholeFile(*list, index + "-\n")))
        return false;
    const auto stream = firstFreeName('C', "CIF");
    if (!stream)
        return false;
    const std::string log = setExtension(*stream, "LOG");
    scan.made.push_back(log);
    if (!runProgram(kBuilder, {*list, *stream}, log) || !kernel::pathExists(*stream))
        return false;
    if (settings.exportDeletesFiles)
        for (const std::string& file : {*list, scan.record.imageFile, index})
            kernel::deleteFile(file);
    return true;
}

void removeMade(const Scan& scan)
{
    for (const std::string& file : scan.made)
        kernel::deleteFile(file);
}

struct Search {
    const Settings* settings;
    gw::DbHandle db;
    bool taken = false;
};

/// Exports the note; its image file's name once its stream exists and the mail may go.
std::optional<std::string> exportNote(const Settings& settings, gw::NoteHandle note)
{
    Scan scan{note, {}, {}};
    if (failed(gw::CVBItemScan(note, scanItem, &scan))) {
        logLine("Error returned by CVBItemScan()");
        logLine("Error getting fields from note.");
        removeMade(scan);
        return std::nullopt;
    }
    if (!scan.record.hasForm || scan.record.imageFile.empty()) {
        logLine("The note has no form or no attached file that can be exported.");
        removeMade(scan);
        return std::nullopt;
    }
    logLine("Start exporting notes to CIF File.");
    if (!buildStream(settings, scan)) {
        logLine("Error building the CIF File.");
        removeMade(scan);
        return std::nullopt;
    }
    return scan.record.imageFile;
}

gw::Status takeFirst(void* parameter, const gw::SearchMatch& match)
{
    Search& search = *static_cast<Search*>(parameter);
    if (match.matches != 1 || search.taken || passedOver().contains(match.id))
        return gw::Status::Ok;
    logLine("Export item found.");
    gw::NoteHandle note = nullptr;
    if (failed(gw::CVBNoteOpen(search.db, match.id, 0, &note))) {
        logLine("Error opening mailbox.");
        return gw::Status::Ok;
    }
    search.taken = true;
    const auto image = exportNote(*search.settings, note);
    if (failed(gw::CVBNoteClose(note)))
        logLine("Error deallocating note from memory.");
    if (!image) {
        passedOver().insert(match.id);
        return gw::Status::SearchEnded;
    }
    // The stream is out; a mail that stays after all must not go out again with each cycle.
    if (failed(gw::CVBNoteDelete(search.db, match.id, 1)))
        passedOver().insert(match.id);
    kernel::writeWholeFile(setExtension(*image, "NTY"), {});
    logLine("Completed exporting note to CIF File.");
    return gw::Status::SearchEnded;
}

} // namespace

void exportCycle(const Settings& settings)
{
    gw::DbHandle db = nullptr;
    if (failed(gw::CVBDbOpen(settings.exportMailbox, &db))) {
        logLine("Could not open the CIF export mailbox in Corvel");
        return;
    }
    gw::FormulaHandle formula = nullptr;
    if (failed(gw::CVBFormulaCompile("@IsAvailable(" + std::string{kFileItem} + ")", &formula))) {
        gw::CVBDbClose(db);
        return;
    }
    Search search{&settings, db};
    gw::CVBSearch(db, formula, takeFirst, &search);
    gw::GwHandleFree(formula);
    gw::CVBDbClose(db);
}

} // namespace lumaris::interchange::tasks

namespace lumaris::groupware {

int AddInMain()
{
    return interchange::tasks::runTask(interchange::tasks::TaskKind::Export, interchange::tasks::exportCycle);
}

} // namespace lumaris::groupware
