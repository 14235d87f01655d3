// The items of a list window's menu bar that other libraries grey, read or carry out. The pull-downs that
// the document windows insert are named in their own headers.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::listmenu {

enum : u16 {
    // Options. The index form takes the initialisation of both ids.
    kOptionsMenu = 15020,
    kOtherOptionsMenu = 15021,
    kSaveLogPlacement = 15026, ///< To the process manager, as a command.
    kRememberValues = 15027,   ///< To the index form, as is the next.
    kEditAttributeList = 15031,
    kReuseLists = 15034, ///< A check item of the list's, which the folder manager reads.

    // Work in process. Each goes to the process manager with its id as the message's number.
    kProcessMenu = 15080,
    kCheckIn = 15081,
    kCheckOut = 15082,
    kForward = 15083,
    kPend = 15084,
    kActivate = 15085,
    kSetPriority = 15086,
    kRemoveFromWorkbasket = 15087, ///< It stands in kFolderMenu.
    kStartWorkflow = 15088,
    kChangeWorkflow = 15089,
    kRemoveFromWorkflow = 15090,
    kCompleteWorkflow = 15092,
    kActivityLog = 15093,
    kActivityLogIfAvailable = 15094,

    // Filing. Both managers take the initialisation of all three ids.
    kFirstFolderMenu = 15120,
    kFolderMenu = 15121,
    kLastFolderMenu = 15122,
    kAddToFolder = 15125,      ///< Becomes folders::kFindAndFile.
    kAddToNewFolder = 15126,   ///< Becomes folders::kFileIntoNewFolder.
    kRemoveFromFolder = 15131, ///< Becomes folders::kRemoveFromFolder.
};

} // namespace lumaris::listmenu
