// The texts, dialogs and function names of the first-time set-up, in QORTRES.
#pragma once

#include "outside/desktop-common/types.h"

namespace lumaris::setup {

enum : StringId {
    kSystemDeliveryId = 28012,
    kSourceName = 28014,
    kOriginName = 28015,
    kPendingClassName = 28017, ///< Also the import's default class.
    kSpareClassName = 28018,
    kResultClassName = 28019,
    kBlockedClassName = 28020,
    kClassLabel = 28021,
    kPendingShortName = 28022,
    kBlockedShortName = 28023,
    kSpareShortName = 28024,
    kResultShortName = 28025,
    kListName = 28027,
    kLetters = 28028,
    kDigits = 28029,
    kBytesPerCharacter = 28030,
    kExtraCharacters = 28041,
    kReceivedOnName = 14214,
    kReceivedAtName = 14215,

    kTitle = 28011,
    kAskRepeat = 28031,
    kSucceeded = 28032,
    kFailed = 28033,
    kCreatingDatabase = 28034,
    kDefiningContents = 28037,
    kFinishing = 28036,
    kNoThread = 28038,
    kOtherDatabase = 28039, ///< The database's name.
    kServicesDown = 28040,
    kStepFailed = 28043, ///< The step, what failed, and its code.
    kSystemDeliveryFolder = 28044,
    kNoDataDrive = 28045,

    kSetUpFunction = 28090,
    kDefinitionsFunction = 28091,
};

/// Dialogs and their controls.
enum : u16 {
    kDataDriveDialog = 28000,
    kDataDriveEntry = 28001,
    kProgressDialog = 28010,
    kProgressText = 28011,
    kProgressPie = 28012,
    kServicesWaitDialog = 28020,
    kServicesWaitTimer = 1,
};

inline constexpr u16 kSetUpKeysHelp = 1484;

} // namespace lumaris::setup
