// The eight option bits of a query form: kept per user, changed in the options dialog, and turned into the
// item kind, the states and the range of a search.
#include "desktop/browsers/query_block.h"
#include "desktop/browsers/query_ids.h"
#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/window_calls.h"
#include "platform/window/controls.h"
#include "platform/window/events.h"

#include <array>

namespace lumaris::query {
namespace {

// Item kind
constexpr u16 kDocuments = 0x01;
constexpr u16 kFolders = 0x02;
// Workflow states
constexpr u16 kInWorkflow = 0x04;
constexpr u16 kNeverStarted = 0x08;
constexpr u16 kRemoved = 0x10;
constexpr u16 kCompleted = 0x20;
// Range
constexpr u16 kActive = 0x40;
constexpr u16 kSuspended = 0x80;

// The three sets of bits together, 0x03, 0x3C and 0xC0.
constexpr u16 kAllOptions = 0xFF;

// One check box of the dialog, the bit that a click on it flips, and the index in kGroups of the
// group to which the bit belongs.
struct OptionBox {
    win::WindowId id;
    u16 bit;
    size_t group;
};

// The dialog procedure sets the boxes from this table and finds a clicked box in it by id. A box
// that is missing here would show no state, and its clicks would go to the default procedure.
constexpr std::array<OptionBox, 8> kBoxes{{
    {kFirstOptionBox, kDocuments, 0},
    {kFirstOptionBox + 1, kFolders, 0},
    {kFirstOptionBox + 2, kInWorkflow, 1},
    {kFirstOptionBox + 3, kNeverStarted, 1},
    {kFirstOptionBox + 4, kRemoved, 1},
    {kFirstOptionBox + 5, kCompleted, 1},
    {kActiveBox, kActive, 2},
    {kSuspendedBox, kSuspended, 2},
}};

// The masks by which the dialog splits the options, indexed by OptionBox::group. They do not
// overlap, so the parts can be put together again with a plain or.
constexpr std::array<u16, 3> kGroups{
    kDocuments | kFolders, kInWorkflow | kNeverStarted | kRemoved | kCompleted, kActive | kSuspended};

u16 defaultOptions(QueryFormKind kind)
{
    // A folder search starts with 0xFE, everything but documents. The cast is needed because ~
    // widens its operand to int.
    return kind == QueryFormKind::FileRoom ? kAllOptions : static_cast<u16>(kAllOptions & ~kDocuments);
}

// Folder searches of a user share one key, so the form number counts only for the file room. That
// is why the options dialog may pass 0 for it.
profile::Path optionsKey(QueryFormKind kind, u16 formNumber)
{
    if (kind == QueryFormKind::FolderSearch)
        return profile::Name::FolderQueryOptions;
    // Form 3 of the file room has the suffix "_3".
    return {profile::Name::QueryOptions, "_" + std::to_string(formNumber)};
}

// The dialog works on a copy of the option bits, one part for each group. The block changes only
// with OK, so Cancel has nothing to undo.
struct DialogData {
    QueryFormBlock* block = nullptr;
    std::array<u16, 3> groups{};
};

// The dialog's word 0 owns the DialogData from the end of kInitDialog until kDestroy. Outside that
// time data is null, so the control and command cases test it before use.
win::Answer optionsDialogProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    auto* data = dialog.data<DialogData>(0);
    switch (message.id) {
    case win::msg::kInitDialog: {
        const WaitPointer wait;
        QueryFormBlock* block = message.second.as<QueryFormBlock*>();
        auto owned = std::make_unique<DialogData>(DialogData{block});
        // Options of 0xFE become the parts 0x02, 0x3C and 0xC0.
        for (size_t g = 0; g < kGroups.size(); ++g)
            owned->groups[g] = block->usOptions & kGroups[g];
        dialog.child(kOptionsTitle).setText(block->formFrame().text());
        const bool fileRoom = block->usFormKind == QueryFormKind::FileRoom;
        // A folder search shows the boxes for documents and folders but disables them, so its item
        // kind cannot be changed here.
        for (const OptionBox& box : kBoxes) {
            win::Button{dialog.child(box.id)}.setChecked((block->usOptions & box.bit) != 0);
            if (box.group == 0)
                dialog.child(box.id).enable(fileRoom);
        }
        // The focus goes to the first box that is enabled: 11322 for the file room, 11324 for a
        // folder search.
        dialog.child(fileRoom ? kFirstOptionBox : kFirstOptionBox + 2).setFocus();
        // Until the word is set, owned still has the data and frees it on the way out; release
        // must therefore come after this test.
        if (!dialog.setWord(0, owned.get())) {
            ErrorLog{fn::kOptionsDialog}.failure(3, called::kSetDialogWord);
            dialog.end(1);
            return 1;
        }
        owned.release(); // The dialog frees it when it goes.
        // Over the session window that it runs for, wherever the form stands on the screen.
        LibPositionDialog(dialog.owner(), dialog, DialogPlace::Centered);
        return 1;
    }
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        const auto box = std::ranges::find(kBoxes, event.id, &OptionBox::id);
        if (!data || box == kBoxes.end() || event.notice != win::Notice::Clicked)
            return win::defaultDialogProc(message);
        // With 0x02 in group 0, a click on Folders leaves 0, and a click on Documents makes it
        // 0x03.
        data->groups[box->group] ^= box->bit;
        // A group with no bit left disables OK, because a search needs a choice from each:
        // filterOf would take an empty kind group for folders and an empty range group for any
        // range.
        dialog.child(kOptionsOk).enable(std::ranges::all_of(data->groups, [](u16 g) { return g != 0; }));
        return 0;
    }
    case win::msg::kCommand:
        if (!data)
            return win::defaultDialogProc(message);
        if (win::CommandEvent::from(message).id == kOptionsOk) {
            data->block->usOptions = data->groups[0] | data->groups[1] | data->groups[2];
            // A folder search stores its options at once. Those of a file room form change only in
            // its block here, as storing them takes a form number. If the write fails it is
            // logged, and the new options still hold for this form.
            if (data->block->usFormKind == QueryFormKind::FolderSearch) {
                ErrorLog log{fn::kOptionsDialog};
                if (!writeOptions(*data->block, 0, log.chain()))
                    log.failure(51, fn::kWriteOptions);
            }
            dialog.end(kOptionsOk);
            return 0;
        }
        // Any command other than OK ends the dialog with the block untouched.
        dialog.end(kOptionsCancel);
        return 0;
    case win::msg::kKey: {
        // While OK is disabled, Tab leaves the last box for Cancel, and Back-tab comes back to it.
        const win::KeyEvent key = win::KeyEvent::from(message);
        if (key.pressed() != win::Key::Tab && key.pressed() != win::Key::Backtab)
            return win::defaultDialogProc(message);
        // Tab has to start from a box that can take the focus, so the disabled kind boxes of a
        // folder search are passed over.
        const win::WindowId first =
            dialog.child(kFirstOptionBox).isEnabled() ? kFirstOptionBox : kFirstOptionBox + 2;
        if (LibDlgTabKeys(dialog, key, kOptionsOk, kOptionsCancel, first, kSuspendedBox))
            return 0;
        return win::defaultDialogProc(message);
    }
    case win::msg::kClose:
        // Closing takes the same way out as the Cancel button.
        dialog.post(win::msg::kCommand, kOptionsCancel);
        return 0;
    case win::msg::kDestroy:
        // Deleting null does no harm if the data was never attached. The word is emptied
        // afterwards, so that a later message does not find the freed data.
        delete data;
        dialog.setWord(0, {});
        return win::defaultDialogProc(message);
    default:
        return win::defaultDialogProc(message);
    }
}

} // namespace

