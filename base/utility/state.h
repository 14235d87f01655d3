// What the library keeps for the whole machine and for this process. Internal to QORNUTL.
#pragma once

#include "base/utility/call.h"
#include "platform/kernel/country.h"
#include "platform/kernel/module.h"
#include "platform/kernel/semaphore.h"

#include <atomic>

namespace lumaris::utility {

inline constexpr size_t kLogPathSize = 256;
inline constexpr size_t kQueueNameSize = 256;

/// Where administration entries go, and how their receiver writes dates and times.
struct AdminRegistration {
    char queueName[kQueueNameSize];
    kernel::DateOrder dateOrder;
    char dateSeparator;
    char timeSeparator;
    char decimalSeparator;
};

/// Zero in the machine's first process, and dropped with its last.
struct SharedData {
    std::atomic<u32> traceMask;

    // Written once, under the services' semaphore.
    bool isSetUp;
    char errorLog[kLogPathSize];
    char adminLog[kLogPathSize];

    AdminRegistration registration; ///< under ProcessData::adminQueueLock
};

/// Null when there was no memory for it, and then the start-up fails.
SharedData* sharedData();

/// Filled by the start-up and only read afterwards.
struct ProcessData {
    kernel::NamedSemaphore services;
    kernel::NamedSemaphore errorLogLock;
    kernel::NamedSemaphore adminLogLock;
    kernel::NamedSemaphore applicationLogLock;
    kernel::NamedSemaphore adminQueueLock;
    kernel::Module messages;
    std::atomic<bool> started{false};
};

ProcessData& processData();

inline bool servicesStarted()
{
    return processData().started;
}

/// Makes the machine's trace mask count in this process.
void attachTraceMask();

/// The library's own routines all trace in one class.
constexpr Routine internalRoutine(const char* name, u16 event)
{
    return {name, tracedAsInternal(TraceClass::Base, event)};
}

constexpr Routine entryRoutine(const char* name, u16 event)
{
    return {name, tracedAsEntry(TraceClass::Base, event)};
}

} // namespace lumaris::utility
