// The temporary files through which documents are packed, in the directory that TEMP_PATH names.
#pragma once

#include "base/status.h"
#include "platform/kernel/file.h"

#include <string>

namespace lumaris::access::trailer {

struct TempFile {
    std::string path;
    kernel::File file;
};

/// Makes a new, empty file and opens it.
Code ModcaGetTmpFileName(TempFile& temp, LmsStatus* pStatus);

/// Closes and deletes it. The warning TempFileLeft says that it is still there.
Code ModcaPackCleanUp(TempFile& temp, LmsStatus* pStatus);

/// Deletes the files that interrupted packs have left behind. Only the machine's first user may.
Code ModcaCleanUp(LmsStatus* pStatus);

} // namespace lumaris::access::trailer
