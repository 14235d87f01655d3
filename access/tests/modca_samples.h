// Building MO:DCA streams by hand, and looking into stored files.
#pragma once

#include "outside/imaging/structured_field.h"
#include "platform/kernel/bytes.h"
#include "tests/support/documents.h"

namespace lumaris::test {

using modca::FieldId;

inline FileBytes join(std::initializer_list<FileBytes> parts)
{
    FileBytes whole;
    for (const FileBytes& part : parts)
        whole.insert(whole.end(), part.begin(), part.end());
    return whole;
}

inline FileBytes field(FieldId id, const FileBytes& data = {})
{
    const auto introducer = modca::introducerBytes(id, data.size());
    return join({{introducer.begin(), introducer.end()}, data});
}

inline FileBytes textBytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

/// A field that belongs to no page, and can be told from others by its text.
inline FileBytes note(std::string_view text)
{
    return field(FieldId::NoOperation, textBytes(text));
}

inline FileBytes beginDocument()
{
    return {modca::kBeginDocumentField.begin(), modca::kBeginDocumentField.end()};
}

inline FileBytes endDocument()
{
    return field(FieldId::EndDocument);
}

/// What a handler stores for samplePels(seed, shape).
inline FileBytes pageBytes(u32 seed, imaging::RasterShape shape = {64, 48, 1})
{
    const FileBytes stored = storedBytes(storeDocument(kModcaClass, {samplePels(seed, shape)}));
    constexpr size_t kEndAndTables = 8 + 14 + 2 * 16 + 64;
    return {stored.begin() + modca::kBeginDocumentSize, stored.end() - kEndAndTables};
}

inline FileBytes slice(const FileBytes& bytes, size_t offset, size_t length)
{
    const Bytes part = ByteReader{Bytes{bytes}.subspan(std::min(offset, bytes.size()))}.readBytes(length);
    return {part.begin(), part.end()};
}

inline FileBytes patched(FileBytes bytes, size_t offset, u32 value, ByteOrder order = ByteOrder::Little)
{
    ByteWriter{MutableBytes{bytes}.subspan(offset), order}.writeU32(value);
    return bytes;
}

} // namespace lumaris::test
