// The process's table of lead bytes. It is a shared library of its own, so that every compiled-in
// copy of the string functions sees what any one NLSInit has built.
#include "base/dbcs/lead_bytes.h"

#include "base/dbcs/dbcs.h"
#include "platform/kernel/code_page.h"

#include <array>
#include <atomic>

namespace lumaris::dbcs {
namespace {

constexpr size_t kFirstLeadByte = 0x80;

constinit std::array<std::atomic<bool>, 256> leadBytes{};
constinit std::atomic<bool> active{false};

} // namespace

void loadLeadBytes()
{
    const kernel::CodePage& codePage = kernel::CodePage::current();
    for (size_t byte = kFirstLeadByte; byte < leadBytes.size(); ++byte)
        leadBytes[byte] = codePage.isLeadByte(static_cast<u8>(byte));
    active = !codePage.leadByteRanges().empty();
}

bool isActive()
{
    return active;
}

bool isLeadByte(char byte)
{
    return leadBytes[static_cast<u8>(byte)].load(std::memory_order_relaxed);
}

} // namespace lumaris::dbcs
