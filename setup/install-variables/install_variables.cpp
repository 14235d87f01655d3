/*
 * Keeps variables in one named block of shared memory, as NAME=value texts that each end with a
 * NUL, with one more NUL closing the list. SetInstVar creates or opens the block and stays
 * attached to it; GetInstVar opens it for the one call and turns to the environment for a name
 * that the block lacks. Names are put in capitals first, and both functions find the block through
 * variableBlockName.
 */
#include "setup/install-variables/install_variables.h"

#include "platform/kernel/memory.h"
#include "platform/kernel/text.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace lumaris::setup {
namespace {

constexpr size_t kPageSize = 4096;
constexpr size_t kOwnerBufferSize = 50;
constexpr std::string_view kOwnerName = "KPZIOWNER";

/// The block that this process created, which it keeps attached until it ends.
void* createdBlock = nullptr;
std::mutex blockLock;

std::string_view prefix()
{
    // Read through a volatile pointer, so that the text stays in the file as it stands.
    const volatile char* marker = kPrefixMarker;
    std::string text;
    for (size_t at = 0; marker[at] != '\0'; ++at)
        text += marker[at];
    // Without a colon, find returns npos, which plus one is 0, so the whole marker is taken.
    static const std::string stored = text.substr(text.find(':') + 1);
    return stored;
}

/// The size of the list with its closing NUL.
size_t listSize(const char* block)
{
    // A=1 and B=22 take 4 and 5 bytes, which with the closing NUL makes 10; an empty list has size
    // 1.
    size_t at = 0;
    while (block[at] != '\0')
        at += std::strlen(block + at) + 1;
    return at + 1;
}

/// The entry of that name, or null. `upperName` is already in capitals.
char* findEntry(char* block, std::string_view upperName)
{
    for (char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
        const std::string_view text{entry};
        // The equals sign after the name keeps PATH from matching PATHS=X, and the size test keeps
        // that index inside the text.
        if (text.size() > upperName.size() && text.starts_with(upperName) && text[upperName.size()] == '=')
            return entry;
    }
    return nullptr;
}

// On entry length holds the buffer's size, on return the full size of the value with its NUL. With
// room for 4, the value 12345 arrives as 123 and length becomes 6; the result is 1 all the same.
u32 deliver(std::string_view value, char* buffer, u32* length)
{
    const size_t room = *length;
    if (room > 0) {
        const size_t copied = std::min(value.size(), room - 1);
        std::memcpy(buffer, value.data(), copied);
        buffer[copied] = '\0';
    }
    *length = static_cast<u32>(value.size() + 1);
    return 1;
}

} // namespace

std::string variableBlockName()
{
    return "\\SHAREMEM\\VARS" + std::string{prefix()};
}

u32 GetInstVar(const char* pszName, char* pszBuffer, u32* pLength)
{
    const std::string name = upperAscii(pszName);
    const auto opened = kernel::openSharedSegment(variableBlockName());
    if (!opened)
        return 0;
    const kernel::SegmentPtr<char> block{static_cast<char*>(*opened)};
    if (const char* entry = findEntry(block.get(), name))
        return deliver(std::string_view{entry}.substr(name.size() + 1), pszBuffer, pLength);
    if (const char* value = std::getenv(name.c_str()))
        return deliver(value, pszBuffer, pLength);
    if (*pLength > 0)
        pszBuffer[0] = '\0';
    *pLength = 0;
    return 0;
}

u32 SetInstVar(const char* pszName, const char* pszValue)
{
    const std::lock_guard lock{blockLock};
    const std::string name = upperAscii(pszName);
    if (!createdBlock) {
        const auto opened = kernel::createOrOpenSharedSegment(variableBlockName(), kPageSize, kBlockLimit);
        if (!opened)
            return 0;
        createdBlock = opened->memory;
    }
    char* block = static_cast<char*>(createdBlock);
    if (char* entry = findEntry(block, name)) {
        const size_t entrySize = std::strlen(entry) + 1;
        // The closing NUL moves along: taking A=1 out of the 10 bytes of A=1 and B=22 moves the
        // last 6.
        std::memmove(entry, entry + entrySize,
                     listSize(block) - static_cast<size_t>(entry - block) - entrySize);
    }
    if (!pszValue)
        return 1;

    const std::string entry = name + '=' + pszValue;
    const size_t oldSize = listSize(block);
    const size_t newSize = oldSize + entry.size() + 1;
    if (newSize > kBlockLimit)
        return 0;
    // The block grows in whole pages: 4097 bytes needed give 8192, while 4096 stay at 4096.
    const size_t committed = kernel::segmentSize(block).valueOr(0);
    if (newSize > committed &&
        failed(kernel::resizeSegment(block, (newSize + kPageSize - 1) / kPageSize * kPageSize)))
        return 0;
    std::memmove(block + entry.size() + 1, block, oldSize);
    std::memcpy(block, entry.c_str(), entry.size() + 1);
    return 1;
}

u32 QueryInstallOwner()
{
    char buffer[kOwnerBufferSize] = {};
    u32 length = sizeof(buffer);
    if (GetInstVar(std::string{kOwnerName}.c_str(), buffer, &length) == 0)
        return 0;
    // A result of 0 stands for a missing variable and for one that is not a number alike.
    return parseNumber<u32>(buffer).value_or(0);
}

} // namespace lumaris::setup
