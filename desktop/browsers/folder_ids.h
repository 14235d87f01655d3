// The resource ids of the folder manager, and the ids by which its functions are named in the error log.
#pragma once

#include "desktop/browsers/folder_manager.h"
#include "platform/window/resources.h"

namespace lumaris::folders {

namespace text {
enum : StringId {
    kSearchDialogFailed = 3802,
    kFormFailed = 3803,
    kListFillFailed = 3807,
    kCreateFormFailed = 3808,
    kFolderNotMade = 3809,
    kFindFailed = 3810,
    kRemoveAsk = 3814,
    kRemoveFailed = 3815,
    kAddAsk = 3816,
    kAddFailed = 3817,
    kNewFolderFailed = 3818,
    kRemoveNotStarted = 3819,
    kRemoveConfirm = 3850,
    kNothingSelected = 3851,
    kStopNewFolder = 3852,
    kUnknownItem = 3856,
    kUnknownKind = 3859,
    kOnlyHitIsSelf = 3860,
    kItemGoneAsk = 3861,
    kItemGone = 3862,
    kItemGoneNewFolder = 3863,
    kSelectTitle = 16401,
};
} // namespace text

namespace fn {
enum : StringId {
    kInit = 3700,
    kStartAdd = 3701,
    kQueryNotice = 3702,
    kFindCommand = 3703,
    kRemoveCommand = 3705,
    kSelectDialog = 3706,
    kAddWorker = 3707,
    kClassToSearch = 3708,
    kRemoveWorker = 3709,
    kFillDialog = 3710,
    kPrompt = 3711,
    kLayout = 3712,
    kMenuStates = 3713,
    kListFailure = 3714,
    kDeleteNewFolder = 3715,
    kQuerySelection = 15850,
    kQueryContainer = 15863,
    kSelQueryChoice = 16908,
    kChoiceDialog = 16934,
};
} // namespace fn

inline constexpr win::ResourceId kSelectDialog = 3500;
inline constexpr win::WindowId kGroupList = 3501;
inline constexpr win::WindowId kFolderList = 3502;
inline constexpr win::WindowId kShowFolders = 3503;
inline constexpr win::WindowId kSelectText = 3507;
inline constexpr win::WindowId kGroupHeader = 3508;
inline constexpr win::WindowId kFolderHeader = 3509;
inline constexpr win::WindowId kSelectOk = 3520;
inline constexpr win::WindowId kSelectCancel = 3521;
inline constexpr win::WindowId kSelectHelp = 3522;
inline constexpr win::WindowId kOnlyHitBox = 3504;

} // namespace lumaris::folders
