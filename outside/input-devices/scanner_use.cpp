/*
 * Takes a scanner entry from its driver module to a filed document. DriverUse::take lets one use
 * of a module through at a time; a caller then starts the driver, works with it and frees it, or
 * hands it to capture::scanBatch. The settings dialog and the batch meet in the record kept for a
 * device and user number: what editSettings keeps is what scanIntoWorkbasket later scans with.
 * WindowBatch runs such a batch on a second thread, which posts messages to its window and reads
 * one atomic flag, so a stop takes effect when the next page is reported.
 */
#include "outside/input-devices/scanner_use.h"

#include "outside/capture/kept_settings.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/definitions.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"
#include "platform/window/dialog.h"
#include "platform/window/queue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <utility>

namespace lumaris::inpt {
namespace {

using drivers::ScanCode;
using drivers::toNumber;

constexpr size_t kLastErrorSize = 512;
constexpr u32 kOpenAtOnce = 0;
constexpr const char* kScannerFailed = "The scanner failed.";

std::atomic<u16> namedUser = 0;

// Gives the one mutex of a module, made at its first use. The guard protects the map alone and is
// released on return; the reference stays good after that because map nodes do not move when
// others are inserted, and no entry is erased.
std::mutex& lockOf(std::string_view module)
{
    static std::mutex guard;
    static std::map<std::string, std::mutex, std::less<>> locks;
    const std::lock_guard held{guard};
    return locks[std::string{module}];
}

void tell(win::Window owner, const DeviceEntry& entry, const std::string& text)
{
    win::messageBox({.owner = owner, .title = entry.device.title, .text = text, .style = win::box::kWarning});
}

/// The user may work in a workbasket whose list of users names him, or everybody.
bool allowed(std::string_view users, u16 userNumber)
{
    // Whole tokens are compared, so user 7 is let in by "3,7" but not by "17".
    const std::string number = std::to_string(userNumber);
    return std::ranges::any_of(tokensOf(users, ","),
                               [&](std::string_view token) { return token == number || token == "0"; });
}

/// A text with the driver's answer behind it, as the scanner's messages show it.
std::string withCode(std::string text, u32 code)
{
    // At least four digits, so 26 shows as (0x001A). The longest case, eight digits, takes 14
    // bytes with its NUL.
    char number[16] = {};
    std::snprintf(number, sizeof number, " (0x%04X)", code);
    return text + number;
}

} // namespace

std::string_view scannerModuleOf(const DeviceEntry& entry)
{
    if (entry.device.usKind != DeviceKind::Input)
        return {};
    return capture::scannerModule(entry.device.name);
}

// Tries the module's lock without waiting, so a window gets its answer at once instead of hanging
// until a batch ends. The lock is taken before the load and moves into the returned object, so it
// is held for the whole use.
std::optional<DriverUse> DriverUse::take(std::string_view module, bool* busy)
{
    std::unique_lock lock{lockOf(module), std::try_to_lock};
    if (busy)
        *busy = !lock.owns_lock();
    if (!lock.owns_lock())
        return std::nullopt;
    auto driver = capture::ScanDriver::load(module);
    if (!driver)
        return std::nullopt;
    return DriverUse{std::move(*driver), std::move(lock)};
}

// A text that was cut is taken as well as a whole one; an empty text counts as none. The code
// shown is that of the failed call, not the answer of lastError.
std::string lastErrorOf(const capture::ScanDriver& driver, u32 code)
{
    std::array<char, kLastErrorSize> text{};
    const u32 given = driver.lastError(text.data(), static_cast<u16>(text.size()));
    const bool hasText = given == toNumber(ScanCode::Ok) || given == toNumber(ScanCode::TextCut);
    return withCode(hasText && text[0] != '\0' ? std::string{text.data()} : std::string{kScannerFailed},
                    code);
}

// Starts and frees the driver itself but takes no lock, so the caller must see to it that no other
// use of the module runs meanwhile.
bool hasFeeder(const capture::ScanDriver& driver, const std::string& device)
{
    u16 size = 0;
    if (driver.init() != toNumber(ScanCode::Ok))
        return false;
    bool feeder = false;
    if (driver.queryInfo(device.c_str(), 0, &size) == toNumber(ScanCode::Ok) && size > 0) {
        std::vector<u8> record(size);
        // Stays -1 unless the driver fills it in. A value of 0 already counts as a feeder.
        i16 value = -1;
        feeder = driver.setParm(device.c_str(), record.data(), 0, nullptr) == toNumber(ScanCode::Ok) &&
                 driver.queryParm(record.data(), static_cast<u16>(drivers::ParmId::Feeder), &value) ==
                     toNumber(ScanCode::Ok) &&
                 value >= 0;
    }
    driver.free();
    return feeder;
}

void rememberUser(u16 userNumber)
{
    namedUser = userNumber;
}

u16 rememberedUser()
{
    return namedUser;
}

// Goes through init, queryInfo, the dialog and keepSettings in turn; a failed queryInfo skips the
// dialog and ends in the box at the bottom. Error texts are fetched before driver.free().
u32 editSettings(win::Window owner, const DeviceEntry& entry, u16 userNumber, bool* accepted)
{
    *accepted = false;
    const std::string& device = entry.device.name;
    bool busy = false;
    const auto use = DriverUse::take(scannerModuleOf(entry), &busy);
    if (!use) {
        tell(owner, entry,
             busy ? "The scanner is scanning a batch. Change its settings when the batch is done."
                  : "The scanner's driver cannot be loaded.");
        return toNumber(busy ? ScanCode::Busy : ScanCode::SystemFailure);
    }
    const capture::ScanDriver& driver = use->driver();
    if (const u32 started = driver.init(); started != toNumber(ScanCode::Ok)) {
        tell(owner, entry, lastErrorOf(driver, started));
        return started;
    }
    u16 size = 0;
    // The size decides whether the kept record still fits: if 100 bytes were kept and the driver
    // now wants 120, the dialog gets 120 zero bytes.
    u32 answer = driver.queryInfo(device.c_str(), 0, &size);
    std::vector<u8> record = capture::keptSettings(device, userNumber);
    // A record of another size is no record of this driver: the dialog starts from the defaults.
    if (answer == toNumber(ScanCode::Ok) && record.size() != size)
        record.assign(size, 0);
    if (answer == toNumber(ScanCode::Ok))
        answer = driver.parmsDlg(device.c_str(), record.data());
    const bool taken = answer == toNumber(ScanCode::Ok) || answer == toNumber(ScanCode::SavedAs);
    if (answer == toNumber(ScanCode::DialogCancelled)) {
        answer = toNumber(ScanCode::Ok);
    } else if (taken) {
        // The caller is told of an acceptance once the record is written, so settings that could
        // not be kept do not pass for accepted ones.
        if (!capture::keepSettings(device, userNumber, record)) {
            tell(owner, entry, "The settings could not be kept in the user profile.");
            answer = toNumber(ScanCode::SystemFailure);
        } else {
            *accepted = true;
            answer = toNumber(ScanCode::Ok);
        }
    } else {
        tell(owner, entry, lastErrorOf(driver, answer));
    }
    driver.free();
    return answer;
}

bool deviceAnswers(win::Window owner, const DeviceEntry& entry)
{
    bool busy = false;
    const auto use = DriverUse::take(scannerModuleOf(entry), &busy);
    if (!use) {
        tell(owner, entry,
             busy ? "The scanner is scanning a batch in its window."
                  : "The scanner's driver " + std::string{scannerModuleOf(entry)} + " cannot be loaded.");
        return false;
    }
    const capture::ScanDriver& driver = use->driver();
    // A failed init skips the open, and one box below tells either failure. The handle stays 0
    // unless the open gives one, and then there is nothing to close.
    u32 answer = driver.init();
    u32 handle = 0;
    if (answer == toNumber(ScanCode::Ok))
        answer = driver.open(entry.device.name.c_str(), kOpenAtOnce, &handle);
    if (answer != toNumber(ScanCode::Ok))
        tell(owner, entry, entry.device.name + " cannot be used: " + lastErrorOf(driver, answer));
    if (handle != 0)
        driver.close(handle);
    driver.free();
    return answer == toNumber(ScanCode::Ok);
}

// A workbasket is dropped without a message when its profile section has no list of users, when
// the list does not admit this user, or when its information cannot be had. If the enumeration
// itself fails, the result is empty.
std::vector<Workbasket> userWorkbaskets(u16 userNumber)
{
    std::vector<Workbasket> found;
    oim::Reply list;
    if (list.call(OIMENUMERATEWORKBASKETS, oim::kSystemName) != Code::Ok)
        return found;
    for (const ItemId& id : list.list<ItemId>()) {
        const auto users = profile::read(profile::workbasketSection(id.view()), profile::Name::AllowedUsers);
        if (!users || !allowed(*users, userNumber))
            continue;
        oim::Reply info;
        if (info.call(OIMGETWORKBASKETINFO, id) == Code::Ok)
            found.push_back({std::string{fieldText(info.as<oim::WorkbasketInfo>()->szName)}, id});
    }
    std::ranges::stable_sort(found, {}, &Workbasket::name);
    return found;
}

std::string inboxOf(u16 userNumber)
{
    const auto userId =
        profile::read(profile::Name::Logon, profile::Path{profile::Name::IdOfUser, userNumber});
    if (!userId)
        return {};
    return oim::inboxName(loadString(shared::kInboxName), *userId);
}

BatchResult scanIntoWorkbasket(const DeviceEntry& entry, const BatchOrder& order)
{
    BatchResult result;
    bool busy = false;
    const auto use = DriverUse::take(scannerModuleOf(entry), &busy);
    if (!use) {
        result.failure =
            busy ? "The scanner is scanning another batch." : "The scanner's driver cannot be loaded.";
        return result;
    }
    bool stopped = false;
    // The page callback holds result and stopped by reference, which works because scanBatch
    // returns before this frame ends.
    capture::BatchRequest request{.device = entry.device.name,
                                  .settings = capture::keptSettings(entry.device.name, order.userNumber),
                                  .pageLimit = order.pageLimit,
                                  .onPage = [&](const capture::ScannedPage&) {
                                      ++result.pages;
                                      stopped = order.onPage && !order.onPage(result.pages);
                                      return !stopped;
                                  }};
    const capture::BatchOutcome outcome = capture::scanBatch(use->driver(), request);
    // Looked at before the code, so that a stop is reported as a stop and not as a failure,
    // whatever scanBatch answers to it.
    if (stopped) {
        result.stopped = true;
        return result;
    }
    if (outcome.code != 0) {
        result.failure =
            withCode(outcome.error.empty() ? std::string{kScannerFailed} : outcome.error, outcome.code);
        return result;
    }
    if (outcome.pages.empty()) {
        result.failure = "There was nothing to scan: the feeder is empty.";
        return result;
    }
    const capture::Stored stored =
        capture::storeDocument(outcome.pages, {.workbasket = order.workbasket, .callersSession = true});
    result.object = stored.object;
    result.workbasket = stored.workbasket;
    result.failure = stored.failure;
    return result;
}

// The thread works on this object, so it must end before the members go. Without the stop first,
// the wait would last for the whole batch.
WindowBatch::~WindowBatch()
{
    stop();
    finish();
}

std::optional<std::string> WindowBatch::start(win::Window client, const DeviceEntry& entry, BatchOrder order,
                                              win::MessageId pageMessage, win::MessageId doneMessage)
{
    // Cleared for each batch; a stop asked of an earlier one would otherwise end this one at its
    // first page.
    stopping_ = false;
    order.onPage = [this, client, pageMessage](u32 pages) {
        client.post(pageMessage, pages);
        return !stopping_.load();
    };
    auto worker = kernel::Thread::start([this, client, &entry, order = std::move(order), doneMessage] {
        // A driver starts only on a thread with an anchor block.
        const win::AnchorBlock anchor;
        BatchResult result = scanIntoWorkbasket(entry, order);
        {
            const std::lock_guard held{resultLock_};
            result_ = std::move(result);
        }
        // Posted after the result is in place, so a window that calls finish() on this message
        // waits just for the thread to end.
        client.post(doneMessage);
    });
    if (!worker)
        return std::string{kernel::describe(worker.error())};
    worker_ = std::move(*worker);
    return std::nullopt;
}

BatchResult WindowBatch::finish()
{
    worker_.join();
    const std::lock_guard held{resultLock_};
    // Leaves an empty result behind, so that a later batch does not start with this one's pages or
    // failure.
    return std::exchange(result_, {});
}

} // namespace lumaris::inpt
