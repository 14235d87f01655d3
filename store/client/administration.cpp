#include "store/administration.h"

#include "base/utility/log.h"
#include "platform/kernel/text.h"
#include "store/client/exchange.h"
#include "store/definitions.h"

#include <cstdarg>

namespace lumaris {

using namespace store;

namespace {

constexpr Routine kGetPeriods{"LmsGetMigrationPeriods", tracedAsEntry(TraceClass::ObjectStore, 150)};
constexpr Routine kSetPeriods{"LmsSetMigrationPeriods", tracedAsEntry(TraceClass::ObjectStore, 151)};

constexpr size_t kMostInserts = 10;

/// Adds the name of a definition, or its number when it has none or the list cannot be had.
template <typename Entry, typename Id, typename Query>
Code addName(std::vector<std::string>& inserts, Query queryNames, Id Entry::*idField, Id id)
{
    LmsStatus status;
    const Code code = callSync(queryNames, &status);
    const auto entries = takeResult<Entry[]>(&status);
    const Entry* first = entries.get();
    const Entry* last = first + status.usAux;
    const Entry* found = std::find_if(first, last, [&](const Entry& entry) { return entry.*idField == id; });
    inserts.push_back(found != last ? std::string{found->szName} : std::to_string(id));
    return code;
}

Code addInsert(std::vector<std::string>& inserts, char type, std::va_list& values)
{
    // NOLINTBEGIN(clang-analyzer-valist.Uninitialized): the caller has started the list
    const auto number = [&] { return static_cast<u16>(va_arg(values, unsigned)); };
    switch (type) {
    case 'X':
        inserts.push_back(formatText("%x", number()));
        return Code::Ok;
    case 'D':
        inserts.push_back(std::to_string(number()));
        return Code::Ok;
    case 'C':
        return addName(inserts, LmsQueryObjectStgClassNames, &StgClassEntry::bStgClass,
                       static_cast<u8>(number()));
    case 'G':
        return addName(inserts, LmsQueryObjectStgGroupNames, &StgGroupEntry::usId, number());
    case 'S': {
        const char* text = va_arg(values, const char*);
        inserts.emplace_back(text ? text : "");
        return Code::Ok;
    }
    default:
        return Code::SystemFailure;
    }
    // NOLINTEND(clang-analyzer-valist.Uninitialized)
}

} // namespace

Code LmsGetMigrationPeriods(LmsStatus* pStatus)
{
    Call call{kGetPeriods, pStatus};
    if (!pStatus)
        return call.fail(Code::NullStatus, Site{1});
    const auto [application, key] = kMigrateTimesKey;
    Code code = callSync(LmsQueryConfigSize, pStatus, kGlobalSettings, application, key);
    const auto size = static_cast<u32>(pStatus->ulValue);
    call.clearResults();
    const bool isMissing = code == Code::KeyNotFound || code == Code::ApplicationNotFound;
    if (isMissing || (code == Code::Ok && size == 0))
        return call.fail(Code::NoMigrationPeriods, Site{2});
    if (code != Code::Ok)
        return call.passOn(code, Site{3}, "LmsQueryConfigSize");

    auto value = kernel::makeSegmentArray<u8>(size);
    if (!value)
        return call.fail(Code{toNumber(kernel::Error::NoMemory)}, Site{4},
                         {"DosAllocSeg", kernel::Error::NoMemory});
    code = callSync(LmsReadConfigData, pStatus, kGlobalSettings, application, key, value.get(), size);
    call.clearResults();
    if (code != Code::Ok)
        return call.passOn(code, Site{5}, "LmsReadConfigData");
    return call.succeed(0, toValue(value.release()));
}

Code LmsSetMigrationPeriods(const MigrationPeriods* pPeriods, LmsStatus* pStatus)
{
    static_assert(sizeof(MigrationPeriods) == 140 && alignof(MigrationPeriods) == 1);
    Call call{kSetPeriods, pStatus};
    const auto [application, key] = kMigrateTimesKey;
    const Code code = callSync(LmsWriteConfigData, pStatus, kGlobalSettings, application, key, pPeriods,
                               u32{sizeof(MigrationPeriods)});
    return code == Code::Ok ? call.finish(code) : call.passOn(code, Site{1}, "LmsWriteConfigData");
}

Code OmsFmSysAdminMsg(u16 usMessage, const char* pszFunction, u16 usSite, const char* pszTypes, ...)
{
    std::vector<std::string> inserts;
    Code code = Code::Ok;
    std::va_list values;
    va_start(values, pszTypes);
    for (const char type : upperAscii(pszTypes ? pszTypes : "").substr(0, kMostInserts)) {
        if (code == Code::Ok)
            code = addInsert(inserts, type, values);
    }
    va_end(values);

    std::array<const char*, kMostInserts> texts{};
    std::transform(inserts.begin(), inserts.end(), texts.begin(),
                   [](const std::string& text) { return text.c_str(); });
    const MsgInserts record{.usCount = static_cast<u16>(inserts.size()), .ppInserts = texts.data()};
    LOGADMIN(usMessage, pszFunction, usSite, &record);
    return code;
}

} // namespace lumaris
