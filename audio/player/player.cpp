/*
 * Plays an annotation, or records a new one, behind a small dialog that shows the seconds and has
 * a stop button. Both ways open the file, prepare and start the control block, and stay in the
 * dialog until it ends; then they stop the block, release it and close the file, in that order.
 * While the dialog is up, its timer drives the transfers and watches the block's state. The dialog
 * procedures reach the player through one global pointer, so one dialog can be served at a time.
 */
#include "audio/player/player.h"

#include "audio/engine/adapter_access.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file.h"
#include "platform/window/controls.h"

#include <chrono>
#include <cstdio>

namespace lumaris::audio {
namespace {

constexpr std::string_view kAnnotationExtension = "._AU";
constexpr u16 kPlayRequests = kRequestRamp | kRequestMix;
constexpr u16 kHalfLevel = 50;
constexpr u32 kRefillBelow = 100;
constexpr u32 kTicksPerSecond = 10;
constexpr std::chrono::milliseconds kTick{100};
constexpr kernel::Milliseconds kStopPoll = 10;
constexpr u8 kMicrophone = 3;
// The largest number that the eight digits of kUniqueFormat hold, so generated names keep one
// length.
constexpr u32 kLargestCounter = 99'999'999;
constexpr std::string_view kUniqueFormat = "%s%08lu.%s";
constexpr std::string_view kUniqueExtension = "_A_";
constexpr size_t kNameRoom = 260;

// What differs between the two dialogs; dialogProcedure() serves both. A block state other than
// `running` ends the dialog.
struct DialogKind {
    win::WindowId seconds;
    win::WindowId stop;
    BlockState running;
};
constexpr DialogKind kPlaying{kPlaySeconds, kPlayStop, BlockState::Playing};
constexpr DialogKind kRecording{kRecordSeconds, kRecordStop, BlockState::Recording};

/// The record that the dialog procedures serve: the program has one.
PlayerBlock* gPlayer = nullptr;

void useAdapter(AudioControlBlock& block)
{
    AdapterInfo info;
    // When detection fails, the block keeps the interrupt level and port it had.
    if (AudDetectAdapter(info) == 0) {
        block.interruptLevel = static_cast<u8>(info.interruptLevel);
        block.portBase = info.portBase;
    }
}

/// A transfer when less than a block is left in the host ring.
bool refillFailed(AudioControlBlock& block)
{
    if (block.bufferedTime > kRefillBelow)
        return false;
    // Replaces the requests left from the start or an earlier update, so this call asks for a
    // transfer alone. Busy and a full event queue do not count as failures: the dialog stays open,
    // and a later tick can ask again.
    block.requests = kRequestTransfer;
    block.transferLimit = 0;
    const u16 result = AudUpdate(block);
    return result != 0 && result != toNumber(AudioCode::Busy) &&
           result != toNumber(AudioCode::EventQueueFull);
}

// Ends the dialog with 0 for the stop button and with 1 for a missing timer, a failed transfer or
// a block that left its running state. recordAnnotation() relies on the 0 to tell that the user
// stopped.
win::Answer dialogProcedure(const win::Message& message, const DialogKind& kind)
{
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog:
        gPlayer->ticks = 0;
        if (dialog.startTimer(kTickTimer, kTick))
            dialog.child(kind.seconds).setText("0");
        else
            dialog.end(1);
        return {};
    case win::msg::kTimer: {
        if (message.first.value() != kTickTimer)
            break;
        // Takes the count before the increment, so the first tick shows "0" and the eleventh, with
        // before = 10, shows "1". The ticks between leave the text alone.
        const u32 before = gPlayer->ticks++;
        if (before % kTicksPerSecond == 0) {
            char seconds[16];
            std::snprintf(seconds, sizeof seconds, "%ld", static_cast<long>(before / kTicksPerSecond));
            dialog.child(kind.seconds).setText(seconds);
        }
        // The transfer is tried first, so the state is judged as it stands after the update.
        if (refillFailed(gPlayer->control) || gPlayer->control.state != kind.running)
            dialog.end(1);
        return {};
    }
    case win::msg::kCommand:
        if (message.first.value() == kind.stop) {
            dialog.end(0);
            return {};
        }
        break;
    default:
        break;
    }
    return win::defaultDialogProc(message);
}

/// Stops a block that still runs with a marker at nothing, and waits for its end.
void stopRunning(AudioControlBlock& block)
{
    // Lets callers come here on every path, even after a failed open or start, when there may be
    // nothing to stop.
    if (block.state == BlockState::Idle)
        return;
    block.requests = kRequestMarker;
    block.markerTime = 0;
    block.eventOptions = kEventMarkerWaits;
    static_cast<void>(AudUpdate(block));
    // The loop only sleeps and looks, so the change to Idle has to come from elsewhere. Waiting
    // matters because the callers release the block and close its file next.
    while (block.state != BlockState::Idle)
        kernel::sleep(kStopPoll);
}

// Releases before closing, because control.file points at the object that player.file owns. Each
// flag is cleared after use, so a second call does nothing.
void releaseAndClose(PlayerBlock& player)
{
    if (player.prepared)
        static_cast<void>(AudRelease(player.control));
    player.prepared = false;
    // Closing deletes both files of an annotation that was never written, so a recording that was
    // not saved disappears here.
    if (player.fileOpened)
        static_cast<void>(AudCloseFile(std::move(player.file)));
    player.fileOpened = false;
}

int runDialog(PlayerBlock& player, win::ResourceId id, win::WindowProc procedure)
{
    // Must be set before the dialog starts, since the init message already writes through it.
    gPlayer = &player;
    return win::runDialog({.resources = &playerResources(),
                           .id = id,
                           .procedure = procedure,
                           .owner = win::kDesktop,
                           .parent = win::kDesktop,
                           .data = &player});
}

/// A name of the root of drive C: that no file has yet; the file stays as the number's reservation.
std::optional<std::string> uniqueName(const std::string& prefix, u16& code)
{
    // Prefix "REC" and counter 12 give "C:\REC00000012._A_". The search starts at 0 on each call
    // and takes the first free number.
    for (unsigned long counter = 0; counter <= kLargestCounter; ++counter) {
        char name[kNameRoom];
        const int length = std::snprintf(name, sizeof name, kUniqueFormat.data(), ("C:\\" + prefix).c_str(),
                                         counter, kUniqueExtension.data());
        // A result of the buffer's size or more means the name was cut. Drive, digits and
        // extension take 15 characters, so a prefix of 244 still fits and one of 245 is refused.
        if (length < 0 || static_cast<size_t>(length) >= sizeof name) {
            code = 0xFFFF;
            return std::nullopt;
        }
        // CreateNew tests and creates in one step, so two recorders cannot both take the same
        // number.
        auto created = kernel::File::open(
            name, {kernel::Access::ReadWrite, kernel::Disposition::CreateNew, kernel::Deny::All});
        if (created)
            return std::string{name};
        // Only a taken name moves on to the next number; any other error ends the search and is
        // handed back.
        if (created.error() != kernel::Error::AlreadyExists) {
            code = toNumber(created.error());
            return std::nullopt;
        }
    }
    code = 0xFFFF;
    return std::nullopt;
}

} // namespace

