#include "desktop/common/error_log.h"
#include "outside/desktop-common/items.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"
#include "store/catalog.h"
#include "store/definitions.h"

#include <algorithm>

namespace lumaris {
namespace {

/// The store's client is bound by name, so that the rest of this library needs no object server.
template <typename Entry, typename Argument>
Code askStore(std::string_view name, LmsStatus& status, Argument argument)
{
    const auto store = kernel::Module::load("QORNOMS");
    const kernel::Result<Entry*> entry = store ? store->entry<Entry>(name) : store.error();
    status.usReturnCode = entry ? callSync(*entry, &status, argument) : Code::ModuleNotFound;
    return status.usReturnCode;
}

ObjectState stateAfter(const LmsStatus& failure)
{
    return failure.usReturnCode == Code::CommunicationFailed ? ObjectState::ServerUnreachable
                                                             : ObjectState::Failed;
}

bool needsMounting(const StgClassRecord& storageClass)
{
    return std::ranges::none_of(
        std::span{storageClass.pLibraries, storageClass.usNumLibraries},
        [](const LibraryName& library) { return fieldText(library.szName) == kFixedDeviceManager; });
}

} // namespace

ObjectState LibQueryObjectState(u32 hObj, u16& storageGroup, u32& size, ErrorChain* pChain)
{
    const ErrorLog log{called::kLibQueryObjectState, pChain};
    storageGroup = 0;
    size = 0;

    LmsStatus status = log.status();
    if (askStore<decltype(LmsQueryObject)>("LmsQueryObject", status, hObj) != Code::Ok)
        return log.failure(1, {called::kLmsQueryObject, status}).answer(stateAfter(status));
    const kernel::SegmentPtr<ObjectQueryRecord> object{status.valueAs<ObjectQueryRecord>()};
    storageGroup = object->usStgGroup;
    size = object->ulFileSize;

    status = log.status();
    if (askStore<decltype(LmsQueryObjectStgClass)>("LmsQueryObjectStgClass", status, object->bStgClass) !=
        Code::Ok)
        return log.failure(2, {called::kLmsQueryObjectStgClass, status}).answer(stateAfter(status));
    const kernel::SegmentPtr<StgClassRecord> storageClass{status.valueAs<StgClassRecord>()};
    return needsMounting(*storageClass) ? ObjectState::NeedsMounting : ObjectState::Available;
}

} // namespace lumaris
