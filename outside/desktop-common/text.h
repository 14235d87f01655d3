// QORTLIB's calls for texts, lists, paths and the trace. They respect double-byte characters.
// Any thread may call.
#pragma once

#include "outside/desktop-common/types.h"

#include <string>
#include <vector>

namespace lumaris {

extern "C" {

/// A missing string is logged when there is a chain.
bool LibLoadString(StringId id, std::string& text, ErrorChain* pChain);

/// Takes the next run of characters that are not separators off `rest`. False when none is left.
bool LibNextToken(std::string_view& rest, std::string_view separators, std::string_view& token);

/// The same in the manner of strtok. Each thread has its own place.
char* LibStrTok(char* text, const char* separators);

/// Drops the blanks at both ends, in place, and returns `text`.
char* LibTrimText(char* text);

/// Copies as much as fits and ends between two characters, always with a NUL. True if all of it fitted.
bool LibCopyText(std::span<char> target, std::string_view text);

/// Adds an entry to a list with commas between.
void LibAppendToList(std::string& list, std::string_view entry);

/// Sorts plain records by the text at `keyOffset`, in the national order. Equal ones keep their order.
bool LibSortTable(void* table, size_t count, size_t entrySize, size_t keyOffset, bool ascending = true);

/// Whether a file name can only be appended after a backslash.
bool LibPathNeedsSeparator(std::string_view path);

/// The desktop's directory, ending in a backslash. False on a machine that has none.
bool LibMakeDir(std::string& directory);

/// MACHINE_TYPE of the machine's configuration.
bool LibQueryMachineType(std::string& type, ErrorChain* pChain);

/// One record in the system trace. The value replaces the format's first conversion, if it has one.
void LibTraceWord(const char* format, u16 value);
void LibTraceLong(const char* format, u32 value);
void LibTraceString(const char* format, const char* value);

} // extern "C"

/// The major code of the trace records above.
inline constexpr u16 kDesktopTraceCode = 239;

/// A resource string, empty if it is missing.
inline std::string loadString(StringId id)
{
    std::string text;
    LibLoadString(id, text, nullptr);
    return text;
}

inline std::vector<std::string_view> tokensOf(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> tokens;
    for (std::string_view token; LibNextToken(text, separators, token);)
        tokens.push_back(token);
    return tokens;
}

} // namespace lumaris
