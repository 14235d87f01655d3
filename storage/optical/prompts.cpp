// The prompt for a volume that is in no drive, the box that says that it is not in the chosen drive, and
// the help of both. The texts and dialogs come from QORNRES, the help panels from the help library.
#include "storage/optical/prompts.h"

#include "base/utility/call.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/events.h"
#include "platform/window/queue.h"
#include "platform/window/system.h"
#include "storage/optical/prompt_ids.h"
#include "storage/optical/volumes.h"

#include <algorithm>
#include <atomic>

namespace lumaris::optical {
namespace {

namespace ids = prompt;

constexpr Routine kInitHelp{"ZEL 4410 InitHelpManager"};
constexpr Routine kPopUp{"ZEL 4410 EUI_Pop_Up", tracedAsInternal(TraceClass::OpticalLibrary, 16200)};
constexpr Routine kPopUpAgain{"ZEL 4410 EUI_Pop_Up_Again",
                              tracedAsInternal(TraceClass::OpticalLibrary, 16201)};
constexpr Routine kLogError{"ZEL 4410 EUILogError", tracedAsInternal(TraceClass::OpticalLibrary, 16202)};
constexpr const char* kHelpManager = "Corix Help Manager";

/// The manager's own message to its prompt, among the numbers that belong to programs.
constexpr win::MessageId kCancelMessage = win::msg::kUser + ids::kCancelPrompt;
constexpr u16 kCloseItem = toNumber(win::SystemCommand::Close);

/// The open prompt and the open retry box, for the threads that end them.
std::atomic<u32> openPrompt{0};
std::atomic<u32> openRetryBox{0};

/// Logs a failed call of the window layer: a missing resource as such, anything else as a failure.
Code logWindowFailure(const char* called)
{
    Call call{kLogError, nullptr};
    const win::Error error = win::lastError();
    const Code code = error == win::Error::NoSuchResource ? Code::ResourceMissing : Code::SystemFailure;
    return call.fail(code, Site{1}, {called, static_cast<u32>(error)});
}

/// A string of the module within its longest length, with its inserts.
std::optional<std::string> text(const win::Resources& resources, u16 id,
                                const std::vector<std::string>& inserts)
{
    const auto found = resources.string(id);
    if (!found)
        return std::nullopt;
    const auto limit = std::find_if(std::begin(ids::kLimits), std::end(ids::kLimits),
                                    [&](const ids::StringLimit& l) { return l.id == id; });
    std::string_view read = *found;
    if (limit != std::end(ids::kLimits) && limit->longest != 0)
        read = read.substr(0, limit->longest);
    return kernel::fillInserts(read, inserts);
}

struct Prompting {
    const Wanted& wanted;
    const win::Resources& resources;
    const win::HelpInstance& help;
    const std::function<bool()>& withdrawn;
    u16 drive = 0;
    std::string noHelpTitle;
    std::string noHelpText;
};

/// The prompt that this thread shows; one at a time, since it is modal.
thread_local Prompting* prompting = nullptr;

bool setText(win::Window dialog, u16 control, const std::optional<std::string>& value)
{
    return value && dialog.child(control).setText(*value);
}

bool showChosenDrive(win::Window dialog, const Prompting& state)
{
    const std::string& drive = state.wanted.drives.at(state.drive);
    return setText(dialog, ids::kChosenDriveText, text(state.resources, ids::kChooseDrive, {drive}));
}

/// Fills the prompt; false, with the failure logged, when a step fails.
bool fill(win::Dialog dialog, Prompting& state)
{
    Call call{kPopUp, nullptr};
    if (state.help) {
        if (!state.help.attach(dialog))
            return logWindowFailure("WinAssociateHelpInstance"), false;
    } else {
        const auto title = text(state.resources, ids::kNoHelpTitle, {});
        const auto noHelp = text(state.resources, ids::kNoHelpText, {});
        if (!title || !noHelp)
            return logWindowFailure("WinLoadString"), false;
        state.noHelpTitle = *title;
        state.noHelpText = *noHelp;
    }
    dialog.systemMenu().enableItem(kCloseItem, false);
    const Wanted& wanted = state.wanted;
    if (wanted.drives.size() > 1) {
        const win::ListBox list{dialog.child(ids::kDriveList)};
        for (const std::string& drive : wanted.drives) {
            if (list.insert(drive) == win::ItemList::kNone)
                return logWindowFailure("LM_INSERTITEM"), false;
        }
        if (!showChosenDrive(dialog, state))
            return logWindowFailure("WinSetDlgItemText"), false;
        list.select(0);
    } else {
        const std::string drive = wanted.drives.empty() ? std::string{} : wanted.drives[0];
        if (!setText(dialog, ids::kOnlyDriveText, text(state.resources, ids::kOnlyDrive, {drive})))
            return logWindowFailure("WinSetDlgItemText"), false;
    }
    if (!setText(dialog, ids::kVolumeText, volumeText(state.resources, wanted)))
        return logWindowFailure("WinSetDlgItemText"), false;
    call.succeed();
    return true;
}

void driveSelected(win::Window dialog, Prompting& state)
{
    const int selected = win::ListBox{dialog.child(ids::kDriveList)}.selected();
    if (selected < 0 || static_cast<size_t>(selected) >= state.wanted.drives.size())
        return;
    state.drive = static_cast<u16>(selected);
    if (!showChosenDrive(dialog, state))
        logWindowFailure("WinSetDlgItemText");
}

/// Without a Help button: there is no help to show, and its press would only open this box again.
void showNoHelp(win::Window dialog, const Prompting& state)
{
    (void)win::messageBox({.owner = dialog,
                           .title = state.noHelpTitle,
                           .text = state.noHelpText,
                           .style = win::box::kOk | win::box::kWarning | win::box::kMovable,
                           .id = ids::kNoHelpHelp});
}

/// A panel that the help library lacks ends the prompt, as any failure of help does.
void helpFailed(win::Dialog dialog, u16 panel)
{
    Call call{kPopUp, nullptr};
    call.fail(Code::ResourceMissing, Site{2}, {kHelpManager, panel});
    dialog.end(win::kDialogFailed);
}

win::Answer promptProcedure(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    if (prompting == nullptr)
        return win::defaultDialogProc(message);
    Prompting& state = *prompting;
    switch (message.id) {
    case win::msg::kInitDialog:
        openPrompt = dialog.handle();
        // A request withdrawn before the prompt opened gets no notice, since none was open.
        if (state.withdrawn())
            dialog.end(ids::kCancelRequest);
        else if (!fill(dialog, state))
            dialog.end(win::kDialogFailed);
        return {};
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        if (event.id == ids::kDriveList && event.notice == win::Notice::Selected)
            driveSelected(dialog, state);
        return {};
    }
    case win::msg::kCommand:
        switch (win::CommandEvent::from(message).id) {
        case ids::kInserted:
            driveSelected(dialog, state);
            dialog.end(ids::kInserted);
            return {};
        case ids::kLeaveWaiting:
            dialog.end(ids::kLeaveWaiting);
            return {};
        case ids::kCancelRequest:
        case win::kDialogCancel:
            dialog.end(ids::kCancelRequest);
            return {};
        default:
            return {};
        }
    case kCancelMessage:
    case win::msg::kClose:
        if (message.id == win::msg::kClose || state.withdrawn())
            dialog.end(ids::kCancelRequest);
        return {};
    case win::msg::kHelp:
        if (!state.help) {
            showNoHelp(dialog, state);
            return {};
        }
        return win::defaultDialogProc(message);
    case win::msg::kHelpError:
        helpFailed(dialog, message.first.low());
        return {};
    case win::msg::kQueryKeysHelp:
        return win::Answer{ids::kKeysHelp};
    case win::msg::kDestroy: {
        u32 mine = dialog.handle();
        openPrompt.compare_exchange_strong(mine, 0);
        return win::defaultDialogProc(message);
    }
    default:
        return win::defaultDialogProc(message);
    }
}

/// Marks the box of this thread that is about to open, so that another thread can find it.
void noteRetryBox(bool open)
{
    openRetryBox = open ? win::AnchorBlock{}.handle() : 0;
}

} // namespace

