// replyd: copies the fax gateway's replies into the notes that importd made and mailed, then deletes
// them. Only a reply that the gateway wrote changes a note, and only when all of it could be copied.
#include "interchange/groupware/frame.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"

namespace lumaris::interchange::tasks {
namespace {

// A cycle searches the reply database for notes with the marker item, and the search calls
// takeReply for its matches with a Replies record as context. Each reply that opens goes through
// handleReply, which checks the sender, opens the note that the option field names, and copies
// body and files into it. The target is updated once, after all copies succeeded, so a partial
// copy is never written. The reply is deleted after that, whatever the outcome.
constexpr std::string_view kReplyDatabase = "MAIL\\Vexlo";
constexpr std::string_view kMarkerItem = "CIF_Import_Field_Marker";
constexpr std::string_view kOptionItem = "VIRDFAX_REPLY_OPTION_FIELD";
constexpr std::string_view kFromItem = "From";
constexpr std::string_view kGateway = "VIRD FAX";
constexpr std::string_view kBodyItem = "Body";
constexpr std::string_view kFileItem = "$FILE";

using gw::OpenDb;
using gw::OpenNote;

// The handle is borrowed from replyCycle, whose OpenDb outlives the search. The count covers every
// reply that was opened, also those turned away.
struct Replies {
    gw::DbHandle db;
    u32 found = 0;
};

// Built from the returned length and not up to the first zero byte, so zeros within the text are
// kept.
std::string textOf(gw::NoteHandle note, std::string_view item)
{
    char text[gw::kTextBufferSize] = {};
    const u16 length = gw::CVBItemGetText(note, item, text, gw::kTextBufferSize);
    return {text, length};
}

/// The imported note that the reply names, in its database.
bool openTarget(gw::NoteHandle reply, OpenDb& db, OpenNote& note)
{
    const std::string option = textOf(reply, kOptionItem);
    if (option.empty()) {
        logLine("Could not get text from VIRDFAX_REPLY_OPTION_FIELD.");
        return false;
    }
    // The path may hold blanks; the id follows the last one.
    const size_t blank = option.rfind(' ');
    // "MY DATA\IN 42" has its last blank at 10, which gives the path "MY DATA\IN" and the id 42.
    // Text without a blank gives no id, and the test of the id comes first, so the path is never
    // cut at a missing blank.
    const auto id =
        blank == std::string::npos ? std::nullopt : parseNumber<gw::NoteId>(option.substr(blank + 1));
    if (!id || failed(gw::CVBDbOpen(option.substr(0, blank), &db.handle))) {
        logLine("Could not open note DB.");
        return false;
    }
    if (failed(gw::CVBNoteOpen(db.handle, *id, 0, &note.handle))) {
        logLine("Could not open note.");
        gw::CVBDbClose(db.handle);
        db.handle = nullptr;
        return false;
    }
    return true;
}

// The lookup is made for the item block alone; type, value and length are filled by the call but
// not used.
bool copyBody(gw::NoteHandle reply, gw::NoteHandle target)
{
    gw::ItemBlock item;
    gw::ItemBlock value;
    u16 type = 0;
    u32 length = 0;
    if (failed(gw::CVBItemInfo(reply, kBodyItem, &item, &type, &value, &length))) {
        logLine("Error getting embedded info.");
        logLine("Error copying embedded icon.");
        return false;
    }
    if (failed(gw::CVBItemCopy(target, item))) {
        logLine("Error copying body of embedded info.");
        logLine("Error copying embedded icon.");
        return false;
    }
    return true;
}

// A reply without any file counts as a failure, whereas a failed search for a further file is just
// the end of the loop. One bad file does not stop the others, but the false result keeps the
// target from being updated.
bool copyFiles(gw::NoteHandle reply, gw::NoteHandle target)
{
    gw::ItemBlock item;
    gw::ItemBlock value;
    u16 type = 0;
    u32 length = 0;
    gw::Status found = gw::CVBItemInfo(reply, kFileItem, &item, &type, &value, &length);
    if (failed(found)) {
        logLine("Error finding attached item info.");
        return false;
    }
    bool copied = true;
    for (; !failed(found);
         found = gw::CVBItemInfoNext(reply, item, kFileItem, &item, &type, &value, &length)) {
        // Both early continues still run the loop's step, which searches on from the current item.
        const auto name = attachedFileName(value, length);
        if (!name) {
            logLine("Error getting attached file name.");
            copied = false;
            continue;
        }
        // Written under a name of the task's own; attached under the last part of the sender's.
        const auto file = extractAttachment(reply, item);
        if (!file) {
            logLine("Error extracting VIRD document.");
            copied = false;
            continue;
        }
        // Backslashes left after the last part is taken become underscores, so the recorded name
        // holds no path.
        std::string recorded{kernel::fileNameOf(*name)};
        std::replace(recorded.begin(), recorded.end(), '\\', '_');
        if (failed(gw::CVBNoteAttachFile(target, kFileItem, expandPath(*file), recorded))) {
            logLine("Error on CVBNoteAttachFile()");
            copied = false;
        }
        // Deleted after the attach, which reads it, and also when the attach failed, so extracted
        // files do not pile up. This relies on the attach having taken the content when it
        // returns, since the note is updated only later.
        kernel::deleteFile(*file);
    }
    return copied;
}

// Every way out is a plain return, because takeReply deletes the reply in any case. The sender
// must match exactly, including case.
void handleReply(gw::NoteHandle reply)
{
    if (textOf(reply, kFromItem) != kGateway || gw::CVBItemTextCount(reply, kMarkerItem) == 0) {
        logLine("This is not a CIF IMPORT item.  Item will be deleted.");
        return;
    }
    logLine("VIRDFAX import reply message found.");
    OpenDb db;
    OpenNote target;
    if (!openTarget(reply, db, target)) {
        logLine("Error getting note handle and DB handle from reply.");
        return;
    }
    // The files are not tried when the body failed, and either failure leaves before the update.
    const bool bodyCopied = copyBody(reply, target.handle);
    if (!bodyCopied || !copyFiles(reply, target.handle))
        return;
    if (failed(gw::CVBNoteUpdate(target.handle, 0)))
        logLine("Error on CVBNoteUpdate()");
}

// The context pointer must be the address of a Replies, as replyCycle passes it. A reply that
// cannot be opened is neither counted nor deleted, and its status goes back to the search.
gw::Status takeReply(void* parameter, const gw::SearchMatch& match)
{
    Replies& replies = *static_cast<Replies*>(parameter);
    if (match.matches != 1)
        return gw::Status::Ok;
    OpenNote reply;
    if (const gw::Status opened = gw::CVBNoteOpen(replies.db, match.id, 0, &reply.handle); failed(opened))
        return opened;
    ++replies.found;
    handleReply(reply.handle);
    // Whether or not it could be copied, the reply goes, and only after the note was written.
    gw::CVBNoteDelete(replies.db, match.id, 1);
    return gw::Status::Ok;
}

} // namespace

void replyCycle(const Settings& /*settings*/)
{
    OpenDb db;
    if (failed(gw::CVBDbOpen(kReplyDatabase, &db.handle))) {
        logLine("Could not open the VIRD FAX reply database in Corvel");
        return;
    }
    gw::FormulaHandle formula = nullptr;
    if (failed(gw::CVBFormulaCompile("@IsAvailable(" + std::string{kMarkerItem} + ")", &formula)))
        return;
    Replies replies{db.handle};
    gw::CVBSearch(db.handle, formula, takeReply, &replies);
    // Freed only after the search, which still uses it.
    gw::GwHandleFree(formula);
    if (replies.found > 0)
        logLine("VIRDFAX reply message was processed.");
}

} // namespace lumaris::interchange::tasks

namespace lumaris::groupware {

int AddInMain()
{
    return interchange::tasks::runTask(interchange::tasks::TaskKind::Reply, interchange::tasks::replyCycle);
}

} // namespace lumaris::groupware
