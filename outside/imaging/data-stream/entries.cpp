/*
 * The library's entry points for composing, decomposing and locating pages. Each checks its result
 * pointers and passes the work to a helper that runs it under a guard, and the composing and
 * decomposing ones also narrow down the error codes. Data, pages and the chain of located pages
 * become the caller's through release(), after the steps that can fail. Unnamed parameters have no
 * effect.
 */
#include "base/environment/block.h"
#include "outside/imaging/data-stream/compose.h"
#include "outside/imaging/data-stream/decompose.h"
#include "outside/imaging/data-stream/document.h"
#include "outside/imaging/guard.h"

namespace lumaris {
namespace {

using imaging::FieldWriter;
using imaging::kStreamModule;

// The callers tell lack of memory from everything else, whichever library refused.
template <typename Work>
EnvErrorValue reportingAs(u16 code, Work work)
{
    const EnvErrorValue result = imaging::guarded(kStreamModule, work);
    // Success, lack of memory and the expected code pass through unchanged. Any other error, such
    // as one from a page message, is replaced by `code` under this library's module.
    const bool plain = result == 0 || env::codeOf(result) == code || env::codeOf(result) == env::kNoMemory;
    return plain ? result : kStreamModule.fail(code);
}

// `ppData` is null when only the length is wanted.
template <typename Compose>
EnvErrorValue handOutComposed(OmObject* source, Compose compose, u8** ppData, u32* pLength)
{
    return reportingAs(imaging::kCannotCompose, [&]() -> EnvErrorValue {
        if (!source)
            return kStreamModule.fail(imaging::kCannotCompose);
        FieldWriter out;
        ENV_TRY(compose(out, source));
        // The writer does not stop at a value that is too large, so it is judged here, before
        // anything is handed out. The length must also fit the caller's u32.
        if (!out.allFitted() || out.size() > UINT32_MAX)
            return kStreamModule.fail(imaging::kCannotCompose);
        // The block is filled before either result is set, so a failure leaves both of the
        // caller's variables as they were.
        if (ppData) {
            env::Block<u8> block;
            ENV_TRY(block.assign(out.bytes(), kStreamModule));
            *ppData = block.release();
        }
        *pLength = static_cast<u32>(out.size());
        return 0;
    });
}

// As handOutComposed, for one page: its fields are counted first and then written straight into the
// block handed out, so that its pels, which are most of it, are copied once. The count lends them as
// the page keeps them, without a copy.
EnvErrorValue handOutPage(PageHandle page, u8** ppData, u32* pLength)
{
    // Composes the page twice with the same code, first into a counting writer and then into a
    // block of exactly that size. A length query stops after the first pass.
    return reportingAs(imaging::kCannotCompose, [&]() -> EnvErrorValue {
        if (!page)
            return kStreamModule.fail(imaging::kCannotCompose);
        FieldWriter counted = FieldWriter::counting();
        ENV_TRY(imaging::composePage(counted, page));
        if (!counted.allFitted() || counted.size() > UINT32_MAX)
            return kStreamModule.fail(imaging::kCannotCompose);
        const auto length = static_cast<u32>(counted.size());
        if (ppData) {
            env::Block<u8> block;
            ENV_TRY(block.allocate(length, kStreamModule));
            FieldWriter out{MutableBytes{block.get(), length}};
            ENV_TRY(imaging::composePage(out, page));
            // Both passes must agree: ok() catches a second pass that outgrows the block, and the
            // size comparison one that comes out shorter, which would leave the tail of the block
            // unwritten.
            if (!out.ok() || !out.allFitted() || out.size() != length)
                return kStreamModule.fail(imaging::kCannotCompose);
            *ppData = block.release();
        }
        *pLength = length;
        return 0;
    });
}

// Reads the first element in `data` and ignores what follows. `pUsed` may be null; otherwise, on
// success, it receives that element's length, so that for a 300-byte page in 500 bytes the caller
// can go on at 300.
EnvErrorValue decomposeBytes(const u8* data, u32 length, DocHandle document, PageHandle* pPage, u32* pUsed)
{
    if (!pPage)
        return kStreamModule.fail(env::kBadArgument);
    *pPage = nullptr;
    return reportingAs(imaging::kBadDataStream, [&]() -> EnvErrorValue {
        // Null data counts as empty, and empty input has no element, so it ends as kBadDataStream.
        const auto element = imaging::readElement({data, data ? length : 0});
        if (!element)
            return kStreamModule.fail(imaging::kBadDataStream);
        pages::OwnedPage page;
        ENV_TRY(imaging::decompose(*element, document, page));
        if (pUsed)
            *pUsed = static_cast<u32>(element->whole.size());
        *pPage = page.release();
        return 0;
    });
}

// Gives each page a block of its own and chains them through `next`. `first` must be null on
// entry, because it becomes the end of the chain.
EnvErrorValue linkPages(std::span<const LocatedPage> pages, LocatedPage*& first)
{
    // All blocks are made before the first is released, so lack of memory cannot leave a
    // half-built chain with the caller.
    std::vector<env::Block<LocatedPage>> blocks(pages.size());
    for (size_t index = 0; index < pages.size(); ++index)
        ENV_TRY(blocks[index].assign(pages.subspan(index, 1), kStreamModule));
    // Goes from back to front: of A, B and C, C gets the null, B points to C, A points to B, and
    // `first` ends as A.
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        block->get()->next = first;
        first = block->release();
    }
    return 0;
}

} // namespace

