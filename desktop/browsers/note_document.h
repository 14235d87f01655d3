// What the note window's open, save and close of its note share. The window's thread alone calls these.
#pragma once

#include "desktop/browsers/note_block.h"
#include "desktop/common/error_log.h"
#include "store/access.h"

namespace lumaris::note {

Code closeObject(HOBJACC hAccess, u16 closeMode);

/// Which asynchronous call a busy record serves.
enum class Call { Open, Create };
/// Closes without a commit what an ended call obtained for nobody, and deletes the object that it created.
void giveBack(const BusyRecord& busy, Call call);
/// Closes the note object unless the prefetch block holds it. False after a logged failure.
bool close(Block& block, bool destroyFrame, const ErrorLog& log);
/// The fields' lengths and whether they may be changed, for the note as it is shown.
void setLimitsAndAccess(Block& block);

// note_open.cpp
void openMessage(Block& block, const OpenRequest* request, OpenOptions options);
void openCompleted(Block& block, BusyRecord* busy);

// note_save.cpp
void saveMessage(Block& block);
void saveCompleted(Block& block, BusyRecord* busy);
void deleteMessage(Block& block);

} // namespace lumaris::note
