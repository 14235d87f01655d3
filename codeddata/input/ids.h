// The numbers that LM2CDINP shares with its resource module LM2CDMSG: dialogs and their controls, menu
// items, texts, the pointer, and the program's own error codes, whose texts stand beside the library's.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::coded::input {

// The main dialog
inline constexpr u16 kMainDialog = 2000;
inline constexpr u16 kClassList = 2001;
inline constexpr u16 kIndexClassList = 2002;
inline constexpr u16 kDirectoryList = 2003;
inline constexpr u16 kFileList = 2004;
inline constexpr u16 kDirectoryText = 2005;
inline constexpr u16 kFileText = 2006;
inline constexpr u16 kConvertBox = 2007;
inline constexpr u16 kReferenceBox = 2008;
inline constexpr u16 kPathText = 2009;
inline constexpr u16 kByteCount = 2010;
inline constexpr u16 kByteLabel = 2011;
inline constexpr u16 kCreateButton = 2012;
inline constexpr u16 kSizeButton = 2013;
inline constexpr u16 kRefreshButton = 2014;
inline constexpr u16 kIndexButton = 2015;
inline constexpr u16 kStorageButton = 2016;
inline constexpr u16 kWorkbasketButton = 2017;

inline constexpr u16 kIndexDialog = 2100;
inline constexpr u16 kAttributeList = 2101;
inline constexpr u16 kValueEntry = 2102;
inline constexpr u16 kIndexClose = 2103;

inline constexpr u16 kStorageDialog = 2200;
inline constexpr u16 kGroupList = 2201;
inline constexpr u16 kStorageOk = 2202;

inline constexpr u16 kWorkbasketDialog = 2300;
inline constexpr u16 kWorkbasketList = 2301;
inline constexpr u16 kWorkbasketOk = 2302;

inline constexpr u16 kAboutDialog = 3000;
inline constexpr u16 kAboutClose = 3001;

// Items that the program adds to the main dialog's system menu
inline constexpr u16 kAboutItem = 2900;
inline constexpr u16 kSavePositionItem = 2901;

// Texts
inline constexpr u16 kStoredText = 2000;
inline constexpr u16 kErrorTitle = 2001;
inline constexpr u16 kAboutItemText = 2002;
inline constexpr u16 kSavePositionText = 2003;
inline constexpr u16 kNoGroupText = 2004;
inline constexpr u16 kNoWorkbasketText = 2005;

inline constexpr u16 kPointer = 1000;

/// The program's codes, shown through the library's message entry with the layer beneath them.
enum class InputCode : u16 {
    ServicesFailed = 4,
    GroupsFailed = 17,
    ItemFailed = 143,
    SourceFailed = 169,
    LogonFailed = 1000,
    ClassesFailed = 1010,
    ClassInfoFailed = 1011,
    AttributeInfoFailed = 1012,
    WorkbasketsFailed = 1020,
    WorkbasketInfoFailed = 1021,
    WorkbasketAddFailed = 1022,
};

} // namespace lumaris::coded::input
