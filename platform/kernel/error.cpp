#include "platform/kernel/error.h"

namespace lumaris::kernel {

std::string_view describe(Error error)
{
    static constexpr std::pair<Error, std::string_view> kTexts[] = {
        {Error::None, "no error"},
        {Error::NotFound, "not found"},
        {Error::PathNotFound, "no such directory"},
        {Error::TooManyHandles, "too many open files"},
        {Error::AccessDenied, "access denied"},
        {Error::BadHandle, "bad handle"},
        {Error::NoMemory, "out of memory"},
        {Error::BadPointer, "not a segment"},
        {Error::BadModule, "the module cannot be loaded"},
        {Error::BadData, "malformed data"},
        {Error::BadDrive, "no such drive, or not the same drive"},
        {Error::NoMoreFiles, "no more files"},
        {Error::WriteProtected, "the medium is write-protected"},
        {Error::NotReady, "the drive is not ready"},
        {Error::DeviceFailure, "input or output failed"},
        {Error::SharingViolation, "in use by another program"},
        {Error::UnknownMachine, "unknown machine"},
        {Error::BadArgument, "bad argument"},
        {Error::TooManyProcesses, "too many processes"},
        {Error::OwnerEnded, "the holder has ended"},
        {Error::BrokenPipe, "the other end is gone"},
        {Error::FileExists, "it exists already"},
        {Error::DiskFull, "the disk is full"},
        {Error::TimedOut, "timed out"},
        {Error::BadName, "not a valid name"},
        {Error::EntryNotFound, "no such entry in the module"},
        {Error::NegativeSeek, "a position before the start of the file"},
        {Error::TooManyThreads, "too many threads"},
        {Error::AlreadyExists, "the name is taken"},
        {Error::NameTooLong, "the name is too long"},
        {Error::PipeBusy, "the pipe is busy"},
        {Error::PipeNotConnected, "the pipe has no client"},
        {Error::MoreData, "the message is longer than the buffer"},
        {Error::AttributesUnsupported, "the file system has no extended attributes"},
        {Error::NotOwner, "not the holder"},
        {Error::NoSuchProcess, "no such process"},
        {Error::MessageNotFound, "no such message"},
        {Error::NoQueueRoom, "no room in the queue"},
        {Error::QueueGone, "the queue is gone"},
        {Error::NoMachine, "there is no machine"},
        {Error::BufferTooSmall, "the buffer is too small"},
        {Error::ProfileDamaged, "the profile is damaged"},
        {Error::KeyNotFound, "no such value"},
    };
    for (const auto& [known, text] : kTexts)
        if (known == error)
            return text;
    return "unknown error";
}

} // namespace lumaris::kernel
