// The pull-downs and keys that a document window lends to its top frame.
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/window_calls.h"
#include "platform/window/frame.h"

#include <algorithm>

namespace lumaris {

bool LibMenuInsert(win::Window frame, u16 templateId, u16 itemId)
{
    return LibMenuInsertEx(frame, templateId, itemId, MenuPlace::AfterFirst);
}

bool LibMenuInsertEx(win::Window frame, u16 templateId, u16 itemId, MenuPlace place)
{
    const win::Menu bar = win::Frame{frame}.menu();
    const win::MenuTemplate* menus = desktopResources().menu(templateId);
    if (!bar || !menus)
        return false;
    if (bar.contains(itemId))
        return true;

    const auto pullDown = std::ranges::find(*menus, itemId, &win::MenuItem::id);
    const int count = static_cast<int>(bar.items().size());
    const int position = place == MenuPlace::AfterFirst ? std::min(count, 1) : std::max(count - 1, 0);
    return pullDown != menus->end() && bar.insert(*pullDown, win::Menu::kTopLevel, position);
}

bool LibMenuRemove(win::Window frame, u16 itemId)
{
    return win::Frame{frame}.menu().remove(itemId);
}

bool LibMenuEnableItem(win::Window menu, u16 itemId, bool greyed)
{
    return win::Menu{menu}.enableItem(itemId, !greyed);
}

bool LibFrameAttach(win::Window frame, u16 tableId)
{
    const win::AcceleratorTable* table = desktopResources().accelerators(tableId);
    if (!table)
        return false;

    // A window may be activated again without a deactivation in between.
    for (const win::Accelerator& key : *table)
        LibFrameDetach(frame, key.command, key.command);
    return win::Frame{frame}.addAccelerators(*table);
}

bool LibFrameDetach(win::Window frame, u16 firstCommand, u16 lastCommand)
{
    return win::Frame{frame}.removeAccelerators(firstCommand, lastCommand);
}

} // namespace lumaris
