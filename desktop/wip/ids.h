// The numbers of QORTWIP: its own messages, its resources and the names by which the error log knows its
// functions. Header only.
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/window/message.h"

namespace lumaris::wip {

namespace msg {
/// Posted to the Process window. first: the index of a single selected item that is gone.
inline constexpr win::MessageId kItemGone = 6137;
/// Posted by the item manager to an activity log. second: its LmsStatus*.
inline constexpr win::MessageId kHistoryDone = 6138;
/// Posted to the Process window. first: the error chain of a failed menu initialisation.
inline constexpr win::MessageId kMenuFailed = 6139;
/// Posted to an activity log once its text is in place.
inline constexpr win::MessageId kShowLog = 6140;
/// Posted to the Process window by a worker that has ended, so that a waiting close looks again.
inline constexpr win::MessageId kWorkerEnded = 6141;
} // namespace msg

/// The bits of an item's state word.
namespace state {
inline constexpr u16 kNotCheckedOut = 0x01;
inline constexpr u16 kCheckedOut = 0x02;
inline constexpr u16 kInWorkflow = 0x04;
inline constexpr u16 kNotSuspended = 0x08;
inline constexpr u16 kSuspended = 0x10;
inline constexpr u16 kDocument = 0x20;
inline constexpr u16 kNotInWorkflow = 0x40;
inline constexpr u16 kInWorkbasket = 0x80;
} // namespace state

/// The dialogs' options, which tell an operation what to do besides its own change.
namespace option {
inline constexpr u16 kCheckIn = 0x1;
inline constexpr u16 kActivate = 0x2;
inline constexpr u16 kRoute = 0x4;
inline constexpr u16 kRemoveFromWorkbasket = 0x8;
} // namespace option

// Dialogs and their controls. Each dialog's first id is the template's.
enum : u16 {
    kForwardDialog = 2100,
    kForwardWorkbasket = 2101,
    kForwardActivate = 2102,
    kForwardCheckIn = 2103,
    kForwardPriority = 2104,
    kForwardOk = 2106,
    kForwardCancel = 2107,

    kRemoveBasketDialog = 2120,
    kRemoveBasketCheckIn = 2121,
    kRemoveBasketOk = 2122,
    kRemoveBasketCancel = 2123,
    kRemoveBasketIcon = 2125,

    kPriorityDialog = 2140,
    kPriorityField = 2141,
    kPriorityOk = 2142,
    kPriorityCancel = 2143,

    kPendDocDialog = 2150,
    kPendDocDate = 2151,
    kPendDocTime = 2152,
    kPendDocWake = 2153,
    kPendDocCheckIn = 2154,
    kPendDocDateSample = 2155,
    kPendDocTimeSample = 2156,
    kPendDocOk = 2157,
    kPendDocCancel = 2158,

    kPendFolderDialog = 2160,
    kPendFolderDate = 2161,
    kPendFolderTime = 2162,
    kPendFolderWake = 2163,
    kPendFolderWait = 2164,
    kPendFolderClasses = 2165,
    kPendFolderArrival = 2166,
    kPendFolderAll = 2167,
    kPendFolderAny = 2168,
    kPendFolderCheckIn = 2169,
    kPendFolderDateSample = 2170,
    kPendFolderTimeSample = 2171,
    kPendFolderOk = 2172,
    kPendFolderCancel = 2173,

    kCompleteDialog = 2190,
    kCompleteCheckIn = 2191,
    kCompleteOk = 2192,
    kCompleteCancel = 2193,
    kCompleteIcon = 2195,
    kCompleteRemove = 2196,
    kCompleteText = 2197,

    kRemoveFlowDialog = 2200,
    kRemoveFlowCheckIn = 2201,
    kRemoveFlowOk = 2202,
    kRemoveFlowCancel = 2203,
    kRemoveFlowIcon = 2205,
    kRemoveFlowRemove = 2206,

    kStartDialog = 2210,
    kStartList = 2211,
    kStartOk = 2212,
    kStartCancel = 2213,
    kStartCheckIn = 2215,

    kChangeDialog = 2220,
    kChangeList = 2221,
    kChangeOk = 2222,
    kChangeCancel = 2223,
    kChangeRoute = 2225,
    kChangeCheckIn = 2226,

    kLogAccelerators = 2050,
    kLogText = 2051,
};

/// The answer of a dialog whose initialisation failed.
inline constexpr int kDialogInitFailed = 1;

// Texts and messages
enum : StringId {
    kLogTitle = 2302,
    kCompleteFromForwardTitle = 2304,

