#include "access/handler/stored_object.h"

#include "platform/kernel/memory.h"
#include "store/access.h"
#include "store/catalog.h"

#include <string>
#include <utility>

namespace lumaris::access {
namespace {

constexpr const char* kRead = "LmsReadObject";
constexpr const char* kWrite = "LmsWriteObject";

} // namespace

Reply StoredObject::seek(SeekOrigin origin, i32 distance)
{
    const Reply moved = askService("LmsSeekObject", LmsSeekObject, chain_, handle_, origin, distance);
    position_ = moved.failed() ? std::nullopt : std::optional<u64>{moved.ulValue};
    return moved;
}

Reply StoredObject::moveTo(u64 offset)
{
    return position_ == offset ? Reply{} : seek(SeekOrigin::Start, static_cast<i32>(offset));
}

Reply StoredObject::size(u32& size)
{
    const Reply end = seek(SeekOrigin::End, 0);
    size = static_cast<u32>(end.ulValue);
    return end;
}

Reply StoredObject::readUpTo(u64 offset, MutableBytes& buffer)
{
    const MutableBytes room = std::exchange(buffer, {});
    if (room.empty())
        return {};
    if (offset > kLargestObject)
        return {Code::EndOfObject, kRead};
    if (const Reply moved = moveTo(offset); moved.failed())
        return moved;

    u32 count = 0;
    const Reply reply =
        askService(kRead, LmsReadObject, chain_, handle_, room.data(), static_cast<u32>(room.size()), &count);
    position_ = reply.failed() ? std::nullopt : std::optional<u64>{offset + count};
    buffer = room.first(count);
    return reply;
}

Reply StoredObject::read(u64 offset, MutableBytes buffer)
{
    const size_t wanted = buffer.size();
    const Reply reply = readUpTo(offset, buffer);
    return !reply.failed() && buffer.size() < wanted ? Reply{Code::EndOfObject, kRead} : reply;
}

Reply StoredObject::write(u64 offset, Bytes bytes)
{
    if (bytes.empty())
        return {};
    if (offset + bytes.size() > kLargestObject)
        return {Code::NoSpace, kWrite};
    if (const Reply moved = moveTo(offset); moved.failed())
        return moved;

    u32 count = 0;
    const Reply reply = askService(kWrite, LmsWriteObject, chain_, handle_, bytes.data(),
                                   static_cast<u32>(bytes.size()), &count);
    position_ = reply.failed() ? std::nullopt : std::optional<u64>{offset + count};
    if (count != 0)
        ++changes_;
    return reply;
}

Reply StoredObject::resize(u32 size)
{
    const Reply reply = askService("LmsResizeObject", LmsResizeObject, chain_, handle_, size);
    if (!reply.failed())
        ++changes_;
    return reply;
}

Reply StoredObject::reopen(OpenMode mode, u16 option, u16 closeMode)
{
    position_.reset();
    return askService("LmsReopenObject", LmsReopenObject, chain_, handle_, mode, option, closeMode);
}

Reply StoredObject::close(u16 closeMode)
{
    position_.reset();
    return askService("LmsCloseObject", LmsCloseObject, chain_, handle_, closeMode);
}

bool StoredObject::isOpen()
{
    return seek(SeekOrigin::Current, 0).code != Code::HandleNotOpen;
}

Reply openObject(HOBJ hObj, OpenMode openMode, AccessMode accessMode, u16 option1, u16 option2,
                 CancelHandle cancel, LmsStatus* chain)
{
    return askService("LmsOpenObject", LmsOpenObject, chain, hObj, openMode, accessMode, option1, option2,
                      cancel);
}

Reply createOpenObject(u8 classId, const char* volume, u32 serial, u8 storageClass, u16 storageGroup,
                       const char* attributes, AccessMode accessMode, CancelHandle cancel, LmsStatus* chain)
{
    return askService("LmsCreateObject", LmsCreateObject, chain, classId, volume, serial, storageClass,
                      storageGroup, attributes, accessMode, cancel, kKeepOpen);
}

Reply catalogOpenObject(u8 classId, const char* volume, u32 serial, u16 storageGroup, const char* path,
                        const char* attributes, u16 serverValue, AccessMode accessMode, CancelHandle cancel,
                        u16 keepOpen, LmsStatus* chain)
{
    // The store changes the case of the name in place.
    std::string name = volume ? volume : "";
    return askService("LmsCatalogObject", LmsCatalogObject, chain, classId, volume ? name.data() : nullptr,
                      serial, storageGroup, path, attributes, serverValue,
                      keepOpen == kCloseAgain ? AccessMode::Normal : accessMode, cancel, kKeepOpen);
}

Reply deleteObject(HOBJ hObj, LmsStatus* chain)
{
    return askService("LmsDeleteObject", LmsDeleteObject, chain, hObj);
}

Reply deleteObjectReference(HOBJ hObj, char* volume, u32* serial, LmsStatus* chain)
{
    return askService("LmsDeleteObjectReference", LmsDeleteObjectReference, chain, hObj, volume, serial);
}

Reply forgetCatalogued(HOBJ hObj, LmsStatus* chain)
{
    char volume[kVolumeNameSize];
    u32 serial = 0;
    const Reply released = deleteObjectReference(hObj, volume, &serial, chain);
    if (!released.failed())
        kernel::SegmentPtr<char>{released.valueAs<char>()}.reset();
    return released;
}

} // namespace lumaris::access
