// The variables that the installer leaves for the tools it runs: a named shared block of NAME=value
// entries, each ended by a NUL, the list ended by a second NUL. Names are stored in capitals, and a new
// entry goes to the front. Compiled into each tool that reads them (target lumaris-install-variables).
#pragma once

#include "platform/kernel/types.h"

#include <string>

namespace lumaris::setup {

/// The installer's prefix, stored behind this marker so that a packager can find and patch it.
inline constexpr char kPrefixMarker[] = "KPZPREFIX:QOR";
inline constexpr size_t kBlockLimit = 1'000'000;

/// The drive that a server's begin files share as its data drive.
inline constexpr const char* kServerDataDriveVariable = "PCFGDRIVE";

/// `\SHAREMEM\VARS` and the prefix.
std::string variableBlockName();

/// 1 when the block or, while a block exists, the environment holds the name. `length` is the buffer's
/// size on entry and the value's length with its NUL on return; a long value is cut to the buffer.
/// Without a block the buffer is left alone.
u32 GetInstVar(const char* pszName, char* pszBuffer, u32* pLength);

/// Creates the block if needed and keeps it for the life of the process. A null value only removes
/// the entry. 0 when the list would outgrow the block, after the old entry is gone.
u32 SetInstVar(const char* pszName, const char* pszValue);

/// KPZIOWNER as a decimal number; 0 when it is absent or empty.
u32 QueryInstallOwner();

} // namespace lumaris::setup
