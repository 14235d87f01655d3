// What the work-in-process dialogs share: reading and setting their controls, the common end of their
// procedures, and the lists of workbaskets and workflows that they choose from. For the dialog's thread.
#pragma once

#include "desktop/wip/process_block.h"
#include "platform/window/dialog.h"

#include <optional>

namespace lumaris::wip::dialogparts {

inline constexpr u32 kInputBox = win::box::kInformation;
inline constexpr int kPriorityChars = 3;
inline constexpr u32 kLowestPriority = 1;
inline constexpr u32 kHighestPriority = oim::kHighestPriority;

/// A dialog's go and cancel buttons.
struct Ids {
    u16 ok;
    u16 cancel;
};

ProcessBlock* blockIn(win::Window dialog);
win::Window control(win::Window dialog, u16 id);
bool hasText(win::Window dialog, u16 id);
bool isChecked(win::Window dialog, u16 id);
void check(win::Window dialog, u16 id, bool checked);
void enable(win::Window dialog, u16 id, bool enabled);
/// Stores the block; false when the dialog should end.
bool storeBlock(win::Window dialog, const win::Message& message, StringId function);
void applyCheckIn(win::Window dialog, u16 id, const ProcessBlock& block);
void showIcon(win::Window dialog, u16 id);
void place(win::Window dialog);
/// Go is enabled while the combination box has some text.
void comboOkRule(win::Window dialog, u16 combo, u16 ok);

/// The common end of the messages that a dialog does not handle itself: close and Escape cancel.
win::Answer common(const win::Message& message, Ids ids);
/// Tab and Back-tab that LibDlgTabKeys moves; true when it did.
bool tabKeys(const win::Message& message, u16 ok, u16 cancel, u16 first, u16 last);
/// A change of text, a click or a selection in one of the controls.
bool isChange(const win::Message& message);

bool fillWorkbaskets(win::Window dialog, u16 id, ProcessBlock& block);
bool fillWorkflows(win::Window dialog, u16 id, ProcessBlock& block);
/// The item whose whole name the control shows, in any case; nothing for none.
std::optional<win::Param> chosen(win::Window dialog, u16 id);
const WorkbasketEntry* chosenWorkbasket(win::Window dialog, u16 id);
void selectWorkbasket(win::Window dialog, u16 id, const ItemId& workbasket);

/// The typed priority, when it lies between the lowest and the highest.
std::optional<u32> readPriority(win::Window dialog, u16 id);
/// The priority of the block's first item in its workbasket; nothing when it is in none, or, with
/// `failed` set, when it could not be read.
std::optional<u16> storedPriority(const ProcessBlock& block, StringId function, u16 sequence, bool& failed);

} // namespace lumaris::wip::dialogparts
