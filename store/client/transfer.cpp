// The calls that work on an open object's file. None of them talks to a server.

#include "store/access.h"
#include "store/client/open.h"
#include "store/client/store_call.h"

#include <limits>

namespace lumaris {

using namespace store;

namespace {

using kernel::Error;
using kernel::File;

constexpr Routine kReadWorker{"ReadHuge"};
constexpr Routine kWriteWorker{"WriteHuge"};
constexpr Routine kSeekWorker{"SeekObject"};
constexpr Routine kResizeWorker{"ResizeObject"};

constexpr Routine kReadEntry = storeEntry("LmsReadObject", 115, kReadWorker.name);
constexpr Routine kWriteEntry = storeEntry("LmsWriteObject", 116, kWriteWorker.name);
constexpr Routine kSeekEntry = storeEntry("LmsSeekObject", 117, kSeekWorker.name);
constexpr Routine kResizeEntry = storeEntry("LmsResizeObject", 118, kResizeWorker.name);

constexpr u64 kLargestObject = std::numeric_limits<u32>::max();

constexpr Translation<Error> kResizeFailures[] = {
    {Error::NotFound, Code::VolumeNotAvailable},
    {Error::PathNotFound, Code::VolumeNotAvailable},
    {Error::AccessDenied, Code::ObjectBusy},
    {Error::SharingViolation, Code::ObjectBusy},
    {Error::BadDrive, Code::DriveNotReady},
    {Error::BadArgument, Code::SystemFailure},
    {Error::DiskFull, Code::NoSpace},
};

Code ReadHuge(kernel::Handle file, MutableBytes buffer, u32* pulRead, LmsStatus* pStatus)
{
    Call call{kReadWorker, pStatus};
    const kernel::Transfer read = File::borrow(file).read(buffer);
    *pulRead = static_cast<u32>(read.count);
    if (!read)
        return call.fail(Code::SystemFailure, Site{1}, {"DosRead", read.error});
    return call.finish(read.count == 0 && !buffer.empty() ? Code::EndOfObject : Code::Ok);
}

Code WriteHuge(kernel::Handle handle, Bytes bytes, u32* pulWritten, LmsStatus* pStatus)
{
    Call call{kWriteWorker, pStatus};
    const File file = File::borrow(handle);
    if (file.seek(0, kernel::SeekFrom::Current).valueOr(0) + bytes.size() > kLargestObject)
        return call.fail(Code::NoSpace, Site{1}, "DosWrite");

    const kernel::Transfer written = file.write(bytes);
    *pulWritten = static_cast<u32>(written.count);
    if (!written && written.error != Error::DiskFull)
        return call.fail(Code::InternalFailure, Site{2}, {"DosWrite", written.error});
    if (written.count < bytes.size())
        return call.fail(Code::NoSpace, Site{3}, {"DosWrite", written.error});
    return call.succeed();
}

Code SeekObject(kernel::Handle handle, SeekOrigin origin, i32 distance, LmsStatus* pStatus)
{
    Call call{kSeekWorker, pStatus};
    if (origin > SeekOrigin::End)
        return call.fail(Code::BadSeekOrigin, Site{1});

    const File file = File::borrow(handle);
    // Only a move forwards from somewhere can lead further than 32 bits count.
    const bool mayOverflow = origin != SeekOrigin::Start && distance > 0;
    const u64 before = mayOverflow ? file.seek(0, kernel::SeekFrom::Current).valueOr(0) : 0;
    const auto position = file.seek(distance, kernel::SeekFrom{toNumber(origin)});
    if (!position)
        return call.fail(Code::SeekFailed, Site{2}, {"DosChgFilePtr", position.error()});
    if (*position > kLargestObject)
        return call.fail(Code::SeekFailed, Site{3},
                         {"DosChgFilePtr", file.seek(static_cast<i64>(before)).error()});
    return call.succeed(0, *position);
}

Code ResizeObject(kernel::Handle file, u32 size, LmsStatus* pStatus)
{
    Call call{kResizeWorker, pStatus};
    if (const Error error = File::borrow(file).resize(size); failed(error))
        return call.fail(translate(error, kResizeFailures, Code::InternalFailure), Site{1},
                         {"DosNewSize", error});
    return call.succeed();
}

} // namespace

Code LmsReadObject(HOBJACC hObjAcc, void* pBuffer, u32 ulLength, u32* pulRead, u16 fOptions,
                   NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kReadEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    if (!pBuffer)
        return call.fail(Code::NullBuffer, Site{1});
    if (!pulRead)
        return call.fail(Code::NullCountResult, Site{2});
    *pulRead = 0;
    const auto open = findOpenFile(call, hObjAcc);
    if (!open)
        return call.code();
    return call.run(ReadHuge, open->file, MutableBytes{static_cast<u8*>(pBuffer), ulLength}, pulRead);
}

Code LmsWriteObject(HOBJACC hObjAcc, const void* pBuffer, u32 ulLength, u32* pulWritten, u16 fOptions,
                    NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kWriteEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    if (!pulWritten)
        return call.fail(Code::NullCountResult, Site{1});
    *pulWritten = 0;
    if (!pBuffer)
        return call.fail(Code::NullBuffer, Site{2});
    const auto open = findOpenFile(call, hObjAcc);
    if (!open)
        return call.code();
    if (!isWritable(open->openMode))
        return call.fail(Code::NotOpenForUpdate, Site{3});
    return call.run(WriteHuge, open->file, Bytes{static_cast<const u8*>(pBuffer), ulLength}, pulWritten);
}

Code LmsSeekObject(HOBJACC hObjAcc, SeekOrigin bOrigin, i32 lDistance, u16 fOptions, NotifyHandle hNotify,
                   u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kSeekEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    const auto open = findOpenFile(call, hObjAcc);
    return open ? call.run(SeekObject, open->file, bOrigin, lDistance) : call.code();
}

Code LmsResizeObject(HOBJACC hObjAcc, u32 ulNewSize, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus)
{
    StoreCall call{kResizeEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    const auto open = findOpenFile(call, hObjAcc);
    return open ? call.run(ResizeObject, open->file, ulNewSize) : call.code();
}

} // namespace lumaris
