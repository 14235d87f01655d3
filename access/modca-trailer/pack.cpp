/*
 * Packs a document by way of a temporary file. ModcaTransferObjectData appends the pages and the
 * fields between them to the file in document order, turning each table entry's offset into its
 * new place. ModcaCopyFileToObject then writes the file back over the object from the front and
 * cuts off the rest. The object is not written to until the whole of the data is in the file, and
 * the tables are changed on a copy, so that an early failure loses nothing.
 */
#include "access/modca-trailer/pack.h"

#include "access/handler/buffer.h"
#include "access/modca-trailer/library.h"
#include "access/modca-trailer/temp_file.h"
#include "base/utility/files.h"

namespace lumaris::access::trailer {
namespace {

constexpr Routine kPackObject = routine("ModcaPackObject", 1298, 1776);
constexpr Routine kTransferObjectData = routine("ModcaTransferObjectData", 1277, 1769);
constexpr Routine kCopyFormatFields = routine("ModcaCopyFormatFields", 1299, 1780);
constexpr Routine kCopyFileToObject = routine("ModcaCopyFileToObject", 1281, 1781);

constexpr u32 kCopyBackPiece = 32768;
constexpr Code kFileWriteCodes[]{Code::NoSpace};

/// Appends parts of the object to the temporary file.
struct Transfer {
    StoredObject& object;
    const kernel::File& file;
    // Bytes appended so far, and so the offset at which the next part will lie.
    u32 size = 0;

    /// `extent` then says where the bytes lie in the file.
    Code move(Call& call, Extent& extent)
    {
        Buffer buffer;
        if (buffer.allocate(extent.length, call) != Code::Ok)
            return call.code();
        if (const Reply read = object.read(extent.offset, buffer.bytes()); read.failed())
            return read.report(call, kStoreCodes, Site{1});
        // No offset is passed: the parts land one behind the other, which is what lets `size`
        // stand for the position in the file.
        const Reply written = ask("LmcDosWriteHuge", LmcDosWriteHuge, call.status(), file.handle(),
                                  buffer.bytes().data(), extent.length);
        if (written.failed())
            return written.report(call, kFileWriteCodes, Site{2});

        // With 300 bytes in the file, an extent of 120 bytes at 500 becomes one at 300, and `size`
        // becomes 420. The old offset is needed for the read, so it is replaced only here.
        extent.offset = size;
        size += extent.length;
        return Code::Ok;
    }
};

/// Moves the fields that follow `page`, and takes them off the front of `fields`.
Code ModcaCopyFormatFields(Transfer& transfer, u32 page, std::span<ModcaFormatFieldEntry>& fields,
                           LmsStatus* pStatus)
{
    Call call{kCopyFormatFields, pStatus};
    // Relies on the fields being sorted by page, as it stops at the first one of another page. The
    // span refers to the table itself, so move() corrects the entries in place.
    for (; !fields.empty() && fields.front().page == page; fields = fields.subspan(1)) {
        if (transfer.move(call, fields.front()) != Code::Ok)
            return call.code();
    }
    return call.finish(Code::Ok);
}

Code ModcaTransferObjectData(StoredObject& object, const kernel::File& file, Tables& tables,
                             LmsStatus* pStatus)
{
    Call call{kTransferObjectData, pStatus};
    Transfer transfer{object, file};
    std::span<ModcaFormatFieldEntry> fields{tables.fields};
    // Page 0 stands for the place before the first page and has fields but no table entry, hence
    // the inclusive end. For two pages the order is fields of 0, page 1, fields of 1, page 2,
    // fields of 2.
    for (u32 page = 0; page <= tables.trailer.pageCount; ++page) {
        if (page > 0 && transfer.move(call, tables.toc[page - 1]) != Code::Ok)
            return call.code();
        if (const Code code = ModcaCopyFormatFields(transfer, page, fields, pStatus); code != Code::Ok)
            return call.passOn(code, Site{3}, kCopyFormatFields.name);
    }
    tables.trailer.dataEnd = transfer.size;
    return call.finish(Code::Ok);
}

Code ModcaCopyFileToObject(const kernel::File& file, u32 size, StoredObject& object, LmsStatus* pStatus)
{
    Call call{kCopyFileToObject, pStatus};
    Buffer buffer;
    if (buffer.allocate(kCopyBackPiece, call) != Code::Ok)
        return call.code();

    for (u32 offset = 0; offset < size; offset += kCopyBackPiece) {
        // The last piece may be shorter: 70000 bytes go as 32768, 32768 and 4464.
        const MutableBytes piece = buffer.bytes().first(std::min(kCopyBackPiece, size - offset));
        // A short read counts as a failure. At offset 0 the object is still untouched, so the
        // failure is an ordinary one; later the front has already been overwritten.
        if (const kernel::Transfer read = file.readAt(offset, piece); read.count != piece.size())
            return call.fail(offset == 0 ? Code::SystemFailure : Code::PackInterrupted, Site{1},
                             {"DosRead", read.error});
        // Even the first write may have changed part of the old data, so here the offset makes no
        // difference.
        if (const Reply written = object.write(offset, piece); written.failed())
            return call.fail(Code::PackInterrupted, Site{2}, written.cause());
    }
    // The pieces covered only the front; what lay beyond the packed size is dropped here.
    const Reply cut = object.resize(size);
    return cut.failed() ? call.fail(Code::PackInterrupted, Site{3}, cut.cause()) : call.finish(Code::Ok);
}

Code packThrough(Call& call, const kernel::File& file, StoredObject& object, Tables& tables)
{
    // The transfer changes offsets as it goes. Working on a copy keeps the caller's tables true to
    // the object until the copy back has succeeded.
    Tables packed = tables;
    if (const Code code = ModcaTransferObjectData(object, file, packed, call.status()); code != Code::Ok)
        return call.passOn(code, Site{2}, kTransferObjectData.name);
    if (const Code code = ModcaCopyFileToObject(file, packed.trailer.dataEnd, object, call.status());
        code != Code::Ok)
        return call.passOn(code, Site{3}, kCopyFileToObject.name);
    tables = std::move(packed);
    return Code::Ok;
}

} // namespace

Code ModcaPackObject(StoredObject& object, Tables& tables, LmsStatus* pStatus)
{
    Call call{kPackObject, pStatus};
    TempFile temp;
    if (const Code code = ModcaGetTmpFileName(temp, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "ModcaGetTmpFileName");

    const Code packed = packThrough(call, temp.file, object, tables);
    // Runs after a failed pack too, so that the file does not stay behind.
    const Code cleaned = ModcaPackCleanUp(temp, pStatus);
    if (cleaned != Code::Ok)
        call.log(cleaned, Site{4}, {"ModcaPackCleanUp", cleaned});
    // A failed pack outranks a failed clean-up. If only the clean-up failed, its code is returned
    // although object and tables are already packed.
    return call.finish(packed != Code::Ok ? packed : cleaned);
}

} // namespace lumaris::access::trailer
