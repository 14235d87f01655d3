#include "platform/kernel/file.h"

#include "platform/kernel/internal/controls.h"
#include "platform/kernel/internal/file_attributes.h"
#include "platform/kernel/internal/host_file.h"
#include "platform/kernel/internal/open_device.h"
#include "platform/kernel/internal/path.h"
#include "platform/kernel/internal/path_marks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

using testing::FaultSite;

/// A read leaves a file's time of last access, so the host need not write it at each one. Only a file's
/// owner may ask that of the host; anyone else opens the file as usual.
UniqueFd openExisting(const std::string& hostPath, int flags)
{
    UniqueFd fd = openHostFile(hostPath, flags | O_NOATIME);
    return fd || errno != EPERM ? std::move(fd) : openHostFile(hostPath, flags);
}

/// `named` says whether the name was found, so that only an open that may make the file counts a write.
Error openOrCreate(OpenFile& file, Disposition disposition, bool named)
{
    // Always readable, as the sharing marks need; never blocking, as it might on a FIFO of the host's.
    const int flags = (file.access == Access::Read ? O_RDONLY : O_RDWR) | O_NONBLOCK;
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (disposition != Disposition::CreateNew) {
            if (const Error error =
                    file.access != Access::Read ? markedFailure(file.hostPath, Use::Change) : Error::None;
                failed(error))
                return error;
            file.fd = openExisting(file.hostPath, flags);
            if (file.fd || errno != ENOENT || disposition == Disposition::OpenExisting)
                break;
        }
        if (const Error error = markedFailure(file.hostPath, Use::Growth); failed(error))
            return error;
        // A creation is a write: a test walks through it as through every other.
        if (const Error error =
                attempt == 0 && !named ? faultPoint(FaultSite::Write, file.hostPath) : Error::None;
            failed(error))
            return error;
        file.fd = openHostFile(file.hostPath, flags | O_CREAT | O_EXCL | O_NOATIME);
        file.created = static_cast<bool>(file.fd);
        if (file.fd || errno != EEXIST || disposition == Disposition::CreateNew)
            break;
    }
    return file.fd ? Error::None : lastError();
}

/// The host lets root write to any file, so the read-only attribute is checked here.
Error checkExisting(const OpenFile& file)
{
    struct stat status {};
    if (::fstat(file.fd.get(), &status) != 0)
        return lastError();
    const bool isProtected = file.access != Access::Read && (status.st_mode & S_IWUSR) == 0;
    return S_ISDIR(status.st_mode) || S_ISFIFO(status.st_mode) || isProtected ? Error::AccessDenied
                                                                              : Error::None;
}

Error resizeFile(const OpenFile& file, u64 size)
{
    if (file.access == Access::Read)
        return Error::AccessDenied;
    const int fd = file.fd.get();
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return lastError();

    const auto wanted = static_cast<off_t>(size);
    const bool grows = wanted > before.st_size;
    if (const Error error = markedFailure(file.hostPath, grows ? Use::Growth : Use::Change); failed(error))
        return error;
    const Error fault =
        grows ? faultPoint(FaultSite::Write, file.hostPath) : faultPointNeedingNoSpace(file.hostPath);
    if (failed(fault))
        return fault;
    if (!grows)
        return outcomeOf(::ftruncate(fd, wanted));

    const int error = ::posix_fallocate(fd, before.st_size, wanted - before.st_size);
    if (error != 0 && ::ftruncate(fd, before.st_size) != 0)
        return lastError();
    return error == 0 ? Error::None : errorFromErrno(error);
}

/// The descriptor stays writable when the new file is read-only.
Error giveAttributes(const OpenFile& file, u16 attributes)
{
    const HostNode node{file.fd.get()};
    if ((attributes & kKeptAttributes) != 0)
        if (const Error error = writeKeptAttributes(node, {static_cast<u16>(attributes & kKeptAttributes)});
            failed(error))
            return error;
    if ((attributes & kAttributeReadOnly) == 0)
        return Error::None;
    struct stat status {};
    if (::fstat(node.fd, &status) != 0)
        return lastError();
    return outcomeOf(::fchmod(node.fd, status.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)));
}

Error prepare(OpenFile& file, const OpenOptions& options, bool named)
{
    if (const Error error = openOrCreate(file, options.disposition, named); failed(error))
        return error;
    if (const Error error = file.created ? Error::None : checkExisting(file); failed(error))
        return error;
    if (const Error error = claimSharing(file, options.deny); failed(error))
        return error;
    if (const Error error = file.created ? giveAttributes(file, options.attributes) : Error::None;
        failed(error)) {
        ::unlink(file.hostPath.c_str());
        return error;
    }

    const bool replaces = !file.created && options.disposition == Disposition::Replace;
    if (const Error error = replaces ? resizeFile(file, 0) : Error::None; failed(error))
        return error;
    if (options.initialSize == 0 || !(file.created || replaces))
        return Error::None;
    const Error error = resizeFile(file, options.initialSize);
    if (failed(error) && file.created)
        ::unlink(file.hostPath.c_str());
    return error;
}

