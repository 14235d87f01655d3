#include "store/client/store_call.h"

#include "store/client/startup.h"

#include <cstring>

namespace lumaris::store {

StoreCall::StoreCall(const Routine& routine, const CallTail& tail, IfNotStarted answer)
    : ServiceCall(routine, tail)
{
    const StartupOutcome& startup = startupOutcome();
    if (startup.code == Code::Ok || ServiceCall::refused())
        return;
    status()->ulLogEntry = startup.logEntry;
    const Code code = answer == IfNotStarted::StartupCode ? startup.code : Code::StoreNotStarted;
    fail(code, Site{92}, {"OmsWsApiInitC", startup.code});
}

bool StoreCall::accepts(const char* text, const TextRule& rule, Site site)
{
    if (text && *text != '\0' && std::strlen(text) < rule.size)
        return true;
    fail(text ? rule.ifBad : rule.ifNull, site);
    return false;
}

} // namespace lumaris::store
