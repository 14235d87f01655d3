/*
 * Splits, trims, copies, sorts and traces text whose characters may take two bytes, and fetches a
 * few stored strings and settings. Code that searches or cuts text steps by whole characters, so a
 * second byte is not taken for a separator. LibStrTok edits its buffer on top of LibNextToken,
 * which only moves views, and the numeric trace calls meet in LibTraceLong. The position that
 * LibStrTok keeps between calls is held per thread, so a thread can walk only one text at a time.
 */
#include "outside/desktop-common/text.h"

#include "base/dbcs/dbcs.h"
#include "base/utility/config.h"
#include "desktop/common/error_log.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resources.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/text.h"
#include "platform/kernel/trace.h"

#include <algorithm>
#include <cstring>

namespace lumaris {
namespace {

// Nothing refers to this object; it exists for its constructor, which receives the routine that
// calls NLSInit.
const kernel::StartupRoutine startup{[] { NLSInit(); }};

/// The place of the first of the separators, or the text's length. A separator is a single byte, which
/// the second half of a character may equal.
size_t findSeparator(std::string_view text, std::string_view separators)
{
    size_t at = 0;
    while (at < text.size() && separators.find(text[at]) == std::string_view::npos)
        at += dbcs::isLeadByte(text[at]) ? 2 : 1;
    // A lead byte at the very end moves the index one past the text, so the result is capped.
    return std::min(at, text.size());
}

// Replaces the first placeholder, from '%' to its type letter: "id %lu" with "7" gives "id 7". A
// format without one is written unchanged.
void trace(std::string_view format, const std::string& value)
{
    std::string line{format};
    const size_t start = line.find('%');
    const size_t end = line.find_first_of("dusx", start);
    if (end != std::string::npos)
        line.replace(start, end - start + 1, value);
    kernel::writeTraceRecord(kDesktopTraceCode, 0, asBytes(line));
}

} // namespace

bool LibLoadString(StringId id, std::string& text, ErrorChain* pChain)
{
    const auto found = desktopResources().string(id);
    if (found)
        text = *found;
    else if (pChain)
        ErrorLog{called::kLibLoadString, pChain}.failure(1, called::kLoadString, shared::kStringMissing,
                                                         {id});
    return found.has_value();
}

bool LibNextToken(std::string_view& rest, std::string_view separators, std::string_view& token)
{
    // Leading separators are skipped, so no token is empty: "a,,b" gives "a", then "b". The
    // separator after a token stays in `rest` until the next call.
    rest.remove_prefix(std::min(rest.find_first_not_of(separators), rest.size()));
    token = rest.substr(0, findSeparator(rest, separators));
    rest.remove_prefix(token.size());
    return !token.empty();
}

char* LibStrTok(char* text, const char* separators)
{
    thread_local char* next = nullptr;
    char* const start = text ? text : next;
    std::string_view rest = start ? start : "";
    std::string_view token;
    next = nullptr;
    if (!LibNextToken(rest, separators, token))
        return nullptr;

    char* const found = start + (token.data() - start);
    // A non-empty rest begins with the separator that the terminator below overwrites, so the next
    // search starts one byte later. Otherwise `next` stays null and the following call with null
    // ends the walk.
    if (!rest.empty())
        next = found + token.size() + 1;
    found[token.size()] = '\0';
    return found;
}

char* LibTrimText(char* text)
{
    if (text) {
        // The copy keeps memcpy from reading the buffer it writes.
        const std::string kept{trimmed(text)};
        std::memcpy(text, kept.c_str(), kept.size() + 1);
    }
    return text;
}

bool LibCopyText(std::span<char> target, std::string_view text)
{
    if (target.empty())
        return false;
    // One byte is kept for the terminator. A shortened text is still copied, but the result is
    // then false.
    const std::string kept{dbcs::cut(text, target.size() - 1)};
    copyText(target, kept);
    return kept.size() == text.size();
}

void LibAppendToList(std::string& list, std::string_view entry)
{
    if (!list.empty())
        list += ',';
    list += entry;
}

bool LibSortTable(void* table, size_t count, size_t entrySize, size_t keyOffset, bool ascending)
{
    if (keyOffset >= entrySize || (!table && count != 0))
        return false;

    char* bytes = static_cast<char*>(table);
    // The entries are views into this copy, so the table can be overwritten in sorted order.
    // Entries with equal keys keep their order in both directions.
    const std::vector<char> unsorted(bytes, bytes + count * entrySize);
    std::vector<std::span<const char>> entries;
    for (size_t index = 0; index < count; ++index)
        entries.push_back(std::span{unsorted}.subspan(index * entrySize, entrySize));

    const kernel::CodePage& codePage = kernel::CodePage::current();
    std::ranges::stable_sort(entries, [&](std::span<const char> a, std::span<const char> b) {
        const int order = codePage.compare(fieldText(a.subspan(keyOffset)), fieldText(b.subspan(keyOffset)));
        return ascending ? order < 0 : order > 0;
    });
    for (const std::span<const char> entry : entries)
        bytes = std::ranges::copy(entry, bytes).out;
    return true;
}

bool LibPathNeedsSeparator(std::string_view path)
{
    if (path.empty())
        return false;
    // The second half of a character may look like a backslash.
    const size_t last = dbcs::cut(path, path.size() - 1).size();
    return path[last] != '\\' && path[last] != '/';
}

bool LibMakeDir(std::string& directory)
{
    if (!LibProfileReadSel(ProfileSelector::Local, kDesktopApplication, kDesktopPathKey, directory))
        return false;
    // An empty path gets no separator, so it stays empty and gives false below.
    if (LibPathNeedsSeparator(directory))
        directory += '\\';
    return !directory.empty();
}

bool LibQueryMachineType(std::string& type, ErrorChain* pChain)
{
    constexpr u32 kLongestType = 64;
    // The caller's chain goes in through the status block and is handed back whatever the outcome.
    LmsStatus status{.ulLogEntry = pChain ? *pChain : 0};
    const Code code = readConfigText(kMachineSettings, kMachineTypeKey, kLongestType, type, &status);
    if (pChain)
        *pChain = status.ulLogEntry;
    return code == Code::Ok;
}

void LibTraceWord(const char* format, u16 value)
{
    LibTraceLong(format, value);
}

void LibTraceLong(const char* format, u32 value)
{
    const std::string_view text = format;
    const bool hexadecimal = text.find("%x") != text.npos || text.find("%lx") != text.npos;
    trace(text, hexadecimal ? formatText("%x", value) : std::to_string(value));
}

void LibTraceString(const char* format, const char* value)
{
    trace(format, value ? value : "");
}

} // namespace lumaris
