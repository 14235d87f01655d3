#include "platform/kernel/directory.h"
#include "platform/kernel/text.h"
#include "store/client/exchange.h"
#include "store/staging.h"

namespace lumaris {

using namespace store;

namespace {

constexpr RequestRoutine kQueryStagingAreas{
    {"LmsQueryStagingAreas", tracedAsEntry(TraceClass::ObjectStore, 153)},
    StagerFunction::QueryStagingAreas,
    deliverList<StagingArea>};
constexpr RequestRoutine kSetStagingAreas{{"LmsSetStagingAreas"}, StagerFunction::SetStagingAreas};
constexpr Routine kVerifyPath{"OmsWsStgVerifyPath"};

constexpr size_t kDriveLength = 2;

/// The entry that `pattern` names. Of several that differ in case only, the one that is spelt alike.
kernel::Result<kernel::DirectoryEntry> findEntry(const std::string& pattern, std::string_view name)
{
    auto search = kernel::FileSearch::begin(pattern, kernel::kAttributeDirectory);
    if (!search)
        return search.error();
    auto first = search->next();
    for (auto other = first; other; other = search->next()) {
        if (other->name == name)
            return other;
    }
    return first;
}

/// Gives each name in the path the spelling that is stored, and looks into the last directory.
kernel::Error respell(std::string& path)
{
    for (size_t start = kDriveLength; start < path.size();) {
        const size_t end = std::min(path.find('\\', start), path.size());
        const std::string name = path.substr(start, end - start);
        if (!name.empty()) {
            const auto entry = findEntry(path.substr(0, end), name);
            if (!entry)
                return entry.error();
            if (!equalsIgnoringCase(entry->name, name))
                return kernel::Error::PathNotFound;
            path.replace(start, name.size(), entry->name);
        }
        start = end + 1;
    }
    return findEntry(path + (path.ends_with('\\') ? "*.*" : "\\*.*"), ".").error();
}

} // namespace

Code LmsQueryStagingAreas(LmsStatus* pStatus)
{
    return kQueryStagingAreas(pStatus);
}

Code LmsSetStagingAreas(u16 usCount, StagingArea* pAreas, LmsStatus* pStatus)
{
    if (usCount != 1 || !pAreas) {
        Call call{kSetStagingAreas.routine, pStatus};
        call.clearResults();
        return call.fail(Code::BadStagingAreaCount, Site{2});
    }
    if (const std::string_view path = fieldText(pAreas->szPath); path.ends_with('\\'))
        pAreas->szPath[path.size() - 1] = '\0';
    return kSetStagingAreas(pStatus, usCount, encoded(*pAreas));
}

Code OmsWsStgVerifyPath(char* pszPath, LmsStatus* pStatus)
{
    if (!pStatus)
        return Code::NullStatus;
    const Call call{kVerifyPath, pStatus};
    pStatus->usAux = 0;
    std::string path = pszPath ? pszPath : "";
    kernel::Error error = kernel::Error::PathNotFound;
    if (path.size() >= kDriveLength) {
        pszPath[0] = path[0] = upperAscii(path.substr(0, 1))[0];
        error = respell(path);
    }
    if (failed(error)) {
        const bool isMissing = error == kernel::Error::PathNotFound || error == kernel::Error::NoMoreFiles;
        const Code code = isMissing ? Code::PathNotFound : Code::SystemFailure;
        call.log(code, Site{1}, {"DosFindFirst", error});
        return code;
    }
    path.copy(pszPath, path.size());
    pStatus->usAux = 1;
    return Code::Ok;
}

} // namespace lumaris