// Each step runs only if those before it gave 0, so the result is the first failure up to the
// start. How the dialog ended is not part of it. Stopping and closing run on every path.
u16 playAnnotation(PlayerBlock& player, const std::string& base)
{
    // The base comes without its extension: "TALK" opens "TALK._AU".
    u16 result = toNumber(AudOpenFile(base + std::string{kAnnotationExtension}, toNumber(OpenKind::Existing),
                                      toNumber(SizeKind::AsStored), 0, player.file));
    player.fileOpened = result == 0;
    AudioControlBlock& block = player.control;
    if (result == 0) {
        block.channel = 1;
        block.operation = Operation::Play;
        block.requests = kPlayRequests;
        block.rampLevel = kHalfLevel;
        block.mixLevel = kHalfLevel;
        block.file = player.file.get();
        useAdapter(block);
        result = AudPrepare(block);
        player.prepared = result == 0;
    }
    if (result == 0)
        result = AudStart(block);
    if (result == 0)
        runDialog(player, kPlayDialog, FNWPPLAYDIALOG);
    stopRunning(block);
    releaseAndClose(player);
    return result;
}

u16 recordAnnotation(PlayerBlock& player, const std::string& prefix)
{
    u16 result = 0;
    auto name = uniqueName(prefix, result);
    if (!name)
        return result;
    // Turns "._A_" into "._AU", so the annotation is a file of its own beside the reservation. By
    // dataFileName(), its data file then ends in "._AD".
    name->back() = 'U';
    result = toNumber(AudOpenFile(*name, toNumber(OpenKind::Create), toNumber(SizeKind::Standard),
                                  kWithLevels, player.file));
    player.fileOpened = result == 0;
    AudioControlBlock& block = player.control;
    if (result == 0) {
        block.channel = 0;
        block.operation = Operation::Record;
        block.qualityWanted = 1;
        block.inputSelection = kMicrophone;
        block.file = player.file.get();
        useAdapter(block);
        result = AudPrepare(block);
        player.prepared = result == 0;
    }
    if (result == 0)
        result = AudStart(block);
    // Stays false when the dialog never ran.
    bool byButton = false;
    if (result == 0)
        byButton = runDialog(player, kRecordDialog, FNWPRECDIALOG) == 0;
    // Comes before error and saveMask are read, so both are taken from a block that has come to
    // rest.
    stopRunning(block);
    // A recording that filled its index ended normally, and is kept as one stopped by the button.
    const u16 error = block.error;
    // A stop by the button saves whatever the block's error says; a recording that ended by itself
    // is saved only without an error or with a full index.
    if (player.fileOpened && result == 0 &&
        (byButton || error == 0 || error == toNumber(AudioCode::IndexFull)))
        result = toNumber(AudSaveFile(*player.file, block.saveMask));
    // Has to follow the save, because closing an annotation that was never written deletes it.
    releaseAndClose(player);
    return result;
}

// A window procedure receives only the message, so each dialog needs its own function to bind its
// DialogKind.
win::Answer FNWPPLAYDIALOG(const win::Message& message)
{
    return dialogProcedure(message, kPlaying);
}

win::Answer FNWPRECDIALOG(const win::Message& message)
{
    return dialogProcedure(message, kRecording);
}

const win::Resources& playerResources()
{
    // Built once, on the first call, and never deleted, so the address that runDialog() passes on
    // stays valid until the program ends.
    static const win::Resources* const resources = [] {
        auto* made = new win::Resources;
        // The "Text" in the seconds field is a placeholder that the init message replaces with
        // "0".
        made->addDialog(
            kPlayDialog, "AUDIO PLAYING",
            win::layout::column(
                {win::layout::row({win::layout::label("Playing Time", kPlayLabel),
                                   win::layout::value(kPlaySeconds, "Text")}),
                 win::layout::buttons({win::layout::button(kPlayStop, "Stop Playing").asDefault()})}));
        made->addDialog(
            kRecordDialog, "AUDIO RECORDING",
            win::layout::column(
                {win::layout::row({win::layout::label("Recording Time", kRecordLabel),
                                   win::layout::value(kRecordSeconds)}),
                 win::layout::buttons({win::layout::button(kRecordStop, "Stop Recording").asDefault()})}));
        return made;
    }();
    return *resources;
}

} // namespace lumaris::audio
