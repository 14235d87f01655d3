/*
 * Packs the arguments of a request behind one signature letter each, and unpacks them again. Both
 * sides go on after a mistake and remember it, so a caller can handle all the arguments first and
 * then ask once, with `ok()` or `matched()`.
 */
#include "store/protocol/arguments.h"

#include <cstring>

namespace lumaris::store {

ByteWriter& ArgumentWriter::begin(Letter letter)
{
    // The last place stays NUL: of 40, at most 39 take letters.
    if (letters_ + 1 < signature_.size())
        signature_[letters_++] = toNumber(letter);
    else
        fail();
    return writer_;
}

void ArgumentWriter::add(const char* text)
{
    if (!text)
        return add(AsHandle{0});
    // The length counts the NUL, so "AB" is sent with length 3.
    begin(Letter::Text).writeU16(static_cast<u16>(std::strlen(text) + 1));
    writer_.writeTerminatedText(text);
}

void ArgumentWriter::add(Bytes bytes)
{
    begin(Letter::Raw).writeU16(static_cast<u16>(bytes.size()));
    writer_.writeBytes(bytes);
}

OmsRequestHeader ArgumentWriter::header(Function function, MessageKind kind) const
{
    return {function.target, kind, function.code, signature_, static_cast<u32>(writer_.size())};
}

Letter ArgumentReader::take(Letter expected, Letter alternative)
{
    if (signature_.empty()) {
        reader_.fail();
        return expected;
    }
    const Letter sent{signature_.front()};
    signature_.remove_prefix(1);
    if (sent != expected && sent != alternative)
        reader_.fail();
    return sent;
}

void ArgumentReader::read(u8& value)
{
    take(Letter::Byte, Letter::Byte);
    value = reader_.readU8();
}

void ArgumentReader::read(u16& value)
{
    take(Letter::Short, Letter::Bits);
    value = reader_.readU16();
}

void ArgumentReader::read(u32& value)
{
    take(Letter::Long, Letter::Handle);
    value = reader_.readU32();
}

void ArgumentReader::read(OpenMode& mode)
{
    take(Letter::Byte, Letter::Byte);
    mode = OpenMode{reader_.readU8()};
}

void ArgumentReader::read(std::string_view& text)
{
    text = {};
    // A null text was sent as a Handle of zero; another value there is malformed.
    if (take(Letter::Text, Letter::Handle) == Letter::Handle) {
        if (reader_.readU32() != 0)
            reader_.fail();
        return;
    }
    ByteReader field = reader_.readSection(reader_.readU16());
    text = field.readTerminatedText();
    // The NUL has to be the last byte of the field: length 3 with a NUL in second place leaves a
    // byte over and fails.
    if (!field.ok() || !field.atEnd())
        reader_.fail();
}

void ArgumentReader::read(Bytes& bytes)
{
    take(Letter::Raw, Letter::Raw);
    bytes = reader_.readBytes(reader_.readU16());
}

} // namespace lumaris::store