EnvErrorValue DsComposeModcaPage(PageHandle page, u16, u16, u8** ppData, u32* pLength)
{
    if (!ppData || !pLength)
        return kStreamModule.fail(env::kBadArgument);
    return handOutPage(page, ppData, pLength);
}

EnvErrorValue DsQueryModcaPageLength(PageHandle page, u32* pLength)
{
    if (!pLength)
        return kStreamModule.fail(env::kBadArgument);
    // Takes the same counting pass as DsComposeModcaPage, so an unchanged page gives the same
    // length in both.
    return handOutPage(page, nullptr, pLength);
}

EnvErrorValue DsComposeModcaDocument(DocHandle document, u16, u8** ppData, u32* pLength)
{
    if (!ppData || !pLength)
        return kStreamModule.fail(env::kBadArgument);
    return handOutComposed(document, imaging::composeDocument, ppData, pLength);
}

EnvErrorValue DsDecomposeModcaPage(u16, u16, u16, const u8* data, u32 length, u16, PageHandle* pPage,
                                   u32* pUsed)
{
    // Here the page is read without a document, and the caller learns how many bytes it took up.
    return decomposeBytes(data, length, nullptr, pPage, pUsed);
}

EnvErrorValue DsImageToPage(u16, const u8* data, u32 length, u16, PageHandle* pPage, DocHandle document)
{
    return decomposeBytes(data, length, document, pPage, nullptr);
}

EnvErrorValue DsDecodeImage(u16, const u8* data, u32 length, u16, PageHandle* pPage, DocHandle document)
{
    return decomposeBytes(data, length, document, pPage, nullptr);
}

EnvErrorValue DsLocateModcaPage(kernel::Handle file, u16, u16, u16, u16, LocatedPage** ppFirst, u16* pCount,
                                u16, u16)
{
    if (!ppFirst || !pCount)
        return kStreamModule.fail(env::kBadArgument);
    *ppFirst = nullptr;
    *pCount = 0;
    // Not wrapped in reportingAs, so a system failure while reading the file keeps its own code.
    return imaging::guarded(kStreamModule, [&]() -> EnvErrorValue {
        std::vector<LocatedPage> pages;
        ENV_TRY(imaging::locatePages(kernel::File::borrow(file), pages));
        ENV_TRY(linkPages(pages, *ppFirst));
        *pCount = static_cast<u16>(pages.size());
        return 0;
    });
}

} // namespace lumaris
