// Whether a definition is still in use, for a program that wants to know before it removes one.

#include "store/client/definition_requests.h"
#include "store/definitions.h"

namespace lumaris {

using namespace store;

namespace {

constexpr u16 kMgtClassTestEvent = 222;
constexpr Routine kTestStgClass{"OmsWsTestDeleteStgClass",
                                tracedAsInternal(TraceClass::StorageManagement, 221)};
constexpr Routine kTestMgtClass{
    "OmsWsTestDeleteMgtClass",
    tracedAsInternal(TraceClass::ObjectStore, kMgtClassTestEvent, kMgtClassTestEvent)};
constexpr Routine kTestStgGroup{"OmsWsTestDeleteStgGroup",
                                tracedAsInternal(TraceClass::StorageManagement, 223)};

// The answer travels as the argument of `succeed`, apart from the return code: a test that returns
// Ok may still have found the definition in use.
constexpr u16 kInUse = 0;
constexpr u16 kMayBeDeleted = 1;

/// Goes through the definitions that `list` names, last first, until `uses(id)` finds a user. That
/// answers nothing when its request, which is called `asked`, has failed.
template <typename Uses>
Code searchForUser(const Routine& routine, const RequestRoutine& list, const char* asked, Uses uses,
                   LmsStatus* pStatus)
{
    Call call{routine, pStatus};
    if (const Code code = list(pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, list.routine.name);
    // Count and list are taken out before the loop, since each `uses(id)` sends its own request
    // through the same status block and overwrites what is there.
    const u16 count = pStatus->usAux;
    const auto entries = takeResult<StgGroupEntry[]>(pStatus);

    // The test comes before the decrement, so a count of 3 visits entries 2, 1 and 0, and a count
    // of 0 goes straight to `kMayBeDeleted`.
    for (size_t index = count; index-- > 0;) {
        const std::optional<bool> isUser = uses(entries[index].usId);
        // A failed request must not pass for an unused definition, so it ends the search with the
        // code that the request left in the status block.
        if (!isUser)
            return call.passOn(pStatus->usReturnCode, Site{2}, asked);
        if (*isUser)
            return call.succeed(kInUse);
    }
    return call.succeed(kMayBeDeleted);
}

} // namespace

Code OmsWsTestDeleteStgClass(u8 bStgClass, LmsStatus* pStatus)
{
    const auto listsIt = [&](u16 mgtClass) -> std::optional<bool> {
        if (OmsWsQueryMgtClass(pStatus, mgtClass) != Code::Ok)
            return std::nullopt;
        return allowsStgClass(*takeResult<MgtClassRecord>(pStatus), bStgClass);
    };
    return searchForUser(kTestStgClass, OmsWsQueryMgtClasses, OmsWsQueryMgtClass.routine.name, listsIt,
                         pStatus);
}

Code OmsWsTestDeleteMgtClass(u16 usMgtClass, LmsStatus* pStatus)
{
    // A group has one management class, which comes back in `usAux`, so a comparison is enough and
    // there is no record to take.
    const auto hasIt = [&](u16 stgGroup) -> std::optional<bool> {
        if (OmsWsQueryStgGroupMgtClass(stgGroup, pStatus) != Code::Ok)
            return std::nullopt;
        return pStatus->usAux == usMgtClass;
    };
    return searchForUser(kTestMgtClass, OmsWsQueryStgGroups, "OmsWsQueryStgGroupMgtClass", hasIt, pStatus);
}

Code OmsWsTestDeleteStgGroup(u16 usStgGroup, LmsStatus* pStatus)
{
    Call call{kTestStgGroup, pStatus};
    call.clearResults();
    if (const Code code = OmsWsQueryStgGroup(usStgGroup, 0, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "OmsWsQueryStgGroup");
    // A group with volumes is in use whatever else is pending, so the second request is made only
    // for an empty one.
    if (takeResult<StgGroupRecord>(pStatus)->usNumVolumes != 0)
        return call.succeed(kInUse);

    const Reply reply = ask(pStatus, ServerFunction::QueryDeferred);
    if (reply.failed())
        return failRequest(call, reply, Site{2});
    ByteReader reader{reply.data};
    const auto waiting = decodeList<DeferredFunction>(reader, reply.usAux);
    if (!reader.ok())
        return failReplyData(call, Site{3});

    // Deferred work can still name an empty group. For group 7, a waiting ChangeGroup entry with
    // group 7 makes the answer 0, while work of another kind or for group 8 does not count.
    const bool isAwaited = std::any_of(waiting.begin(), waiting.end(), [&](const DeferredFunction& work) {
        return work.usKind == DeferredKind::ChangeGroup && work.usStgGroup == usStgGroup;
    });
    return call.succeed(isAwaited ? kInUse : kMayBeDeleted);
}

} // namespace lumaris
