// What every driver's dialog leaves in its system menu.
#pragma once

#include "platform/window/events.h"
#include "platform/window/frame.h"

#include <gtest/gtest.h>

namespace lumaris::drivers {

/// Move and Close stay, and only Close is an item of the window layer's system menu.
inline void expectMoveAndCloseOnly(win::Window dialog)
{
    const win::Menu menu = win::Frame{dialog}.systemMenu();
    EXPECT_TRUE(menu.contains(lumaris::toNumber(win::SystemCommand::Close)));
    for (const win::SystemCommand command :
         {win::SystemCommand::Restore, win::SystemCommand::Minimize, win::SystemCommand::Maximize})
        EXPECT_FALSE(menu.contains(lumaris::toNumber(command))) << lumaris::toNumber(command);
}

} // namespace lumaris::drivers
