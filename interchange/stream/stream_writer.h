// Writes the elements of an interchange stream into a file, through a buffer of its own. One thread.
//
// Failure is sticky: after the first write that fails, nothing more is written and ok() stays false, so a
// builder writes a whole stream straight down and asks once at the end.
#pragma once

#include "platform/kernel/file.h"

#include <string_view>
#include <vector>

namespace lumaris::interchange {

class StreamWriter {
public:
    explicit StreamWriter(const kernel::File& file);

    bool ok() const { return error_ == kernel::Error::None; }
    kernel::Error error() const { return error_; }

    /// A constructed element, of indefinite length.
    void open(u8 tag);
    /// The end marker of the latest open element.
    void end();
    /// A string converted to code page 500, with a one-byte length up to 127 bytes, else 0x82 and two.
    void text(u8 tag, std::string_view text);
    /// One content byte up to 255, else two.
    void number(u8 tag, u32 number);
    /// The next unit identifier, one byte that wraps after 255.
    void uid(u8 tag);
    /// An octet string's tag and size: two size bytes below 32,000 bytes, else four.
    void octetsHeader(u8 tag, u32 size);
    void raw(Bytes bytes);
    void raw(std::initializer_list<u8> bytes) { raw(Bytes{bytes.begin(), bytes.size()}); }

    /// Hands what is buffered to the file.
    bool flush();

private:
    const kernel::File& file_;
    std::vector<u8> buffer_;
    kernel::Error error_ = kernel::Error::None;
    u8 nextUid_ = 1;
};

} // namespace lumaris::interchange
