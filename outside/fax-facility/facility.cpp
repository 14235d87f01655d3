// LMXFAX, the fax facility: one thread a line of the settings (application LMXFAX, keys LINE1 to LINE8 with
// SEND for a line that sends and receives, RECEIVE for one that only receives). A sending line sends the
// next due fax of the pending list, or else waits for a call; a receiving line only waits. The command line
// may name the lines that this process serves. A kill ends each line after its call.
#include "fax/line/fax_files.h"
#include "fax/line/fax_line.h"
#include "fax/line/receipt.h"
#include "outside/fax-facility/fax_import.h"
#include "outside/fax-facility/fax_store.h"
#include "outside/fax-modem/fax_modem.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/thread.h"

#include <iostream>
#include <random>
#include <sstream>

namespace lumaris::faxfacility {
namespace {

using namespace fax;

constexpr std::string_view kWorkSemaphore = "\\SEM\\LMXFAX\\WORK";
constexpr std::string_view kIdSemaphore = "\\SEM\\LMXFAX\\FCBID";
constexpr kernel::Milliseconds kRetryCheck = 1000;
constexpr kernel::Milliseconds kLineRest = 1000;
constexpr i64 kSecondsADay = 24 * 60 * 60;
constexpr i64 kForgetEvery = 60 * 60;

struct LineSettings {
    std::string name;
    bool sends = false;
};

struct Facility {
    kernel::NamedSemaphore shutdown;
    kernel::NamedSemaphore work;
    kernel::NamedSemaphore ids;
    std::vector<i64> retries;
    i64 jitter = 0;
    i64 keptSeconds = 30 * kSecondsADay; ///< how long sent and received entries stay
    i64 nextForgetting = 0;
};

i64 now()
{
    return kernel::epochMilliseconds() / 1000;
}

std::vector<LineSettings> linesToServe(const kernel::Arguments& arguments)
{
    const auto settings = kernel::Profile::settings();
    std::vector<LineSettings> lines;
    for (int line = 1; line <= 8; ++line) {
        const std::string name = "LINE" + std::to_string(line);
        const std::string use = settings.readText(kFacilitySettings, name);
        const bool named =
            arguments.empty() || std::find(arguments.begin(), arguments.end(), name) != arguments.end();
        if (named && (use == "SEND" || use == "RECEIVE"))
            lines.push_back({name, use == "SEND"});
    }
    return lines;
}

std::vector<i64> retryDelays()
{
    std::istringstream text{kernel::Profile::settings().readText(kFacilitySettings, "RETRIES", "60 120 300")};
    std::vector<i64> delays;
    for (i64 delay = 0; text >> delay;)
        delays.push_back(delay);
    return delays;
}

/// Every call gets a fresh block, so that no id or status of an earlier fax lives on.
FaxControlBlock freshBlock(const LineSettings& line)
{
    FaxControlBlock block{};
    setText(block.bytes, fcb::kOwnStation,
            kernel::Profile::settings()
                .readText(faxmodem::kSettings, line.name)
                .substr(0, fcb::kOwnStation.width()));
    return block;
}

void sendFax(Facility& facility, FaxStore& store, const LineSettings& line, const OutgoingFax& fax)
{
    FaxControlBlock block = freshBlock(line);
    setText(block.bytes, fcb::kId, outboundId(fax.id));
    setText(block.bytes, fcb::kDialString, fax.dial);
    setWord(block.bytes, fcb::kDocumentCount, fax.pages);
    setText(block.bytes, fcb::kFirstDocument, "01");
    setText(block.bytes, fcb::kFileDirectory, kOutboundDirectory);
    u16 state = 0;
    FaxLineSegment* segment = nullptr;
    const u16 dialled = DIAL_PHONE(0, &state, &block, &segment, 0, line.name.c_str());
    const u16 sent = SEND_ONE_DOCUMENT(dialled, &state, &block, segment, std::string{kFaxDirectory}.c_str());
    const u16 ended = segment != nullptr ? HANG_UP_PHONE(&state, &block, segment) : 0;
    const u16 status = wordAt(block.bytes, fcb::kPrimary);
    const bool whole = dialled == 0 && sent == 0 && ended == 0 && status == 0;
    std::vector<i64> retries = facility.retries;
    if (facility.jitter > 0) {
        std::minstd_rand random{static_cast<u32>(fax.id + now())};
        for (i64& delay : retries)
            delay += static_cast<i64>(random() % static_cast<u32>(facility.jitter + 1));
    }
    const u16 finalStatus = status != 0 ? status : dialled != 0 ? dialled : sent;
    store.finish(fax, whole, finalStatus, now(), retries);
}

/// What a receive left: an import that failed stays for the next start; pages that no exit imported are
/// imported here; a returned file error leaves only the entries of whole documents to go by. Only this
/// call's fax is dealt with, since another line may be receiving one into the same directory.
void afterReceive(const FaxControlBlock& block, u16 code)
{
    const std::string id = textAt(block.bytes, fcb::kId);
    if (code != 0) {
        if (!id.empty() && kernel::pathExists(joinPath(kInboundDirectory, id + ".FCB")))
            (void)importReceived(id, wholePagesOf(id), textAt(block.bytes, fcb::kPeerStation),
                                 wordAt(block.bytes, fcb::kPrimary), longAt(block.bytes, fcb::kStartTime));
        return;
    }
    if (id.empty() || kernel::pathExists(joinPath(kInboundDirectory, id + ".IMP")))
        return;
    std::vector<std::string> pages;
    for (const std::string& name : kernel::listDirectory(kInboundDirectory).valueOr({}))
        if (name.starts_with(id) && name.ends_with(".MMR"))
            pages.push_back(name);
    std::sort(pages.begin(), pages.end());
    if (pages.empty()) {
        (void)kernel::deleteFile(joinPath(kInboundDirectory, id + ".FCB"));
        return;
    }
    // The line has cleared the entries of the whole documents already: without the list, a receiver that
    // dies during the import would leave a fax whose pages the next start cannot tell from remnants.
    (void)listPages(id, pages);
    (void)importReceived(id, pages, textAt(block.bytes, fcb::kPeerStation),
                         wordAt(block.bytes, fcb::kPrimary), longAt(block.bytes, fcb::kStartTime));
}

void serveLine(Facility& facility, const LineSettings& line)
{
    std::optional<FaxStore> store;
    try {
        store.emplace();
    } catch (const sqlite::Error& error) {
        std::cerr << "LMXFAX: " << line.name << " cannot reach the fax lists: " << error.what() << "\n";
        return;
    }
    const std::string faxDirectory{kFaxDirectory};
    const std::string inbound{kInboundDirectory};
    while (facility.shutdown.isSet()) {
        try {
            if (line.sends) {
                if (const auto due = store->takeDue(now())) {
                    sendFax(facility, *store, line, *due);
                    continue;
                }
            }
        } catch (const sqlite::Error& error) {
            std::cerr << "LMXFAX: " << line.name << ": " << error.what() << "\n";
        }
        FaxControlBlock block = freshBlock(line);
        setWord(block.bytes, fcb::kReceiveEncoding, toNumber(faxmodem::FxmEncoding::Tiff));
        setText(block.bytes, fcb::kFileDirectory, inbound);
        const u16 code =
            PROCESSINBOUND(&block, faxDirectory.c_str(), inbound.c_str(), facility.shutdown, facility.ids,
                           line.sends ? kernel::SemaphoreHandle{facility.work} : kernel::SemaphoreHandle{}, 0,
                           line.name.c_str());
        if (code == kLineInUse || code == kNoTransport) {
            (void)facility.shutdown.wait(kLineRest);
            continue;
        }
        afterReceive(block, code);
    }
}

/// Sent and received entries go once they are older than the facility keeps them, with a sent fax's files.
void forgetOldEntries(const Facility& facility, FaxStore& store)
{
    for (const u16 old : store.forgetEndedBefore(now() - facility.keptSeconds))
        removeOutboundFiles(old);
}

/// Wakes the sending lines when a fax that waits for another try is due, and forgets old entries.
void watchRetries(Facility& facility)
{
    std::optional<FaxStore> store;
    try {
        store.emplace();
    } catch (const sqlite::Error&) {
        return;
    }
    while (facility.shutdown.isSet()) {
        try {
            if (const auto due = store->nextDue(); due && *due <= now())
                (void)facility.work.clear();
            if (now() >= facility.nextForgetting) {
                facility.nextForgetting = now() + kForgetEvery;
                forgetOldEntries(facility, *store);
            }
        } catch (const sqlite::Error&) {
        }
        (void)facility.shutdown.wait(kRetryCheck);
    }
}

int run(const kernel::Arguments& arguments)
{
    const std::vector<LineSettings> lines = linesToServe(arguments);
    if (lines.empty()) {
        std::cerr
            << "LMXFAX: the settings name no fax line to serve (LMXFAX, LINE1 to LINE8: SEND or RECEIVE)\n";
        return kernel::kExitFailure;
    }
    (void)kernel::makeDirectories(kInboundDirectory);
    (void)kernel::makeDirectories(kOutboundDirectory);
    Facility facility;
    auto shutdown = kernel::NamedSemaphore::create("\\SEM\\LMXFAX\\SHUTDOWN\\" +
                                                       std::to_string(kernel::currentProcessId()),
                                                   kernel::NamedSemaphore::Initially::Set);
    auto work = kernel::NamedSemaphore::createOrOpen(kWorkSemaphore, kernel::NamedSemaphore::Initially::Set);
    auto ids = kernel::NamedSemaphore::createOrOpen(kIdSemaphore);
    if (!shutdown || !work || !ids) {
        std::cerr << "LMXFAX: the facility's semaphores cannot be made\n";
        return kernel::kExitFailure;
    }
    facility.shutdown = std::move(*shutdown);
    facility.work = std::move(*work);
    facility.ids = std::move(*ids);
    facility.retries = retryDelays();
    facility.jitter =
        std::atoll(kernel::Profile::settings().readText(kFacilitySettings, "JITTER", "0").c_str());
    facility.keptSeconds =
        kSecondsADay *
        std::max<i64>(
            std::atoll(kernel::Profile::settings().readText(kFacilitySettings, "KEEPDAYS", "30").c_str()), 1);
    kernel::setKillHandler([&facility] { (void)facility.shutdown.clear(); });

    try {
        FaxStore store;
        store.resumeInterrupted();
        for (const u16 orphan : store.withdrawOrphans())
            removeOutboundFiles(orphan);
        forgetOldEntries(facility, store);
        facility.nextForgetting = now() + kForgetEvery;
    } catch (const sqlite::Error& error) {
        std::cerr << "LMXFAX: the fax lists cannot be opened: " << error.what() << "\n";
        return kernel::kExitFailure;
    }
    // What a power loss took of a fax that was acknowledged comes back from its receipt first.
    restoreFromReceipts(kInboundDirectory);
    importLeftovers();
    (void)FXM_INITIALIZE();

    std::vector<kernel::Thread> threads;
    for (const LineSettings& line : lines)
        if (auto thread = kernel::Thread::start([&facility, line] { serveLine(facility, line); }))
            threads.push_back(std::move(*thread));
    if (auto thread = kernel::Thread::start([&facility] { watchRetries(facility); }))
        threads.push_back(std::move(*thread));
    std::cout << "LMXFAX: serving";
    for (const LineSettings& line : lines)
        std::cout << " " << line.name;
    std::cout << std::endl;
    for (kernel::Thread& thread : threads)
        thread.join();
    (void)FXM_TERMINATE();
    return 0;
}

} // namespace
} // namespace lumaris::faxfacility

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::faxfacility::run);
}
