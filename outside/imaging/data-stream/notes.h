// What the standard has no plain place for goes into No Operation fields, which other readers pass over. A
// note is the signature, one byte for its kind, and big-endian contents.
#pragma once

#include "outside/imaging/data-stream/field_writer.h"

namespace lumaris::imaging {

inline constexpr std::string_view kNoteSignature = "Lumaris";

enum class Note : u8 {
    // In a page: u16 kind, u16 flag, then of the text content u8 flag, offsets and sizes in the page's units,
    // and
    // orientations.
    Page = 1,
    // In an image: u8 area flag, u8 content flag, u16 image flag, then blue, green and red of its colour
    // table.
    Image = 2,
    // In a text: u16 flag.
    Text = 3,
    // Behind an include: three u16 attributes, two attribute bytes, u16 number of its overlay within the
    // page's
    // resource group (0 for none), and its name in full.
    Include = 4,
};

template <typename WriteContents>
void writeNote(FieldWriter& out, Note kind, WriteContents writeContents)
{
    out.writeField(FieldId::NoOperation, [&] {
        out.writeText(kNoteSignature);
        out.writeU8(toNumber(kind));
        writeContents();
    });
}

// The contents, if the element is a note of that kind.
inline std::optional<ByteReader> readNote(const Element& element, Note kind)
{
    if (!element.is(FieldId::NoOperation))
        return std::nullopt;
    ByteReader in = element.first.reader();
    if (asText(in.readBytes(kNoteSignature.size())) != kNoteSignature || in.readU8() != toNumber(kind))
        return std::nullopt;
    return in;
}

} // namespace lumaris::imaging
