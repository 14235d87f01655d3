// The whole window layer in one include. docs/windows.md is the guided tour.
#pragma once

#include "platform/window/dialog.h"
#include "platform/window/display_context.h"
#include "platform/window/help.h"
#include "platform/window/input_hook.h"
#include "platform/window/painter.h"
#include "platform/window/queue.h"
#include "platform/window/system.h"
#include "platform/window/tracking.h"
