// The two tables that all processes using the TIFF handler share: the objects that are open through
// it, and where their pages lie. A process changes only its own entries, so whatever a dead process
// has left half done goes when its entries do.
#pragma once

#include "access/tiff/layout.h"
#include "base/utility/call.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/semaphore.h"
#include "store/types.h"

namespace lumaris::access::tiff {

struct OpenObjectEntry {
    bool inUse;
    bool linkDamaged; ///< A link was left half written, so this open must not be committed.
    HOBJACC hObjAcc;
    kernel::ProcessId owner;
    HOBJ hObj;
    u32 pageCount;
    u32 firstPage; ///< Its page entries are chained from here, in page order.
};

/// The library's start-up in this process.
Code TiffInit();

/// Holds both locks, which serialises the holder with all threads of all processes. Positions count
/// from 0.
class Tables {
public:
    /// A failure is logged in the chain of `pStatus`, as are those of the calls below.
    explicit Tables(LmsStatus* pStatus);

    /// Whether the locks were taken. Nothing else may be called without them.
    explicit operator bool() const { return static_cast<bool>(pageLock_); }

    Code CreateOpenObj(HOBJ hObj, HOBJACC hObjAcc, std::span<const IfdPlace> pages);
    void RemoveObjectEntriesFromTable(OpenObjectEntry& object);

    /// Among the objects of this process; null if there is none.
    OpenObjectEntry* GetObjRefViaHOBJACC(HOBJACC hObjAcc) const;
    /// Among those of all living processes.
    const OpenObjectEntry* GetObjRefViaHOBJ(HOBJ hObj) const;

    /// Null, and logged, beyond the last page.
    IfdPlace* GetPageRef(OpenObjectEntry& object, u32 position) const;

    /// Makes room beforehand, so that AddNewPage cannot fail once the file has been changed.
    Code reservePages(size_t count);
    void AddNewPage(OpenObjectEntry& object, u32 position, IfdPlace place);
    void DeletePageEntries(OpenObjectEntry& object, u32 first, u32 count);

private:
    LmsStatus* status_;
    kernel::SemaphoreLock objectLock_;
    kernel::SemaphoreLock pageLock_;
};

} // namespace lumaris::access::tiff
