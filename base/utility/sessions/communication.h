// The set-up of the session services in a process. Internal to QORNUTL.
#pragma once

#include "base/utility/config.h"
#include "base/utility/service_call.h"
#include "base/utility/sessions/control_blocks.h"

namespace lumaris::utility {

inline constexpr ConfigKey kMaxSessionsKey{"LM_COMMUNICATION", "MAXSESSIONS"};
inline constexpr ConfigKey kTimeoutKey{"LM_COMMUNICATION", "TIMEOUT"};
inline constexpr ConfigKey kRetryKey{"LM_COMMUNICATION", "RETRY"};
inline constexpr ConfigKey kInboundBufferKey{"LM_COMMUNICATION", "INBUFSIZE"};
inline constexpr ConfigKey kOutboundBufferKey{"LM_COMMUNICATION", "OUTBUFSIZE"};

/// A little-endian number of `width` bytes from the product profile; `fallback` when it cannot be read.
u32 readSetting(ConfigKey key, u32 width, u32 fallback, LmsStatus* pStatus);

/// Attaches to the machine's table, or builds it. Once in a process, during the library's start-up,
/// which goes on whatever happens here.
void LCSInitialize();

/// For ServiceCall: whether that has succeeded.
Readiness sessionReadiness();

ControlBlockTable& controlBlocks();

/// The pipe behind a resource's name.
std::string ResolvePipeName(std::string_view name);

} // namespace lumaris::utility
