/*
 * Keeps the controls of a presentation text behind a handle and hands them to the layout code on
 * request. Each function checks its handle and pointers first and reports a bad argument instead
 * of using them. New objects stay with a local owner until they are complete, so a failure on the
 * way frees them and leaves the caller's handle variable alone.
 */
#include "base/environment/block.h"
#include "outside/imaging/guard.h"
#include "outside/imaging/ptext.h"
#include "outside/imaging/text/controls.h"
#include "outside/imaging/text/layout.h"

namespace lumaris {

using imaging::kTextModule;

struct PtxText {
    env::Block<u8> controls;
    // Bytes in `controls`; whoever replaces the block must set this too.
    u32 length = 0;
    u16 unitsPerTenInches = 10 * pages::kUnitsPerInch;

    // A view, not a copy: it holds until the data is replaced or the text destroyed.
    TextData data() const { return {{controls.get(), length}, unitsPerTenInches}; }
};

EnvErrorValue PtxCreate(uptr, PageHandle, TextHandle* pText)
{
    if (!pText)
        return kTextModule.fail(env::kBadArgument);
    env::Owned<PtxText> text;
    ENV_TRY(env::create(text, kTextModule));
    *pText = text.release();
    return 0;
}

EnvErrorValue PtxCopy(TextHandle text, TextHandle* pCopy)
{
    if (!text || !pCopy)
        return kTextModule.fail(env::kBadArgument);
    env::Owned<PtxText> copy;
    ENV_TRY(env::create(copy, kTextModule));
    ENV_TRY(copy->controls.assign(text->data().controls, kTextModule));
    copy->length = text->length;
    copy->unitsPerTenInches = text->unitsPerTenInches;
    *pCopy = copy.release();
    return 0;
}

EnvErrorValue PtxDestroy(TextHandle text)
{
    // The owner frees the text on return; a null handle leaves it empty, which is the error case.
    const env::Owned<PtxText> ended{text};
    return ended ? 0 : kTextModule.fail(env::kBadArgument);
}

EnvErrorValue PtxSetData(TextHandle text, u8* data, u32 length)
{
    if (!text || (!data && length != 0))
        return kTextModule.fail(env::kBadArgument);
    // The text takes over the caller's block, and the one it held before is let go. Null with
    // length 0 empties the text.
    text->controls.reset(data);
    text->length = length;
    return 0;
}

EnvErrorValue PtxGetData(TextHandle text, TextData* pData)
{
    if (!text || !pData)
        return kTextModule.fail(env::kBadArgument);
    *pData = text->data();
    return 0;
}

EnvErrorValue PtxSetUnits(TextHandle text, u16 unitsPerTenInches)
{
    // The layout divides by this number, so 0 must not get in.
    if (!text || unitsPerTenInches == 0)
        return kTextModule.fail(env::kBadArgument);
    text->unitsPerTenInches = unitsPerTenInches;
    return 0;
}

EnvErrorValue PtxGetLayout(TextHandle text, const TextSetting* pSetting, TextLayout* pLayout)
{
    if (!text || !pSetting || !pLayout)
        return kTextModule.fail(env::kBadArgument);
    return imaging::guarded(kTextModule, [=] { *pLayout = imaging::layOut(text->data(), *pSetting); });
}

} // namespace lumaris
