#include "platform/kernel/error_class.h"

#include <algorithm>

namespace lumaris::kernel {
namespace {

struct Kind {
    ErrorClass errorClass;
    ErrorAction action;
    std::initializer_list<Error> errors;
};

const Kind kKinds[] = {
    {ErrorClass::OutOfResources,
     ErrorAction::RetryLater,
     {Error::TooManyHandles, Error::NoMemory, Error::TooManyProcesses, Error::DiskFull, Error::TooManyThreads,
      Error::NoQueueRoom}},
    {ErrorClass::Authorization, ErrorAction::AskUser, {Error::AccessDenied}},
    {ErrorClass::Hardware, ErrorAction::RetryAfterIntervention, {Error::WriteProtected, Error::NotReady}},
    {ErrorClass::Hardware, ErrorAction::Abort, {Error::DeviceFailure}},
    {ErrorClass::NotFound,
     ErrorAction::AskUser,
     {Error::NotFound, Error::PathNotFound, Error::BadDrive, Error::NoMoreFiles, Error::EntryNotFound}},
    {ErrorClass::Locked, ErrorAction::RetryLater, {Error::SharingViolation}},
};

constexpr Error kOnDisk[] = {Error::NotFound,   Error::PathNotFound,  Error::AccessDenied,
                             Error::BadDrive,   Error::NoMoreFiles,   Error::WriteProtected,
                             Error::NotReady,   Error::DeviceFailure, Error::SharingViolation,
                             Error::FileExists, Error::DiskFull,      Error::NameTooLong};

ErrorLocus locusOf(Error error)
{
    if (error == Error::NoMemory)
        return ErrorLocus::Memory;
    return std::ranges::find(kOnDisk, error) != std::end(kOnDisk) ? ErrorLocus::Disk : ErrorLocus::Unknown;
}

} // namespace

ErrorClassification classifyError(Error error)
{
    for (const Kind& kind : kKinds)
        if (std::ranges::find(kind.errors, error) != kind.errors.end())
            return {kind.errorClass, kind.action, locusOf(error)};
    return {ErrorClass::Unknown, ErrorAction::Abort, locusOf(error)};
}

} // namespace lumaris::kernel
