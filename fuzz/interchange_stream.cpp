// The interchange stream parser: whatever the bytes, it ends, keeps within its tables, and makes a
// document's record only for an image that it finished.
#include "fuzz/target.h"
#include "interchange/parser/parse.h"
#include "interchange/stream/tags.h"

#include <cstdlib>

namespace lumaris::fuzz {
namespace {

using namespace interchange;

// Keeps no bytes. It counts the finished images and aborts on a begin while an image is open, or
// on a write while none is.
class CountedImages : public ImageStore {
public:
    std::optional<std::string> begin() override
    {
        if (isOpen_)
            std::abort();
        isOpen_ = true;
        // Names run D1, D2 and so on, so no two images of a run share one.
        return "D" + std::to_string(++made_);
    }
    bool write(Bytes piece) override
    {
        if (!isOpen_ || piece.size() > kImagePiece)
            std::abort();
        return true;
    }
    bool finish() override
    {
        isOpen_ = false;
        ++finished_;
        return true;
    }
    void discard() override { isOpen_ = false; }

    bool isOpen_ = false;
    size_t made_ = 0;
    size_t finished_ = 0;
};

} // namespace

void feed(Bytes input)
{
    const MemorySource source{input};
    StreamReader in{source};
    CountedImages images;
    ParsedStream parsed;
    const ParseEnd end = parseStream(in, images, Trace{false}, parsed);

    // The size is tested first, because front() and back() need a list that is not empty. Both
    // marks must be there however the parse ended, so its result plays no part here.
    if (images.isOpen_ || parsed.units.size() < 2 || parsed.units.front().kind != UnitKind::Beginning ||
        parsed.units.back().kind != UnitKind::End || parsed.attributeNames.size() > kMostAttributeNames ||
        parsed.classes.size() > kMostClasses)
        std::abort();
    size_t depth = 0;
    size_t documents = 0;
    for (const Unit& unit : parsed.units) {
        if (unit.attributes.size() > kMostAttributes || unit.classNumber > kMostClasses)
            std::abort();
        if (unit.kind == UnitKind::Folder && ++depth > kDeepestNesting)
            std::abort();
        // The test sees the depth before the decrement: after one folder, a first end passes and a
        // second aborts.
        if (unit.kind == UnitKind::EndOfFolder && depth-- == 0)
            std::abort();
        if (unit.kind == UnitKind::Document && unit.fileName.empty())
            std::abort();
        documents += unit.kind == UnitKind::Document;
        if (unit.note && unit.note->size() > kLongestNote)
            std::abort();
    }
    // An image may be finished without a document, but not the other way round. Folders may stay
    // open only when the parse did not come to Complete.
    if (documents > images.finished_ || (end == ParseEnd::Complete && depth != 0))
        std::abort();
}

} // namespace lumaris::fuzz
