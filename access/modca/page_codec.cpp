/*
 * Converts between a page in memory and its stored bytes through the data-stream library, and
 * sorts that library's results into NoMemory, BadPageData and SystemFailure. A page from
 * decomposePage can go on to deliverPage, which wraps it in a record and gives it to the caller.
 */
#include "access/modca/page_codec.h"

#include "access/handler/handler_call.h"
#include "access/memory_errors.h"
#include "access/modca/page_measurements.h"
#include "access/page_record.h"
#include "outside/imaging/data_stream.h"

#include <algorithm>

namespace lumaris::access {
namespace {

// The codes of the data-stream library. Most of one range say that the bytes are at fault.
constexpr u16 kFirstStreamCode = 4738;
constexpr u16 kLastStreamCode = 4802;
constexpr u16 kNotTheDataCodes[]{4740, 4746, 4788, 4789};
constexpr u16 kUncomposableCodes[]{imaging::kCannotCompose, 4754, 4757, 4760, 4764, 4768, 4770, 4793};
constexpr u16 kComposerNoMemory = 4803;

constexpr u16 kOnePage = 1;

bool isAmong(u16 code, std::span<const u16> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

Code ModcaMapDecomposeError(EnvErrorValue result)
{
    const u16 code = env::codeOf(result);
    if (isOutOfMemory(result))
        return Code::NoMemory;
    // Inside the range the bytes are to blame unless the code is listed as an exception: 4745
    // gives BadPageData, but 4746 gives SystemFailure. 4803 lies just outside the range and gives
    // SystemFailure too.
    const bool badData =
        code >= kFirstStreamCode && code <= kLastStreamCode && !isAmong(code, kNotTheDataCodes);
    return badData ? Code::BadPageData : Code::SystemFailure;
}

Code ModcaMapComposeError(EnvErrorValue result)
{
    const u16 code = env::codeOf(result);
    if (isOutOfMemory(result) || code == kComposerNoMemory)
        return Code::NoMemory;
    // The opposite of the decomposing case: a code blames the page only if it is listed, and the
    // range plays no part.
    return isAmong(code, kUncomposableCodes) ? Code::BadPageData : Code::SystemFailure;
}

Code composePage(Call& call, const Dialect& dialect, PageMemory& record, Buffer& bytes)
{
    if (!record.isPageObject())
        return call.fail(Code::PageNotStorable, shared_site::kNotStorable);
    // Must come before the composing, which works on the measurements as the validation leaves
    // them.
    if (const Code code = ModcaValidateData(dialect, record, call.status()); code != Code::Ok)
        return call.passOn(code, shared_site::kValidation, dialect.validateData.name);

    env::Block<u8> data;
    u32 length = 0;
    const EnvErrorValue result =
        DsComposeModcaPage(record.page, dialect.interchangeSet, 0, data.out(), &length);
    // A zero result is not enough, since a missing block or a length of 0 leaves nothing to store.
    // The caller's buffer is not replaced on this path.
    if (result != 0 || !data || length == 0)
        return call.fail(ModcaMapComposeError(result), shared_site::kComposition,
                         {"DsComposeModcaPage", result});
    bytes = {std::move(data), length};
    return Code::Ok;
}

Code decomposePage(Call& call, const Dialect& dialect, Bytes bytes, pages::OwnedPage& page, u32& used)
{
    PageHandle made = nullptr;
    const EnvErrorValue result = DsDecomposeModcaPage(
        0, kOnePage, 0, bytes.data(), static_cast<u32>(bytes.size()), dialect.interchangeSet, &made, &used);
    // Ownership is taken before the result is examined, so that a page returned along with an
    // error is still freed.
    page.reset(made);
    if (result != 0 || !page)
        return call.fail(ModcaMapDecomposeError(result), shared_site::kDecomposition,
                         {"DsDecomposeModcaPage", result});
    return Code::Ok;
}

Code deliverPage(Call& call, pages::OwnedPage page)
{
    PageRecord record = makePageRecord(std::move(page));
    if (!record)
        return call.fail(Code::NoMemory, shared_site::kDelivery, {"DosAllocSeg", kernel::Error::NoMemory});
    // From release() on, the caller owns the record, so the check for a failed allocation has to
    // come first.
    return call.succeed(0, toValue(record.release()));
}

} // namespace lumaris::access
