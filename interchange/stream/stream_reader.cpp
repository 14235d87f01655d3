/*
 * Reads a byte source through one buffer that slides forward with the position. The reading
 * methods go through ensure(), which reloads the buffer from the current position when the bytes
 * wanted are not all in it. Failure moves the position to the end, so later reads find nothing
 * left.
 */
#include "interchange/stream/stream_reader.h"

#include "interchange/stream/tags.h"

#include <algorithm>
#include <cstring>

namespace lumaris::interchange {
namespace {

constexpr size_t kWindow = 64 * 1024;

} // namespace

kernel::Transfer MemorySource::readAt(u64 position, MutableBytes buffer) const
{
    if (position >= bytes_.size())
        return {};
    const size_t count = std::min<u64>(buffer.size(), bytes_.size() - position);
    std::memcpy(buffer.data(), bytes_.data() + position, count);
    return {count};
}

StreamReader::StreamReader(const ByteSource& source) : source_(source) {}

void StreamReader::fail()
{
    ok_ = false;
    position_ = source_.size();
}

// Asking for more than remains only answers false, so peek() can look past the end without marking
// the reader. A source that delivers less than it promised does mark it. A reload replaces the
// buffer, so views into it last only until the next call.
bool StreamReader::ensure(size_t count)
{
    if (!ok_ || count > remaining())
        return false;
    const u64 offset = position_ - bufferStart_;
    // With 65,536 bytes loaded and the position on the last one, peek(1) needs 65,535 + 2 bytes,
    // so the window is reloaded from that last byte.
    if (position_ >= bufferStart_ && offset + count <= buffer_.size())
        return true;
    buffer_.resize(std::max(count, kWindow));
    const kernel::Transfer read = source_.readAt(position_, buffer_);
    bufferStart_ = position_;
    buffer_.resize(read ? read.count : 0);
    if (buffer_.size() < count) {
        fail();
        return false;
    }
    return true;
}

std::optional<u8> StreamReader::peek(size_t ahead)
{
    if (!ensure(ahead + 1))
        return std::nullopt;
    return buffer_[position_ - bufferStart_ + ahead];
}

u8 StreamReader::readByte()
{
    if (!ensure(1)) {
        fail();
        return 0;
    }
    return buffer_[position_++ - bufferStart_];
}

bool StreamReader::takeEnd()
{
    if (!atEnd())
        return false;
    // atEnd() has already seen both bytes, so there is no need for another check.
    position_ += 2;
    return true;
}

u32 StreamReader::readNumber(size_t count)
{
    u32 number = 0;
    for (size_t i = 0; i < count; ++i)
        number = number << 8 | readByte();
    return number;
}

std::optional<Length> StreamReader::readLength()
{
    const u8 first = readByte();
    if (!ok_)
        return std::nullopt;
    if (first <= kLongestShortLength)
        return Length{first, LengthForm::Short};
    switch (first) {
    case kLongLength1:
        return Length{readNumber(1), LengthForm::OneByte};
    case kLongLength2:
        return Length{readNumber(2), LengthForm::TwoBytes};
    case kLongLength4:
        return Length{readNumber(4), LengthForm::FourBytes};
    default:
        // The first byte has been consumed and ok() stays true, so the caller must treat the empty
        // answer as its own error. This includes 0x80, the indefinite length. A long form cut off
        // by the end still gives a Length, but ok() is then false.
        return std::nullopt;
    }
}

std::string StreamReader::readText(size_t count)
{
    if (!ensure(count)) {
        fail();
        return {};
    }
    std::string text(reinterpret_cast<const char*>(buffer_.data() + (position_ - bufferStart_)), count);
    position_ += count;
    return text;
}

bool StreamReader::copyOut(u64 count, u32 piece, const std::function<bool(Bytes)>& sink)
{
    if (!ok_ || count > remaining()) {
        fail();
        return false;
    }
    for (u64 left = count; left > 0;) {
        // With pieces of 32,000, a count of 70,000 goes out as 32,000, 32,000 and 6,000. The piece
        // size must be above zero for the loop to advance.
        const size_t size = std::min<u64>(left, piece);
        if (!ensure(size)) {
            fail();
            return false;
        }
        const Bytes bytes{buffer_.data() + (position_ - bufferStart_), size};
        position_ += size;
        left -= size;
        // A refusal leaves ok() true and the position after the refused piece, which lets the
        // caller tell it from a truncated stream.
        if (!sink(bytes))
            return false;
    }
    return true;
}

} // namespace lumaris::interchange
