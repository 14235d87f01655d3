// The user exits that a list file names, run for each document of a fax and once more to close.
#pragma once

#include "fax/line/control_block.h"

#include <vector>

namespace lumaris::fax {

inline constexpr std::string_view kSendExits = "SENDINBS.FIL";
inline constexpr std::string_view kReceiveExits = "RECVOUTS.FIL";

/// The list lies in `listDirectory`; the entries in the control block's file directory. A list that
/// cannot be opened runs nothing. An exit's failure shows only in the status, which it overwrites.
void runExitList(FaxControlBlock& block, std::string_view listName, std::string_view listDirectory);

struct ExitListEntry {
    std::string module;
    std::string procedure;
    bool tooLong = false; ///< a name over its limit, which skips the entry
};

/// The entries of a list file's text, which may hold any bytes.
std::vector<ExitListEntry> parseExitList(std::string_view text);

} // namespace lumaris::fax
