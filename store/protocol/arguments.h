// The typed arguments of a request. Its signature has one letter for each, and they follow each other
// without padding. On both sides the C++ type of an argument decides its letter.
#pragma once

#include "platform/kernel/bytes.h"
#include "store/protocol/frame.h"
#include "store/types.h"

namespace lumaris::store {

enum class Letter : char {
    Byte = 'C',
    Short = 'S',
    Bits = 'B', ///< like Short
    Long = 'L',
    Handle = 'H', ///< like Long; also four zero bytes in place of a null text
    Text = 'Z',   ///< a length, the text and its NUL
    Raw = 'R',    ///< a length and the bytes
};

/// Send a number under its other letter.
enum class AsHandle : u32 {};
enum class AsBits : u16 {};

class ArgumentWriter {
public:
    template <typename... Args>
    explicit ArgumentWriter(const Args&... args)
    {
        (add(args), ...);
    }

    ArgumentWriter(const ArgumentWriter&) = delete;
    ArgumentWriter& operator=(const ArgumentWriter&) = delete;

    void add(u8 value) { begin(Letter::Byte).writeU8(value); }
    void add(u16 value) { begin(Letter::Short).writeU16(value); }
    void add(u32 value) { begin(Letter::Long).writeU32(value); }
    void add(AsBits value) { begin(Letter::Bits).writeU16(toNumber(value)); }
    void add(AsHandle value) { begin(Letter::Handle).writeU32(toNumber(value)); }
    void add(OpenMode mode) { add(toNumber(mode)); }
    void add(AccessMode mode) { add(toNumber(mode)); }
    void add(const char* text);
    void add(Bytes bytes);

    /// Marks the request as one that cannot be sent.
    void fail() { ok_ = false; }

    /// False when the arguments or their letters do not fit.
    bool ok() const { return ok_ && writer_.ok(); }

    OmsRequestHeader header(Function function, MessageKind kind = MessageKind::Request) const;
    Bytes data() const { return writer_.bytes(); }

private:
    ByteWriter& begin(Letter letter);

    std::array<char, kSignatureSize> signature_ = {};
    size_t letters_ = 0;
    std::array<u8, kLongestArguments> buffer_; // NOLINT(cppcoreguidelines-pro-type-member-init)
    ByteWriter writer_{buffer_};
    bool ok_ = true;
};

/// Failure is sticky. What it hands out refers to the signature and data that it was given.
class ArgumentReader {
public:
    ArgumentReader(std::string_view signature, Bytes data) : signature_(signature), reader_(data) {}

    void read(u8& value);
    void read(u16& value);
    void read(u32& value);
    void read(OpenMode& mode);
    /// A null text reads as an empty one.
    void read(std::string_view& text);
    void read(Bytes& bytes);

    /// Every argument was of the type that was asked for, and none is left.
    bool matched() const { return reader_.ok() && reader_.atEnd() && signature_.empty(); }

private:
    Letter take(Letter expected, Letter alternative);

    std::string_view signature_;
    ByteReader reader_;
};

} // namespace lumaris::store
