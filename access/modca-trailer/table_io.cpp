/*
 * Finds the trailer in the last kTrailerSize bytes of a stored object and uses its offsets and
 * counts to reach the tables in front of it. From dataEnd on come the page entries, then the
 * format field entries, then the trailer; loadTables and ModcaWriteTrailer must agree on that
 * order. ModcaGetTOCEntry reads a single entry without loading the tables.
 */
#include "access/modca-trailer/table_io.h"

#include "access/handler/buffer.h"
#include "access/modca-trailer/library.h"

namespace lumaris::access::trailer {
namespace {

constexpr Routine kGetTrailer = routine("ModcaGetTrailer", 1270, 1770);
constexpr Routine kWriteTrailer = routine("ModcaWriteTrailer", 1271, 1842);
constexpr Routine kGetTocEntry = routine("ModcaGetTOCEntry", 1273, 1844);
constexpr Routine kGetInfo = routine("ModcaGetInfo", 1345, 1775);

// Leaves the caller's trailer untouched unless the result is Ok.
Code loadTrailer(Call& call, StoredObject& object, ModcaTrailer& trailer)
{
    u32 size = 0;
    if (const Reply measured = object.size(size); measured.failed())
        return measured.report(call, kStoreCodes, Site{1});
    // Has to precede the subtraction below: a size of kTrailerSize - 1 would wrap round to a huge
    // offset. An object of exactly kTrailerSize bytes passes, and is read from offset 0.
    if (size < kTrailerSize || size > kLargestObject)
        return call.fail(Code::BadTrailer, Site{2});

    std::array<u8, kTrailerSize> bytes{};
    if (const Reply read = object.read(size - kTrailerSize, bytes); read.failed())
        return read.report(call, kStoreCodes, Site{3});
    const std::optional<ModcaTrailer> checked = readTrailer(bytes, size);
    if (!checked)
        return call.fail(Code::BadTrailer, Site{4}, "readTrailer");
    trailer = *checked;
    return Code::Ok;
}

// Needs tables.trailer filled in beforehand, since the buffer's size and both counts come from it.
Code loadTables(Call& call, StoredObject& object, Tables& tables)
{
    const ModcaTrailer& trailer = tables.trailer;
    Buffer buffer;
    // One read fetches both tables. With dataEnd at 9000 and the trailer at 9600, the buffer takes
    // 600 bytes.
    if (buffer.allocate(static_cast<u32>(trailer.trailerOffset() - trailer.dataEnd), call) != Code::Ok)
        return call.code();
    if (const Reply read = object.read(trailer.dataEnd, buffer.bytes()); read.failed())
        return read.report(call, kStoreCodes, Site{5});

    ByteReader reader{buffer.bytes()};
    tables.toc.resize(trailer.pageCount);
    for (ModcaTOCEntry& entry : tables.toc)
        entry = readTocEntry(reader);
    tables.fields.resize(trailer.fieldCount);
    for (ModcaFormatFieldEntry& entry : tables.fields)
        entry = readFormatFieldEntry(reader);
    // The entries are judged once both tables are filled, so after a failure here they still hold
    // what was rejected.
    return tables.isSound() ? Code::Ok : call.fail(Code::BadTrailer, Site{6});
}

} // namespace

Code ModcaGetTrailer(StoredObject& object, Scope scope, Tables& tables, LmsStatus* pStatus)
{
    Call call{kGetTrailer, pStatus};
    if (loadTrailer(call, object, tables.trailer) != Code::Ok)
        return call.code();
    return call.finish(scope == Scope::WithTables ? loadTables(call, object, tables) : Code::Ok);
}

Code ModcaWriteTrailer(StoredObject& object, Scope scope, const Tables& tables, LmsStatus* pStatus)
{
    Call call{kWriteTrailer, pStatus};
    ByteWriter writer;
    if (scope == Scope::WithTables) {
        for (const ModcaTOCEntry& entry : tables.toc)
            write(writer, entry);
        for (const ModcaFormatFieldEntry& entry : tables.fields)
            write(writer, entry);
    }
    write(writer, tables.trailer);

    const u32 changesBefore = object.changes();
    // Counting back from the object's size makes the bytes end where the object ends, in either
    // scope. With a size of 10000 and 700 bytes to write, the write starts at 9300.
    const Reply written = object.write(tables.trailer.objectSize() - writer.size(), writer.bytes());
    if (!written.failed())
        return call.finish(Code::Ok);
    // A failure after the object has changed may leave it half written, so the store's own code
    // gives way to InternalFailure. NoSpace is exempt.
    if (object.changes() != changesBefore && written.code != Code::NoSpace)
        return call.fail(Code::InternalFailure, Site{1}, written.cause());
    return written.report(call, kWriteCodes, Site{2});
}

Code ModcaGetTOCEntry(StoredObject& object, u32 page, ModcaTOCEntry& entry, LmsStatus* pStatus)
{
    Call call{kGetTocEntry, pStatus};
    ModcaTrailer trailer;
    if (loadTrailer(call, object, trailer) != Code::Ok)
        return call.code();
    // Zero must be refused here, because page - 1 below would wrap.
    if (page == 0 || page > trailer.pageCount)
        return call.fail(Code::NoSuchPage, Site{7});

    std::array<u8, kTocEntrySize> bytes{};
    if (const Reply read = object.read(trailer.tocEntryOffset(page - 1), bytes); read.failed())
        return read.report(call, kStoreCodes, Site{8});
    ByteReader reader{bytes};
    entry = readTocEntry(reader);
    // The caller's entry is already overwritten at this point, so it counts only after Ok.
    return entry.liesIn(trailer) ? call.finish(Code::Ok) : call.fail(Code::BadTrailer, Site{9});
}

Code ModcaGetInfo(StoredObject& object, u32& pageCount, LmsStatus* pStatus)
{
    Call call{kGetInfo, pStatus};
    Tables tables;
    if (const Code code = ModcaGetTrailer(object, Scope::TrailerOnly, tables, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, kGetTrailer.name);
    pageCount = tables.trailer.pageCount;
    return call.finish(Code::Ok);
}

} // namespace lumaris::access::trailer
