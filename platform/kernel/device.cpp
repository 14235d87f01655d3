/*
 * Serves opens of named devices by passing their calls to the function table of the module behind
 * the name. Device::open() builds an OpenDevice and puts it into the handle table; reads, writes
 * and controls find it there by handle, pass a fault point, then call the module or do what NUL
 * does. Asynchronous writes go through a queue under the open's mutex, which one writer thread
 * empties in order. Closing bars new entries and waits for that thread, and the module's own close
 * comes last.
 */
#include "platform/kernel/device.h"

#include "platform/kernel/internal/controls.h"
#include "platform/kernel/internal/layout.h"
#include "platform/kernel/internal/open_device.h"
#include "platform/kernel/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

using testing::FaultAction;
using testing::FaultSite;

constexpr size_t kCopyChunk = 64 * 1024;

/// Counts a call of the device for the fault injection, which knows it by the device's name and the
/// operation ("PRN WRITE"). Nothing is described while no fault is planned.
std::optional<FaultAction> plannedDeviceFault(std::string_view device, std::string_view operation)
{
    if (!testing::isFaultPlanned())
        return std::nullopt;
    return plannedFault(FaultSite::Device, std::string{device}.append(" ").append(operation));
}

Error deviceFaultPoint(std::string_view device, std::string_view operation)
{
    const auto fault = plannedDeviceFault(device, operation);
    return fault ? sufferFault(*fault) : Error::None;
}

/// A failing call moves nothing; on a full disk, or before a death, half of the bytes move.
template <typename Span, typename Move>
Transfer moveBytes(std::optional<FaultAction> fault, Span bytes, Move move)
{
    if (fault == FaultAction::Fail)
        return {0, sufferFault(*fault)};
    // The half is rounded down: of 7 bytes 3 move, of a single byte none. The count is then the
    // module's own, but the planned fault's error replaces whatever error the module gave.
    const Transfer moved = move(fault ? bytes.first(bytes.size() / 2) : bytes);
    return fault ? Transfer{moved.count, sufferFault(*fault)} : moved;
}

Transfer writeToModule(const OpenDevice& device, Bytes bytes)
{
    const auto write = device.functions->write;
    return write ? write(device.instance, bytes) : Transfer{bytes.size()};
}

/// The machine's file for the device, on which each open marks what it does and denies.
Error claimDevice(OpenFile& marks, std::string_view name, Deny deny)
{
    const std::string directory = inMachine(kDeviceDirectory);
    // A directory left by an earlier open, or made by another process at the same moment, is as
    // good as a new one.
    if (::mkdir(directory.c_str(), kPrivateDirectoryMode) != 0 && errno != EEXIST)
        return lastError();
    marks.hostPath = directory + '/' + std::string{name};
    marks.fd = openHostFile(marks.hostPath, O_RDWR | O_CREAT, kPrivateFileMode);
    if (!marks.fd)
        return lastError();
    return claimSharing(marks, deny);
}

} // namespace

OpenDevice::~OpenDevice()
{
    // The writer thread uses this object and its instance, so it must have ended before the module
    // closes the instance. An open that the module refused never set isOpen and gets no close.
    finishWrites();
    if (isOpen && functions->close)
        functions->close(instance);
}

Error OpenDevice::close()
{
    // A planned fault changes only the answer: the queued writes are still carried out. The
    // module's close is left to the destructor, since a call on another thread may still be using
    // the instance.
    const Error error = deviceFaultPoint(name, "CLOSE");
    finishWrites();
    return error;
}

void OpenDevice::runWrites()
{
    std::unique_lock lock{mutex};
    for (;;) {
        // Closing alone does not end the loop: the writer goes on until the queue is empty, so
        // writes accepted before the close still reach the device.
        changed.wait(lock, [&] { return !pending.empty() || closing; });
        if (pending.empty())
            return;
        // Only this thread takes elements away, so the first stays where it is while others are added.
        PendingWrite& write = pending.front();
        // The device may take long, and writeAsync() needs the mutex to add more entries
        // meanwhile.
        lock.unlock();
        const Bytes bytes{write.bytes.get(), write.size};
        *write.outcome =
            functions->writeAsync ? functions->writeAsync(instance, bytes) : writeToModule(*this, bytes);
        // The outcome must be stored before this, because a thread that waits on the semaphore
        // reads it next. Afterwards the caller may reuse both, so neither is touched again.
        write.done.clear();
        lock.lock();
        pending.pop_front();
    }
}

void OpenDevice::finishWrites()
{
    {
        const std::lock_guard lock{mutex};
        // Set under the mutex that writeAsync() holds while it checks the flag, starts the writer
        // and queues. A write is therefore either in the queue before the writer is joined, or
        // refused.
        closing = true;
    }
    changed.notify_all();
    writer.join();
}

Transfer readDevice(Handle handle, MutableBytes buffer)
{
    const auto device = findHandle<OpenDevice>(handle);
    if (!device || device->marks.access == Access::Write)
        return {0, device ? Error::AccessDenied : Error::BadHandle};
    return moveBytes(plannedDeviceFault(device->name, "READ"), buffer, [&](MutableBytes part) {
        const auto read = device->functions->read;
        return read ? read(device->instance, part) : Transfer{};
    });
}

