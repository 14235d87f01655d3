// The resources of QORTFM in QORTRES.
#pragma once

#include "outside/desktop-common/types.h"

namespace lumaris::fm {

/// What the audits say.
namespace text {
enum : StringId {
    kNotAlphanumeric = 9000,
    kNotAlphabetic = 9001,
    kNotInteger = 9002,
    kNotReal = 9003,
    kNotDigits = 9004,
    kDateParts = 9006, ///< The date sample, as for the next three.
    kYearRange = 9007,
    kMonthRange = 9008,
    kDayRange = 9009,
    kTimeForm = 9010, ///< The time sample, as for the next three.
    kHourRange = 9011,
    kMinuteRange = 9012,
    kSecondRange = 9013,
    kValueRequired = 9014,
    kTooShort = 9015, ///< The minimum and the maximum, as for the next three.
    kTooLong = 9016,
    kTooSmall = 9017,
    kTooLarge = 9018,
    kNotAChoice = 9019,
    kNotExtended = 9020,

    kNoSession = 9803,
    kNoRecord = 9805,
    kFrameFailed = 9806,
    kListFailed = 9807,
    kFieldWindowsFailed = 9808,
    kButtonsFailed = 9809,
    kLayoutFailed = 9810,
    kMarkerFailed = 9811,
    kLabelFailed = 9812,
    kEntryFailed = 9813,
    kAuditFailed = 9817,
    kAuditRoutineFailed = 9818,
    kBuildFailed = 9819,
    kNoChoices = 9820,
    kSetUpFailed = 9822,
    kBadFieldCount = 9823,
    kBadInitialField = 9824,
    kClassRegistration = 9800,
    kFormClassRefused = 9801,
    kListClassRefused = 9802,
};
} // namespace text

/// The names of the functions in the error log.
namespace fn {
enum : StringId {
    kRegisterClasses = 9710,
    kCreateList = 9711,
    kCreateFieldWindows = 9712,
    kCreateButtons = 9713,
    kLayOut = 9714,
    kFormProc = 9715,
    kEditProc = 9717,
    kMoveAudit = 9720,
    kLeaveAudit = 9721,
    kBuildForm = 9724,
    kAllocateSession = 9726,
    kFindSession = 9727,
    kRowLayout = 9729,
    kAudit = 9735,
    kAuditMinMax = 9748,
    kAuditMessage = 9749,
    kReadCharacters = 9754,
    kBuildClass = 9755,
    kLoadNational = 9760,
    kFieldBuffers = 9762,
    kFormFrameProc = 9767,
    kButtonWidth = 9768,
};
} // namespace fn

/// The fix-or-ignore dialog.
enum : u16 {
    kFixIgnoreDialog = 9100,
    kFixIgnoreText = 9101,
    kFixButton = 9102,
    kIgnoreButton = 9103,
    kFixIgnoreIcon = 9105,
};

} // namespace lumaris::fm
