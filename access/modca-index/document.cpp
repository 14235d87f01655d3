#include "access/modca-index/document.h"

#include "access/modca/object_life.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/scope.h"

namespace lumaris::access::indexed {
namespace {

constexpr Routine kInit = routine("Modca2DLLInit", 18000, 18505);
constexpr Routine kAddPageNode = routine("AddPageNode", 18081, 18677);
constexpr Routine kGetPageNode = routine("GetPageNode", 18082, 18681);
constexpr Routine kDeletePageNode = routine("DeletePageNode", 18083, 18685);
constexpr u16 kNoSuchPageNodeExit = 18678;

bool started = false;

void Modca2DLLInit()
{
    LmsStatus status;
    Call call{kInit, &status};
    bool first = false;
    started = markInUse(call, kDialect, first) == Code::Ok;
}

const kernel::StartupRoutine startup{Modca2DLLInit};

} // namespace

Code readiness()
{
    return started ? Code::Ok : Code::ModcaNotStarted;
}

ModcaDocList& openDocuments()
{
    static kernel::Immortal<ModcaDocList> list;
    return *list;
}

ModcaPageNode ModcaPageNode::newPage(Buffer bytes)
{
    const u32 length = bytes.size();
    return {.ulSlotLength = length, .ulPageLength = length, .pbPage = std::move(bytes)};
}

size_t ModcaDocNode::GetPageNode(u32 page) const
{
    Call call{kGetPageNode, nullptr, traced(page)};
    u32 number = 0;
    for (size_t index = 0; index < nodes.size(); ++index) {
        if (!nodes[index].isPlaceholder && ++number == page)
            return index;
    }
    call.traceExitAs(kNoSuchPageNodeExit);
    call.finish(Code::NoSuchPage);
    return nodes.size();
}

void ModcaDocNode::AddPageNode(size_t index, ModcaPageNode node)
{
    const Call call{kAddPageNode, nullptr};
    nodes.insert(nodes.begin() + static_cast<iptr>(index), std::move(node));
    ++ulPages;
    noteChange();
}

void ModcaDocNode::DeletePageNode(size_t index)
{
    const Call call{kDeletePageNode, nullptr};
    ModcaPageNode& node = nodes[index];
    const u32 pageLength = node.ulPageLength.value();
    if (pageLength == node.ulSlotLength) {
        nodes.erase(nodes.begin() + static_cast<iptr>(index));
    } else {
        node.isPlaceholder = true;
        node.ulSlotLength -= pageLength;
        if (node.ulOffset)
            *node.ulOffset += pageLength;
        if (node.pbPage)
            node.pbPage.dropFront(pageLength);
    }
    --ulPages;
    noteChange();
}

void ModcaDocNode::noteChange()
{
    if (usStatus == DocumentStatus::Unchanged)
        usStatus = DocumentStatus::Changed;
}

} // namespace lumaris::access::indexed
