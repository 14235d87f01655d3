/*
 * Converts the trailer and the table entries to and from their stored bytes, and keeps the tables
 * consistent in memory. Each reader skips the same reserved stretches that its writer fills, so
 * the two must change together, along with the sizes in the header. readTrailer comes first when a
 * document is read, because its counts and offsets say where the tables lie. isSound then judges
 * the tables as a whole, which no single entry can show.
 */
#include "access/modca-trailer/layout.h"

#include "access/modca-trailer/library.h"

#include <algorithm>

namespace lumaris::access::trailer {
namespace {

constexpr Routine kRenumber = routine("ModcaRenumberFormatFields", 1274, 1774);

constexpr u16 kFormatVersion = 1;
constexpr std::string_view kSignature = "ZQVERTLAK58";

// The reserved stretches of the trailer, by what they follow, and the one that opens a table entry.
constexpr size_t kAfterVersion = 4;
constexpr size_t kAfterPageCount = 8;
constexpr size_t kAfterFlags = 12;
constexpr size_t kAfterSignature = 3;
constexpr size_t kBeforeExtent = 4;

void writeExtent(ByteWriter& writer, const Extent& extent)
{
    writer.fill(kBeforeExtent);
    writer.writeU32(extent.offset);
    writer.writeU32(extent.length);
}

Extent readExtent(ByteReader& reader)
{
    reader.skip(kBeforeExtent);
    // The braces fix the order of the two reads: the offset first, then the length.
    return {reader.readU32(), reader.readU32()};
}

} // namespace

void Tables::addField(u32 offset, u32 length)
{
    // The field gets the page count of this moment, so it follows all pages counted so far.
    fields.push_back({{offset, length}, trailer.pageCount});
    ++trailer.fieldCount;
}

bool Tables::isSound() const
{
    u64 total = 0;
    const auto liesInData = [&](const Extent& extent) {
        total += extent.length;
        return extent.liesIn(trailer);
    };
    const auto byPage = [](const auto& left, const auto& right) { return left.page < right.page; };
    // There must be at least one field. The total is complete only after both tables have passed,
    // so it is compared after them. It catches overlaps that the single checks miss: two extents
    // of 600 bytes can each lie in 1000 bytes of data, but not both without sharing some. While
    // End Document is pending, every field must lie in front of the first page.
    return std::all_of(toc.begin(), toc.end(), liesInData) &&
           std::all_of(fields.begin(), fields.end(), liesInData) && total <= trailer.dataEnd &&
           std::is_sorted(fields.begin(), fields.end(), byPage) && fields.front().page == 0 &&
           fields.back().page == (trailer.edtPending ? 0 : trailer.pageCount);
}

// The parts must add up to kTrailerSize: the signature starts at byte 50, and its 11 characters
// and the 3 bytes behind them end at 64.
void write(ByteWriter& writer, const ModcaTrailer& trailer)
{
    writer.writeU16(kFormatVersion);
    writer.fill(kAfterVersion);
    writer.writeU32(trailer.dataEnd);
    writer.writeU32(trailer.pageCount);
    writer.fill(kAfterPageCount);
    writer.writeU32(static_cast<u32>(trailer.fieldTableOffset()));
    writer.writeU32(trailer.fieldCount);
    writer.writeU32(trailer.deadBytes);
    writer.writeU16(trailer.repack);
    writer.writeU16(trailer.edtPending);
    writer.fill(kAfterFlags);
    writer.writeText(kSignature);
    writer.fill(kAfterSignature);
}

void write(ByteWriter& writer, const ModcaTOCEntry& entry)
{
    writeExtent(writer, entry);
    writer.writeU16(toNumber(entry.state));
}

void write(ByteWriter& writer, const ModcaFormatFieldEntry& entry)
{
    writeExtent(writer, entry);
    writer.writeU32(entry.page);
}

std::optional<ModcaTrailer> readTrailer(Bytes bytes, u64 objectSize)
{
    ModcaTrailer trailer;
    ByteReader reader{bytes};
    reader.skip(sizeof kFormatVersion + kAfterVersion);
    trailer.dataEnd = reader.readU32();
    trailer.pageCount = reader.readU32();
    reader.skip(kAfterPageCount);
    const u32 fieldTableOffset = reader.readU32();
    trailer.fieldCount = reader.readU32();
    trailer.deadBytes = reader.readU32();
    trailer.repack = reader.readU16() != 0;
    trailer.edtPending = reader.readU16() != 0;
    reader.skip(kAfterFlags);

    // The stored table offset must agree with the one worked out from the counts. With dataEnd
    // 1000, 2 pages and 3 fields, the field table is at 1028, the trailer at 1076, and the object
    // has 1140 bytes. A count of 0 fields is refused, because later code looks at the first and
    // the last one.
    const bool fits = trailer.fieldCount != 0 && fieldTableOffset == trailer.fieldTableOffset() &&
                      objectSize == trailer.objectSize();
    return fits && asText(reader.readBytes(kSignature.size())) == kSignature ? std::optional{trailer}
                                                                             : std::nullopt;
}

ModcaTOCEntry readTocEntry(ByteReader& reader)
{
    return {readExtent(reader), PageState{reader.readU16()}};
}

ModcaFormatFieldEntry readFormatFieldEntry(ByteReader& reader)
{
    return {readExtent(reader), reader.readU32()};
}

void ModcaRenumberFormatFields(std::span<ModcaFormatFieldEntry> fields, u32 page, u32 count, Change change)
{
    const Call call{kRenumber, nullptr};
    // In a document without pages, the first one goes right in front of End Document.
    if (fields.front().page == fields.back().page) {
        // Begin Document has page 0 and End Document the last page, so equal numbers mean that
        // there are no pages. Only End Document moves; the other fields stay in front of the new
        // page.
        ++fields.back().page;
        return;
    }
    // An insertion of 1 page at 3 leaves a field of page 2 alone and moves one of page 3 to 4. A
    // deletion of 2 pages at 3 gives the fields of pages 3 and 4 to page 2, and moves one of page
    // 5 to 3. Either way the fields stay sorted by page.
    for (ModcaFormatFieldEntry& field : fields) {
        if (field.page < page)
            continue;
        if (change == Change::Insertion)
            field.page += count;
        else
            field.page = field.page < page + count ? page - 1 : field.page - count;
    }
}

} // namespace lumaris::access::trailer
