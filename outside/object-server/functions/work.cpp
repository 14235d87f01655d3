// What the server keeps for the file manager and the migration program: their journal, deferred
// functions, and the paths of files that wait to be deleted.

#include "outside/object-server/functions/function_table.h"

namespace lumaris::server {
namespace {

// The content is not interpreted; only the size must be exact, because queryOperations() strings
// the records together without separators.
Reply registerOperation(Request& request, Bytes record)
{
    require(record.size() == store::kJournalRecordSize, store::kMalformedMessage);
    request.catalog.addJournalRecord(record);
    return {};
}

// Registering gives out no id, so the client names the record by sending it again.
Reply deregisterOperation(Request& request, Bytes record)
{
    require(record.size() == store::kJournalRecordSize, store::kMalformedMessage);
    request.catalog.removeJournalRecord(record);
    return {};
}

Reply queryOperations(Request& request)
{
    Reply reply;
    // The division rounds down, so only whole records are asked for. If the reply held 1000 bytes
    // and a record took 300, the limit would be 3.
    for (const sqlite::Blob& record :
         request.catalog.journalRecords(store::kLongestReplyData / store::kJournalRecordSize)) {
        reply.data.insert(reply.data.end(), record.begin(), record.end());
        // Counts the records, as the data itself does not tell where the list ends.
        ++reply.usAux;
    }
    return reply;
}

Reply addPath(Request& request, Text path)
{
    require(!path.empty(), Code::BadPath);
    // The id by which getPath() and deletePath() find the path again.
    return {.ulValue = request.catalog.addPath(path)};
}

Reply getPath(Request& request, u32 id)
{
    ByteWriter text;
    text.writeTerminatedText(request.catalog.path(id));
    return {.data = text.take()};
}

Reply deletePath(Request& request, u32 id)
{
    request.catalog.removePath(id);
    return {};
}

// Everything the record refers to is looked up before it is stored, so that work for an unknown
// object, class or group is refused now and not found out when it is due.
Reply addDeferred(Request& request, Bytes record)
{
    const auto work = recordIn<DeferredFunction>(record);
    const bool isOnFile = work.usKind == DeferredKind::DeleteFile;
    // Deleting a file concerns no object, so its handle must be 0. Other kinds are checked against
    // DeleteObject as the upper bound, which relies on the order of the enumerators.
    require(isOnFile ? work.hObj == 0 : work.usKind <= DeferredKind::DeleteObject, store::kMalformedMessage);
    if (!isOnFile)
        request.catalog.object(work.hObj);
    // Class 0 stands for no class and is not looked up. The group has no such exception.
    if (work.bStgClass != 0)
        request.catalog.stgClass(work.bStgClass);
    request.catalog.mgtClassOfGroup(work.usStgGroup);
    request.catalog.addDeferred(work);
    return {};
}

// Only the volume and path ids of the record are used; its other fields may hold anything.
Reply deleteDeferred(Request& request, Bytes record)
{
    const auto work = recordIn<DeferredFunction>(record);
    request.catalog.removeFileDeletion(work.ulVolumeId, work.ulPathId);
    return {};
}

Reply deleteOldestDeferred(Request& request, HOBJ hObj, u16 count)
{
    request.catalog.removeOldestDeferred(hObj, count);
    return {};
}

Reply queryDeferred(Request& request)
{
    // No handle is given, so the work of all objects is listed, up to the longest list.
    return listReply<DeferredFunction>(request.catalog.deferred(std::nullopt, kLongestList));
}

Reply queryObjectDeferred(Request& request, HOBJ hObj)
{
    const auto waiting = request.catalog.deferred(hObj, kLongestList);
    // An object with nothing waiting is refused, whereas queryDeferred() answers with an empty
    // list.
    require(!waiting.empty(), Code::BadObjectHandle);
    return listReply<DeferredFunction>(waiting);
}

Reply queryExpiredObjects(Request& request, u16 stgGroup, u8 stgClass, u16 cutOffDate)
{
    request.catalog.mgtClassOfGroup(stgGroup);
    // Looked up whatever its value: 0 does not mean all classes here, as it does when volumes are
    // listed.
    request.catalog.stgClass(stgClass);
    return listReply<store::ExpiredObject>(
        request.catalog.expiredObjects(stgGroup, stgClass, cutOffDate, kLongestList));
}

constexpr Answerer kFunctions[] = {
    answered<registerOperation>(ServerFunction::RegisterOperation),
    answered<deregisterOperation>(ServerFunction::DeregisterOperation),
    answered<queryOperations>(ServerFunction::QueryOperations),
    answered<addPath>(ServerFunction::AddPath),
    answered<getPath>(ServerFunction::GetPath),
    answered<deletePath>(ServerFunction::DeletePath),
    answered<addDeferred>(ServerFunction::AddDeferred),
    answered<deleteDeferred>(ServerFunction::DeleteDeferred),
    answered<deleteOldestDeferred>(ServerFunction::DeleteOldestDeferred),
    answered<queryDeferred>(ServerFunction::QueryDeferred),
    answered<queryObjectDeferred>(ServerFunction::QueryObjectDeferred),
    answered<queryExpiredObjects>(ServerFunction::QueryExpiredObjects),
};

} // namespace

FunctionTable workFunctions()
{
    return kFunctions;
}

} // namespace lumaris::server
