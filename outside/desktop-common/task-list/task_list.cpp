#include "outside/desktop-common/task_list.h"

namespace lumaris {

TaskEntry SmAddTaskEntry(win::Window /*frame*/, std::string_view /*title*/)
{
    return 1;
}

u16 SmRemoveTaskEntry(TaskEntry /*entry*/)
{
    return 0;
}

} // namespace lumaris
