// The start-up of the base services in a process.
#pragma once

#include "base/status.h"

namespace lumaris {

/// Exists for as long as any process of the machine has the base services loaded.
inline constexpr const char* kServicesSemaphoreName = "\\SEM\\COMINIT";

extern "C" {

/// The library's start-up routine, which runs by itself when a program attaches to its machine.
/// Until it has succeeded, logging and asynchronous calls answer ServicesNotStarted.
Code UtlDLLInit();

/// For window programs, once: raises the limit of open files, builds the double-byte tables and
/// starts the environment library on a thread of its own.
Code LmsInit(LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris
