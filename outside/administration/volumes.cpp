#include "outside/administration/volumes.h"

#include "base/utility/log.h"
#include "outside/administration/services.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/text.h"
#include "platform/kernel/thread.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/queue.h"
#include "platform/window/window.h"
#include "storage/mount/mount.h"
#include "storage/optical/prompt_ids.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>

namespace lumaris::services {
namespace {

/// The mount manager also tells nothing of a request that its manager parks, so the list is read
/// this often besides, by the machine's date and time: a clock that stands still holds the look back.
constexpr i64 kWatchInterval = 10'000;
/// How often the watch looks at that clock.
constexpr std::chrono::milliseconds kWatchSlice{500};
constexpr size_t kOfflineRecordSize = 33;
constexpr size_t kChoiceRecordSize = 82;
constexpr size_t kLocationSize = 129;
constexpr size_t kLongestRequest = 256;
constexpr const char* kWatchSource = "QORNADMN";

enum class Route : u8 { ToManager = 1, KeepWaiting = 2, Cancel = 3 };

struct Entries {
    decltype(&MntQueryOfflineRequests) queryOffline = nullptr;
    decltype(&MntQueryDeviceManagers) queryManagers = nullptr;
    decltype(&MntRouteOfflineRequest) route = nullptr;
};

Entries entries;

struct Waiting {
    u16 mountId = 0;
    std::string volume;
    u32 number = 0;
    std::string since;
};

/// The watch's state: the requests that it has logged, and whether it was told to look now.
struct Watch {
    std::mutex lock;
    std::condition_variable told;
    bool lookNow = false;
    std::map<u16, Waiting> logged;
};

Watch watch;

/// The notify window, which owns the optical library's prompts.
std::atomic<u32> notifyWindow{0};

std::string numberText(u32 number)
{
    return formatText("%04X:%04X", number >> 16, number & 0xFFFF);
}

/// hours, minutes, seconds, hundredths, day, month, year: the time at which the request was made.
std::string timeText(Bytes time)
{
    ByteReader reader{time};
    const u8 hours = reader.readU8();
    const u8 minutes = reader.readU8();
    const u8 seconds = reader.readU8();
    reader.readU8();
    const u8 day = reader.readU8();
    const u8 month = reader.readU8();
    const u16 year = reader.readU16();
    return formatText("%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hours, minutes, seconds);
}

/// The requests that wait now, or the code of the failed call.
Code readWaiting(std::vector<Waiting>& waiting)
{
    u16 count = 0;
    u8* records = nullptr;
    LmsStatus status;
    if (const Code code = entries.queryOffline(&count, &records, &status); code != Code::Ok)
        return code;
    const kernel::SegmentPtr<u8> owned{records};
    for (u16 n = 0; n < count; ++n) {
        const Bytes record{records + n * kOfflineRecordSize, kOfflineRecordSize};
        const mount::Identity identity = mount::readIdentity(record.subspan(2, mount::kIdentitySize));
        waiting.push_back(
            {ByteReader{record}.readU16(), identity.name, identity.number, timeText(record.subspan(22, 11))});
    }
    return Code::Ok;
}

/// Logs each request that has started to wait since the last look.
void look()
{
    std::vector<Waiting> waiting;
    if (readWaiting(waiting) != Code::Ok)
        return;
    std::map<u16, Waiting> now;
    for (const Waiting& request : waiting) {
        now[request.mountId] = request;
        const auto known = watch.logged.find(request.mountId);
        if (known != watch.logged.end() && known->second.volume == request.volume &&
            known->second.since == request.since)
            continue;
        const std::string number = numberText(request.number);
        const std::string id = std::to_string(request.mountId);
        const char* inserts[] = {request.volume.c_str(), number.c_str(), request.since.c_str(), id.c_str()};
        const MsgInserts block{.usCount = 4, .ppInserts = inserts};
        LOGADMIN(toNumber(Code::VolumeWaitingMessage), kWatchSource, 1, &block);
    }
    watch.logged = std::move(now);
}

void watchWaitingRequests()
{
    for (;;) {
        {
            std::unique_lock guard{watch.lock};
            const i64 since = kernel::epochMilliseconds();
            const auto due = [since] {
                const i64 now = kernel::epochMilliseconds();
                return now >= since + kWatchInterval || now < since; // also when the clock was set back
            };
            while (!watch.lookNow && !due())
                watch.told.wait_for(guard, kWatchSlice);
            watch.lookNow = false;
        }
        look();
    }
}

win::Answer notifyProcedure(const win::Message& message)
{
    if (message.id == kOfflineRequestMessage) {
        const std::lock_guard guard{watch.lock};
        watch.lookNow = true;
        watch.told.notify_all();
        return {};
    }
    return win::defaultProc(message);
}

std::optional<u16> mountIdOf(std::string_view text)
{
    const auto id = parseNumber<u16>(text);
    return id && *id != 0 ? id : std::nullopt;
}

VolumeAnswer refusal(std::string_view what, Code code)
{
    return {false, std::string{what} + " (code " + std::to_string(toNumber(code)) + ")."};
}

VolumeAnswer listWaiting()
{
    std::vector<Waiting> waiting;
    if (const Code code = readWaiting(waiting); code != Code::Ok)
        return refusal("the waiting requests cannot be read", code);
    std::ostringstream text;
    text << "MOUNT ID  VOLUME       NUMBER     WAITING SINCE\n";
    for (const Waiting& request : waiting)
        text << formatText("%8u  %-12s %s  ", request.mountId, request.volume.c_str(),
                           numberText(request.number).c_str())
             << request.since << '\n';
    return {true, text.str()};
}

VolumeAnswer route(u16 mountId, Route action, u16 manager = 0)
{
    LmsStatus status;
    const Code code = entries.route(mountId, static_cast<u8>(action), manager, &status);
    if (code == Code::Cancelled && action != Route::Cancel)
        return {false, "request " + std::to_string(mountId) + " is no longer waiting."};
    if (isError(code))
        return refusal("request " + std::to_string(mountId) + " could not be routed", code);
    switch (action) {
    case Route::ToManager:
        return {true, "Request " + std::to_string(mountId) + " goes to device manager " +
                          std::to_string(manager) + "."};
    case Route::KeepWaiting:
        return {true, "Request " + std::to_string(mountId) + " waits on."};
    case Route::Cancel:
        break;
    }
    return {true, "Request " + std::to_string(mountId) + " is cancelled."};
}

/// Lists the managers that may take the request, which then waits on; or routes it at once when one of
/// them reaches its volume now.
VolumeAnswer listManagers(u16 mountId)
{
    std::array<u8, mount::kIdentitySize> identity{};
    std::array<char, kLocationSize> location{};
    u16 count = 0;
    u8* choices = nullptr;
    LmsStatus status;
    const Code code =
        entries.queryManagers(mountId, identity.data(), location.data(), &count, &choices, &status);
    const kernel::SegmentPtr<u8> owned{choices};
    if (code == Code::Cancelled)
        return {false, "request " + std::to_string(mountId) + " is no longer waiting."};
    if (isError(code))
        return refusal("the device managers of request " + std::to_string(mountId) + " cannot be listed",
                       code);
    if (!choices)
        return {true, "The volume has come: request " + std::to_string(mountId) + " is mounted.\n"};
    // A request that the call took up has no queue element: it must be routed, here back to waiting.
    if (const VolumeAnswer kept = route(mountId, Route::KeepWaiting); !kept.done)
        return kept;
    std::ostringstream text;
    text << "Volume " << mount::readIdentity(identity).name << " ("
         << numberText(mount::readIdentity(identity).number) << ")";
    if (location[0] != '\0')
        text << ", kept at " << location.data();
    text << ", can be mounted by:\n";
    for (u16 n = 0; n < count; ++n) {
        const u8* choice = choices + n * kChoiceRecordSize;
        text << formatText("%4u  ", ByteReader{Bytes{choice, 2}}.readU16())
             << reinterpret_cast<const char*>(choice + 2) << '\n';
    }
    return {true, text.str()};
}

namespace ids = optical::prompt;

/// The optical library's open prompt, or the box that says its volume is not in the chosen drive.
struct OpenPrompt {
    win::Window window;
    bool isRetryBox = false;
};

std::optional<OpenPrompt> openPrompt()
{
    const u32 owner = notifyWindow.load();
    if (owner == 0)
        return std::nullopt;
    for (const win::Window window : win::Window{win::kDesktop}.children()) {
        if (window.owner().handle() != owner)
            continue;
        if (window.id() == ids::kSeveralDrives || window.id() == ids::kOneDrive)
            return OpenPrompt{window, false};
        if (window.id() == ids::kRetryHelp)
            return OpenPrompt{window, true};
    }
    return std::nullopt;
}

constexpr const char* kNoPrompt = "no prompt of the optical library is open.";

VolumeAnswer showPrompt()
{
    const auto open = openPrompt();
    if (!open)
        return {false, kNoPrompt};
    std::ostringstream text;
    text << open->window.text() << '\n';
    if (open->isRetryBox) {
        text << "The volume is not in the chosen drive.\n"
             << "Answer with: lumaris admin volume answer inserted (to look again) | cancel (to see the "
                "request "
                "again)\n";
        return {true, text.str()};
    }
    const win::Window prompt = open->window;
    text << prompt.child(ids::kVolumeText).text() << '\n';
    if (prompt.id() == ids::kSeveralDrives) {
        const win::ListBox list{prompt.child(ids::kDriveList)};
        text << "Drives:";
        for (int item = 0; item < list.count(); ++item)
            text << ' ' << list.itemText(item) << (item == list.selected() ? " (chosen)" : "");
        text << '\n' << prompt.child(ids::kChosenDriveText).text() << '\n';
    } else {
        text << prompt.child(ids::kOnlyDriveText).text() << '\n';
    }
    text << "Answer with: lumaris admin volume answer inserted [DRIVE] | offline | cancel\n";
    return {true, text.str()};
}

/// Presses a button of the open prompt, or of its box, as the operator would.
VolumeAnswer answerPrompt(std::string_view choice, std::string_view drive)
{
    const auto open = openPrompt();
    if (!open)
        return {false, kNoPrompt};
    if (open->isRetryBox) {
        if (!drive.empty() || (choice != "inserted" && choice != "cancel"))
            return {false,
                    "the box that says the volume is not in its drive takes \"inserted\" or \"cancel\"."};
        open->window.post(win::msg::kCommand,
                          toNumber(choice == "inserted" ? win::BoxAnswer::Retry : win::BoxAnswer::Cancel));
        return {true, choice == "inserted" ? "Retry pressed." : "Cancel pressed: the request shows again."};
    }
    const win::Window prompt = open->window;
    if (choice == "offline" || choice == "cancel") {
        if (!drive.empty())
            return {false, "only \"inserted\" names a drive."};
        prompt.post(win::msg::kCommand, choice == "offline" ? ids::kLeaveWaiting : ids::kCancelRequest);
        return {true, choice == "offline" ? "Leave waiting pressed." : "Cancel request pressed."};
    }
    if (choice != "inserted")
        return {false, "answer with \"inserted [DRIVE]\", \"offline\" or \"cancel\"."};
    if (!drive.empty()) {
        if (prompt.id() == ids::kSeveralDrives) {
            const win::ListBox list{prompt.child(ids::kDriveList)};
            const int item = list.find(drive, win::Case::Ignored);
            if (item == win::ItemList::kNone)
                return {false, "the library has no drive " + std::string{drive} + "."};
            list.select(item);
        } else if (prompt.child(ids::kOnlyDriveText).text().find(upperAscii(drive)) == std::string::npos) {
            // The prompt of a library of one drive names it.
            return {false, "the library's one drive is not " + std::string{drive} + "."};
        }
    }
    prompt.post(win::msg::kCommand, ids::kInserted);
    return {true, "Inserted pressed."};
}

VolumeAnswer answer(std::string_view request)
{
    const auto words = splitText(request, ' ');
    const auto id = words.size() >= 2 ? mountIdOf(words[1]) : std::nullopt;
    if (words.size() == 1 && words[0] == "waiting")
        return listWaiting();
    if (words.size() == 2 && id && words[0] == "managers")
        return listManagers(*id);
    if (words.size() == 3 && id && words[0] == "route") {
        const auto manager = parseNumber<u16>(words[2]);
        if (!manager || *manager == 0)
            return {false, "a device manager is named by its number, from 1 on."};
        return route(*id, Route::ToManager, *manager);
    }
    if (words.size() == 2 && id && words[0] == "keep")
        return route(*id, Route::KeepWaiting);
    if (words.size() == 2 && id && words[0] == "cancel")
        return route(*id, Route::Cancel);
    if (words.size() == 1 && words[0] == "prompt")
        return showPrompt();
    if ((words.size() == 2 || words.size() == 3) && words[0] == "answer")
        return answerPrompt(words[1], words.size() == 3 ? words[2] : std::string_view{});
    return {false, "that is no request of \"lumaris admin volume\"."};
}

/// One client at a time: a line in, a flag and a text out.
void serveVolumePipe()
{
    auto pipe = kernel::Pipe::create(kVolumePipe, {.instanceLimit = 1});
    if (!pipe)
        return;
    for (;;) {
        if (kernel::failed(pipe->connect()))
            continue;
        std::array<u8, kLongestRequest> request{};
        const kernel::Transfer read = pipe->read(request);
        if (!kernel::failed(read.error)) {
            const VolumeAnswer given =
                answer(std::string_view{reinterpret_cast<const char*>(request.data()), read.count});
            std::string reply = (given.done ? "1" : "0") + given.text;
            pipe->write(Bytes{reinterpret_cast<const u8*>(reply.data()), reply.size()});
        }
        pipe->disconnect();
    }
}

} // namespace

u32 startNotifyWindow()
{
    std::promise<u32> made;
    auto window = made.get_future();
    const auto started = kernel::startDetachedThread([made = std::move(made)]() mutable {
        win::AnchorBlock anchor;
        win::MessageQueue queue;
        win::registerClass("QORNADMN.NOTIFY", {notifyProcedure});
        const win::Window notify = win::createWindow({.className = "QORNADMN.NOTIFY"});
        notifyWindow = notify.handle();
        made.set_value(notify.handle());
        if (notify)
            win::runMessageLoop();
    });
    return started ? window.get() : 0;
}

void serveWaitingRequests(const kernel::Module& library)
{
    entries.queryOffline =
        library.entry<decltype(MntQueryOfflineRequests)>("MntQueryOfflineRequests").valueOr(nullptr);
    entries.queryManagers =
        library.entry<decltype(MntQueryDeviceManagers)>("MntQueryDeviceManagers").valueOr(nullptr);
    entries.route =
        library.entry<decltype(MntRouteOfflineRequest)>("MntRouteOfflineRequest").valueOr(nullptr);
    if (!entries.queryOffline || !entries.queryManagers || !entries.route)
        return;
    for (void (*body)() : {watchWaitingRequests, serveVolumePipe}) {
        if (const auto started = kernel::startDetachedThread(body); !started)
            std::cerr << "QORNADMN: waiting volume requests cannot be served: "
                      << kernel::describe(started.error()) << '\n';
    }
}

} // namespace lumaris::services