std::string volumeText(const win::Resources& resources, const Wanted& wanted)
{
    const auto filled = wanted.number == 0 ? text(resources, ids::kVolumeWithoutNumber, {wanted.volume})
                                           : text(resources, ids::kVolumeWithNumber,
                                                  {wanted.volume, numberText(wanted.number)});
    return filled.value_or(std::string{});
}

Operator::Operator()
{
    Call call{kInitHelp, nullptr};
    using ResourcesEntry = const win::Resources*();
    const auto module = kernel::Module::load(ids::kResourceModule);
    const auto entry = module ? module->entry<ResourcesEntry>(ids::kResourcesEntry)
                              : kernel::Result<ResourcesEntry*>{module.error()};
    if (!entry || (resources_ = (*entry)()) == nullptr) {
        call.log(Code::SystemFailure, Site{1}, {"DosLoadModule", entry ? kernel::Error::None : entry.error()},
                 {ids::kResourceModule});
        return;
    }
    const auto title = resources_->string(ids::kHelpTitle);
    const auto library = kernel::searchPath(kernel::kDataPathVariable, ids::kHelpLibrary);
    const auto contents =
        library ? kernel::readWholeFile(*library) : kernel::Result<std::string>{library.error()};
    if (title && contents) {
        helpPanels_ = std::make_unique<win::Resources>();
        win::addHelpLibrary(*helpPanels_, *contents);
        helpTitle_ = *title;
    }
    // Whether an instance can be made at all is known only by making one.
    const win::HelpInstance trial =
        helpPanels_ ? win::HelpInstance::create(*helpPanels_, helpTitle_) : win::HelpInstance{};
    if (trial)
        trial.destroy();
    else {
        helpPanels_.reset();
        call.log(Code::NoHelpInstance, Site{2}, {"WinCreateHelpInstance"}, {ids::kHelpLibrary});
    }
}

