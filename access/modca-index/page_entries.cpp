// The entries of QORNMOD2 that read, store and delete pages. One that fails leaves the list as it was.

#include "access/modca-index/slot_io.h"
#include "access/modca/page_codec.h"

namespace lumaris::access::indexed {
namespace {

// The exit events by failure site. Site 0 is the refusal before any work, or a page that cannot be
// composed or decomposed.
constexpr u16 kDeletePageExits[]{18560, 18561, 0, 0, 0, 0, 18562};
constexpr auto kGetModcaPageExits = exitsBySite({{Site{1}, 18640}, {shared_site::kDecomposition, 18641}});
constexpr auto kPutPageExits = exitsBySite({{Site{0}, 18820},
                                            {Site{1}, 18821},
                                            {Site{2}, 18822},
                                            {Site{3}, 18823},
                                            {Site{4}, 18824},
                                            {Site{5}, 18825},
                                            {Site{6}, 18826},
                                            {shared_site::kNotStorable, 18827},
                                            {shared_site::kValidation, 18828},
                                            {shared_site::kComposition, 18829}});
constexpr auto kGetPageExits =
    exitsBySite({{Site{0}, 18860}, {Site{6}, 18861}, {Site{7}, 18862}, {shared_site::kDelivery, 18863}});

constexpr Routine kDeletePage = routine("ccDeleteObjectPage", 18022, 18565, kDeletePageExits);
constexpr Routine kGetModcaPage = routine("GetModcaPage", 18071, 18645, kGetModcaPageExits);
constexpr Routine kPutPage = routine("ccPutObjectPage", 18111, 18833, kPutPageExits);
constexpr Routine kGetPage = routine("ccGetObjectPage", 18131, 18864, kGetPageExits);

/// A new document is committed this often, so that a long scan is not lost with its program.
constexpr u32 kPagesPerCommit = 5;

/// Builds the page, and so learns how much of the slot is its own.
Code GetModcaPage(StoredObject& object, ModcaPageNode& node, pages::OwnedPage& page, LmsStatus* pStatus)
{
    Call call{kGetModcaPage, pStatus};
    if (const Code code = AllocMemoryAndRead(object, node, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "AllocMemoryAndRead");

    u32 used = 0;
    const Code code = decomposePage(call, kDialect, node.pbPage.bytes(), page, used);
    if (code == Code::Ok)
        node.ulPageLength = used;
    return call.finish(code);
}

/// Makes a page ready for DeletePageNode.
Code measurePage(HandlerCall& call, StoredObject& object, ModcaPageNode& node)
{
    pages::OwnedPage page;
    const Code code = node.ulPageLength ? Code::Ok : GetModcaPage(object, node, page, call.status());
    return call.endWith(code, Site{1}, kGetModcaPage.name);
}

Code appendAt(HandlerCall& call, StoredObject& object, u64 offset, Bytes page, bool commit)
{
    if (const Code code = ModcaSeekAndWrite(object, offset, page, call.status()); code != Code::Ok)
        return call.passOn(code, Site{2}, "ModcaSeekAndWrite");
    if (const Code code = WriteEDT(object, offset + page.size(), call.status()); code != Code::Ok)
        return call.passOn(code, Site{3}, "WriteEDT");
    const Reply reopened = commit ? object.reopen(OpenMode::Update, kOpenShared, kCommitChanges) : Reply{};
    return reopened.failed() ? reopened.report(call, kReopenCodes, Site{4}) : Code::Ok;
}

/// Puts a page of a new document in front of End Document, wherever it belongs. The pack puts it right.
Code writeAtOnce(HandlerCall& call, StoredObject& object, ModcaDocNode& document, Bytes page, u32 pageCount)
{
    u32 size = 0;
    if (const Reply measured = object.size(size); measured.failed())
        return measured.report(call, kReadCodes, Site{5});

    const u64 offset = size - modca::kEndDocumentField.size();
    const bool commit = pageCount % kPagesPerCommit == 0;
    const Code code = appendAt(call, object, offset, page, commit);
    if (code == Code::Ok && commit)
        document.neverCommitted = false;
    // An object whose end cannot be put back takes no further page, and is not committed, before a pack.
    if (code != Code::Ok && WriteEDT(object, offset, call.status()) != Code::Ok)
        document.usStatus = DocumentStatus::Changed;
    return call.finish(code);
}

} // namespace

extern "C" Code ccGetObjectPage(ClassObjectHandle hClsObj, u32 ulPageNum, LmsStatus* pStatus)
{
    HandlerCall call{kGetPage, pStatus, readiness()};
    ModcaDocNode* document = openDocuments().GetDocumentNode(call, hClsObj);
    if (!document)
        return call.code();
    const size_t index = document->GetPageNode(ulPageNum);
    if (index == document->nodes.size())
        return call.fail(Code::NoSuchPage, Site{6}, "GetPageNode");

    StoredObject object{hClsObj, pStatus};
    pages::OwnedPage page;
    if (const Code code = GetModcaPage(object, document->nodes[index], page, pStatus); code != Code::Ok)
        return call.passOn(code, Site{7}, kGetModcaPage.name);
    return deliverPage(call, std::move(page));
}

extern "C" Code ccPutObjectPage(ClassObjectHandle hClsObj, u32 ulPageNum, u16 usPutMode, PageMemory* pPage,
                                LmsStatus* pStatus)
{
    HandlerCall call{kPutPage, pStatus, readiness()};
    ModcaDocNode* document = openDocuments().GetDocumentNode(call, hClsObj);
    Buffer composed;
    if (!document || composePage(call, kDialect, *pPage, composed) != Code::Ok)
        return call.code();

    const DocumentInfo info = document->GetDocumentInfo();
    const bool replaces = usPutMode != kInsertPage;
    const bool appends = !replaces && (ulPageNum == kAppendPage || ulPageNum == info.ulPages + 1);
    // An append goes behind every slot, and looks for no page.
    const size_t index = appends ? document->nodes.size() : document->GetPageNode(ulPageNum);
    if (index == document->nodes.size() && !appends)
        return call.fail(Code::NoSuchPage, Site{6}, "GetPageNode");

    StoredObject object{hClsObj, pStatus};
    if (replaces && measurePage(call, object, document->nodes[index]) != Code::Ok)
        return call.code();
    const u32 pageCount = info.ulPages + (replaces ? 0 : 1);
    if (info.usStatus == DocumentStatus::Created &&
        writeAtOnce(call, object, *document, composed.bytes(), pageCount) != Code::Ok)
        return call.code();

    document->AddPageNode(index, ModcaPageNode::newPage(std::move(composed)));
    if (replaces)
        document->DeletePageNode(index + 1);
    return call.succeed();
}

extern "C" Code ccDeleteObjectPage(ClassObjectHandle hClsObj, u32 ulFirstPage, u32 ulNumPages,
                                   LmsStatus* pStatus)
{
    HandlerCall call{kDeletePage, pStatus, readiness()};
    ModcaDocNode* document = openDocuments().GetDocumentNode(call, hClsObj);
    if (!document)
        return call.code();

    StoredObject object{hClsObj, pStatus};
    std::vector<size_t> run;
    for (size_t index = document->GetPageNode(ulFirstPage); run.size() < ulNumPages; ++index) {
        if (index == document->nodes.size())
            return call.fail(Code::NoSuchPage, Site{6}, "GetPageNode");
        if (document->nodes[index].isPlaceholder)
            continue;
        if (measurePage(call, object, document->nodes[index]) != Code::Ok)
            return call.code();
        run.push_back(index);
    }
    for (; !run.empty(); run.pop_back())
        document->DeletePageNode(run.back());
    return call.succeed();
}

} // namespace lumaris::access::indexed
