#include "platform/kernel/bytes.h"

#include <algorithm>

namespace lumaris {

void ByteReader::readInto(MutableBytes target)
{
    const Bytes source = readBytes(target.size());
    std::fill(std::copy(source.begin(), source.end(), target.begin()), target.end(), 0);
}

std::string_view ByteReader::readPaddedText(size_t width)
{
    const std::string_view field = asText(readBytes(width));
    return field.substr(0, field.find('\0'));
}

std::string_view ByteReader::readTerminatedText()
{
    const size_t length = asText(rest()).find('\0');
    if (length == std::string_view::npos) {
        fail();
        return {};
    }
    return readPaddedText(length + 1);
}

ByteReader ByteReader::readSection(size_t count)
{
    ByteReader section{readBytes(count), order_};
    section.ok_ = ok_;
    return section;
}

void ByteReader::seek(size_t position)
{
    if (!ok_ || position > bytes_.size())
        fail();
    else
        position_ = position;
}

std::vector<u8> ByteWriter::take()
{
    size_ = 0;
    return std::exchange(owned_, {});
}

void ByteWriter::reserve(size_t count)
{
    if (!target_ && !counting_ && owned_.capacity() < size_ + count)
        owned_.reserve(std::max(size_ + count, owned_.capacity() * 2));
}

void ByteWriter::writeBytes(Bytes bytes)
{
    if (ok_ && (counting_ || !target_)) {
        // Appended as it stands: a large piece is copied once and never zeroed first.
        if (!counting_)
            owned_.insert(owned_.end(), bytes.begin(), bytes.end());
        size_ += bytes.size();
        return;
    }
    const MutableBytes room = extend(bytes.size());
    std::copy_n(bytes.begin(), room.size(), room.begin());
}

void ByteWriter::writePaddedText(std::string_view text, size_t width, u8 padding)
{
    text = text.substr(0, width);
    writeText(text);
    fill(width - text.size(), padding);
}

void ByteWriter::writeTerminatedText(std::string_view text)
{
    writePaddedText(text, text.size() + 1);
}

void ByteWriter::fill(size_t count, u8 value)
{
    const MutableBytes room = extend(count);
    std::fill(room.begin(), room.end(), value);
}

MutableBytes ByteWriter::extend(size_t count)
{
    if (!ok_ || (target_ && count > target_->size() - size_)) {
        ok_ = false;
        return {};
    }
    size_ += count;
    if (counting_)
        return {};
    if (!target_)
        owned_.resize(size_);
    return target_.value_or(owned_).subspan(size_ - count, count);
}

void ByteWriter::store(MutableBytes field, u64 value) const
{
    for (size_t i = 0; i < field.size(); ++i, value >>= 8)
        field[order_ == ByteOrder::Little ? i : field.size() - 1 - i] = static_cast<u8>(value);
}

void ByteWriter::patch(size_t position, u64 value, size_t width)
{
    if (position > size_ || width > size_ - position)
        ok_ = false;
    else if (!counting_)
        store(target_.value_or(owned_).subspan(position, width), value);
}

} // namespace lumaris
