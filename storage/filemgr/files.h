// The file manager's routine for a new object file, which its operations call. Any thread may call.
#pragma once

#include "base/status.h"

#include <string>
#include <string_view>

namespace lumaris::filemgr {

/// Makes a new empty file in the volume's \OMS_DATA directory, named after the seed, and gives its path
/// below the mount path; never the path `passOver`, also when no file has it. While the volume answers
/// that it is write-protected or not ready, it tries again for a while, so that someone can ready it.
Code OmsFmFileCreate(u32 ulSeed, const u8* pVolume, const char* pszMount, std::string& path,
                     LmsStatus* pStatus, std::string_view passOver = {});

} // namespace lumaris::filemgr
