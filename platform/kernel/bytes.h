// The bounds-checked reader and writer through which every file, pipe and segment format goes.
//
// Failure is sticky: a read past the end yields zeros and marks the reader, so a parser reads a whole
// structure straight down and asks ok() once. Neither class is shared between threads.
#pragma once

#include "platform/kernel/types.h"

#include <optional>
#include <utility>
#include <vector>

namespace lumaris {

enum class ByteOrder : u8 { Little, Big };

class ByteReader {
public:
    explicit ByteReader(Bytes bytes, ByteOrder order = ByteOrder::Little) : bytes_(bytes), order_(order) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return remaining() == 0; }
    size_t position() const { return position_; }
    size_t remaining() const { return bytes_.size() - position_; }
    /// What has not been read yet.
    Bytes rest() const { return bytes_.subspan(position_); }

    u8 readU8() { return static_cast<u8>(readNumber(1)); }
    u16 readU16() { return static_cast<u16>(readNumber(2)); }
    u32 readU24() { return static_cast<u32>(readNumber(3)); }
    u32 readU32() { return static_cast<u32>(readNumber(4)); }
    u64 readU64() { return readNumber(8); }
    i16 readI16() { return static_cast<i16>(readU16()); }
    i32 readI32() { return static_cast<i32>(readU32()); }

    /// The next `count` bytes; empty when there are fewer.
    Bytes readBytes(size_t count)
    {
        if (count > remaining()) {
            fail();
            return {};
        }
        position_ += count;
        return bytes_.subspan(position_ - count, count);
    }

    /// Fills `target`; with zeros when there are too few bytes.
    void readInto(MutableBytes target);
    /// A field of fixed width, up to its first NUL if it has one.
    std::string_view readPaddedText(size_t width);
    /// A text and its NUL. Without a NUL the reader fails.
    std::string_view readTerminatedText();
    /// A reader of the next `count` bytes alone. It has failed already when there are fewer.
    ByteReader readSection(size_t count);

    void skip(size_t count) { readBytes(count); }
    void seek(size_t position);
    /// Marks the data as bad, and leaves nothing more to read.
    void fail()
    {
        ok_ = false;
        position_ = bytes_.size();
    }

private:
    u64 readNumber(size_t width)
    {
        const Bytes field = readBytes(width);
        u64 value = 0;
        for (size_t i = 0; i < field.size(); ++i)
            value = value << 8 | field[order_ == ByteOrder::Big ? i : width - 1 - i];
        return value;
    }

    Bytes bytes_;
    size_t position_ = 0;
    ByteOrder order_;
    bool ok_ = true;
};

/// Writes into a buffer of its own that grows, or into the caller's, where it fails at the end; or only
/// counts, to learn how much room the same writes take.
class ByteWriter {
public:
    explicit ByteWriter(ByteOrder order = ByteOrder::Little) : order_(order) {}
    explicit ByteWriter(MutableBytes target, ByteOrder order = ByteOrder::Little)
        : target_(target), order_(order)
    {}
    /// Keeps no byte: size() tells what the writes would come to, and bytes() is empty.
    static ByteWriter counting(ByteOrder order = ByteOrder::Little)
    {
        ByteWriter writer{order};
        writer.counting_ = true;
        return writer;
    }

    bool ok() const { return ok_; }
    size_t size() const { return size_; }
    /// What has been written; valid until the next write.
    Bytes bytes() const { return target_ ? Bytes{target_->first(size_)} : Bytes{owned_}; }
    /// Hands over the writer's own buffer and leaves the writer empty.
    std::vector<u8> take();

    void writeU8(u8 value) { writeNumber(value, 1); }
    void writeU16(u16 value) { writeNumber(value, 2); }
    void writeU24(u32 value) { writeNumber(value, 3); }
    void writeU32(u32 value) { writeNumber(value, 4); }
    void writeU64(u64 value) { writeNumber(value, 8); }
    void writeI16(i16 value) { writeU16(static_cast<u16>(value)); }
    void writeI32(i32 value) { writeU32(static_cast<u32>(value)); }

    /// Makes room in the writer's own buffer for that many more bytes, so that it grows once.
    void reserve(size_t count);
    void writeBytes(Bytes bytes);
    void writeText(std::string_view text) { writeBytes(asBytes(text)); }
    /// A field of fixed width. A longer text is cut.
    void writePaddedText(std::string_view text, size_t width, u8 padding = 0);
    void writeTerminatedText(std::string_view text);
    void fill(size_t count, u8 value = 0);

    /// Fills in a length or an offset that was not known when its place was written.
    void patchU8(size_t position, u8 value) { patch(position, value, 1); }
    void patchU16(size_t position, u16 value) { patch(position, value, 2); }
    void patchU32(size_t position, u32 value) { patch(position, value, 4); }

private:
    MutableBytes extend(size_t count);
    void store(MutableBytes field, u64 value) const;
    void writeNumber(u64 value, size_t width) { store(extend(width), value); }
    void patch(size_t position, u64 value, size_t width);

    std::vector<u8> owned_;
    std::optional<MutableBytes> target_;
    size_t size_ = 0;
    ByteOrder order_;
    bool ok_ = true;
    bool counting_ = false;
};

} // namespace lumaris
