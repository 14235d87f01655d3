// The frame of the item manager's entries. An entry hands its own work to one of these; the frame finds
// the session and the thread's connection, turns refusals and failures into codes and log entries, and
// keeps the rules of transactions. The work may run on another thread, so it captures by value.
#pragma once

#include "base/utility/service_call.h"
#include "outside/item-manager/engine/session.h"
#include "outside/item-manager/item_manager.h"

namespace lumaris::oim {

struct Context {
    Session& session;
    Connection& connection;
    sql::Database& db;
};

/// What the frame provides around the work.
enum class Needs : u8 {
    Nothing,    ///< The work has no Context, and runs also without a logon.
    Connection, ///< It reads and writes through the connection as it sees fit.
    Read,
    Write,
};

Code runAlone(const Routine& routine, const std::function<Answer()>& work, LmsStatus* pStatus);
Code runInSession(const Routine& routine, Needs needs, const std::function<Answer(Context&)>& work,
                  LmsStatus* pStatus);

template <Needs kNeeds, typename Work>
Code serve(const char* entryName, const CallTail& tail, Work work)
{
    // Every entry's work has a type of its own, so each entry has its own copy of this.
    static const Routine routine{entryName};
    ServiceCall call{routine, tail};
    if (call.refused())
        return call.code();
    return call.run([work = std::move(work)](LmsStatus* pStatus) {
        if constexpr (kNeeds == Needs::Nothing)
            return runAlone(routine, std::cref(work), pStatus);
        else
            return runInSession(routine, kNeeds, std::cref(work), pStatus);
    });
}

/// Runs `work` with the calling thread's connection to a session, which need not be the current one.
Answer withConnection(Session& session, const std::function<Answer(Context&)>& work);

/// Runs reading work that ends with Code::CallStopped when `hCancel` is cleared.
Answer readUntilCancelled(Context& context, kernel::SemaphoreHandle hCancel,
                          const std::function<Answer()>& work);
/// The same for work of a single statement outside a transaction, which sees one moment by itself.
Answer readOnceUntilCancelled(Context& context, kernel::SemaphoreHandle hCancel,
                              const std::function<Answer()>& work);

/// A null text is an empty one.
inline std::string textOf(const char* text)
{
    return text ? text : "";
}

} // namespace lumaris::oim
