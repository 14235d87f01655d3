// Turning a document of QORNMODC back into a plain MO:DCA file. The tables are cut off a copy, and the
// document itself is deleted only when the copy has been handed over.

#include "access/modca-trailer/library.h"
#include "access/modca-trailer/table_io.h"
#include "outside/imaging/structured_field.h"
#include "platform/kernel/memory.h"
#include "store/access.h"
#include "store/catalog.h"

namespace lumaris::access::trailer {
namespace {

constexpr Routine kUncatalog = routine("ccUncatalogClassObject", 1328, 1828);
constexpr Routine kUncatCleanUp = routine("UncatCleanUp", 1329, 1846);

constexpr auto kQueryCodes = with(kServerCodes, Code::BadObjectHandle, Code::ObjectDeleted);
constexpr auto kCopyCodes =
    with(kServerCodes, Code::ObjectBusy, Code::ObjectDeleted, Code::CopyFailed, Code::NoSpace,
         Code::FileNotFound, Code::TooManyOpenObjects, Code::StagingFailed, Code::StagingAreaFull);

// One run of the entry. The steps of run follow each other only while the code is Ok, and
// UncatCleanUp comes after them in either case. The members copy_, openDocument_ and openCopy_
// record how far the run has come, and UncatCleanUp decides by them what there is to close and
// delete.
class Uncatalog {
public:
    Uncatalog(HandlerCall& call, HOBJ document, CancelHandle cancel)
        : call_(call), status_(call.status()), document_(document), cancel_(cancel)
    {}

    Code run(char* volume, u32* serial)
    {
        Tables tables;
        Reply handedOver;
        Code code = makeCopy();
        if (code == Code::Ok)
            code = readTrailer(tables);
        // From here on the caller's text buffer is written, so it is empty if the cutting fails.
        // An earlier failure leaves it as it was.
        if (code == Code::Ok) {
            *volume = '\0';
            code = cutCopy(tables.trailer);
        }
        if (code == Code::Ok) {
            handedOver = deleteObjectReference(copy_, volume, serial, status_);
            code = handedOver.failed() ? handedOver.report(call_, kDeleteReferenceCodes, Site{1}) : Code::Ok;
        }

        // The flag chooses which object goes: the document after a success, the copy after a
        // failure.
        const bool cleanedUp = UncatCleanUp(code == Code::Ok) == Code::Ok;
        // If the run and the clean-up both fail, InternalFailure hides the first code. If only the
        // clean-up fails, the results are still set, and the code warns that the document may
        // remain beside its copy.
        if (code != Code::Ok)
            return call_.finish(cleanedUp ? code : Code::InternalFailure);
        call_.succeed(0, handedOver.ulValue);
        return call_.finish(cleanedUp ? Code::Ok : Code::UncatalogNotCleanedUp);
    }

private:
    Code makeCopy()
    {
        const Reply queried = askService("LmsQueryObject", LmsQueryObject, status_, document_);
        if (queried.failed())
            return queried.report(call_, kQueryCodes, Site{2});
        // Owns the segment that the query returned, and frees it on the failing returns below as
        // well.
        const kernel::SegmentPtr<ObjectQueryRecord> record{queried.valueAs<ObjectQueryRecord>()};

        // The copy gets the content class, volume, storage class and group of the document. The
        // unary plus passes the volume name as a pointer.
        const Reply created =
            askService("LmsCreateObject", LmsCreateObject, status_, record->bContentClass,
                       +record->szVolumeName, record->ulVolumeSerial, record->bStgClass, record->usStgGroup,
                       nullptr, AccessMode::Normal, cancel_, kCloseAgain);
        if (created.failed())
            return created.report(call_, kCreateCodes, Site{3});
        // Stored before the copying starts, so that UncatCleanUp can delete the new object if
        // LmsCopyObject fails.
        copy_ = static_cast<HOBJ>(created.ulValue);

        const Reply copied = askService("LmsCopyObject", LmsCopyObject, status_, copy_, document_,
                                        AccessMode::Normal, cancel_, kKeepSource);
        return copied.failed() ? copied.report(call_, kCopyCodes, Site{4}) : Code::Ok;
    }

