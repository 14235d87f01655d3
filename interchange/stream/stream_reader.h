// Reads the elements of an interchange stream, bounded by the stream's end. One thread.
//
// Failure is sticky, as in ByteReader: a read past the end yields zeros and marks the reader, so a parse
// function reads an element straight down and asks ok() once. A large octet string is handed on in
// pieces, so the memory used does not grow with the stream.
#pragma once

#include "platform/kernel/file.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumaris::interchange {

/// Where a stream's bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual u64 size() const = 0;
    /// As much of `buffer` as the source holds from `position` on.
    virtual kernel::Transfer readAt(u64 position, MutableBytes buffer) const = 0;
};

class FileSource : public ByteSource {
public:
    FileSource(const kernel::File& file, u64 size) : file_(file), size_(size) {}
    u64 size() const override { return size_; }
    kernel::Transfer readAt(u64 position, MutableBytes buffer) const override
    {
        return file_.readAt(position, buffer);
    }

private:
    const kernel::File& file_;
    u64 size_;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(Bytes bytes) : bytes_(bytes) {}
    u64 size() const override { return bytes_.size(); }
    kernel::Transfer readAt(u64 position, MutableBytes buffer) const override;

private:
    Bytes bytes_;
};

/// The length of a primitive element, by the forms the stream allows.
enum class LengthForm : u8 { Short, OneByte, TwoBytes, FourBytes };

struct Length {
    u32 value = 0;
    LengthForm form = LengthForm::Short;
};

class StreamReader {
public:
    explicit StreamReader(const ByteSource& source);

    bool ok() const { return ok_; }
    u64 position() const { return position_; }
    u64 remaining() const { return source_.size() - position_; }

    /// The byte `ahead` places on, without reading it; nothing at the end.
    std::optional<u8> peek(size_t ahead = 0);
    u8 readByte();
    /// Whether the next two bytes are an end marker; reads them only when they are.
    bool takeEnd();
    bool atEnd() { return peek(0) == 0 && peek(1) == 0; }

    /// The short form, or 0x81, 0x82 or 0x84 and the bytes they announce. Nothing for any other byte.
    std::optional<Length> readLength();
    /// A big-endian number of `count` bytes, at most four.
    u32 readNumber(size_t count);
    /// `count` bytes; fails when the stream has fewer.
    std::string readText(size_t count);
    void skip(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            readByte();
    }
    /// Hands `count` bytes on in pieces of at most `piece`, and stops at the first piece that the sink
    /// refuses. Fails at once, having handed on nothing, when the stream holds fewer.
    bool copyOut(u64 count, u32 piece, const std::function<bool(Bytes)>& sink);

private:
    /// Whether `count` bytes from the position are in the buffer, after loading them if need be.
    bool ensure(size_t count);
    void fail();

    const ByteSource& source_;
    std::vector<u8> buffer_;
    u64 bufferStart_ = 0;
    u64 position_ = 0;
    bool ok_ = true;
};

} // namespace lumaris::interchange
