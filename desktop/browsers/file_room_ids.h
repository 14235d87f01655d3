// The resource ids of the file room, and the ids by which its functions are named in the error log.
#pragma once

#include "desktop/browsers/file_room.h"
#include "desktop/browsers/query_ids.h"
#include "platform/window/resources.h"

namespace lumaris::fileroom {

namespace text {
enum : StringId {
    kTitle = 5000,
    kPlacementName = 5002,
    kFormPlacement = 5004,
    kSearchingTitle = 5007,
    kNoItemsOf = 5008,
    kListFailed = 5800,
    kShowFailed = 5801,
    kFormFailed = 5803,
    kSearchFailed = 5805,
    kOtherSearchFailure = 5806,
    kFormDialogFailed = 5807,
    kFormBuildFailed = 5808,
    kStartFailed = 5809,
    kBusy = 5813,
    kFrameFailed = 5814,
    kNoClass = 5815,
    kPlacementFailed = 5817,
    kLayoutNotSaved = 5818,
    kFormPlacementNotSaved = 5819,
    kSaveFailed = 5820,
    kNewFormFailed = 5821,
    kItemUnknown = 5822,
    kUserSearchFailed = 5823,
    kUsersNotListed = 5824,
    kUserUnknown = 5825,
    kSearchingBoxFailed = 5826,
    kNoItemBoxFailed = 5827,
    kSearchNoMemory = 5828,
};
} // namespace text

namespace fn {
enum : StringId {
    kStart = 5300,
    kBuildFrame = 5900,
    kShowResults = 5901,
    kListFilled = 5902,
    kNotice = 5903,
    kThread = 5904,
    kRestoreForms = 5905,
    kSingleHit = 5906,
    kNewForm = 5907,
    kSaveLayout = 5908,
    kListCreated = 5909,
    kFolderOfSelection = 5910,
    kTexts = 5912,
    kDisplayOption = 5913,
    kUserDialog = 5914,
    kFillUsers = 5915,
    kChooseUser = 5916,
    kSearchingBox = 5918,
    kCancelSearch = 5919,
    kUserList = 5920,
    kUserSearch = 5922,
    kUserSearchDone = 5923,
    kUserSearchMessage = 5924,
};
} // namespace fn

// The frame's resources: menu, icon and keys.
inline constexpr win::ResourceId kFrameResources = 1;

// Menu items of the frame
inline constexpr u16 kSelectedMenu = 5500;
inline constexpr u16 kNewForm = 5520;
inline constexpr u16 kCloseFileRoom = 5550;
inline constexpr u16 kUserItems = 5560;
inline constexpr u16 kOptionsMenu = 5600;
/// Passed on to each search form as the command that saves its options.
inline constexpr u16 kSaveLayout = query::kSaveOptions;
inline constexpr u16 kListDisplay = 5611;
inline constexpr u16 kWindowMenu = 5700;
inline constexpr u16 kCascade = 5711;
inline constexpr u16 kTile = 5712;
inline constexpr u16 kLastFixedWindowItem = 5713;
inline constexpr u16 kFirstWindowEntry = 5714;
inline constexpr u16 kLastWindowEntry = 5744;
inline constexpr u16 kHelpMenu = 5020;
inline constexpr u16 kHelpGeneral = 5021;
inline constexpr u16 kHelpPanel = 5022;
inline constexpr u16 kHelpKeys = 5023;
inline constexpr u16 kHelpIndex = 5024;
inline constexpr u16 kAbout = 5025;

inline constexpr win::ResourceId kFileRoomHelp = 1003;
inline constexpr win::ResourceId kKeysHelp = 1405;

// The user-item search
inline constexpr win::ResourceId kUserDialog = 5400;
inline constexpr win::WindowId kUserOwnLabel = 5401;
inline constexpr win::WindowId kUserCombo = 5405;
inline constexpr win::WindowId kUserOk = 5410;
inline constexpr win::WindowId kUserCancel = 5415;
inline constexpr win::ResourceId kNoItemDialog = 5450;
inline constexpr win::WindowId kNoItemText = 5455;
inline constexpr win::WindowId kNoItemIcon = 5470;
inline constexpr win::WindowId kNoItemOk = 5460;
// A user search shows its progress in the search form's own box.
inline constexpr win::ResourceId kSearchingBox = query::kSearchingDialog;
inline constexpr win::WindowId kSearchingCancel = query::kSearchingCancel;

// The client's messages. The list-object library's notices come back under the numbers that the query
// forms use for requests, but only to the client.
inline constexpr win::MessageId kListCreated = 15097;
inline constexpr win::MessageId kListFilled = 15098;
inline constexpr win::MessageId kUserSearchDone = 15099;
inline constexpr win::MessageId kFocusTopChild = 15100;

} // namespace lumaris::fileroom
