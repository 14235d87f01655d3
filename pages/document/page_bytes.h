// The bytes of one page or overlay: taken from a stream, in which it finds its own end, or handed over whole.
// One thread at a time uses it.
#pragma once

#include "base/environment/block.h"
#include "outside/imaging/structured_field.h"
#include "pages/document/messages.h"

#include <optional>
#include <string>

namespace lumaris::pages {

// Whether a page or an overlay.
enum class Container : u8 { None, Page, Overlay };

class PageBytes {
public:
    // While a stream is being taken: the fields that are complete.
    Bytes bytes() const { return owned_ ? Bytes{owned_.get(), length_} : borrowed_; }

    void adopt(u8* block, u32 length);

    // Stands for bytes that are somebody else's, until forgetBorrowed().
    void borrow(Bytes bytes) { borrowed_ = bytes; }
    void forgetBorrowed() { borrowed_ = {}; }

    EnvErrorValue beginParse();

    // Takes bytes up to the end of the chunk or of the page; in the second case `ended` says what has ended.
    // `name` is set when the begin field has come.
    EnvErrorValue parse(DocChunk& chunk, std::optional<std::string>& name, Container& ended);

private:
    Bytes partialField() const { return {owned_.get() + length_, used_ - length_}; }
    size_t missingFromField() const;
    EnvErrorValue append(Bytes bytes);
    EnvErrorValue follow(modca::FieldId id, Bytes data, std::optional<std::string>& name, Container& ended);

    env::Block<u8> owned_;
    Bytes borrowed_;
    size_t capacity_ = 0;
    size_t used_ = 0;
    size_t length_ = 0; // `used_` without the field that is still arriving
    Container inside_ = Container::None;
    bool inResourceGroup_ = false;
};

} // namespace lumaris::pages
