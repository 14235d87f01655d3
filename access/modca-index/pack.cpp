#include "access/modca-index/pack.h"

#include "access/modca-index/slot_io.h"

#include <string>

namespace lumaris::access::indexed {
namespace {

using modca::introducerBytes;
using modca::TripletId;

constexpr u16 kPackObjectExits[]{0, 18692, 18693, 18694, 18695, 18696, 18697};
constexpr u16 kComputeIndexSizeExits[]{0, 18744, 18707};
constexpr u16 kPreEmptDiskSpaceExits[]{0, 18710};

constexpr Routine kPackObject = routine("Modca2PackObject", 18086, 18706, kPackObjectExits);
constexpr Routine kComputeIndexSize = routine("ComputeIndexSize", 18087, 18708, kComputeIndexSizeExits);
constexpr Routine kConstructIelBlock = routine("ConstructIELBlock", 18088, 18709);
constexpr Routine kPreEmptDiskSpace = routine("PreEmptDiskSpace", 18089, 18713, kPreEmptDiskSpaceExits);

// An index element has two triplets: the page's name, and its offset.
constexpr u8 kNameTripletHeaderSize = 4;
constexpr u8 kPageNameType = 0xCA;
constexpr u8 kPageNameFormat = 0;
constexpr u8 kOffsetTripletSize = 6;

std::string pageName(u32 number)
{
    return "AF" + std::to_string(number);
}

size_t elementDataSize(std::string_view name)
{
    return kNameTripletHeaderSize + name.size() + kOffsetTripletSize;
}

/// Where the new index goes. A Begin Document Index that the document has already stays as it is.
struct IndexPlace {
    u64 start = 0;
    u64 end = 0;
    bool needsBeginField = false;
};

Code ComputeIndexSize(StoredObject& object, u32 pageCount, IndexPlace& place, LmsStatus* pStatus)
{
    Call call{kComputeIndexSize, pStatus};
    Introducer beginDocument;
    if (const Code code = Modca2ReadSFI(object, 0, beginDocument, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "Modca2ReadSFI");
    Introducer next;
    if (readIntroducerAt(call, object, beginDocument.length, next) != Code::Ok)
        return call.code();

    place.needsBeginField = next.id != FieldId::BeginDocumentIndex;
    if (!place.needsBeginField && !next.isWellFormed())
        return call.fail(Code::BadDocument, Site{2});
    place.start = beginDocument.length + (place.needsBeginField ? 0 : next.length);
    place.end = place.start + (place.needsBeginField ? kIntroducerSize : 0) + kIntroducerSize;
    for (u32 number = 1; number <= pageCount; ++number)
        place.end += kIntroducerSize + elementDataSize(pageName(number));
    return call.finish(Code::Ok);
}

void writeElement(ByteWriter& writer, std::string_view name, u32 offset)
{
    writer.writeBytes(introducerBytes(FieldId::IndexElement, elementDataSize(name)));
    writer.writeU8(static_cast<u8>(kNameTripletHeaderSize + name.size()));
    writer.writeU8(toNumber(TripletId::FullyQualifiedName));
    writer.writeU8(kPageNameType);
    writer.writeU8(kPageNameFormat);
    writer.writeText(name);
    writer.writeU8(kOffsetTripletSize);
    writer.writeU8(toNumber(TripletId::ObjectByteOffset));
    writer.writeU32(offset);
}

/// Also gives the offset at which the last slot will end.
std::vector<u8> ConstructIELBlock(const ModcaDocNode& document, const IndexPlace& place, u64& bodyEnd)
{
    const Call call{kConstructIelBlock, nullptr};
    ByteWriter writer{ByteOrder::Big};
    if (place.needsBeginField)
        writer.writeBytes(introducerBytes(FieldId::BeginDocumentIndex));
    u32 number = 0;
    bodyEnd = place.end;
    for (const ModcaPageNode& node : document.nodes) {
        if (!node.isPlaceholder)
            writeElement(writer, pageName(++number), static_cast<u32>(bodyEnd));
        bodyEnd += node.ulSlotLength;
    }
    writer.writeBytes(introducerBytes(FieldId::EndDocumentIndex));
    return writer.take();
}

class Rewrite {
public:
    Rewrite(Call& call, StoredObject& object, std::span<ModcaPageNode> nodes)
        : call_(call), object_(object), nodes_(nodes)
    {}

    Code write(u64 offset, Bytes bytes)
    {
        if (const Code code = PreEmptDiskSpace(offset + bytes.size()); code != Code::Ok)
            return call_.passOn(code, Site{3}, kPreEmptDiskSpace.name);
        const Code code = ModcaSeekAndWrite(object_, offset, bytes, call_.status());
        return code == Code::Ok ? code : call_.passOn(code, Site{4}, "ModcaSeekAndWrite");
    }

    Code writeSlots(u64 offset)
    {
        for (size_t index = 0; index < nodes_.size(); ++index) {
            ModcaPageNode& node = nodes_[index];
            if (const Code code = AllocMemoryAndRead(object_, node, call_.status()); code != Code::Ok)
                return call_.passOn(code, Site{5}, "AllocMemoryAndRead");
            firstUnsafe_ = std::max(firstUnsafe_, index + 1);
            if (write(offset, node.pbPage.bytes()) != Code::Ok)
                return call_.code();
            node.ulOffset = static_cast<u32>(offset);
            node.pbPage = {};
            offset += node.ulSlotLength;
        }
        return Code::Ok;
    }

private:
    /// Loads the slots still to be written that begin below `limit`.
    Code PreEmptDiskSpace(u64 limit)
    {
        Call call{kPreEmptDiskSpace, call_.status()};
        for (; firstUnsafe_ < nodes_.size(); ++firstUnsafe_) {
            ModcaPageNode& node = nodes_[firstUnsafe_];
            if (!node.pbPage && *node.ulOffset >= limit)
                break;
            if (const Code code = AllocMemoryAndRead(object_, node, call.status()); code != Code::Ok)
                return call.passOn(code, Site{1}, "AllocMemoryAndRead");
        }
        return call.finish(Code::Ok);
    }

    Call& call_;
    StoredObject& object_;
    std::span<ModcaPageNode> nodes_;
    size_t firstUnsafe_ = 0; ///< The slots in front of this one are written, or in memory.
};

} // namespace

Code Modca2PackObject(StoredObject& object, ModcaDocNode& document, LmsStatus* pStatus)
{
    Call call{kPackObject, pStatus};
    IndexPlace place;
    if (const Code code = ComputeIndexSize(object, document.ulPages, place, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, kComputeIndexSize.name);
    u64 bodyEnd = 0;
    const std::vector<u8> index = ConstructIELBlock(document, place, bodyEnd);
    if (bodyEnd + modca::kEndDocumentField.size() > kLargestObject)
        return call.fail(Code::NoSpace, Site{2});

    // From here on the object need not end with End Document, so no page may be appended to it.
    document.usStatus = DocumentStatus::Changed;
    document.packedSinceCommit = true;

    Rewrite rewrite{call, object, document.nodes};
    if (rewrite.write(place.start, index) != Code::Ok || rewrite.writeSlots(place.end) != Code::Ok)
        return call.code();
    const Code code = WriteEDT(object, bodyEnd, pStatus);
    return code == Code::Ok ? call.finish(code) : call.passOn(code, Site{6}, "WriteEDT");
}

} // namespace lumaris::access::indexed
