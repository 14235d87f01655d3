#include "access/modca-index/page_list.h"
#include "access/modca-index/slot_io.h"
#include "access/modca/page_codec.h"
#include "outside/imaging/data_stream.h"
#include "store/access.h"

namespace lumaris::access::indexed {
namespace {

constexpr u16 kBuildPageLinkListExits[]{0, 18721, 18722, 18723, 18724, 18725, 18726, 18727};
constexpr u16 kParseBeginDocumentExits[]{0, 18734, 18735, 18736};

constexpr Routine kBuildPageLinkList =
    routine("ModcaBuildPageLinkList", 18092, 18733, kBuildPageLinkListExits);
constexpr Routine kParseBeginDocument =
    routine("Modca2ParseBeginDocument", 18093, 18741, kParseBeginDocumentExits);

/// In the data of Begin Document, the name and two reserved bytes come before the triplets.
constexpr size_t kFirstTriplet = modca::kNameSize + 2;

/// The identifier follows the triplet's length, its own identifier and a type.
constexpr size_t kSetIdInTriplet = 3;

/// Moves a document of the other handler's interchange set into this one's. Gives the field's length.
Code Modca2ParseBeginDocument(StoredObject& object, u64& length, LmsStatus* pStatus)
{
    Call call{kParseBeginDocument, pStatus};
    Introducer field;
    if (const Code code = Modca2ReadSFI(object, 0, field, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "Modca2ReadSFI");
    std::vector<u8> data(field.dataLength());
    if (readFieldBytes(call, object, kIntroducerSize, data) != Code::Ok)
        return call.code();

    for (size_t at = kFirstTriplet; at < data.size(); at += data[at]) {
        if (!isTripletLength(data[at]) || at + data[at] > data.size())
            return call.fail(Code::BadDocument, Site{2});
        const MutableBytes setId = MutableBytes{data}.subspan(at, data[at]).subspan(kSetIdInTriplet);
        if (modca::TripletId{data[at + 1]} != modca::TripletId::InterchangeSet ||
            ByteReader{setId, ByteOrder::Big}.readU16() != kPlainInterchangeSet)
            continue;
        ByteWriter{setId, ByteOrder::Big}.writeU16(kIndexedInterchangeSet);
        if (const Code code = ModcaSeekAndWrite(object, kIntroducerSize, data, pStatus); code != Code::Ok)
            return call.passOn(code, Site{3}, "ModcaSeekAndWrite");
    }
    length = field.length;
    return call.finish(Code::Ok);
}

/// The locator reads the file itself, through the handle that a second open lends it.
Code locatePages(Call& call, HOBJ hObj, CancelHandle cancel, Body& body)
{
    const Reply opened = askService("LmsOpenObject2", LmsOpenObject2, call.status(), hObj, OpenMode::Read,
                                    AccessMode::Normal, kOpenShared, u16{0}, cancel);
    if (opened.failed())
        return opened.report(call, kOpenCodes, Site{1});

    LocatedPage* next = nullptr;
    u16 count = 0;
    const EnvErrorValue result =
        DsLocateModcaPage(static_cast<kernel::Handle>(opened.ulValue), 0, 0, 0, 0, &next, &count, 0, 0);
    if (const Reply closed = StoredObject{opened.usAux, call.status()}.close(kDiscardChanges);
        closed.failed())
        call.log(Code::InternalFailure, Site{2}, closed.cause());
    if (result != 0)
        return call.fail(ModcaMapDecomposeError(result), Site{3}, {"DsLocateModcaPage", result});

    while (next) {
        const env::Block<LocatedPage> page{next};
        body.pages.push_back({next->offset, next->length});
        next = next->next;
    }
    return Code::Ok;
}

/// Moves `offset` on to the first field that is not to be skipped.
Code skipFields(Call& call, StoredObject& object, u64& offset, bool (*skips)(FieldId))
{
    for (Introducer field;; offset += field.length) {
        if (const Code code = Modca2ReadSFI(object, offset, field, call.status()); code != Code::Ok)
            return call.passOn(code, Site{4}, "Modca2ReadSFI");
        if (!skips(field.id))
            return Code::Ok;
    }
}

bool belongsToIndex(FieldId id)
{
    return id == FieldId::BeginDocumentIndex || id == FieldId::IndexElement ||
           id == FieldId::EndDocumentIndex;
}

/// An old index is not part of the body: the next pack writes a new one.
Code findBounds(Call& call, StoredObject& object, Body& body)
{
    if (const Code code = Modca2ParseBeginDocument(object, body.start, call.status()); code != Code::Ok)
        return call.passOn(code, Site{5}, kParseBeginDocument.name);
    if (skipFields(call, object, body.start, belongsToIndex) != Code::Ok)
        return call.code();

    body.end = body.pages.empty() ? body.start : u64{body.pages.back().offset} + *body.pages.back().length;
    return skipFields(call, object, body.end, [](FieldId id) { return id != FieldId::EndDocument; });
}

Code reopen(Call& call, StoredObject& object, OpenMode mode)
{
    const Reply reopened = object.reopen(mode, kOpenShared, kDiscardChanges);
    return reopened.failed() ? reopened.report(call, kReopenCodes, Site{6}) : Code::Ok;
}

} // namespace

Code ModcaBuildPageLinkList(StoredObject& object, HOBJ hObj, CancelHandle cancel, ModcaDocNode& document,
                            LmsStatus* pStatus)
{
    Call call{kBuildPageLinkList, pStatus};
    Body body;
    if (reopen(call, object, OpenMode::Read) != Code::Ok ||
        locatePages(call, hObj, cancel, body) != Code::Ok ||
        reopen(call, object, OpenMode::Update) != Code::Ok || findBounds(call, object, body) != Code::Ok)
        return call.code();

    document.usStatus = DocumentStatus::WithoutIndex;
    return body.divideInto(document) ? call.finish(Code::Ok) : call.fail(Code::BadDocument, Site{7});
}

} // namespace lumaris::access::indexed
