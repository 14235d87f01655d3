// One cycle of the groupware export task, which takes the one mail with an attached image out of a
// mailbox of 10,000 notes, converts its image and builds its stream, against the same cycle in a mailbox
// of 100 notes: the search must not cost by the note.
#include "bench/pair.h"
#include "outside/groupware/storage.h"
#include "outside/imaging/samples/samples.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/process.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "tests/support/base_machine.h"

namespace lumaris::bench {
namespace {

namespace gw = lumaris::groupware;

constexpr const char* kData = "C:\\GROUPWARE";
constexpr const char* kWork = "C:\\CIFOUT";
constexpr u32 kLargeMailbox = 10'000;
constexpr u32 kSmallMailbox = 100;
/// The task idles a second between its cycles; on this clock that is a millisecond.
constexpr u32 kClockSpeed = 1'000;

std::string scan()
{
    static const std::string bytes = [] {
        const auto pages = samples::invoice(1, 1).pages;
        const std::vector<u8> tiff = samples::toTiff(pages, Compression::Group4);
        return std::string{reinterpret_cast<const char*>(tiff.data()), tiff.size()};
    }();
    return bytes;
}

void postMail(gw::DbHandle db, bool withImage)
{
    gw::NoteHandle note = nullptr;
    gw::CVBNoteCreate(db, &note);
    gw::CVBItemSetText(note, "Form", "Memo");
    gw::CVBItemSetText(note, "Subject", "Minutes of the meeting");
    gw::CVBItemAppendText(note, "LM2_NOTES_FIELD", "Read and approved");
    if (withImage)
        gw::CVBNoteAttachFile(note, "$FILE", kernel::joinPath(kData, "SCAN.TIF"), "SCAN.TIF");
    gw::CVBNoteUpdate(note, 0);
    gw::CVBNoteClose(note);
}

std::string mailboxOf(u32 notes)
{
    return formatText("MAIL%u.BOX", notes);
}

/// A machine with two export mailboxes of those many notes, none with an attachment yet.
void startMailboxes()
{
    [[maybe_unused]] static const bool made = [] {
        test::startBaseMachine();
        kernel::testing::setClockSpeed(kClockSpeed);
        kernel::makeDirectories(kData);
        kernel::makeDirectories(kWork);
        kernel::writeWholeFile(kernel::joinPath(kData, "SCAN.TIF"), scan());
        for (const u32 notes : {kLargeMailbox, kSmallMailbox}) {
            gw::createDatabase(mailboxOf(notes));
            gw::DbHandle db = nullptr;
            gw::CVBDbOpen(mailboxOf(notes), &db);
            for (u32 i = 1; i < notes; ++i)
                postMail(db, false);
            gw::CVBDbClose(db);
        }
        return true;
    }();
}

void exportCycle(benchmark::State& state, u32 notes)
{
    startMailboxes();
    const std::string mailbox = mailboxOf(notes);
    kernel::writeWholeFile(
        kernel::joinPath(kData, "svrtask.ini"),
        formatText("EXPORTD_CIF_DIR %s\nEXPORTD_CRVL_MAIL_ADDRESS %s\nEXPORTD_MAX_SERVER_LOOPS 1\n"
                   "EXPORTD_WAKEUP_INTERVAL 0\nEXPORTD_DELETE_FILES YES\n",
                   kWork, mailbox.c_str()));
    for ([[maybe_unused]] auto iteration : state) {
        state.PauseTiming();
        for (const std::string& name : kernel::listDirectory(kWork).valueOr({}))
            kernel::deleteFile(kernel::joinPath(kWork, name));
        gw::DbHandle db = nullptr;
        gw::CVBDbOpen(mailbox, &db);
        postMail(db, true);
        gw::CVBDbClose(db);
        kernel::setCurrentDrive('C');
        kernel::setCurrentDirectory(kData);
        state.ResumeTiming();
        const auto ended = kernel::runAndWait("exportd", {}, {.background = true});
        if (!ended || !ended->succeeded() || !kernel::pathExists(kernel::joinPath(kWork, "C0000000.CIF")))
            return state.SkipWithError("the cycle made no stream");
    }
}

void largeMailbox(benchmark::State& state)
{
    exportCycle(state, kLargeMailbox);
}

void smallMailbox(benchmark::State& state)
{
    exportCycle(state, kSmallMailbox);
}

const Pair exportCyclePair{"export_cycle", 1.5, largeMailbox, smallMailbox};

} // namespace
} // namespace lumaris::bench
