// The resources of QORTIF in QORTRES.
#pragma once

#include "outside/desktop-common/types.h"

namespace lumaris::indexform {

namespace text {
enum : StringId {
    kFormTitle = 10000, ///< The class.
    kErrorsTitle = 10001,
    kErrorLine = 10002, ///< The field's label, the message, a line end.
    kShowFailed = 10003,
    kOldFolderHeld = 10004,
    kValueMissing = 10005,
    kCheckIn = 10006,
    kFormName = 10800,
    kUnknownClass = 10801, ///< The label of the class field.
    kLoadFailed = 10803,
    kClearFailed = 10804,
    kRememberFailed = 10805,
    kChangeFailed = 10806, ///< The label of the class field.
    kRouteFailed = 10807,
    kSaveFailed = 10809,
    kLeaveFoldersFailed = 10810,
    kBlockedClass = 10811, ///< The label of the class field.
    kNewFolderFiled = 10812,
    kFolderWarning = 10813,
    kRetryFoldering = 10814, ///< The item's description.
    kCreationFailed = 10802,
};
} // namespace text

namespace fn {
enum : StringId {
    kChangeClass = 10902,
    kFieldChanged = 10926,
    kCheckClassText = 10900,
    kCheckValues = 10901,
    kReportAttribute = 10903,
    kErrorsField = 10904,
    kErrorsWindow = 10905,
    kCreate = 10906,
    kItemValues = 10907,
    kPrepareFields = 10908,
    kOpen = 10909,
    kFileIntoFolders = 10910,
    kEndSession = 10912,
    kSaveThread = 10913,
    kRememberedValues = 10914,
    kFolderKeyCopy = 10916,
    kReadFolderNumber = 10917,
    kReadReportAttr = 10918,
    kReadFolderKeyAttr = 10919,
    kRemoveFromOldFolders = 10920,
    kHandleNoMatch = 10921,
    kListShown = 10922,
    kListCreated = 10923,
    kRememberValues = 10924,
    kClearValues = 10925,
    kTitle = 10927,
    kStartSave = 10928,
    kEndSave = 10929,
    kRoute = 10930,
    kValidationExit = 10931,
    kWorkbasketExit = 10933,
    kBuildExitRecord = 10934,
    kIndexExit = 10935,
    kFolderAttrList = 10936,
    kRouteExit = 10937,
    kFolderExitRecord = 10938,
    kLoadThread = 10939,
    kCompleteOpen = 10940,
    kPreOpen = 10941,
};
} // namespace fn

/// The dialog that asks what to do when no folder has the key.
enum : u16 {
    kNoMatchDialog = 10000,
    kNoMatchText = 10001,
    kCreateFolder = 10002,
    kCreateAndShow = 10003,
    kDoNotFile = 10004,
};

inline constexpr u16 kFormHelp = 1165;

/// The help of the form's message boxes.
namespace boxhelp {
enum : u16 {
    kRememberFailed = 10041,
    kClearFailed = 10042,
    kChangeFailed = 10043,
    kUnknownClass = 10044,
    kBlockedClass = 10045,
    kLeaveFoldersFailed = 10046,
    kSaveFailed = 10047,
    kShowFailed = 10048,
    kOldFolderHeld = 10049,
    kNewFolderFiled = 10050,
};
} // namespace boxhelp

} // namespace lumaris::indexform
