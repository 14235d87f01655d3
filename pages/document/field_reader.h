// Cuts a stream that arrives in chunks into runs of a wanted length. A run that lies within one chunk is used
// in place; any other is joined in a work buffer. One thread at a time uses a reader.
#pragma once

#include "base/environment/block.h"
#include "pages/document/messages.h"

#include <optional>

namespace lumaris::pages {

class FieldReader {
public:
    bool isOpen() const { return static_cast<bool>(work_); }

    EnvErrorValue open(const env::Module& module)
    {
        held_ = 0;
        return work_.allocate(std::numeric_limits<u16>::max(), module);
    }

    void close() { work_.reset(); }

    // Nothing when the chunk ends first: ask for the same count with the next one. The bytes last until then.
    std::optional<Bytes> take(DocChunk& chunk, u16 count)
    {
        const auto taken = static_cast<u16>(std::min(count - held_, chunk.end - chunk.position));
        const Bytes piece{chunk.data + chunk.position, taken};
        chunk.position += taken;
        if (taken == count)
            return piece;

        std::ranges::copy(piece, work_.get() + held_);
        held_ += taken;
        if (held_ < count)
            return std::nullopt;
        held_ = 0;
        return Bytes{work_.get(), count};
    }

private:
    env::Block<u8> work_;
    u16 held_ = 0;
};

} // namespace lumaris::pages