// The default of the form's kind is set first and stays if the profile gives no number. The answer
// is true in both cases; what went wrong while reading is left in the chain.
bool readOptions(QueryFormBlock& block, ErrorChain* chain)
{
    block.usOptions = defaultOptions(block.usFormKind);
    const std::optional<u16> stored =
        profile::readNumber(profile::preferencesSection(block.classBlock.usUserNumber),
                            optionsKey(block.usFormKind, block.usFormNumber), chain);
    if (stored)
        block.usOptions = *stored;
    return true;
}

// The number is given apart from the block, so the options of one form can be stored under
// another: form 1 saved with 2 goes to the key with "_2", and its own stored options stay as they
// were.
bool writeOptions(const QueryFormBlock& block, u16 formNumber, ErrorChain* chain)
{
    return profile::write(profile::preferencesSection(block.classBlock.usUserNumber),
                          optionsKey(block.usFormKind, formNumber), block.usOptions, chain);
}

// Options of 0xFF give any kind, all four states and any range. 0x46 gives folders that are in a
// workflow and active: 0x02, 0x04 and 0x40.
oim::Filter filterOf(u16 options)
{
    oim::Filter filter;
    const bool documents = (options & kDocuments) != 0;
    const bool folders = (options & kFolders) != 0;
    // Folders are also the outcome when neither kind bit is set.
    filter.usKind = documents && folders ? oim::KindFilter::Any
                    : documents          ? oim::KindFilter::Documents
                                         : oim::KindFilter::Folders;
    if (options & kInWorkflow)
        filter.fsStates |= oim::stateBit(oim::WorkflowState::InWorkflow);
    if (options & kNeverStarted)
        filter.fsStates |= oim::stateBit(oim::WorkflowState::NeverStarted);
    if (options & kRemoved)
        filter.fsStates |= oim::stateBit(oim::WorkflowState::Removed);
    if (options & kCompleted)
        filter.fsStates |= oim::stateBit(oim::WorkflowState::Completed);
    const bool active = (options & kActive) != 0;
    const bool suspended = (options & kSuspended) != 0;
    // Both bits or neither mean no limit on the range; only a single bit narrows it.
    filter.usRange = active == suspended ? oim::RangeFilter::Any
                     : active            ? oim::RangeFilter::Active
                                         : oim::RangeFilter::Suspended;
    return filter;
}

// The block goes to kInitDialog as the creation parameter, and the dialog keeps a pointer to it,
// so it must live until this returns. The result is the id of the button that ended the dialog,
// unless the dialog could not be set up.
int runOptionsDialog(QueryFormBlock& block)
{
    return runDesktopDialog(kOptionsDialog, optionsDialogProc, block.hwndSession, &block);
}

} // namespace lumaris::query

// The procedure itself is in an unnamed namespace; this gives it a name with C linkage.
extern "C" lumaris::win::Answer lumaris::OPTIONSDLGPROC(const win::Message& message)
{
    return query::optionsDialogProc(message);
}
