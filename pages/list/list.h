// The class LIST: pointer-wide values by position, counted from 1. The list owns nothing that they point to.
// Several threads may send to one list, as long as none destroys it meanwhile.
#pragma once

#include "base/environment/object.h"

namespace lumaris {

// A position that does not exist fails with pages::kBadPosition, and the value read is then 0.
inline constexpr OmMessage<uptr*, u32> LISTMSG_GETAT{7000};
inline constexpr OmMessage<u32*> LISTMSG_COUNT{7001};
inline constexpr OmMessage<uptr*> LISTMSG_FIRST{7002};           // 0 when empty
inline constexpr OmMessage<uptr*> LISTMSG_LAST{7003};            // 0 when empty
inline constexpr OmMessage<uptr*, u32> LISTMSG_NEXT{7004};       // 0 behind the last
inline constexpr OmMessage<uptr, u32*> LISTMSG_FIND{7005};       // position 0 when absent
inline constexpr OmMessage<uptr*, u32> LISTMSG_PREV{7006};       // 0 before the first
inline constexpr OmMessage<uptr, u32> LISTMSG_INSERTAFTER{7007}; // position 0: at the front
inline constexpr OmMessage<uptr, u32> LISTMSG_INSERTBEFORE{7008};
inline constexpr OmMessage<uptr> LISTMSG_PREPEND{7009};
inline constexpr OmMessage<uptr, u32*> LISTMSG_APPEND{7010}; // the new position, if wanted
inline constexpr OmMessage<uptr*, u32> LISTMSG_REMOVEAT{7011};

// Compiled into the page and the document library; the latter exports it.
extern "C" EnvErrorValue LIST(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node);

} // namespace lumaris
