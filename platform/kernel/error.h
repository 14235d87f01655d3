// How the kernel layer reports failure: a call without a result returns an Error, any other a Result.
#pragma once

#include "platform/kernel/types.h"

#include <optional>
#include <utility>

namespace lumaris::kernel {

/// The system codes. Callers branch on them and write them to the error log, so the numbers are fixed.
enum class Error : u16 {
    None = 0,
    NotFound = 2, ///< a file, pipe, segment, semaphore, queue, module or program
    PathNotFound = 3,
    TooManyHandles = 4,
    AccessDenied = 5,
    BadHandle = 6,
    NoMemory = 8,
    BadPointer = 9, ///< not inside any segment
    BadModule = 11,
    BadData = 13,
    BadDrive = 15,
    NoMoreFiles = 18,
    WriteProtected = 19, ///< a change below a drive or directory marked write-protected
    NotReady = 21,       ///< any access below a drive or directory marked not ready
    DeviceFailure = 31,  ///< any failure of the host that has no better code
    SharingViolation = 32,
    UnknownMachine = 53,
    BadArgument = 87,
    TooManyProcesses = 89,
    OwnerEnded = 105,
    BrokenPipe = 109,
    FileExists = 110,
    DiskFull = 112,
    TimedOut = 121,
    BadName = 123,
    EntryNotFound = 127,
    NegativeSeek = 131,
    TooManyThreads = 164,
    AlreadyExists = 183, ///< a run-time name
    NameTooLong = 206,
    PipeBusy = 231,
    PipeNotConnected = 233,
    MoreData = 234,
    AttributesUnsupported = 282,
    NotOwner = 288,
    NoSuchProcess = 303,
    MessageNotFound = 317,
    NoQueueRoom = 334, ///< no room for another element or another queue
    QueueGone = 337,
    NoMachine = 900,
    BufferTooSmall = 4363,
    ProfileDamaged = 4400,
    KeyNotFound = 4868,
};

constexpr bool failed(Error error)
{
    return error != Error::None;
}

/// A few plain words, for messages to people.
std::string_view describe(Error error);

/// A value, or the reason why there is none.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(const T& value) : value_(value) {}
    Result(T&& value) : value_(std::move(value)) {}
    Result(Error error) : error_(error) {}

    explicit operator bool() const { return value_.has_value(); }
    Error error() const { return error_; }

    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T operator*() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    T valueOr(T fallback) const& { return value_ ? *value_ : std::move(fallback); }
    T valueOr(T fallback) && { return value_ ? std::move(*value_) : std::move(fallback); }

private:
    std::optional<T> value_;
    Error error_ = Error::None;
};

/// How much a read or write moved. Unlike a Result, it can carry a count together with an error.
struct [[nodiscard]] Transfer {
    size_t count = 0;
    Error error = Error::None;

    explicit operator bool() const { return error == Error::None; }
};

} // namespace lumaris::kernel
