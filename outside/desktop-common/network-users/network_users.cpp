/*
 * Reports the user of the current process as the only network user, with the machine's name as the
 * node.
 */
#include "outside/desktop-common/network_users.h"

#include "platform/kernel/code_page.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/text.h"

#include <array>

#include <pwd.h>
#include <unistd.h>

namespace lumaris {
namespace {

/// The number of a user that the host has no name for.
std::string hostUserName()
{
    constexpr size_t kEntrySize = 16384;
    std::array<char, kEntrySize> storage{};
    passwd entry{};
    passwd* found = nullptr;
    // The entry's strings lie in `storage`, which must outlive their use.
    getpwuid_r(getuid(), &entry, storage.data(), storage.size(), &found);
    return found ? kernel::CodePage::current().fromHostText(found->pw_name) : std::to_string(getuid());
}

} // namespace

KwlCode KwlListUsers(UserScope /*scope*/, NetworkUser* pUsers, u16 usCapacity, u16* pusTotal)
{
    // The total is set before the capacity test, so a call without a buffer can ask for it and
    // gets MoreData.
    if (pusTotal)
        *pusTotal = 1;
    if (!pUsers || usCapacity == 0)
        return KwlCode::MoreData;

    copyText(pUsers->szUserId, hostUserName());
    copyText(pUsers->szNode, kernel::machineName());
    return KwlCode::Ok;
}

} // namespace lumaris