Transfer writeDevice(Handle handle, Bytes bytes)
{
    const auto device = findHandle<OpenDevice>(handle);
    if (!device || device->marks.access == Access::Read)
        return {0, device ? Error::AccessDenied : Error::BadHandle};
    return moveBytes(plannedDeviceFault(device->name, "WRITE"), bytes,
                     [&](Bytes part) { return writeToModule(*device, part); });
}

Error copyWithDevice(std::string_view from, std::string_view to)
{
    const auto source = File::open(from);
    if (!source)
        return source.error();
    const auto target = File::open(to, {Access::Write, Disposition::Replace});
    if (!target)
        return target.error();

    const auto copy = [&] {
        std::vector<u8> chunk(kCopyChunk);
        for (;;) {
            const Transfer got = source->read(chunk);
            // Bytes that arrive together with a read error are still written before that error is
            // returned. With full reads, 150000 bytes go as 65536, 65536 and 18928, and a read of
            // 0 bytes then ends the loop.
            const Transfer put = got.count > 0 ? target->write(Bytes{chunk}.first(got.count)) : Transfer{};
            if (!put)
                return put.error;
            if (put.count < got.count)
                return Error::DeviceFailure;
            if (!got || got.count == 0)
                return got.error;
        }
    };
    const Error error = copy();
    // As for a copy between files, one that fails part-way is deleted.
    if (const auto file = findHandle<OpenFile>(target->handle()); file && failed(error))
        ::unlink(file->hostPath.c_str());
    return error;
}

Result<Device> Device::open(std::string_view name, const OpenOptions& options)
{
    const std::string upper = upperAscii(name);
    auto listing = findDevice(upper);
    if (!listing)
        return listing.error();
    if (const Error error = deviceFaultPoint(upper, "OPEN"); failed(error))
        return error;

    auto device = std::make_shared<OpenDevice>();
    device->name = upper;
    device->functions = listing->functions;
    device->marks.access = options.access;
    // Sharing is claimed before the module is asked, so a clash with another open never reaches
    // it.
    if (const Error error = claimDevice(device->marks, upper, options.deny); failed(error))
        return error;
    if (const auto open = device->functions->open) {
        const auto instance = open({upper, listing->parameters, options.access, options.deny});
        if (!instance)
            return instance.error();
        device->instance = *instance;
    }
    // From here on the destructor owes the module a close.
    device->isOpen = true;

    const auto handle = addHandle(std::move(device));
    if (!handle)
        return handle.error();
    return adopt(*handle);
}

Transfer Device::read(MutableBytes buffer) const
{
    return readDevice(handle(), buffer);
}

Transfer Device::write(Bytes bytes) const
{
    return writeDevice(handle(), bytes);
}

DeviceAnswer Device::control(u16 category, u16 function, MutableBytes parameters, MutableBytes data) const
{
    const auto device = findHandle<OpenDevice>(handle());
    if (!device)
        return toNumber(Error::BadHandle);
    // The text is formatted only while a fault is planned, as controls would otherwise pay for it
    // each time. Category 0x85 and function 0x67 give "CONTROL 85 67".
    const auto fault =
        testing::isFaultPlanned()
            ? plannedDeviceFault(device->name, formatText("CONTROL %02X %02X", category, function))
            : std::nullopt;
    if (fault)
        return toNumber(sufferFault(*fault));
    const auto control = device->functions->control;
    return control ? control(device->instance, {category, function, parameters, data})
                   : toNumber(Error::BadArgument);
}

Error Device::writeAsync(Bytes bytes, SemaphoreHandle done, Transfer& outcome) const
{
    const auto device = findHandle<OpenDevice>(handle());
    if (!device || device->marks.access == Access::Read)
        return device ? Error::AccessDenied : Error::BadHandle;
    if (const Error error = deviceFaultPoint(device->name, "ASYNCWRITE"); failed(error))
        return error;
    // The nothrow form lets a lack of memory come back as NoMemory instead of an exception. An
    // empty write still gets a non-null pointer, so it is queued like the others and clears its
    // semaphore.
    PendingWrite write{std::unique_ptr<u8[]>{new (std::nothrow) u8[bytes.size()]}, bytes.size(), done,
                       &outcome};
    if (!write.bytes)
        return Error::NoMemory;
    std::copy(bytes.begin(), bytes.end(), write.bytes.get());

    {
        const std::lock_guard lock{device->mutex};
        // A close has begun on another thread and no longer waits for what comes now.
        if (device->closing)
            return Error::BadHandle;
        if (!device->writer.joinable()) {
            // The thread gets a plain pointer, because the destructor joins it; a shared one would
            // let the thread keep its own open alive. It starts under the mutex, so it cannot look
            // at the queue before the entry below is in it.
            auto writer = Thread::start([open = device.get()] { open->runWrites(); });
            if (!writer)
                return writer.error();
            device->writer = std::move(*writer);
        }
        device->pending.push_back(std::move(write));
    }
    device->changed.notify_all();
    return Error::None;
}

} // namespace lumaris::kernel
