// Small MO:DCA streams, written by hand, and the feeding of them to a document.
#pragma once

#include "outside/imaging/structured_field.h"
#include "pages/document/document.h"
#include "pages/list/list_view.h"

#include <algorithm>
#include <string>
#include <vector>

namespace lumaris::test {

inline std::string field(modca::FieldId id, std::string_view data = {})
{
    return std::string{asText(modca::introducerBytes(id, data.size()))}.append(data);
}

inline std::string pageFields(std::string_view name, const std::string& contents = {})
{
    return field(modca::FieldId::BeginPage, name) + contents + field(modca::FieldId::EndPage);
}

inline std::string overlayFields(std::string_view name, const std::string& contents = {})
{
    return field(modca::FieldId::BeginOverlay, name) + contents + field(modca::FieldId::EndOverlay);
}

inline std::string documentFields(const std::string& contents, std::string_view beginData = "DOCUMENT")
{
    return field(modca::FieldId::BeginDocument, beginData) + contents + field(modca::FieldId::EndDocument);
}

inline env::OwnedObject newDocument(OmObject* owner = nullptr)
{
    DocHandle document = nullptr;
    DOCCREATEDOC(owner, &document);
    return env::OwnedObject{document};
}

// The first failure of a whole parse. Each piece is a block of its own, so that a sanitizer sees a read
// beyond it.
inline EnvErrorValue parseInPieces(DocHandle document, std::string_view stream, size_t pieceSize = SIZE_MAX)
{
    ENV_TRY(env::send(document, MODCAMSG_BEGINPARSE));
    while (!stream.empty()) {
        const std::vector<u8> piece(stream.begin(), stream.begin() + std::min(pieceSize, stream.size()));
        ENV_TRY(env::send(document, MODCAMSG_PARSE, piece.data(), static_cast<u32>(piece.size())));
        stream.remove_prefix(piece.size());
    }
    return env::send(document, MODCAMSG_ENDPARSE);
}

inline std::string bytesOf(DocPageHandle page)
{
    const u8* data = nullptr;
    u32 length = 0;
    env::send(page, DOCPAGEMSG_GETDATA, &data, &length);
    return std::string{asText({data, length})};
}

// The bytes of each page or each overlay.
inline std::vector<std::string> contentsOf(DocHandle document,
                                           OmMessage<OmObject**> getList = DOCMSG_GETPAGELIST)
{
    OmObject* list = nullptr;
    env::send(document, getList, &list);
    std::vector<std::string> contents;
    for (DocPageHandle page : pages::ListView<DocPageHandle>{list})
        contents.push_back(bytesOf(page));
    return contents;
}

} // namespace lumaris::test
