// The resources of QORTRES that several components use. Each component names its own beside its code.
#pragma once

#include "outside/desktop-common/types.h"

namespace lumaris::shared {

enum : StringId {
    kErrorMarker = 1,   ///< One character, shown beside a field that failed its audit.
    kItemLocked = 2361, ///< The item's kind, its description, and kGoOnWithOthers or nothing.
    kGoOnWithOthers = 2369,
    kShowFolderTitle = 16406, ///< The folder's description.

    kUnknown = 20601,
    kDocument = 20603,
    kFolder = 20604,
    kWorkbasket = 20605,
    kItem = 20606,
    kFaxQueue = 20607,       ///< the title of queue 0
    kSecondFaxQueue = 20608, ///< the title of queue 1
    kMnemonicMarker = 20609,
    kPersonalList = 20610,
    kProductName = 20611, ///< Also the caption of every box, and the program group.
    kFormerProgramTitle = 20612,
    kClassTitle = 20619, ///< The class's name and its code.
    kOneCharacterWildcard = 20620,
    kManyCharactersWildcard = 20621,
    kProgramTitle = 20622,
    kHelpTitle = 20623,

    kServerUnreachable = 20799,
    kNoMemoryCaption = 20801,
    kNoMemory = 20802,
    kStringMissing = 20804, ///< The string's id.
    kErrorTitle = 20805,
    kCallFailed = 20807, ///< The message of most log entries.
    kProfileValueMissing = 20808,
    kBadValue = 20809,       ///< The number of the attribute's type.
    kExitMissing = 20810,    ///< The module and the entry.
    kWorkbasketFull = 20811, ///< The workbasket's name.
    kLogReference = 20917,

    kInboxName = 28042, ///< Of a user's own workbasket, with "%s" for his id.
};

/// The dialog that asks in which list window a folder is to be shown. Its other buttons are OK and Cancel.
enum : u16 {
    kListChoiceDialog = 16600,
    kNewListButton = 16601,
    kListChoiceList = 16603,
};

enum : u16 {
    kBusyDialog = 20950,
    kBusyText = 20951,
};

/// Help panels.
enum : u16 {
    kGeneralHelp = 1,
    kListKeysHelp = 1420,
    kDocumentKeysHelp = 1425,
    kFormKeysHelp = 1435,
};

} // namespace lumaris::shared
