// KWL: who is logged on to the network. Here that is one user, the host's, at this machine's name.
// Any thread may call.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris {

struct NetworkUser {
    char szUserId[13];
    char szNode[20];
};

enum class UserScope : u16 { Local = 1, Network = 3 };

enum class KwlCode : u16 { Ok = 0, MoreData = 234 };

/// Fills in as many users as fit. `*pusTotal` is the number that there are.
extern "C" KwlCode KwlListUsers(UserScope scope, NetworkUser* pUsers, u16 usCapacity, u16* pusTotal);

} // namespace lumaris
