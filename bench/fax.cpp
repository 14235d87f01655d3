// A fax of ten invoice pages from one process's line to another's, against the same bytes over a socket
// pair in pieces of a line buffer, with an acknowledgement a page and a synced counter write.
#include "bench/pair.h"
#include "fax/line/fax_files.h"
#include "fax/line/fax_line.h"
#include "outside/fax-modem/fax_modem.h"
#include "outside/imaging/samples/samples.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumaris::bench {
namespace {

using namespace fax;

constexpr size_t kPages = 10;
constexpr const char* kInbound = "C:\\FAX\\IN";
constexpr const char* kOutbound = "C:\\FAX\\OUT";

// Built on the first call and kept, so both sides send the same bytes. Index 0 holds invoice 1,
// index 9 invoice 10.
const std::vector<std::vector<u8>>& invoicePages()
{
    static const auto pages = [] {
        std::vector<std::vector<u8>> all;
        for (u32 number = 1; number <= kPages; ++number)
            all.push_back(samples::toTiff(samples::invoice(number).pages, Compression::Group4));
        return all;
    }();
    return pages;
}

// Gives each line its number in the settings. The number of LINE2 is the one that outboundFax
// dials, so the two must be changed together.
void setUpLines()
{
    const auto settings = kernel::Profile::settings();
    (void)settings.writeText(faxmodem::kSettings, "LINE1", "5551001");
    (void)settings.writeText(faxmodem::kSettings, "LINE2", "5551002");
    (void)kernel::makeDirectories(kInbound);
    (void)kernel::makeDirectories(kOutbound);
}

/// Receives faxes on LINE2 until it is killed, and clears the inbound directory after each.
HELPER_PROCESS(receiveFaxes)
{
    kernel::attachToMachine();
    auto wake = kernel::NamedSemaphore::create("\\SEM\\BENCH\\WAKE", kernel::NamedSemaphore::Initially::Set);
    auto ids = kernel::NamedSemaphore::create("\\SEM\\BENCH\\ID");
    // Said only after both semaphores have been tried, since the parent holds back its first call
    // until it reads this line.
    test::tellParent(wake && ids ? "ready" : "failed");
    for (;;) {
        // A new block for each fax, so that no result code from the last one is left in it.
        FaxControlBlock block{};
        setWord(block.bytes, fcb::kReceiveEncoding, 2);
        if (PROCESSINBOUND(&block, "C:\\FAX", kInbound, *wake, *ids, nullptr, 0, "LINE2") != 0 ||
            wordAt(block.bytes, fcb::kPrimary) != 0)
            return 1;
        for (const std::string& name : kernel::listDirectory(kInbound).valueOr({}))
            (void)kernel::deleteFile(joinPath(kInbound, name));
    }
}

// Writes the ten document entries and their images once, before the timing, and returns the block
// that leads to them by id, directory, first document and count.
FaxControlBlock outboundFax()
{
    FaxControlBlock block{};
    setText(block.bytes, fcb::kId, "BENCH1");
    setText(block.bytes, fcb::kDialString, "5551002");
    setText(block.bytes, fcb::kFirstDocument, "01");
    setText(block.bytes, fcb::kFileDirectory, kOutbound);
    setWord(block.bytes, fcb::kDocumentCount, kPages);
    for (u32 i = 1; i <= kPages; ++i) {
        FaxDocEntry entry{};
        const std::string file = "BENCH1" + documentNumber(i) + ".TIF";
        setText(entry.bytes, entry::kNumber, documentNumber(i));
        setText(entry.bytes, entry::kNext, documentNumber(i + 1));
        setWord(entry.bytes, entry::kEncoding, 2);
        setText(entry.bytes, entry::kFileName, file);
        (void)writeDocEntry(entry, kOutbound, "BENCH1");
        const auto& page = invoicePages()[i - 1];
        (void)kernel::writeWholeFile(joinPath(kOutbound, file), asText(page));
    }
    return block;
}

void faxLumaris(benchmark::State& state)
{
    setUpLines();
    const FaxControlBlock fax = outboundFax();
    auto receiver = test::Process::helper("receiveFaxes");
    if (receiver.readLine() != "ready") {
        state.SkipWithError("the receiver did not start");
        return;
    }
    for (auto _ : state) {
        // The calls get a pointer to the block and leave their codes in it, so each round works on
        // a copy and the prepared one stays as it was.
        FaxControlBlock block = fax;
        u16 lineState = 0;
        FaxLineSegment* line = nullptr;
        const u16 dialled = DIAL_PHONE(0, &lineState, &block, &line, 0, "LINE1");
        // Takes the result of the dialling as its first argument. This call and the hang-up are
        // made even when the dialling failed; the codes are judged together afterwards.
        const u16 sent = SEND_ONE_DOCUMENT(dialled, &lineState, &block, line, "C:\\FAX");
        const u16 ended = HANG_UP_PHONE(&lineState, &block, line);
        if (dialled != 0 || sent != 0 || ended != 0 || wordAt(block.bytes, fcb::kPrimary) != 0)
            state.SkipWithError("the fax failed");
    }
    receiver.kill();
}

// A write to a socket may take fewer bytes than it was offered, so this goes on from where the
// last one stopped. Of 1,000 bytes with 600 taken, the second call offers 400 from offset 600.
bool writeAll(int socket, const u8* bytes, size_t size)
{
    for (size_t at = 0; at < size;) {
        const ssize_t written = ::write(socket, bytes + at, size - at);
        if (written <= 0)
            return false;
        at += static_cast<size_t>(written);
    }
    return true;
}

// The counterpart of writeAll. An end of the stream before all bytes came is false too, which
// receivePages takes as its signal to finish when it waits for a length.
bool readAll(int socket, u8* bytes, size_t size)
{
    for (size_t at = 0; at < size;) {
        const ssize_t got = ::read(socket, bytes + at, size - at);
        if (got <= 0)
            return false;
        at += static_cast<size_t>(got);
    }
    return true;
}

/// Takes pages of a length and their bytes, writes each to a file of its own and acknowledges it, and
/// after every tenth writes and syncs a counter.
HELPER_PROCESS(receivePages)
{
    // The number of a descriptor that the parent opened; it means the same socket here only
    // because the child inherits it.
    const int socket = std::stoi(arguments.at(0));
    const std::string directory = test::scratchDirectory();
    std::vector<u8> piece(faxmodem::kLargestPiece);
    for (u32 page = 0;; ++page) {
        u32 length = 0;
        if (!readAll(socket, reinterpret_cast<u8*>(&length), sizeof length))
            return 0;
        // Pages 0, 10 and 20 all go to page0, and each opening empties the file, so ten files are
        // enough.
        const std::string path = directory + "/page" + std::to_string(page % kPages);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (u32 at = 0; at < length;) {
            const size_t size = std::min<size_t>(piece.size(), length - at);
            if (!readAll(socket, piece.data(), size) || ::write(file, piece.data(), size) < 0)
                return 1;
            at += static_cast<u32>(size);
        }
        ::close(file);
        // True for pages 9, 19 and so on. The sync comes before the acknowledgement, so the sender
        // waits for it as part of the round.
        if (page % kPages == kPages - 1) {
            const int counter = ::open((directory + "/counter").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            (void)::write(counter, &page, sizeof page);
            ::fsync(counter);
            ::close(counter);
        }
        const u8 acknowledgement = 1;
        if (!writeAll(socket, &acknowledgement, 1))
            return 1;
    }
}

void faxReference(benchmark::State& state)
{
    int ends[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    auto receiver = test::Process::helper("receivePages", {std::to_string(ends[1])});
    for (auto _ : state) {
        for (const auto& page : invoicePages()) {
            const u32 length = static_cast<u32>(page.size());
            bool ok = writeAll(ends[0], reinterpret_cast<const u8*>(&length), sizeof length);
            // Full pieces and then the rest: if a piece were 1,000 bytes, a page of 2,500 would go
            // as 1,000, 1,000 and 500. A failed piece ends the loop through ok.
            for (size_t at = 0; ok && at < page.size(); at += faxmodem::kLargestPiece)
                ok = writeAll(ends[0], page.data() + at, std::min(faxmodem::kLargestPiece, page.size() - at));
            u8 acknowledgement = 0;
            if (!ok || !readAll(ends[0], &acknowledgement, 1))
                state.SkipWithError("the socket broke");
        }
    }
    ::close(ends[0]);
    ::close(ends[1]);
    receiver.kill();
}

const Pair faxPair{"fax_transfer", 3, faxLumaris, faxReference};

} // namespace
} // namespace lumaris::bench
