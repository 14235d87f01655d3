// How the marks of path_marks.h reach the calls that touch files.
#pragma once

#include "platform/kernel/path_marks.h"

#include <string_view>

namespace lumaris::kernel {

enum class Use : u8 {
    Look,   ///< only a mark of not ready stops it
    Change, ///< nor may it be write-protected
    Growth, ///< nor full
};

/// Those on a host path and on the directories above it.
PathMarks marksAt(std::string_view hostPath);
/// The failure that the marks on a host path and on the directories above it give such a use.
Error markedFailure(std::string_view hostPath, Use use);

} // namespace lumaris::kernel
