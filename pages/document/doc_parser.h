// Fills a document from a stream. It reads the document's own fields, and hands each page or overlay to a new
// page object, which takes bytes until it has found its end. One thread feeds a document, once.
#pragma once

#include "pages/document/field_reader.h"
#include "pages/document/page_bytes.h"

namespace lumaris::pages {

struct DocInstance;

class DocParser {
public:
    explicit DocParser(DocInstance& document) : document_(document) {}

    EnvErrorValue begin();
    EnvErrorValue parse(Bytes bytes);
    EnvErrorValue end();

    // The notices of the page objects.
    EnvErrorValue pageEnded(const DocChunk& chunk);
    void pageDestroyed(DocPageHandle page);

private:
    enum State : u8 {
        DOCSTATE_START = 3,
        DOCSTATE_ENDED = 16,
        DOCSTATE_INPAGE = 19,
        DOCSTATE_INDOCUMENT = 20,
        DOCSTATE_INOVERLAY = 25,
        DOCSTATE_INENVGROUP = 28,
    };

    bool isInsidePage() const { return state_ == DOCSTATE_INPAGE || state_ == DOCSTATE_INOVERLAY; }
    EnvErrorValue parseChunk(DocChunk chunk);
    EnvErrorValue takeField(DocChunk& chunk);
    EnvErrorValue actOn(modca::FieldId id, Bytes data, const DocChunk& chunk);
    EnvErrorValue startPage(Container container, Bytes introducer);
    EnvErrorValue move(State from, State to);
    EnvErrorValue tellDocumentEnded(const DocChunk& chunk) const;

    DocInstance& document_;
    State state_ = DOCSTATE_START;
    FieldReader reader_;                     // open from begin() to the end of the parse, good or bad
    std::optional<modca::Introducer> field_; // of the field whose data is awaited
    DocPageHandle current_ = nullptr;        // the page that is taking the bytes
    bool resourceFirst_ = false;             // the stream is one overlay and no document
};

} // namespace lumaris::pages
