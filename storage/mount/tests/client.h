// A client of the mount manager for the tests, with a registered segment of two client blocks.
#pragma once

#include "platform/kernel/machine.h"
#include "storage/mount/mount.h"
#include "storage/mount/tables.h"

#include <stdexcept>

namespace lumaris::mount {

/// A word of the request table, or of slot `mountId`, read under the table's lock as the primary's
/// threads write it.
inline u16 tableWord(u16 mountId, size_t offset)
{
    RequestLocks locks;
    LmsStatus status;
    if (lockRequestTable(locks, &status) != Code::Ok)
        throw std::runtime_error{"the request table stays locked"};
    return readWord(mountId == 0 ? state().requests : slotAt(mountId), offset);
}

struct Client {
    MounterClientBlock* blocks = nullptr;

    Client()
    {
        kernel::attachToMachine();
        blocks = static_cast<MounterClientBlock*>(
            kernel::createSharedSegment("", 2 * sizeof(MounterClientBlock)).valueOr(nullptr));
        LmsStatus status;
        if (MntInitSecondary(kernel::segmentHandle(blocks).valueOr(0), &status) != Code::Ok)
            throw std::runtime_error{"MntInitSecondary failed"};
    }

    /// Queues a mount and gives its id, or the code of a refusal.
    static std::pair<Code, u16> request(MounterClientBlock& block, const Identity& identity, u16 wait = 1)
    {
        writeIdentity(block.identity, identity);
        writeVolumeData(block.data, {});
        block.completion.set();
        u16 mountId = 0;
        LmsStatus status;
        const Code code =
            MntMountVolume(block.identity, 0, wait, &block.completion, block.data, &mountId, &status);
        return {code, mountId};
    }

    static Code answer(const MounterClientBlock& block)
    {
        return decodeStatus(std::span<const u8, kStatusSize>{block.status}).usReturnCode;
    }

    /// The answer's code, and the mount id.
    static std::pair<Code, u16> mount(MounterClientBlock& block, const Identity& identity, u16 wait = 1)
    {
        const auto [code, mountId] = request(block, identity, wait);
        if (code != Code::Ok)
            return {code, 0};
        block.completion.wait();
        return {answer(block), mountId};
    }
};

} // namespace lumaris::mount
