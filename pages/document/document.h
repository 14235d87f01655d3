// QORNDOC2: a MO:DCA document as a tree of objects. Most of the work is done with the messages of messages.h,
// and OMMSG_DESTROY ends a document. The entries check no arguments, and their results come through
// ERRORSET2. One thread at a time uses a document and its pages.
#pragma once

#include "pages/codes.h"
#include "pages/document/messages.h"
#include "pages/list/list.h"

namespace lumaris {

extern "C" {

// `owner` receives the document's notices; it may be null.
EnvErrorValue DOCCREATEDOC(OmObject* owner, DocHandle* ppDoc);

// Does nothing.
void CRYDOCCODEVIEW();

// A class that counts references for any object at whose head it stands. Any thread may take and give them
// back.
EnvErrorValue REF(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node);

// Sends (message, mp1, pResult) to the objects of a list, which may be null, until one of them sets *pResult.
EnvErrorValue DOCQUERYRESOURCE(OmObject* list, u16 message, uptr mp1, OmObject** pResult);

// Removes and destroys the objects of a list.
EnvErrorValue DOCDELETELIST(OmObject* list);

// Compresses every uncompressed image; `compression` is the coding for those of one bit per pel.
EnvErrorValue DOCCOMPRESSALL(DocHandle document, u16 compression);

EnvErrorValue DOCGETMODCADOCLEN(DocHandle document, u32* pLength);

// The caller frees the array; the pages in it stay the document's.
EnvErrorValue DOCGETPAGELIST(DocHandle document, u32* pCount, PageHandle** ppArray);
EnvErrorValue DOCGETOVERLAYLIST(DocHandle document, u32* pCount, PageHandle** ppArray);
}

} // namespace lumaris
