// The fax queue manager's windows, commands, messages and texts. The texts lie in QORTRES.
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/window/message.h"

namespace lumaris::faxq {

/// Windows, controls and dialogs.
enum : u16 {
    kFrameId = 29000,
    kPendingTable = 29001,
    kSentTable = 29002,
    kSelectAllBox = 29003,
    kSlotTitle = 29011,
    kDialDialog = 29201,
    kDialOk = 29202,
    kDialCancel = 29203,
    kDialField = 29206,
    kDialRetryBox = 29207,
    kQueueManagerKeysHelp = 1499,
};

/// Commands, which are also the menu's items.
enum : u16 {
    kSelectAllCommand = kSelectAllBox,
    kQueueMenu = 29101,
    kResubmit = 29103,
    kRetry = 29104,
    kDelete = 29105,
    kRefresh = 29106,
    kExit = 29107,
    kHelpMenu = 29108,
    kHelpCommand = 29109,
    kProductInformation = 29113,
    kSwitchMenu = 29114,
    kFirstSlotItem = 29115,
    kSecondSlotItem = 29116,
};

namespace msg {
/// first: the reading's code (low) and list kind (high); second: ReaderResult* or null.
constexpr win::MessageId kReaderResult = 29993;
/// Ends the message loop for good.
constexpr win::MessageId kEndLoop = 29992;
/// The reader has let go of the window's record.
constexpr win::MessageId kReaderEnded = 29994;
} // namespace msg

namespace text {
enum : StringId {
    kTitle = 29500,
    kPendingTitle = 29501,
    kSentTitle = 29502,
    kFirstHeading = 29503, ///< to 29509, in column order
    kAskDelete = 29511,
    kResubmitFailed = 29512, ///< the code and the rows done
    kRetryFailed = 29513,
    kDeleteFailed = 29514,
    kStartFailed = 29516, ///< the code
    kSelectAllLabel = 29517,
    kBadDialCharacter = 29518,
    kEntryGone = 29521, ///< the entry id
    kReadingFailed = 29522,
    kNoFaxQueue = 29523,
    kRowNotShown = 29008,
};
} // namespace text

/// Help panels of the boxes that have a help button.
enum : u16 {
    kDeleteHelp = 29004,
    kOperationHelp = 29005,
    kDialHelp = 29010,
};

/// Log entries' function names.
namespace fn {
enum : StringId {
    kMain = 29000,
    kCreateClient = 29001,
    kReader = 29003,
    kReadList = 29004,
    kShowRows = 29005,
    kOperation = 29006,
    kPlacement = 29007,
};
} // namespace fn

} // namespace lumaris::faxq
