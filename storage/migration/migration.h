// The migration program's plan and its execution, which QORNMIGR and the benchmarks share. A pass
// collects the object server's deferred functions and the objects whose time in their storage class has
// run out, turns them into a table of operations, and carries them out volume by volume through the file
// manager while its weekly window stays open. One thread at a time.
#pragma once

#include "base/status.h"
#include "platform/kernel/clock.h"
#include "store/types.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace lumaris {

struct MounterClientBlock;

namespace migration {

/// The bits of MigrationOp::fsFlags.
inline constexpr u16 kOpMove = 0x01;
inline constexpr u16 kOpOnObject = 0x02; ///< a deletion when kOpMove is clear
inline constexpr u16 kOpExpired = 0x04;
inline constexpr u16 kOpCompleted = 0x08;
inline constexpr u16 kOpAttempted = 0x10;

/// At most so many operations a pass; a later pass takes the rest.
inline constexpr size_t kMostOperations = 1820;

/// One operation of a pass. All flags 0 for a file deletion.
struct MigrationOp {
    HOBJ hObj = 0;
    u16 fsFlags = 0;
    u16 usCount = 0; ///< the object's deferred functions that it carries out; 1 for a file deletion
    u32 ulVolumeId = 0;
    u32 ulPathId = 0;
    u16 usStgGroup = 0;
    u8 bStgClass = 0;
};

/// A window of the week, from its start to its end, both included.
struct Window {
    kernel::DateTime start;
    kernel::DateTime end;
};

inline constexpr size_t kPeriodsSize = 140;

/// The window of `now`'s day by the 140-byte weekly periods, when `now` lies within it. A window whose
/// end hour is 255 lasts until the start of the next day that has one.
std::optional<Window> windowAt(Bytes periods, const kernel::DateTime& now);

bool within(const kernel::DateTime& now, const Window& window);

/// Whether `now` falls on one of the seven days of the week. Without a day no window can be found, and
/// the administrator is told so.
bool knowsWeekday(const kernel::DateTime& now);

/// Writes one progress line: the message, a blank unless it ends in one, and the number.
using Progress = std::function<void(std::string_view message, u32 number)>;

/// The text of a progress line at `now`, with its line end.
std::string progressLine(const kernel::DateTime& now, std::string_view message, u32 number);

/// Plans a pass. Objects to be deleted that have no file are deleted at once.
Code OmsMgPlan(std::vector<MigrationOp>& table, LmsStatus* pStatus);

/// Carries the table out, volume by volume, while the window lasts: WindowClosed, not logged, when it
/// closes or no volume is left. The counts go to `attempted` and `completed`.
Code OmsMgExec(std::vector<MigrationOp>& table, const Window& window, MounterClientBlock* pBlock,
               const Progress& progress, u32& attempted, u32& completed, LmsStatus* pStatus);

/// Plans and carries out one pass, and prints its results.
Code DoMigPerProcessing(const Window& window, MounterClientBlock* pBlock, const Progress& progress,
                        LmsStatus* pStatus);

} // namespace migration
} // namespace lumaris
