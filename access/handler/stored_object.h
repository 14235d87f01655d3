// The object store as the content handlers use it. Nothing here logs: a failure comes back as a
// Reply that names the store's entry, and the handler's routine reports it under its own name.
#pragma once

#include "access/handler/store_codes.h"
#include "access/reply.h"
#include "store/types.h"

#include <limits>
#include <optional>

namespace lumaris::access {

/// Seek distances are signed 32-bit numbers, so nothing beyond this could be reached again.
inline constexpr u64 kLargestObject = std::numeric_limits<i32>::max();

/// An open object for the length of one entry. It does not own the open. It remembers the position
/// in order to save seeks, so an entry makes only one for an object and passes it around.
class StoredObject {
public:
    StoredObject(HOBJACC handle, LmsStatus* chain) : handle_(handle), chain_(chain) {}
    StoredObject(const StoredObject&) = delete;
    StoredObject& operator=(const StoredObject&) = delete;

    HOBJACC handle() const { return handle_; }

    Reply size(u32& size);

    /// Fills the buffer, or fails with EndOfObject.
    Reply read(u64 offset, MutableBytes buffer);
    /// Cuts `buffer` to what there was to read. EndOfObject if there was nothing.
    Reply readUpTo(u64 offset, MutableBytes& buffer);

    /// NoSpace, with nothing written, if the object would outgrow kLargestObject.
    Reply write(u64 offset, Bytes bytes);
    Reply resize(u32 size);

    /// How many writes and resizes have changed the object, be it only in part.
    u32 changes() const { return changes_; }

    Reply reopen(OpenMode mode, u16 option, u16 closeMode);
    Reply close(u16 closeMode);

    /// Whether the store still knows the handle, which it may or may not after a failed close.
    bool isOpen();

private:
    Reply seek(SeekOrigin origin, i32 distance);
    Reply moveTo(u64 offset);

    HOBJACC handle_;
    LmsStatus* chain_;
    std::optional<u64> position_;
    u32 changes_ = 0;
};

// These three give the open's handle in `usAux`; the last two also the new HOBJ in `ulValue`.

Reply openObject(HOBJ hObj, OpenMode openMode, AccessMode accessMode, u16 option1, u16 option2,
                 CancelHandle cancel, LmsStatus* chain);

Reply createOpenObject(u8 classId, const char* volume, u32 serial, u8 storageClass, u16 storageGroup,
                       const char* attributes, AccessMode accessMode, CancelHandle cancel, LmsStatus* chain);

/// The object comes back open in any case. `keepOpen` says whether the caller's access mode matters.
Reply catalogOpenObject(u8 classId, const char* volume, u32 serial, u16 storageGroup, const char* path,
                        const char* attributes, u16 serverValue, AccessMode accessMode, CancelHandle cancel,
                        u16 keepOpen, LmsStatus* chain);

Reply deleteObject(HOBJ hObj, LmsStatus* chain);
Reply deleteObjectReference(HOBJ hObj, char* volume, u32* serial, LmsStatus* chain);
/// Undoes a catalog: the record goes, the file that was catalogued stays on its volume.
Reply forgetCatalogued(HOBJ hObj, LmsStatus* chain);

} // namespace lumaris::access