Transfer readFrom(Handle handle, MutableBytes buffer, std::optional<u64> position)
{
    const auto file = findHandle<OpenFile>(handle);
    if (!file)
        return readDevice(handle, buffer);
    if (file->access == Access::Write)
        return {0, Error::AccessDenied};
    if (const Error error = markedFailure(file->hostPath, Use::Look); failed(error))
        return {0, error};
    if (const Error error = faultPoint(FaultSite::Read, file->hostPath); failed(error))
        return {0, error};

    size_t done = 0;
    while (done < buffer.size()) {
        const MutableBytes rest = buffer.subspan(done);
        const ssize_t count = uninterrupted([&] {
            return position ? ::pread(file->fd.get(), rest.data(), rest.size(),
                                      static_cast<off_t>(*position + done))
                            : ::read(file->fd.get(), rest.data(), rest.size());
        });
        if (count <= 0)
            return {done, count == 0 ? Error::None : lastError()};
        done += static_cast<size_t>(count);
    }
    return {done};
}

Transfer writeTo(Handle handle, Bytes bytes, std::optional<u64> position)
{
    const auto file = findHandle<OpenFile>(handle);
    if (!file)
        return writeDevice(handle, bytes);
    if (file->access == Access::Read)
        return {0, Error::AccessDenied};
    return writeHostFile(file->fd.get(), file->hostPath, bytes, position);
}

} // namespace

Result<File> File::open(std::string_view path, const OpenOptions& options)
{
    if (isDeviceName(path)) {
        auto device = Device::open(path, options);
        if (!device)
            return device.error();
        return adopt(device->release());
    }
    auto location = locate(path);
    if (!location)
        return location.error();
    auto file = std::make_shared<OpenFile>();
    file->hostPath = std::move(location->path);
    file->access = options.access;
    if (const Error error = prepare(*file, options, location->exists); failed(error))
        return error;
    const auto handle = addHandle(std::move(file));
    if (!handle)
        return handle.error();
    return adopt(*handle);
}

bool File::created() const
{
    const auto file = findHandle<OpenFile>(handle());
    return file && file->created;
}

Transfer File::read(MutableBytes buffer) const
{
    return readFrom(handle(), buffer, std::nullopt);
}

Transfer File::readAt(u64 position, MutableBytes buffer) const
{
    return readFrom(handle(), buffer, position);
}

Transfer File::write(Bytes bytes) const
{
    return writeTo(handle(), bytes, std::nullopt);
}

Transfer File::writeAt(u64 position, Bytes bytes) const
{
    return writeTo(handle(), bytes, position);
}

Result<u64> File::seek(i64 distance, SeekFrom from) const
{
    const auto file = findHandle<OpenFile>(handle());
    if (!file)
        return Error::BadHandle;
    if (from > SeekFrom::End)
        return Error::BadArgument;
    constexpr int kHostOrigin[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    const off_t position = ::lseek(file->fd.get(), distance, kHostOrigin[toNumber(from)]);
    if (position < 0)
        return errno == EINVAL && distance < 0 ? Error::NegativeSeek : lastError();
    return static_cast<u64>(position);
}

Result<u64> File::size() const
{
    const auto file = findHandle<OpenFile>(handle());
    if (!file)
        return Error::BadHandle;
    struct stat status {};
    if (::fstat(file->fd.get(), &status) != 0)
        return lastError();
    return static_cast<u64>(status.st_size);
}

Result<FileStatus> File::status() const
{
    const auto file = findHandle<OpenFile>(handle());
    return file ? hostFileStatus(file->fd.get(), "", AT_EMPTY_PATH) : Error::BadHandle;
}

Error File::resize(u64 size) const
{
    const auto file = findHandle<OpenFile>(handle());
    return file ? resizeFile(*file, size) : Error::BadHandle;
}

Error File::sync() const
{
    const auto file = findHandle<OpenFile>(handle());
    return file ? syncHostFile(file->fd.get(), file->hostPath) : Error::BadHandle;
}

Error File::setExtendedAttribute(std::string_view name, Bytes value) const
{
    const auto file = findHandle<OpenFile>(handle());
    if (!file)
        return Error::BadHandle;
    if (const Error error = markedFailure(file->hostPath, Use::Growth); failed(error))
        return error;
    if (const Error error = faultPoint(FaultSite::Write, file->hostPath); failed(error))
        return error;
    return writeNamedValue({file->fd.get()}, name, value);
}

Result<std::vector<u8>> File::extendedAttribute(std::string_view name) const
{
    const auto file = findHandle<OpenFile>(handle());
    return file ? readNamedValue({file->fd.get()}, name) : Error::BadHandle;
}

} // namespace lumaris::kernel
