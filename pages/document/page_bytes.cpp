#include "pages/document/page_bytes.h"

#include "pages/codes.h"
#include "platform/kernel/text.h"

namespace lumaris::pages {
namespace {

using modca::FieldId;
using modca::kIntroducerSize;

constexpr env::Module kModule{"MODPGLX"};
constexpr size_t kFirstCapacity = 0x10000;

modca::Introducer introducerOf(Bytes field)
{
    return modca::readIntroducer(field.first<kIntroducerSize>());
}

} // namespace

void PageBytes::adopt(u8* block, u32 length)
{
    if (block != owned_.get())
        owned_.reset(block);
    borrowed_ = {};
    capacity_ = used_ = length_ = length;
}

EnvErrorValue PageBytes::beginParse()
{
    PageBytes fresh;
    ENV_TRY(fresh.owned_.allocate(kFirstCapacity, kModule));
    fresh.capacity_ = kFirstCapacity;
    *this = std::move(fresh);
    return 0;
}

EnvErrorValue PageBytes::parse(DocChunk& chunk, std::optional<std::string>& name, Container& ended)
{
    ended = Container::None;
    if (!owned_)
        return kModule.fail(kBufferNotOwned);

    while (chunk.position < chunk.end) {
        const auto count = static_cast<u16>(std::min<size_t>(missingFromField(), chunk.end - chunk.position));
        ENV_TRY(append({chunk.data + chunk.position, count}));
        chunk.position += count;
        if (missingFromField() != 0)
            continue;

        const Bytes field = partialField();
        const modca::Introducer introducer = introducerOf(field);
        if (introducer.length < kIntroducerSize)
            return kModule.fail(kMalformedField);
        length_ = used_;
        ENV_TRY(follow(introducer.id, field.subspan(kIntroducerSize), name, ended));

        // A document may hold thousands of pages, so each keeps no more than it needs.
        if (ended != Container::None) {
            ENV_TRY(owned_.assign(bytes(), kModule));
            capacity_ = length_;
            break;
        }
    }
    return 0;
}

// As far as that is known yet. A field of length 0 never completes.
size_t PageBytes::missingFromField() const
{
    const Bytes field = partialField();
    if (field.size() < kIntroducerSize)
        return kIntroducerSize - field.size();
    const size_t length = introducerOf(field).length;
    return length == 0 ? SIZE_MAX : length - std::min(length, field.size());
}

EnvErrorValue PageBytes::append(Bytes bytes)
{
    if (bytes.size() > capacity_ - used_) {
        const size_t grown = capacity_ + std::max(capacity_, bytes.size());
        ENV_TRY(owned_.resize(grown, kModule));
        capacity_ = grown;
    }
    std::ranges::copy(bytes, owned_.get() + used_);
    used_ += bytes.size();
    return 0;
}

EnvErrorValue PageBytes::follow(FieldId id, Bytes data, std::optional<std::string>& name, Container& ended)
{
    if (id == FieldId::BeginResourceGroup || id == FieldId::EndResourceGroup) {
        const bool begins = id == FieldId::BeginResourceGroup;
        return std::exchange(inResourceGroup_, begins) == begins ? kModule.fail(kBadNesting) : 0;
    }
    if (inResourceGroup_)
        return 0;

    if (id == FieldId::BeginPage || id == FieldId::BeginOverlay) {
        if (inside_ != Container::None)
            return kModule.fail(kBadNesting);
        inside_ = id == FieldId::BeginPage ? Container::Page : Container::Overlay;
        name = fieldText(asText(data).substr(0, kNameLength));
    } else if (id == FieldId::EndPage || id == FieldId::EndOverlay) {
        if (inside_ != (id == FieldId::EndPage ? Container::Page : Container::Overlay))
            return kModule.fail(kBadNesting);
        ended = std::exchange(inside_, Container::None);
    }
    return 0;
}

} // namespace lumaris::pages
