// The hooks that the frame owner runs around a note window, and the header of a new entry.
#include "desktop/browsers/note_block.h"
#include "desktop/browsers/note_ids.h"
#include "desktop/common/error_log.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/national.h"
#include "outside/desktop-common/profile.h"
#include "store/access.h"

#include <new>

namespace lumaris {

std::optional<std::string> note::entryHeader(u16 usUserNumber)
{
    const ErrorLog log{fn::kEntryHeader};
    std::string date;
    std::string time;
    if (!LibQueryDateText(date))
        return log.failure(0, called::kLibQueryDateText).answer(std::nullopt);
    if (!LibQueryTimeText(time))
        return log.failure(1, called::kLibQueryTimeText).answer(std::nullopt);
    const auto user = profile::read(profile::userSection(usUserNumber), profile::Name::LogonId, log.chain());
    if (!user)
        return log.failure(4, called::kLibProfileRead).answer(std::nullopt);

    const std::string rule = "\n*****************************\n";
    return rule + " " + date + " " + time + " " + *user + " " + rule;
}

extern "C" HookOutcome NFPREOPEN(PartRecord* pPartRecord)
{
    if (!pPartRecord)
        return HookOutcome::Failed;
    if (!pPartRecord->pNotePrefetch) {
        void* memory = LibMemAlloc(sizeof(NotePrefetch), nullptr);
        if (!memory)
            return HookOutcome::Failed;
        pPartRecord->pNotePrefetch = new (memory) NotePrefetch{};
    }
    NotePrefetch& block = *pPartRecord->pNotePrefetch;
    if (block.hAccess != 0)
        return HookOutcome::Done;

    ErrorChain chain = 0;
    u32 size = 0;
    block.state = LibQueryObjectState(pPartRecord->hNote, block.usStorageGroup, size, &chain);
    if (block.state == ObjectState::NeedsMounting)
        return HookOutcome::NotAvailable;
    if (block.state != ObjectState::Available)
        return HookOutcome::Failed;

    const bool update = pPartRecord->fUpdate && !pPartRecord->fNoteReadOnly;
    LmsStatus status;
    const Code opened =
        LmsOpenObject(pPartRecord->hNote, update ? OpenMode::Update : OpenMode::Read, AccessMode::Normal, 0,
                      0, pPartRecord->hCancelSem.value(), kSynchronous, kNoNotify, 0, &status);
    if (opened == Code::Cancelled)
        return HookOutcome::NotAvailable;
    if (opened != Code::Ok)
        return HookOutcome::Failed;
    block.hAccess = status.usAux;
    block.ulSize = size;
    if (size == 0)
        return HookOutcome::Done;

    block.pText = static_cast<char*>(LibHugeAlloc(size, nullptr));
    if (!block.pText)
        return HookOutcome::Failed;
    u32 read = 0;
    if (callSync(LmsReadObject, &status, block.hAccess, block.pText, size, &read) != Code::Ok ||
        read != size) {
        // A text that was not read whole is no note; the window reads it itself through the open handle.
        LibMemFree(std::exchange(block.pText, nullptr));
        return HookOutcome::Failed;
    }
    return HookOutcome::Done;
}

extern "C" HookOutcome NFPREFREE(PartRecord* /*pPartRecord*/)
{
    return HookOutcome::Done;
}

extern "C" HookOutcome NFPRECLOSE(PartRecord* pPartRecord)
{
    if (!pPartRecord || !pPartRecord->pNotePrefetch)
        return HookOutcome::Done;
    NotePrefetch& block = *pPartRecord->pNotePrefetch;
    LibMemFree(std::exchange(block.pText, nullptr));
    if (block.hAccess != 0) {
        LmsStatus status;
        callSync(LmsCloseObject, &status, std::exchange(block.hAccess, 0), u16{0});
    }
    return HookOutcome::Done;
}

} // namespace lumaris
