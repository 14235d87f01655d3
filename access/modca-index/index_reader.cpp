#include "access/modca-index/page_list.h"
#include "access/modca-index/slot_io.h"

namespace lumaris::access::indexed {
namespace {

// A damaged field, a failed read, a failed measure, a damaged index.
constexpr u16 kReadDocumentIndexExits[]{0, 18626, 18626, 18627, 18628, 18629, 18629};

constexpr Routine kReadDocumentIndex =
    routine("ModcaReadDocumentIndex", 18062, 18630, kReadDocumentIndexExits, TraceClass::ObjectStore);

constexpr u32 kWindowSize = 4096;

/// Walks the fields at the start of an object, reading many at a time.
class FieldWalk {
public:
    FieldWalk(Call& call, StoredObject& object, u32 size) : call_(call), object_(object), size_(size) {}

    /// Reads the next field. Its data lasts until the next call.
    Code advance()
    {
        Bytes bytes;
        if (fetch(kIntroducerSize, bytes) != Code::Ok)
            return call_.code();
        field_ = modca::readIntroducer(bytes.first<kIntroducerSize>());
        if (!field_.isWellFormed())
            return call_.fail(Code::BadDocument, Site{1});
        if (fetch(field_.length, bytes) != Code::Ok)
            return call_.code();
        data_ = bytes.subspan(kIntroducerSize);
        end_ += field_.length;
        return Code::Ok;
    }

    FieldId id() const { return field_.id; }
    Bytes data() const { return data_; }
    u64 end() const { return end_; }

private:
    Code fetch(u32 length, Bytes& bytes)
    {
        if (end_ + length > size_)
            return call_.fail(Code::BadDocument, Site{2});
        if (end_ + length > windowStart_ + window_.size()) {
            windowStart_ = end_;
            window_.resize(std::min<u64>(std::max(length, kWindowSize), size_ - end_));
            if (const Code code = ModcaSeekAndRead(object_, end_, window_, call_.status()); code != Code::Ok)
                return call_.passOn(code, Site{3}, "ModcaSeekAndRead");
        }
        bytes = Bytes{window_}.subspan(end_ - windowStart_, length);
        return Code::Ok;
    }

    Call& call_;
    StoredObject& object_;
    u64 size_;
    u64 windowStart_ = 0;
    std::vector<u8> window_;
    Introducer field_;
    Bytes data_;
    u64 end_ = 0;
};

} // namespace

bool Body::divideInto(ModcaDocNode& document) const
{
    const u64 first = pages.empty() ? end : pages.front().offset;
    if (first < start)
        return false;

    document.nodes.reserve(pages.size() + 1);
    if (first > start) {
        document.nodes.push_back({.isPlaceholder = true,
                                  .ulOffset = static_cast<u32>(start),
                                  .ulSlotLength = static_cast<u32>(first - start)});
    }
    for (size_t index = 0; index < pages.size(); ++index) {
        const Page& page = pages[index];
        const u64 next = index + 1 < pages.size() ? pages[index + 1].offset : end;
        if (u64{page.offset} + page.length.value_or(1) > next)
            return false;
        document.nodes.push_back({.ulOffset = page.offset,
                                  .ulSlotLength = static_cast<u32>(next - page.offset),
                                  .ulPageLength = page.length});
    }
    document.ulPages = static_cast<u32>(pages.size());
    return true;
}

Code ModcaReadDocumentIndex(StoredObject& object, ModcaDocNode& document, LmsStatus* pStatus)
{
    Call call{kReadDocumentIndex, pStatus};
    u32 size = 0;
    if (const Reply measured = object.size(size); measured.failed())
        return measured.report(call, kReadCodes, Site{4});

    FieldWalk walk{call, object, size};
    if (const Code beginDocument = walk.advance(); beginDocument != Code::Ok || walk.advance() != Code::Ok)
        return call.code();
    if (walk.id() != FieldId::BeginDocumentIndex)
        return call.finish(Code::NoDocumentIndex);

    Body body;
    while (walk.advance() == Code::Ok && walk.id() != FieldId::EndDocumentIndex) {
        // The page's offset is the value of an element's last triplet.
        if (walk.id() != FieldId::IndexElement || walk.data().size() < sizeof(u32))
            return call.fail(Code::BadDocument, Site{5});
        body.pages.push_back({ByteReader{walk.data().last(sizeof(u32)), ByteOrder::Big}.readU32()});
    }
    if (call.code() != Code::Ok)
        return call.code();

    body.start = walk.end();
    body.end = size - modca::kEndDocumentField.size();
    if (!body.divideInto(document))
        return call.fail(Code::BadDocument, Site{6});
    document.ResetDocumentStatus(DocumentStatus::Unchanged);
    return call.finish(Code::Ok);
}

} // namespace lumaris::access::indexed