PromptAnswer Operator::ask(const Wanted& wanted, u32 owner, const std::function<bool()>& withdrawn)
{
    if (resources_ == nullptr)
        return {Choice::Failed};
    const win::HelpInstance help =
        helpPanels_ ? win::HelpInstance::create(*helpPanels_, helpTitle_) : win::HelpInstance{};
    Prompting state{wanted, *resources_, help, withdrawn};
    prompting = &state;
    const int result = win::runDialog({.resources = resources_,
                                       .id = wanted.drives.size() > 1 ? ids::kSeveralDrives : ids::kOneDrive,
                                       .procedure = promptProcedure,
                                       .owner = win::Window{owner}});
    prompting = nullptr;
    if (help)
        help.destroy();
    switch (result) {
    case ids::kInserted:
        return {Choice::Inserted, state.drive};
    case ids::kLeaveWaiting:
        return {Choice::LeaveWaiting};
    case ids::kCancelRequest:
        return {Choice::Cancel};
    default:
        return {Choice::Failed};
    }
}

Again Operator::askAgain(const Wanted& wanted, u16 drive, u32 owner)
{
    Call call{kPopUpAgain, nullptr};
    if (resources_ == nullptr)
        return Again::Failed;
    const std::string driveText = drive < wanted.drives.size() ? wanted.drives[drive] : std::string{};
    const auto title = text(*resources_, ids::kRetryTitle, {});
    const auto said =
        wanted.number == 0
            ? text(*resources_, ids::kRetryWithoutNumber, {wanted.volume, driveText})
            : text(*resources_, ids::kRetryWithNumber, {wanted.volume, numberText(wanted.number), driveText});
    if (!title || !said) {
        call.fail(Code::ResourceMissing, Site{1}, {"WinLoadString", 4106});
        return Again::Failed;
    }
    win::alarm(win::Alarm::Error);
    // The owner, the mount manager's window, has no help of ours: the box takes an instance of its own, and
    // without the help library no Help button that would lead nowhere.
    const win::HelpInstance help =
        helpPanels_ ? win::HelpInstance::create(*helpPanels_, helpTitle_) : win::HelpInstance{};
    noteRetryBox(true);
    const win::BoxAnswer answer = win::messageBox({.owner = win::Window{owner},
                                                   .title = *title,
                                                   .text = *said,
                                                   .style = win::box::kRetryCancel | win::box::kError |
                                                            win::box::kMovable | (help ? win::box::kHelp : 0),
                                                   .id = ids::kRetryHelp,
                                                   .help = help});
    noteRetryBox(false);
    if (help)
        help.destroy();
    return answer == win::BoxAnswer::Retry ? Again::Retry : Again::Cancel;
}

void cancelOpenPrompt()
{
    if (const u32 open = openPrompt.load())
        win::Window{open}.post(kCancelMessage);
}

void cancelOpenRetryBox()
{
    const u32 thread = openRetryBox.load();
    if (thread == 0)
        return;
    for (const win::Window window : win::Window{win::kDesktop}.children()) {
        if (window.id() == ids::kRetryHelp && win::anchorBlockOf(window) == thread)
            window.post(win::msg::kCommand, toNumber(win::BoxAnswer::Cancel));
    }
}

} // namespace lumaris::optical
