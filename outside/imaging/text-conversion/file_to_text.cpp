/*
 * Turns a text file into a stored document. The exported entry checks its arguments and hands the
 * worker copies of them; the worker reads the whole file, has it split into pages and appends
 * these one by one to a new object. The object is committed only after the last page, and until
 * then a scope guard removes it on every way out. Site numbers tell apart the places within one
 * routine at which a call can fail.
 */
#include "access/class_object.h"
#include "access/content_class.h"
#include "access/page_record.h"
#include "base/utility/service_call.h"
#include "base/utility/startup.h"
#include "outside/imaging/parts/page_builder.h"
#include "outside/imaging/text-conversion/pagination.h"
#include "outside/imaging/text_conversion.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

namespace lumaris {
namespace {

using imaging::PageOfLines;

constexpr Routine kEntry{"LmsFileToPTOCA"};
constexpr Routine kWorker{"FileToPTOCA"};

// An error that is not listed here becomes SystemFailure where the worker translates it.
constexpr std::array<Translation<kernel::Error>, 5> kReadFailures{{
    {kernel::Error::NotFound, Code::FileNotFound},
    {kernel::Error::PathNotFound, Code::FileNotFound},
    {kernel::Error::BadDrive, Code::FileNotFound},
    {kernel::Error::AccessDenied, Code::AccessDenied},
    {kernel::Error::NoMemory, Code::NoMemory},
}};

struct Destination {
    u16 storageGroup;
    u8 storageClass;
};

Code appendPage(Call& call, ClassObjectHandle document, const PageOfLines& lines)
{
    pages::OwnedPage page;
    if (const EnvErrorValue failure = imaging::makeTextPage(lines, page); failure != 0) {
        const Code code = env::codeOf(failure) == env::kNoMemory ? Code::NoMemory : Code::SystemFailure;
        return call.fail(code, Site{4}, {"makeTextPage", failure});
    }
    const access::PageRecord record = access::makePageRecord(std::move(page));
    if (!record)
        return call.fail(Code::NoMemory, Site{5});
    PageMemory* pPage = record.get();
    const Code code =
        callSync(LmsPutObjPage, call.status(), document, &pPage, kAppendPage, kInsertPage, kKeepPage);
    // Success is flattened to Ok, since storePages compares with exactly that value.
    return isDone(code) ? Code::Ok : call.passOn(code, Site{6}, "LmsPutObjPage");
}

Code storePages(Call& call, const std::vector<PageOfLines>& pages, Destination destination)
{
    LmsStatus* pStatus = call.status();
    Code code = callSync(LmsCreateClsObj, pStatus, kModcaClass, nullptr, 0, destination.storageClass,
                         destination.storageGroup, nullptr, AccessMode::Normal, kNoCancel, kKeepOpen);
    if (!isDone(code))
        return call.passOn(code, Site{3}, "LmsCreateClsObj");
    // Both values are taken now, because the later calls report into the same status block.
    const ClassObjectHandle document = pStatus->usAux;
    const auto object = static_cast<HOBJ>(pStatus->ulValue);

    kernel::ScopeExit removeObject{[&] {
        // Clean-up reports into a status of its own, so the failure already in pStatus survives.
        // The document is closed before its object is deleted.
        LmsStatus status = chainedTo(*pStatus);
        callSync(LmsCloseClsObj, &status, document, kDiscardChanges);
        callSync(LmsDeleteClsObj, &status, object);
        pStatus->usAux = 0;
        pStatus->ulValue = 0;
    }};
    for (const PageOfLines& lines : pages) {
        if (code = appendPage(call, document, lines); code != Code::Ok)
            return code;
    }
    if (code = callSync(LmsCloseClsObj, pStatus, document, kCommitChanges); !isDone(code))
        return call.passOn(code, Site{7}, "LmsCloseClsObj");
    // Reached only after a successful commit; a failed one still removes the object.
    removeObject.dismiss();
    return call.succeed(0, object);
}

Code FileToPTOCA(const std::string& path, Destination destination, LmsStatus* pStatus)
{
    Call call{kWorker, pStatus};
    // Console programs do not start the environment library themselves.
    static const Code started = LmsInit(pStatus);
    if (!isDone(started))
        return call.passOn(started, Site{1}, "LmsInit");

    // A bad_alloc thrown in storePages unwinds through its guard first, so the object is removed
    // before the failure is recorded.
    try {
        const auto file = kernel::readWholeFile(path);
        if (!file)
            return call.fail(translate(file.error(), kReadFailures, Code::SystemFailure), Site{2},
                             {"DosRead", file.error()});
        return storePages(call, imaging::paginate(*file), destination);
    } catch (const std::bad_alloc&) {
        return call.fail(Code::NoMemory, Site{8});
    }
}

} // namespace

Code LMSFILETOPTOCA(const char* pszPath, u16, u16 usStorageGroup, const u8* pbStorageClass, char* pszName,
                    u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    ServiceCall call{kEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    if (!pszPath)
        return call.fail(Code::FileNotFound, Site{1});
    // Copied before the work starts, so the name is there even if the conversion then fails.
    if (pszName)
        copyText({pszName, kConvertedNameSize}, kernel::fileNameOf(pszPath));
    // The path is copied and the class byte read here, so the worker keeps no pointer to either
    // argument.
    return call.run(FileToPTOCA, std::string{pszPath},
                    Destination{usStorageGroup, pbStorageClass ? *pbStorageClass : u8{0}});
}

} // namespace lumaris
