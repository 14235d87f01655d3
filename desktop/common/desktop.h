// All that a desktop component takes from the common modules and from QORTLIB, for sources that need much
// of it. A header should include only what it uses.
#pragma once

#include "desktop/common/document_window.h"
#include "desktop/common/error_log.h"
#include "desktop/common/item_scopes.h"
#include "desktop/common/thread.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/classes.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/national.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/text.h"
#include "platform/kernel/text.h"
