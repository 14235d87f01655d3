// The stored form of a MO:DCA document with a trailer. Everything here is a pure function.
//
//     the MO:DCA data | table of contents | format-field table | trailer
//
// The table of contents (TOC) has an entry for each page, and the format-field table one for each
// structured field outside the pages. The tables alone give the document's order: new and grown pages
// go where the data ends, and old ones stay behind as dead bytes, until a pack tidies up.
#pragma once

#include "platform/kernel/bytes.h"

#include <optional>
#include <vector>

namespace lumaris::access::trailer {

inline constexpr u32 kTrailerSize = 64;
inline constexpr u32 kTocEntrySize = 14;
inline constexpr u32 kFormatFieldEntrySize = 16;

struct ModcaTrailer {
    u32 dataEnd = 0; ///< Also the offset of the TOC.
    u32 pageCount = 0;
    u32 fieldCount = 0;
    u32 deadBytes = 0; ///< A running total, for information. A pack does not reset it.
    bool repack = false;
    bool edtPending = false; ///< The End Document field is still to be written, at the commit.

    u64 tocEntryOffset(u32 index) const { return dataEnd + u64{index} * kTocEntrySize; }
    u64 fieldTableOffset() const { return tocEntryOffset(pageCount); }
    u64 trailerOffset() const { return fieldTableOffset() + u64{fieldCount} * kFormatFieldEntrySize; }
    u64 objectSize() const { return trailerOffset() + kTrailerSize; }
};

/// Bytes of the MO:DCA data.
struct Extent {
    u32 offset = 0;
    u32 length = 0;

    bool liesIn(const ModcaTrailer& trailer) const { return u64{offset} + length <= trailer.dataEnd; }
};

/// For information only.
enum class PageState : u16 { Catalogued = 0, Replaced = 1, New = 16 };

struct ModcaTOCEntry : Extent {
    PageState state = PageState::Catalogued;
};

struct ModcaFormatFieldEntry : Extent {
    u32 page = 0; ///< The page that it follows; 0 in front of the first.
};

struct Tables {
    ModcaTrailer trailer;
    std::vector<ModcaTOCEntry> toc;
    std::vector<ModcaFormatFieldEntry> fields; ///< Begin Document first, then by page.

    void addField(u32 offset, u32 length);

    /// Whether the fields are in order and everything lies in the data, which has room for it all.
    bool isSound() const;
};

void write(ByteWriter& writer, const ModcaTrailer& trailer);
void write(ByteWriter& writer, const ModcaTOCEntry& entry);
void write(ByteWriter& writer, const ModcaFormatFieldEntry& entry);

/// Nothing unless it has the signature and describes an object of this size.
std::optional<ModcaTrailer> readTrailer(Bytes bytes, u64 objectSize);
ModcaTOCEntry readTocEntry(ByteReader& reader);
ModcaFormatFieldEntry readFormatFieldEntry(ByteReader& reader);

enum class Change : u8 { Insertion, Deletion };

/// Keeps the fields with their pages when `count` pages come or go at `page`. The last field must be
/// End Document.
void ModcaRenumberFormatFields(std::span<ModcaFormatFieldEntry> fields, u32 page, u32 count, Change change);

} // namespace lumaris::access::trailer
