// VIRDFAX, the server's fax gateway: a task that sends each memo addressed to it and answers the sender
// with a reply that carries what was sent.
//
// A cycle takes every memo of mail.box sent to "VIRD FAX", writes its attachment into the fax outbox and
// puts the reply into the sender's mail file before it deletes the memo, so that a gateway killed at any
// point loses no memo; a memo may then be sent twice.
#include "outside/groupware/addin.h"
#include "outside/groupware/storage.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"

namespace lumaris::groupware {
namespace {

constexpr u16 kText = 13058;
constexpr u32 kCycleSeconds = 15;
constexpr std::string_view kMailbox = "mail.box";
constexpr std::string_view kMailFiles = "MAIL";
constexpr std::string_view kOutbox = "FAXOUT";
constexpr std::string_view kGateway = "VIRD FAX";
constexpr std::string_view kSendToItem = "SendTo";
constexpr std::string_view kFromItem = "From";
constexpr std::string_view kFileItem = "$FILE";
/// What the memo's sender put there to know the reply again; the gateway hands them back unread.
constexpr std::string_view kReturnedItems[] = {"CIF_Import_Field_Marker", "VIRDFAX_REPLY_OPTION_FIELD"};

void log(std::string_view text)
{
    ADDINLOGERROR(kText, 0, text);
}

std::string textOf(NoteHandle note, std::string_view item)
{
    char text[kTextBufferSize] = {};
    const u16 length = CVBItemGetText(note, item, text, kTextBufferSize);
    return {text, length};
}

/// The fax file of the memo's attachment in the outbox, or empty for a memo without one.
std::optional<std::string> sendAttachment(NoteHandle memo, NoteId id)
{
    ItemBlock item;
    ItemBlock value;
    u16 type = 0;
    u32 length = 0;
    if (failed(CVBItemInfo(memo, kFileItem, &item, &type, &value, &length)))
        return std::string{};
    const std::string outbox = kernel::joinPath(dataDirectory(), kOutbox);
    const std::string sent = kernel::joinPath(outbox, formatText("FAX%05u.PCX", id));
    if (failed(kernel::makeDirectories(outbox)) || failed(CVBNoteExtractFile(memo, item, sent)))
        return std::nullopt;
    return sent;
}

bool reply(NoteHandle memo, const std::string& sender, const std::string& sent)
{
    OpenDb mailFile;
    // The sender's name must name a mail file inside the data directory, which the library holds to.
    if (failed(CVBDbOpen(std::string{kMailFiles} + "\\" + sender, &mailFile.handle)))
        return false;
    OpenNote answer;
    CVBNoteCreate(mailFile.handle, &answer.handle);
    const kernel::DateTime t = kernel::localTime();
    const std::string when =
        formatText("%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute, t.second);
    const std::string body = sent.empty()
                                 ? "Nothing was attached to send, at " + when + "."
                                 : "Sent " + std::string{kernel::fileNameOf(sent)} + " at " + when + ".";
    CVBItemSetText(answer.handle, "Form", "Reply");
    CVBItemSetText(answer.handle, kFromItem, kGateway);
    CVBItemSetText(answer.handle, "Body", body);
    for (const std::string_view name : {kReturnedItems[0], kReturnedItems[1], kFileItem}) {
        ItemBlock item;
        if (!failed(CVBItemInfo(memo, name, &item, nullptr, nullptr, nullptr)))
            CVBItemCopy(answer.handle, item);
    }
    return !failed(CVBNoteUpdate(answer.handle, 0));
}

struct Cycle {
    DbHandle mailbox;
};

Status sendMemo(void* parameter, const SearchMatch& match)
{
    const Cycle& cycle = *static_cast<Cycle*>(parameter);
    OpenNote memo;
    if (match.matches != 1 || failed(CVBNoteOpen(cycle.mailbox, match.id, 0, &memo.handle)) ||
        textOf(memo.handle, kSendToItem) != kGateway)
        return Status::Ok;
    const std::string sender = textOf(memo.handle, kFromItem);
    const auto sent = sendAttachment(memo.handle, match.id);
    if (!sent) {
        log(formatText("Memo %u: its attachment could not be written into the fax outbox.", match.id));
        return Status::Ok;
    }
    if (!reply(memo.handle, sender, *sent)) {
        log(formatText("Memo %u: no reply could be put into the mail file of <%s>.", match.id,
                       sender.c_str()));
        return Status::Ok;
    }
    log(formatText("Memo %u from <%s> sent.", match.id, sender.c_str()));
    CVBNoteDelete(cycle.mailbox, match.id, 1);
    return Status::Ok;
}

void runCycle()
{
    OpenDb mailbox;
    if (failed(CVBDbOpen(kMailbox, &mailbox.handle)))
        return;
    FormulaHandle formula = nullptr;
    if (failed(CVBFormulaCompile("@IsAvailable(" + std::string{kSendToItem} + ")", &formula)))
        return;
    Cycle cycle{mailbox.handle};
    CVBSearch(mailbox.handle, formula, sendMemo, &cycle);
    GwHandleFree(formula);
}

} // namespace

std::string_view AddInString(u16 id)
{
    return id == kText ? "%s" : "";
}

int AddInMain()
{
    AddInSetStatus(kText, "Idle");
    log("Fax gateway started.");
    while (ADDINIDLE() == 0)
        if (ADDINSECONDSHAVEELAPSED(kCycleSeconds) != 0) {
            AddInSetStatus(kText, "Sending");
            runCycle();
            AddInSetStatus(kText, "Idle");
        }
    AddInSetStatus(kText, "Terminating");
    log("Fax gateway ended.");
    return 0;
}

} // namespace lumaris::groupware