    Code open(HOBJ hObj, OpenMode mode, u16 option, std::optional<StoredObject>& object)
    {
        const Reply opened = openObject(hObj, mode, AccessMode::Normal, option, 0, cancel_, status_);
        if (opened.failed())
            return opened.report(call_, kOpenCodes, Site{5});
        // The optional is filled only after a successful open; UncatCleanUp takes an empty one as
        // nothing to close.
        object.emplace(opened.usAux, status_);
        return Code::Ok;
    }

    /// The document stays open, so that nobody changes it before it is deleted.
    Code readTrailer(Tables& tables)
    {
        if (open(document_, OpenMode::ReadStable, kOpenExclusive, openDocument_) != Code::Ok)
            return call_.code();
        // The trailer alone will do, because cutCopy needs just dataEnd and edtPending.
        const Code code = ModcaGetTrailer(*openDocument_, Scope::TrailerOnly, tables, status_);
        return call_.endWith(code, Site{6}, "ModcaGetTrailer");
    }

    Code cutCopy(const ModcaTrailer& trailer)
    {
        if (open(copy_, OpenMode::Update, kOpenShared, openCopy_) != Code::Ok)
            return call_.code();
        // Cutting at dataEnd removes the tables and the trailer together. If edtPending is set,
        // the End Document field then goes to that same offset: with dataEnd at 5000, the copy
        // shrinks to 5000 bytes and the field starts at 5000. In the reverse order the resize
        // would cut the field off again.
        Reply changed = openCopy_->resize(trailer.dataEnd);
        if (!changed.failed() && trailer.edtPending)
            changed = openCopy_->write(trailer.dataEnd, modca::kEndDocumentField);
        if (changed.failed())
            return changed.report(call_, kWriteCodes, Site{7});

        // The changes are committed by this close, so its failure fails the step. The optional
        // then stays filled, and UncatCleanUp closes the object, if it is still open, without
        // keeping the changes.
        if (const Reply closed = openCopy_->close(kCommitChanges); closed.failed())
            return call_.fail(Code::InternalFailure, Site{8}, closed.cause());
        openCopy_.reset();
        return Code::Ok;
    }

    /// Closes what is open, and deletes whichever of the two objects is no longer wanted.
    Code UncatCleanUp(bool handedOver)
    {
        Call call{kUncatCleanUp, status_};
        // Notes a failure without ending the clean-up, so that the other object still gets its
        // turn.
        const auto succeeded = [&](const Reply& reply) {
            if (reply.failed())
                call.fail(reply.code, Site{1}, reply.cause());
            return !reply.failed();
        };
        const auto closed = [&](std::optional<StoredObject>& object) {
            return !object || !object->isOpen() || succeeded(object->close(kDiscardChanges));
        };
        // The close stands first in the condition because it is due whether or not a deletion
        // follows. An object that cannot be closed is not deleted. A copy_ of 0 means that no copy
        // was created.
        if (closed(openCopy_) && copy_ != 0 && !handedOver)
            succeeded(deleteObject(copy_, status_));
        if (closed(openDocument_) && handedOver)
            succeeded(deleteObject(document_, status_));
        return call.code();
    }

    HandlerCall& call_;
    LmsStatus* status_;
    HOBJ document_;
    HOBJ copy_ = 0;
    CancelHandle cancel_;
    std::optional<StoredObject> openDocument_;
    std::optional<StoredObject> openCopy_;
};

} // namespace

extern "C" Code ccUncatalogClassObject(HOBJ hObj, char* pTextOut, u32* pulValueOut, CancelHandle hCancelSem,
                                       LmsStatus* pStatus)
{
    // A refused call returns before anything is copied or either output is written.
    HandlerCall call{kUncatalog, pStatus, readiness()};
    return call.refused() ? call.code() : Uncatalog{call, hObj, hCancelSem}.run(pTextOut, pulValueOut);
}

} // namespace lumaris::access::trailer
