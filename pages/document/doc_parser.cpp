#include "pages/document/doc_parser.h"

#include "pages/codes.h"
#include "pages/document/doc_instance.h"
#include "platform/kernel/scope.h"

namespace lumaris::pages {
namespace {

using env::send;
using modca::FieldId;
using modca::kIntroducerSize;

constexpr env::Module kModule = DocHeader::kModule;
constexpr size_t kLargestChunk = 0x8000;

} // namespace

EnvErrorValue DocParser::begin()
{
    if (state_ != DOCSTATE_START) {
        reader_.close();
        return kModule.fail(kOutOfOrder);
    }
    if (reader_.isOpen())
        return 0;
    field_.reset();
    return reader_.open(kModule);
}

EnvErrorValue DocParser::parse(Bytes bytes)
{
    if (!reader_.isOpen() && state_ != DOCSTATE_ENDED)
        return kModule.fail(kOutOfOrder);

    kernel::ScopeExit finish{[this] { reader_.close(); }};
    while (!bytes.empty()) {
        const auto size = static_cast<u16>(std::min(bytes.size(), kLargestChunk));
        ENV_TRY(kModule.relay(parseChunk({bytes.data(), 0, size})));
        bytes = bytes.subspan(size);
    }
    if (state_ != DOCSTATE_ENDED)
        finish.dismiss();
    return 0;
}

EnvErrorValue DocParser::end()
{
    reader_.close();
    return state_ == DOCSTATE_ENDED ? 0 : kModule.fail(kOutOfOrder);
}

EnvErrorValue DocParser::pageEnded(const DocChunk& chunk)
{
    if (!isInsidePage())
        return kModule.fail(kOutOfOrder);

    const auto notice = state_ == DOCSTATE_INPAGE ? MODCAMSG_PAGEDONE : MODCAMSG_OVERLAYDONE;
    const DocPageHandle page = std::exchange(current_, nullptr);
    state_ = resourceFirst_ ? DOCSTATE_ENDED : DOCSTATE_INDOCUMENT;
    if (resourceFirst_)
        tellDocumentEnded(chunk);
    else
        document_.tellOwner(notice, page);
    return 0;
}

// Without the page that was taking its bytes, the parse cannot go on.
void DocParser::pageDestroyed(DocPageHandle page)
{
    if (page == current_) {
        current_ = nullptr;
        reader_.close();
    }
}

EnvErrorValue DocParser::parseChunk(DocChunk chunk)
{
    while (chunk.position < chunk.end && state_ != DOCSTATE_ENDED) {
        // The document's owner may have ended the parse when it heard of a page.
        if (!reader_.isOpen())
            return kModule.fail(kOutOfOrder);
        ENV_TRY(isInsidePage() ? send(current_, DOCPAGEMSG_PARSE, &chunk) : takeField(chunk));
    }
    return 0;
}

EnvErrorValue DocParser::takeField(DocChunk& chunk)
{
    if (!field_) {
        const auto bytes = reader_.take(chunk, kIntroducerSize);
        if (!bytes)
            return 0;
        const modca::Introducer introducer = modca::readIntroducer(bytes->first<kIntroducerSize>());
        if (introducer.fieldClass != modca::kFieldClass)
            return kModule.fail(kNotAField);
        if (introducer.length < kIntroducerSize)
            return kModule.fail(kMalformedField);
        if (introducer.id == FieldId::BeginPage)
            return startPage(Container::Page, *bytes);
        if (introducer.id == FieldId::BeginOverlay)
            return startPage(Container::Overlay, *bytes);
        field_ = introducer;
    }

    const auto data = reader_.take(chunk, field_->dataLength());
    return data ? actOn(std::exchange(field_, std::nullopt)->id, *data, chunk) : 0;
}

EnvErrorValue DocParser::actOn(FieldId id, Bytes data, const DocChunk& chunk)
{
    switch (id) {
    case FieldId::BeginDocument:
        if (state_ == DOCSTATE_START)
            ENV_TRY(document_.header.readBeginDocument(data));
        return move(DOCSTATE_START, DOCSTATE_INDOCUMENT);
    case FieldId::EndDocument:
        ENV_TRY(move(DOCSTATE_INDOCUMENT, DOCSTATE_ENDED));
        return tellDocumentEnded(chunk);
    case FieldId::BeginEnvironmentGroup:
        return move(DOCSTATE_INDOCUMENT, DOCSTATE_INENVGROUP);
    case FieldId::EndEnvironmentGroup:
        return move(DOCSTATE_INENVGROUP, DOCSTATE_INDOCUMENT);
    case FieldId::PageDescriptor:
    case FieldId::MediumDescriptor:
        return state_ == DOCSTATE_INENVGROUP ? document_.header.readDescriptor(data) : 0;
    default:
        return 0;
    }
}

EnvErrorValue DocParser::startPage(Container container, Bytes introducer)
{
    const bool standsAlone = container == Container::Overlay && state_ == DOCSTATE_START;
    if (state_ != DOCSTATE_INDOCUMENT && !standsAlone)
        return kModule.fail(kOutOfOrder);

    ENV_TRY(document_.addPage(container, current_));
    resourceFirst_ = standsAlone;
    state_ = container == Container::Page ? DOCSTATE_INPAGE : DOCSTATE_INOVERLAY;
    ENV_TRY(send(current_, MODCAMSG_BEGINPARSE));
    DocChunk first{introducer.data(), 0, kIntroducerSize};
    return send(current_, DOCPAGEMSG_PARSE, &first);
}

EnvErrorValue DocParser::move(State from, State to)
{
    if (state_ != from)
        return kModule.fail(kOutOfOrder);
    state_ = to;
    return 0;
}

EnvErrorValue DocParser::tellDocumentEnded(const DocChunk& chunk) const
{
    return document_.tellOwner(MODCAMSG_DOCENDED, chunk.data + chunk.position, chunk.end - chunk.position);
}

} // namespace lumaris::pages