    kTooManyClasses = 2350, ///< The most classes.
    kUseUnavailable = 2351, ///< The item's description.
    kNoHistory = 2352,
    kChangeRefused = 2353,
    kStartRefused = 2357,
    kRouteRefused = 2358,
    kLoadingHistory = 2359, ///< The item's description.
    kNoAccess = 2360,
    kNotThere = 2362,
    kCheckInHeld = 2363,
    kPriorityRange = 2365,
    kHeldCheckedOut = 2366,
    kHeldOpen = 2367,
    kNoWorkbasket = 2356,
    kNoWorkflow = 2371,
    kLogBusy = 2372,
    kInWorkflowStays = 2374,
    kNotInWorkbasket = 2375,
    kItemDeleted = 2376,
    kCompleteOne = 2379,
    kCompleteSeveral = 2382,
    kLogsNotShown = 2400,
    kUnknownWorkbasket = 2401,
    kPendFailed = 2402,
    kForwardFailed = 2403,
    kPriorityFailed = 2404,
    kRemoveBasketFailed = 2405,
    kRemoveFlowFailed = 2406,
    kStartFailed = 2407,
    kChangeFailed = 2408,
    kCompleteFailed = 2409,
    kLogFailed = 2410,
    kActivateFailed = 2411,
    kCheckInFailed = 2412,
    kCheckOutFailed = 2413,
    kCreateFailed = 2414,
    kRegisterFailed = 2415,
    kWorkerFailed = 2416,
    kMenuStatesFailed = 2417,
    kOwnerRefusedCheck = 2418,
    kPlacementFailed = 2419,
    kSetUpFailed = 2421,
    kThreadFailed = 2422,
    kDefaultWorkflowMissing = 2423, ///< The class.
    kOwnerSelectionFailed = 2424,
    kTransactionFailed = 2426, ///< The operation's name.
    kWorkflowMissing = 2427,   ///< The item.
    kExitNeeded = 2428,
    kClassExitFailed = 2429,
    kBasketNotInTable = 2430, ///< The workbasket's id.
    kOwnerContainerFailed = 2431,
    kItemInfoFailed = 2432, ///< The item's id.
    kDateInvalid = 2501,    ///< The sample.
    kTimeInvalid = 2502,    ///< The sample.
};

// Functions, for the error log. An operation's id also names it in the transaction messages.
namespace fn {
enum : StringId {
    kLogRequest = 2700,
    kOpenLog = 2710,
    kShowHistory = 2711,
    kStartDialog = 2712,
    kChangeDialog = 2713,
    kRemoveFlowDialog = 2714,
    kCompleteDialog = 2715,
    kStart = 2716,
    kFillWorkflows = 2717,
    kLoadWorkflows = 2718,
    kRefused = 2719,
    kForward = 2720,
    kShowNoHistory = 2721,
    kCreate = 2722,
    kWindow = 2723,
    kNotThere = 2724,
    kRefresh = 2725,
    kUserLevel = 2726,
    kPend = 2727,
    kFillClasses = 2728,
    kLoadClasses = 2729,
    kPriorityDialog = 2730,
    kRemoveBasketDialog = 2731,
    kRemoveBasket = 2732,
    kMenuStates = 2733,
    kItemState = 2735,
    kUnknownBasket = 2738,
    kResults = 2741,
    kItemAccess = 2742,
    kFillWorkbaskets = 2745,
    kLoadWorkbaskets = 2746,
    kActivate = 2750,
    kRemoveFlow = 2751,
    kComplete = 2752,
    kChange = 2753,
    kPriority = 2754,
    kCheckOut = 2755,
    kCheckIn = 2756,
    kChangeOk = 2758,
    kCommand = 2759,
    kPostSteps = 2760,
    kItemRefresh = 2763,
    kForwardDialog = 2766,
    kPendDocDialog = 2768,
    kPendFolderDialog = 2770,
    kSetPriority = 2775,
    kRoute = 2776,
    kSetUp = 2778,
    kWorker = 2779,
    kSavePlacement = 2782,
    kCompleteFromForward = 2783,
    kDefaultWorkflow = 2784,
    kMove = 2790,
    kClassify = 2791,
    kCriteria = 2795,
    kNoAccess = 2797,
    kWorkbasketExit = 2798,
    kWorkflowExit = 2800,
    kClassExit = 2801,
    kForwardInit = 2802,
    kStartTransaction = 2803,
    kEndTransaction = 2804,
    kContainerName = 2805,
    kCheckAvailability = 2806,
    kHistoryDone = 2807,
};
} // namespace fn

} // namespace lumaris::wip
