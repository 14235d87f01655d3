// The resource ids of the query form, and the ids by which its functions are named in the error log.
#pragma once

#include "desktop/browsers/query_form.h"
#include "platform/window/resources.h"

namespace lumaris::query {

namespace text {
// Unscoped within a namespace of its own, so that an id passes as a StringId without a cast and
// sums such as kFirstButton + 1 are plain numbers.
enum : StringId {
    kCaption = 11100,
    kFileRoomPrefix = 11101,
    kFolderSearchPrefix = 11102,
    kAllClassesName = 11103,
    kAllClassesCode = 11104,
    kFirstButton = 11220, ///< Search, Options, Clear, Cancel and Help follow.
    kNotAClass = 11802,
    kSearchFailed = 11803,
    kOtherSearchFailure = 11804,
    kClearFailed = 11806,
    kFormFailed = 11807,
    kRebuildFailed = 11808,
    kSearchingDialogFailed = 11809,
    kOptionsDialogFailed = 11810,
    kNotSent = 11819,
    kBuildFailed = 11825,
    kCriteriaRefused = 11833,
    kNoHitsDialogFailed = 11835,
    kNoClassChosen = 11837,
    kNoClassWithAll = 11838,
    kFieldInError = 11840,
    kNoAttribute = 11841,
    kExitFailed = 11842,
    kCappedByServer = 11843,
    // cappedHits puts this question in as %2 of the three capped texts; their %1 is the number of
    // hits that the list holds.
    kShowFirst = 11844,
    kCappedList = 11845,
    kCappedResult = 11846,
};
} // namespace text

namespace fn {
// These share one range of numbers with the texts above: the function names lie between 11700 and
// 11761, after the button texts that end at 11224 and before the messages that begin at 11802. A
// new id must be free in both lists.
enum : StringId {
    kCreate = 11700,
    kWindowProc = 11710,
    kSearchingDialog = 11711,
    kOptionsDialog = 11712,
    kBuild = 11713,
    kKeyboardCheck = 11714,
    kTitle = 11715,
    kLabels = 11716,
    kSettings = 11717,
    kClassList = 11718,
    kNoticeToOwner = 11719,
    kStartSearch = 11720,
    kProcess = 11721,
    kResults = 11722,
    kPrepareFields = 11723,
    kCriteria = 11724,
    kCapped = 11725,
    kSearchOptions = 11726,
    kFirstBuild = 11729,
    kNotice = 11730,
    kSwitchClass = 11731,
    kClear = 11738,
    kNoHitsDialog = 11741,
    kRestore = 11743,
    kWriteOptions = 11745,
    kReadOptions = 11748,
    kAllAttributes = 11750,
    kAttributeNames = 11751,
    kCrossReference = 11754,
    kTocCount = 11761,
};
} // namespace fn

// Three dialog ids bear the same names as function ids, and the prefix decides between them:
// kOptionsDialog is the dialog 11320, fn::kOptionsDialog the log name 11712.
inline constexpr win::ResourceId kSearchingDialog = 11300;
inline constexpr win::WindowId kSearchingCancel = 11301;
inline constexpr win::WindowId kSearchingIndicator = 11302;
inline constexpr win::ResourceId kNoHitsDialog = 11310;
inline constexpr win::WindowId kNoHitsOk = 11311;
inline constexpr win::WindowId kNoHitsIcon = 11313;
inline constexpr win::ResourceId kOptionsDialog = 11320;
inline constexpr win::WindowId kOptionsTitle = 11321;
inline constexpr win::WindowId kFirstOptionBox = 11322; ///< Documents, folders, four states, then 11328.
inline constexpr win::WindowId kActiveBox = 11328;
inline constexpr win::WindowId kOptionsOk = 11329;
inline constexpr win::WindowId kOptionsCancel = 11332;
// It does not follow kActiveBox, as 11329 is the OK button. An offset from kFirstOptionBox
// therefore serves up to 11327 only, and this box is always named.
inline constexpr win::WindowId kSuspendedBox = 11331;
inline constexpr win::ResourceId kFormResources = 11;
inline constexpr win::ResourceId kFileRoomHelp = 1156;
inline constexpr win::ResourceId kFolderSearchHelp = 1157;

/// The buttons of a folder search form.
inline constexpr i16 kSearchButton = 0;
// The buttons are numbered in the order of their texts, so Clear is 2 here and its text is
// text::kFirstButton + 2, which is 11222. Keep the two orders in step.
inline constexpr i16 kOptionsButton = 1;
inline constexpr i16 kClearButton = 2;
inline constexpr i16 kCancelButton = 3;
inline constexpr i16 kHelpButton = 4;

} // namespace lumaris::query
