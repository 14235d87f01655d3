// Storage classes, management classes and storage groups.

#include "outside/object-server/functions/function_table.h"
#include "platform/kernel/text.h"

#include <algorithm>

namespace lumaris::server {
namespace {

// The class and its first library are written inside one change, so the class is not committed
// without a library. The new number goes back in `usAux`.
Reply addStgClass(Request& request, Text name, u16 attributes, Text library)
{
    Catalog::Change change{request.catalog};
    const u8 id = request.catalog.addStgClass(name, attributes);
    request.catalog.addLibrary(id, library);
    change.commit();
    return {.usAux = id};
}

Reply deleteStgClass(Request& request, u8 id)
{
    request.catalog.removeStgClass(id);
    return {};
}

Reply queryStgClass(Request& request, u8 id)
{
    // The count in the record is the number of libraries that fitted in the reply, which can be
    // smaller than the number in the catalog.
    return recordWithListReply<LibraryName>(request.catalog.stgClass(id), &StgClassRecord::usNumLibraries,
                                            request.catalog.libraries(id));
}

Reply queryStgClassByName(Request& request, Text name)
{
    return queryStgClass(request, request.catalog.stgClassNamed(name));
}

// The predicate gets just the class number and looks up whatever else it needs. It runs before
// this routine returns, so callers may capture their locals by reference.
template <typename Predicate>
Reply stgClassesWhere(Request& request, Predicate isWanted)
{
    std::vector<StgClassEntry> classes = request.catalog.stgClasses();
    // `erase_if` removes what its test accepts, hence the negation.
    std::erase_if(classes, [&](const StgClassEntry& entry) { return !isWanted(entry.bStgClass); });
    return listReply<StgClassEntry>(classes);
}

Reply queryStgClasses(Request& request)
{
    return listReply<StgClassEntry>(request.catalog.stgClasses());
}

Reply queryStgClassesByAttributes(Request& request, u16 attributes)
{
    // Attributes must be equal as a whole, not merely share bits: a request for 1 does not find a
    // class whose attributes are 3.
    return stgClassesWhere(request,
                           [&](u8 id) { return request.catalog.stgClass(id).usAttributes == attributes; });
}

// A group's classes are derived from its volumes. A class without a volume in the group is left
// out, and a class that two volumes share is listed once, because the filter runs over classes and
// not over volumes.
Reply queryGroupClasses(Request& request, u16 stgGroup)
{
    const std::vector<Volume> volumes = request.catalog.volumesOfGroup(stgGroup);
    return stgClassesWhere(request, [&](u8 id) {
        return std::any_of(volumes.begin(), volumes.end(),
                           [&](const Volume& volume) { return volume.bStgClass == id; });
    });
}

Reply addLibrary(Request& request, u8 id, Text library)
{
    request.catalog.addLibrary(request.catalog.stgClass(id).bStgClass, library);
    return {};
}

Reply deleteLibrary(Request& request, u8 id, Text library)
{
    // The catalog reports whether there was such a library to remove; if not, the caller gets
    // `BadPath`.
    require(request.catalog.removeLibrary(request.catalog.stgClass(id).bStgClass, library), Code::BadPath);
    return {};
}

Reply setAttributes(Request& request, u8 id, u16 attributes)
{
    request.catalog.setAttributes(id, attributes);
    return {};
}

// All checks come before the single write at the end, so a refused request leaves the catalog as
// it was.
Reply addMgtClass(Request& request, Text name, u32 firstRetention, u32 secondRetention, u16 count, Bytes list)
{
    MgtClassRecord record{.ulFirstRetention = firstRetention, .ulSecondRetention = secondRetention};
    require(copyText(record.szName, name), Code::BadManagementClassName);
    // The list must be exactly `count` records long. With a count of 2 and bytes for three
    // records, the reader is not at its end and the message is refused as malformed.
    const auto entries = recordsIn<MgtClassEntry>(list, count);
    // A count of 0 with no bytes passes the decoding, so it is refused here. Class 0 in a request
    // for a new object means the first entry, which must therefore exist.
    require(!entries.empty(), Code::BadStorageClass);
    for (const MgtClassEntry& entry : entries)
        request.catalog.stgClass(entry.bStgClass);
    // The new number is answered in `usAux`.
    return {.usAux = request.catalog.addMgtClass(record, entries)};
}

Reply deleteMgtClass(Request& request, u16 id)
{
    request.catalog.removeMgtClass(id);
    return {};
}

Reply queryMgtClass(Request& request, u16 id)
{
    return recordWithListReply<MgtClassEntry>(request.catalog.mgtClass(id), &MgtClassRecord::usNumEntries,
                                              request.catalog.mgtClassEntries(id));
}

Reply queryMgtClasses(Request& request)
{
    // Management classes travel in the same entry layout as storage groups.
    return listReply<StgGroupEntry>(request.catalog.mgtClasses());
}

Reply setRetention(Request& request, u16 id, u32 first, u32 second)
{
    request.catalog.setRetention(id, first, second);
    return {};
}

Reply addStgGroup(Request& request, u16 mgtClass, Text name)
{
    // Even if the lookup succeeds, a record numbered 0 is refused, so no group is tied to class 0.
    require(request.catalog.mgtClass(mgtClass).usMgtClass != 0, Code::BadManagementClass);
    return {.usAux = request.catalog.addStgGroup(mgtClass, name)};
}

Reply deleteStgGroup(Request& request, u16 id)
{
    request.catalog.removeStgGroup(id);
    return {};
}

Reply queryStgGroups(Request& request)
{
    return listReply<StgGroupEntry>(request.catalog.stgGroups());
}

Reply queryGroupMgtClass(Request& request, u16 id)
{
    return {.usAux = request.catalog.mgtClassOfGroup(id)};
}

// A routine's parameter list is also the layout of its message: arguments are read in parameter
// order, so reordering or retyping them changes what clients must send.
constexpr Answerer kFunctions[] = {
    answered<addStgClass>(ServerFunction::AddStgClass),
    answered<deleteStgClass>(ServerFunction::DeleteStgClass),
    answered<queryStgClass>(ServerFunction::QueryStgClass),
    answered<queryStgClassByName>(ServerFunction::QueryStgClassByName),
    answered<queryStgClasses>(ServerFunction::QueryStgClasses),
    answered<queryStgClassesByAttributes>(ServerFunction::QueryStgClassesByAttributes),
    answered<queryGroupClasses>(ServerFunction::QueryGroupClasses),
    answered<addLibrary>(ServerFunction::AddStgClassLibrary),
    answered<deleteLibrary>(ServerFunction::DeleteStgClassLibrary),
    answered<setAttributes>(ServerFunction::SetStgClassAttributes),
    answered<addMgtClass>(ServerFunction::AddMgtClass),
    answered<deleteMgtClass>(ServerFunction::DeleteMgtClass),
    answered<queryMgtClass>(ServerFunction::QueryMgtClass),
    answered<queryMgtClasses>(ServerFunction::QueryMgtClasses),
    answered<setRetention>(ServerFunction::SetRetention),
    answered<addStgGroup>(ServerFunction::AddStgGroup),
    answered<deleteStgGroup>(ServerFunction::DeleteStgGroup),
    answered<queryStgGroups>(ServerFunction::QueryStgGroups),
    answered<queryGroupMgtClass>(ServerFunction::QueryGroupMgtClass),
};

} // namespace

FunctionTable definitionFunctions()
{
    return kFunctions;
}

} // namespace lumaris::server
