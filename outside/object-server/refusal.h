// How the server's code gives up on a request: it throws a Refusal, which becomes the reply.
#pragma once

#include "base/codes.h"
#include "platform/kernel/error.h"

#include <exception>

namespace lumaris::server {

struct Refusal : std::exception {
    /// An answer that callers expect. It is not logged.
    explicit Refusal(Code answer) : code(answer) {}

    /// A failure of the machine, which goes to the error log.
    Refusal(Code answer, const char* failedCall, kernel::Error itsError)
        : code(answer), called(failedCall), error(itsError)
    {}

    const char* what() const noexcept override { return called ? called : "the request was refused"; }

    Code code;
    const char* called = nullptr;
    kernel::Error error = kernel::Error::None;
};

inline void require(bool condition, Code otherwise)
{
    if (!condition)
        throw Refusal{otherwise};
}

template <typename T>
T required(std::optional<T> value, Code otherwise)
{
    if (!value)
        throw Refusal{otherwise};
    return std::move(*value);
}

/// To a caller, a disk is either full or out of order.
inline void checkDisk(kernel::Error error, const char* called)
{
    if (failed(error))
        throw Refusal{error == kernel::Error::DiskFull ? Code::NoSpace : Code::VolumeNotAvailable, called,
                      error};
}

} // namespace lumaris::server
