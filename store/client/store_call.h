// The frame of this library's service entries: a ServiceCall that also refuses to work when the
// library's start-up has failed, with the checks and the workers that many entries share.
#pragma once

#include "base/utility/service_call.h"
#include "store/client/exchange.h"

namespace lumaris::store {

/// `event` 0 writes no trace records.
constexpr Routine storeEntry(const char* name, u16 event, const char* workerName)
{
    return {name, event == 0 ? Tracing{} : tracedAsEntry(TraceClass::ObjectStore, event), workerName};
}

/// What an entry answers after a failed start-up.
enum class IfNotStarted : u8 { StartupCode, StoreNotStarted };

/// What makes a text argument acceptable: it is there, and it fits a field of `size` bytes.
struct TextRule {
    size_t size;
    Code ifNull;
    Code ifBad;
};

inline constexpr TextRule kVolumeNameRule{kVolumeNameSize, Code::NullVolumeName, Code::BadVolumeName};

class StoreCall : public ServiceCall {
public:
    StoreCall(const Routine& routine, const CallTail& tail, IfNotStarted answer = IfNotStarted::StartupCode);

    /// The call has failed already, and the entry returns code().
    bool refused() const { return ServiceCall::refused() || code() != Code::Ok; }

    /// Fails the call unless the text keeps to the rule.
    bool accepts(const char* text, const TextRule& rule, Site site);

    /// Runs a worker that calls `request(pStatus)` and logs its failure.
    template <typename Request>
    Code forward(const char* called, Request request)
    {
        return run([name = routine().workerName, called, request](LmsStatus* pStatus) {
            const Routine worker{name};
            Call call{worker, pStatus};
            const Code code = request(pStatus);
            return code == Code::Ok ? call.finish(code) : call.passOn(code, Site{1}, called);
        });
    }

    template <typename... Args>
    Code forward(const RequestRoutine& request, Args... args)
    {
        return forward(request.routine.name,
                       [&request, args...](LmsStatus* pStatus) { return request(pStatus, args...); });
    }

    /// Runs a request routine as the worker itself.
    template <typename... Args>
    Code send(const RequestRoutine& request, Args... args)
    {
        return run([&request, args...](LmsStatus* pStatus) { return request(pStatus, args...); });
    }
};

} // namespace lumaris::store
