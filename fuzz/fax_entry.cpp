// A fax whose first document entry file holds any bytes, sent from LINE1 to LINE2 of this process after
// the send exits have read it. Both lines must come back with a status, and a fax counted as sent must
// have arrived whole. Nothing outside the fax's directory goes out, no document arrives cut, and the
// directory holds no new file afterwards.
#include "fax/line/call_status.h"
#include "fax/line/fax_files.h"
#include "fax/line/fax_line.h"
#include "fuzz/target.h"
#include "outside/fax-modem/fax_modem.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/file.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/thread.h"

#include <cstdlib>

namespace lumaris::fuzz {
namespace {

using namespace fax;

constexpr const char* kExits = "C:\\FAX";
constexpr const char* kInbound = "C:\\FAX\\IN";
constexpr const char* kOutbound = "C:\\FAX\\OUT";
constexpr const char* kId = "FUZZ00";
/// Files that an entry may name: two in the fax's directory, one beside it that must never go out.
constexpr const char* kImage = "FUZZ0001.TIF";
constexpr const char* kText = "FUZZ0002.TXT";
constexpr const char* kOutside = "C:\\FAX\\SECRET.TIF";

/// Each starts with a mark of its own, so that a received document shows which file it came from.
std::string imageBytes()
{
    std::string bytes = "IMAGE-01";
    for (size_t i = 0; bytes.size() < 5'000; ++i)
        bytes.push_back(static_cast<char>(i * 131 >> 3));
    return bytes;
}

std::string outsideBytes()
{
    return "SECRET-1" + std::string(300, 'x');
}

struct Machine {
    kernel::NamedSemaphore wake;
    kernel::NamedSemaphore ids;
};

Machine& machine()
{
    static Machine prepared = [] {
        const auto settings = kernel::Profile::settings();
        if (settings.writeText(faxmodem::kSettings, "LINE1", "5551001") != kernel::Error::None ||
            settings.writeText(faxmodem::kSettings, "LINE2", "5551002") != kernel::Error::None ||
            kernel::makeDirectories(kInbound) != kernel::Error::None ||
            kernel::makeDirectories(kOutbound) != kernel::Error::None ||
            kernel::writeWholeFile(joinPath(kOutbound, kImage), imageBytes()) != kernel::Error::None ||
            kernel::writeWholeFile(joinPath(kOutbound, kText), "Dear reader,\r\nthe end\x1Amore") !=
                kernel::Error::None ||
            kernel::writeWholeFile(kOutside, outsideBytes()) != kernel::Error::None ||
            kernel::writeWholeFile(joinPath(kExits, "SENDINBS.FIL"), "FAXTEXIT RECORD\n") !=
                kernel::Error::None ||
            FXM_INITIALIZE() != 0)
            std::abort();
        // The second document, which the damaged entry may or may not lead to.
        FaxDocEntry second{};
        setText(second.bytes, entry::kNumber, "02");
        setText(second.bytes, entry::kNext, "03");
        setWord(second.bytes, entry::kType, 4);
        setWord(second.bytes, entry::kEncoding, 2);
        setText(second.bytes, entry::kFileName, kText);
        if (writeDocEntry(second, kOutbound, kId) != FileCode::Ok)
            std::abort();
        auto wake = kernel::NamedSemaphore::createOrOpen("\\SEM\\FAXFUZZ\\WAKE",
                                                         kernel::NamedSemaphore::Initially::Set);
        auto ids = kernel::NamedSemaphore::createOrOpen("\\SEM\\FAXFUZZ\\ID");
        if (!wake || !ids)
            std::abort();
        return Machine{std::move(*wake), std::move(*ids)};
    }();
    return prepared;
}

void clearDirectory(std::string_view directory)
{
    const auto names = kernel::listDirectory(directory);
    if (!names)
        return;
    for (const std::string& name : *names)
        (void)kernel::deleteFile(joinPath(directory, name));
}

struct Received {
    u16 code = 0;
    FaxControlBlock block{};
};

} // namespace

void feed(Bytes input)
{
    Machine& prepared = machine();
    clearDirectory(kInbound);
    (void)kernel::deleteFile("C:\\FAX\\EXITS.LOG");
    if (kernel::writeWholeFile(joinPath(kOutbound, std::string{kId} + "01.FCX"), asText(input)) !=
        kernel::Error::None)
        std::abort();

    Received received;
    setWord(received.block.bytes, fcb::kReceiveEncoding, 2);
    setText(received.block.bytes, fcb::kOwnStation, "RECEIVER");
    auto receiver = kernel::Thread::start([&] {
        received.code = PROCESSINBOUND(&received.block, kExits, kInbound, prepared.wake, prepared.ids,
                                       nullptr, 2, "LINE2");
    });
    if (!receiver)
        std::abort();

    FaxControlBlock block{};
    setText(block.bytes, fcb::kId, kId);
    setText(block.bytes, fcb::kDialString, "5551002");
    setText(block.bytes, fcb::kOwnStation, "SENDER");
    setText(block.bytes, fcb::kFirstDocument, "01");
    setText(block.bytes, fcb::kFileDirectory, kOutbound);
    setWord(block.bytes, fcb::kDocumentCount, 2);
    u16 state = 0;
    FaxLineSegment* line = nullptr;
    const u16 dialled = DIAL_PHONE(0, &state, &block, &line, 1, "LINE1");
    const u16 sent = SEND_ONE_DOCUMENT(dialled, &state, &block, line, kExits);
    const u16 hungUp = HANG_UP_PHONE(&state, &block, line);
    receiver->join();

    if (dialled != 0 || state != toNumber(LineState::Idle) || exitParameters(block) != nullptr)
        std::abort();
    // Whatever arrived is a whole file of the fax's directory, or a page of a text.
    const std::string image = imageBytes();
    const u16 count = wordAt(received.block.bytes, fcb::kDocumentCount);
    for (u32 number = 1; number <= count; ++number) {
        const std::string document =
            kernel::readWholeFile(
                joinPath(kInbound, textAt(received.block.bytes, fcb::kId) + documentNumber(number) + ".MMR"))
                .valueOr("");
        if (document.starts_with("SECRET") || (document.starts_with("IMAGE") && document != image))
            std::abort();
    }
    // The exits write each entry back into its own file, so the fax's directory gains no file.
    const auto outbound = kernel::listDirectory(kOutbound);
    if (!outbound || outbound->size() != 4)
        std::abort();
    const bool countedSent = sent == 0 && hungUp == 0 && wordAt(block.bytes, fcb::kPrimary) == 0;
    if (countedSent && (received.code != 0 || wordAt(received.block.bytes, fcb::kPrimary) != 0 || count < 2))
        std::abort();
}

} // namespace lumaris::fuzz
