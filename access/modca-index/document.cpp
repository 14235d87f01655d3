#include "access/modca-index/document.h"

#include "access/modca/object_life.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/scope.h"

namespace lumaris::access::indexed {
namespace {

// A start-up that cannot have its semaphore leaves by an exit of its own.
constexpr u16 kInitExits[]{18501};

constexpr Routine kInit = routine("Modca2DLLInit", 18000, 18505, kInitExits);
constexpr Routine kUnLockList = routine("UnLockList", 18075, 18655);
constexpr Routine kLockList = routine("LockList", 18076, 18657);
constexpr Routine kCreateDocumentList = routine("CreateDocumentList", 18077, 18658);
constexpr Routine kAddDocumentNode = routine("AddDocumentNode", 18078, 18662);
constexpr Routine kGetDocumentNode = routine("GetDocumentNode", 18079, 18666);
constexpr Routine kDeleteDocumentNode = routine("DeleteDocumentNode", 18080, 18672);
constexpr Routine kAddPageNode = routine("AddPageNode", 18081, 18677);
constexpr Routine kGetPageNode = routine("GetPageNode", 18082, 18681);
constexpr Routine kDeletePageNode = routine("DeletePageNode", 18083, 18685);
constexpr Routine kResetDocumentStatus = routine("ResetDocumentStatus", 18084, 18688);
constexpr Routine kGetDocumentInfo = routine("GetDocumentInfo", 18085, 18691);
constexpr u16 kNoSuchPageNodeExit = 18678;
constexpr u16 kNoSuchDocumentNodeExit = 18663;
constexpr u16 kNoDocumentNodeToDeleteExit = 18667;

bool started = false;

void Modca2DLLInit()
{
    LmsStatus status;
    Call call{kInit, &status};
    openDocuments();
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

/// The list's lock, from LockList to UnLockList.
class ModcaDocList::Held {
public:
    explicit Held(std::mutex& lock) : lock_(lock)
    {
        const Call call{kLockList, nullptr};
        lock_.lock();
    }

    ~Held()
    {
        const Call call{kUnLockList, nullptr};
        lock_.unlock();
    }

    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    std::mutex& lock_;
};

ModcaDocList::ModcaDocList()
{
    const Call call{kCreateDocumentList, nullptr};
}

ModcaDocNode& ModcaDocList::AddDocumentNode(HOBJACC handle, ModcaDocNode document)
{
    const Call call{kAddDocumentNode, nullptr, traced(handle)};
    const Held held{lock_};
    return documents_.insert_or_assign(handle, std::move(document)).first->second;
}

ModcaDocNode* ModcaDocList::GetDocumentNode(HandlerCall& entry, HOBJACC handle)
{
    if (entry.refused())
        return nullptr;
    Call call{kGetDocumentNode, nullptr, traced(handle)};
    {
        const Held held{lock_};
        if (const auto found = documents_.find(handle); found != documents_.end())
            return &found->second;
    }
    call.traceExitAs(kNoSuchDocumentNodeExit);
    call.finish(Code::HandleNotOpen);
    entry.fail(Code::HandleNotOpen, Site{});
    return nullptr;
}

void ModcaDocList::DeleteDocumentNode(HOBJACC handle)
{
    Call call{kDeleteDocumentNode, nullptr, traced(handle)};
    const Held held{lock_};
    if (documents_.erase(handle) == 0) {
        call.traceExitAs(kNoDocumentNodeToDeleteExit);
        call.finish(Code::HandleNotOpen);
    }
}

DocumentInfo ModcaDocNode::GetDocumentInfo() const
{
    const Call call{kGetDocumentInfo, nullptr};
    return {ulPages, usStatus};
}

void ModcaDocNode::ResetDocumentStatus(DocumentStatus status)
{
    const auto value = static_cast<u16>(status);
    const Call call{kResetDocumentStatus, nullptr, traced(value)};
    usStatus = status;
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
