/*
 * Moves slots, fields and End Document between a stored object and memory, at offsets that the
 * caller works out. A failure comes back as a Code and names a site, which picks the exit event
 * from the routine's table. A slot is read through ModcaSeekAndRead, so a failed read passes
 * through both routines on its way up. Nothing is remembered here between calls; a loaded slot
 * lives in its node.
 */
#include "access/modca-index/slot_io.h"

namespace lumaris::access::indexed {
namespace {

// The exit events by failure site; site 0 is a read, or an allocation, that failed below.
constexpr u16 kSeekAndReadExits[]{18647};
constexpr u16 kSeekAndWriteExits[]{0, 18650};
constexpr u16 kAllocMemoryAndReadExits[]{18714, 18715};
constexpr u16 kWriteEdtExits[]{0, 18717, 18718};
// Both sites share one event, so it does not tell a failed read from a malformed field.
constexpr u16 kReadSfiExits[]{18742, 18742};

constexpr Routine kSeekAndRead = routine("ModcaSeekAndRead", 18073, 18649, kSeekAndReadExits);
constexpr Routine kSeekAndWrite = routine("ModcaSeekAndWrite", 18074, 18653, kSeekAndWriteExits);
constexpr Routine kAllocMemoryAndRead = routine("AllocMemoryAndRead", 18090, 18716, kAllocMemoryAndReadExits);
constexpr Routine kWriteEdt = routine("WriteEDT", 18091, 18720, kWriteEdtExits);
constexpr Routine kReadSfi = routine("Modca2ReadSFI", 18094, 18743, kReadSfiExits);

} // namespace

Code ModcaSeekAndRead(StoredObject& object, u64 offset, MutableBytes buffer, LmsStatus* pStatus)
{
    Call call{kSeekAndRead, pStatus};
    return call.finish(readFieldBytes(call, object, offset, buffer));
}

Code ModcaSeekAndWrite(StoredObject& object, u64 offset, Bytes bytes, LmsStatus* pStatus)
{
    Call call{kSeekAndWrite, pStatus};
    const Reply written = object.write(offset, bytes);
    return written.failed() ? written.report(call, kWriteCodes, Site{1}) : call.finish(Code::Ok);
}

Code Modca2ReadSFI(StoredObject& object, u64 offset, Introducer& field, LmsStatus* pStatus)
{
    Call call{kReadSfi, pStatus};
    if (readIntroducerAt(call, object, offset, field) != Code::Ok)
        return call.code();
    return field.isWellFormed() ? call.finish(Code::Ok) : call.fail(Code::BadDocument, Site{1});
}

Code AllocMemoryAndRead(StoredObject& object, ModcaPageNode& node, LmsStatus* pStatus)
{
    // Past this check the node needs an ulOffset, because the read dereferences it. A node already
    // in memory returns first and can do without one.
    if (node.pbPage)
        return Code::Ok;
    Call call{kAllocMemoryAndRead, pStatus};
    Buffer buffer;
    if (buffer.allocate(node.ulSlotLength, call) != Code::Ok)
        return call.code();
    if (const Code code = ModcaSeekAndRead(object, *node.ulOffset, buffer.bytes(), pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, kSeekAndRead.name);
    // Handed over only when the whole slot has been read, so a failed read leaves pbPage empty and
    // the next call tries again.
    node.pbPage = std::move(buffer);
    return call.finish(Code::Ok);
}

Code WriteEDT(StoredObject& object, u64 offset, LmsStatus* pStatus)
{
    Call call{kWriteEdt, pStatus};
    if (const Reply written = object.write(offset, modca::kEndDocumentField); written.failed())
        return written.report(call, kWriteCodes, Site{1});
    // The field is written before the cut. If the cut fails, End Document already stands at the
    // offset, with the old bytes still behind it.
    const Reply cut = object.resize(static_cast<u32>(offset + modca::kEndDocumentField.size()));
    return cut.failed() ? cut.report(call, kWriteCodes, Site{2}) : call.finish(Code::Ok);
}

} // namespace lumaris::access::indexed
