/*
 * Turns a document object into one data stream, and finds the pages of a stored stream without
 * loading it. Composing first gathers all pages and overlays, so that the pages, written first,
 * can already refer to overlays that follow them. Values that do not fit are remembered by the
 * writer, and the caller must judge them afterwards. Locating reads the introducer of one field
 * after another and notes where each page begins and how long it is.
 */
#include "outside/imaging/data-stream/document.h"

#include "base/environment/block.h"
#include "outside/imaging/data-stream/compose.h"

namespace lumaris::imaging {
namespace {

using env::send;

// DsLocateModcaPage hands the count out as a u16, so 65535 pages pass and the begin field of the
// next one is refused.
constexpr size_t kMostPages = UINT16_MAX;

// A page or an overlay of a document. Where it has both, the page object is newer than the bytes.
struct Sheet {
    PageHandle page = nullptr;
    Bytes bytes;
    pages::Name name = pages::kNoName;
};

EnvErrorValue readSheets(DocHandle document, OmMessage<u32*> countMessage,
                         OmMessage<DocPageHandle*, u32> getMessage, std::vector<Sheet>& sheets)
{
    u32 count = 0;
    ENV_TRY(send(document, countMessage, &count));
    for (u32 position = 1; position <= count; ++position) {
        DocPageHandle handle = nullptr;
        ENV_TRY(send(document, getMessage, &handle, position));
        Sheet& sheet = sheets.emplace_back();
        ENV_TRY(send(handle, DOCPAGEMSG_GETPAGEOBJECT, &sheet.page));

        const u8* data = nullptr;
        u32 length = 0;
        ENV_TRY(send(handle, DOCPAGEMSG_GETDATA, &data, &length));
        // Without a page object the stored bytes must start with a complete element, and what
        // follows that element is left out. Null data counts as empty, so a sheet with neither
        // page nor bytes fails the whole document.
        if (!sheet.page) {
            const auto stored = readElement({data, data ? length : 0});
            if (!stored)
                return kStreamModule.fail(kCannotCompose);
            // Not copied, so the document's data must stay in place until composeDocument has
            // written it.
            sheet.bytes = stored->whole;
        }

        env::Block<char> name;
        ENV_TRY(send(handle, DOCPAGEMSG_GETNAME, name.out()));
        if (name[0] != '\0')
            sheet.name = resourceName(name.get());
    }
    return 0;
}

// Copies the ready-made field with its name part replaced. The field's stated length stays right
// as long as a name takes up kNameSize bytes.
EnvErrorValue writeBeginDocument(FieldWriter& out, DocHandle document)
{
    env::Block<char> name;
    u16 length = 0;
    ENV_TRY(send(document, DOCMSG_GETNAME, name.out(), &length));
    const Bytes field = modca::kBeginDocumentField;
    out.writeBytes(field.first(modca::kBeginDocumentNameOffset));
    out.writeName(length == 0 ? pages::kNoName : resourceName({name.get(), length}));
    out.writeBytes(field.subspan(modca::kBeginDocumentNameOffset + modca::kNameSize));
    return 0;
}

// Steps from introducer to introducer.
class FileWalk {
public:
    FileWalk(const kernel::File& file, u64 size) : file_(file), size_(size) {}

    EnvErrorValue step()
    {
        // The next field starts where the last one ended: after a field at 100 with length 60, the
        // read is at 160 and the data between is never fetched.
        start_ = end_;
        std::array<u8, modca::kIntroducerSize> bytes{};
        const kernel::Transfer read = file_.readAt(start_, bytes);
        if (!read)
            return kStreamModule.failSystem(env::kSystemFailure, toNumber(read.error));
        const modca::Introducer introducer = modca::readIntroducer(bytes);
        id_ = introducer.id;
        end_ = start_ + introducer.length;
        // A read cut short by the end of the file fails here, which is what ends the walk of a
        // stream without an end-document field. Since end_ may not pass size_, both offsets fit
        // the u32 of start() and end().
        const bool sound = read.count == bytes.size() && introducer.isWellFormed() && end_ <= size_;
        return sound ? 0 : kStreamModule.fail(kBadDataStream);
    }

    FieldId id() const { return id_; }
    u32 start() const { return static_cast<u32>(start_); }
    u32 end() const { return static_cast<u32>(end_); }

private:
    const kernel::File& file_;
    u64 size_;
    u64 start_ = 0;
    u64 end_ = 0;
    FieldId id_{};
};

} // namespace

EnvErrorValue composeDocument(FieldWriter& out, DocHandle document)
{
    std::vector<Sheet> pages;
    std::vector<Sheet> overlays;
    ENV_TRY(readSheets(document, DOCMSG_GETPAGECOUNT, DOCMSG_GETPAGE, pages));
    ENV_TRY(readSheets(document, DOCMSG_GETOVERLAYCOUNT, DOCMSG_GETOVERLAY, overlays));
    SharedOverlays shared;
    // Overlays that exist as bytes have no page handle, so they do not enter this table.
    for (const Sheet& overlay : overlays) {
        if (overlay.page)
            shared.emplace(overlay.page, overlay.name);
    }

    ENV_TRY(writeBeginDocument(out, document));
    for (const Sheet& sheet : pages) {
        // Either the bytes are empty or the page is null, so each sheet is written once.
        out.writeBytes(sheet.bytes);
        if (sheet.page)
            ENV_TRY(composePage(out, sheet.page, shared));
    }
    for (const Sheet& sheet : overlays) {
        out.writeBytes(sheet.bytes);
        if (sheet.page)
            ENV_TRY(composeOverlay(out, sheet.page, sheet.name));
    }
    out.writeBytes(modca::kEndDocumentField);
    return 0;
}

EnvErrorValue locatePages(const kernel::File& file, std::vector<LocatedPage>& pages)
{
    const auto size = file.size();
    if (!size)
        return kStreamModule.failSystem(env::kSystemFailure, toNumber(size.error()));
    // Offsets are handed out as u32, so the walk fails at a field that ends beyond 4 GB. A
    // document that ends before that is still located.
    FileWalk walk{file, std::min<u64>(*size, UINT32_MAX)};
    ENV_TRY(walk.step());
    if (walk.id() != FieldId::BeginDocument)
        return kStreamModule.fail(kBadDataStream);

    bool inPage = false;
    do {
        ENV_TRY(walk.step());
        const bool begins = walk.id() == FieldId::BeginPage;
        const bool ends = walk.id() == FieldId::EndPage;
        // Pages do not nest: inside one, a further begin or the end of the document is refused,
        // and outside one, an end is. This also guarantees that pages.back() below is the page
        // being closed.
        const bool outOfPlace = inPage ? begins || walk.id() == FieldId::EndDocument : ends;
        if (outOfPlace || (begins && pages.size() == kMostPages))
            return kStreamModule.fail(kBadDataStream);
        if (begins)
            pages.push_back({.offset = walk.start()});
        // The end field belongs to the page: a begin field at 40 and an end field that stops at
        // 300 give offset 40 and length 260.
        if (ends)
            pages.back().length = walk.end() - pages.back().offset;
        inPage = begins || (inPage && !ends);
    } while (walk.id() != FieldId::EndDocument);
    return 0;
}

} // namespace lumaris::imaging
