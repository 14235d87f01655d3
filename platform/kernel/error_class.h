// How a caller that maps system codes to its own may judge one: what kind of failure it is, what to do
// about it, and where it happened.
#pragma once

#include "platform/kernel/error.h"

namespace lumaris::kernel {

enum class ErrorClass : u8 {
    OutOfResources = 1,
    Authorization = 3,
    Hardware = 5,
    NotFound = 8,
    Locked = 10,
    Unknown = 13,
};

enum class ErrorAction : u8 {
    Retry = 1,
    RetryLater = 2,
    AskUser = 3,
    Abort = 4,
    RetryAfterIntervention = 7, ///< once someone has readied or unlocked the medium
};

enum class ErrorLocus : u8 { Unknown = 1, Disk = 2, Memory = 5 };

struct ErrorClassification {
    ErrorClass errorClass = ErrorClass::Unknown;
    ErrorAction action = ErrorAction::Abort;
    ErrorLocus locus = ErrorLocus::Unknown;

    bool operator==(const ErrorClassification&) const = default;
};

/// Any number, also one that names no Error.
ErrorClassification classifyError(Error error);

} // namespace lumaris::kernel
