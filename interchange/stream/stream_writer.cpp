/*
 * Encodes stream elements and gathers them in a buffer that reaches the file when it is full or
 * when flush() is called. The element methods all write through raw(), which does nothing once an
 * error is set. There is no flush on destruction, so the caller must flush() last and then check
 * the result.
 */
#include "interchange/stream/stream_writer.h"

#include "interchange/stream/code_pages.h"
#include "interchange/stream/tags.h"

namespace lumaris::interchange {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

} // namespace

StreamWriter::StreamWriter(const kernel::File& file) : file_(file)
{
    buffer_.reserve(kBufferSize);
}

void StreamWriter::raw(Bytes bytes)
{
    if (!ok())
        return;
    // What is buffered goes out first, so a large piece written directly below still lands after
    // it.
    if (buffer_.size() + bytes.size() > kBufferSize && !flush())
        return;
    if (bytes.size() >= kBufferSize) {
        const kernel::Transfer written = file_.write(bytes);
        // A write that succeeds but takes fewer bytes than given is reported as a full disk.
        if (!written || written.count != bytes.size())
            error_ = written ? kernel::Error::DiskFull : written.error;
        return;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

bool StreamWriter::flush()
{
    if (!ok() || buffer_.empty())
        return ok();
    const kernel::Transfer written = file_.write(buffer_);
    if (!written || written.count != buffer_.size())
        error_ = written ? kernel::Error::DiskFull : written.error;
    buffer_.clear();
    return ok();
}

void StreamWriter::open(u8 tag)
{
    raw({tag, kIndefiniteLength});
}

// Open elements are not counted, so the caller must pair each open() with one end().
void StreamWriter::end()
{
    raw({0x00, 0x00});
}

void StreamWriter::text(u8 tag, std::string_view text)
{
    const std::string converted = toStreamText(text);
    // The size is taken after conversion and cut to what two length bytes can hold. A text of 200
    // bytes gets the length 0x82 0x00 0xC8.
    const auto size = static_cast<u16>(std::min<size_t>(converted.size(), 0xFFFF));
    if (size <= kLongestShortLength)
        raw({tag, static_cast<u8>(size)});
    else
        raw({tag, kLongLength2, static_cast<u8>(size >> 8), static_cast<u8>(size)});
    raw(asBytes(std::string_view{converted}.substr(0, size)));
}

void StreamWriter::number(u8 tag, u32 number)
{
    if (number <= 0xFF)
        raw({tag, 0x01, static_cast<u8>(number)});
    else
        raw({tag, 0x02, static_cast<u8>(number >> 8), static_cast<u8>(number)});
}

void StreamWriter::uid(u8 tag)
{
    // The counter starts at 1 and goes from 255 to 0.
    raw({tag, 0x01, nextUid_++});
}

// Writes the header only, and the caller must follow it with exactly `size` bytes through raw(). A
// size of 31,999 gives 0x82 0x7C 0xFF, and 32,000 gives 0x84 0x00 0x00 0x7D 0x00.
void StreamWriter::octetsHeader(u8 tag, u32 size)
{
    if (size < kImagePiece)
        raw({tag, kLongLength2, static_cast<u8>(size >> 8), static_cast<u8>(size)});
    else
        raw({tag, kLongLength4, static_cast<u8>(size >> 24), static_cast<u8>(size >> 16),
             static_cast<u8>(size >> 8), static_cast<u8>(size)});
}

} // namespace lumaris::interchange
