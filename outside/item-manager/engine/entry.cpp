/*
 * Runs the work of an entry and turns whatever ends it into a code, a log entry and a reply for
 * the status block. In runInSession() the work runs inside two attempts: the inner one makes an
 * answer of its failure while the connection is still entered, so that the transaction can be
 * settled there, and the outer one catches a missing session or a closing connection. Stored
 * objects are deleted after the connection has been left, and deliver() comes last.
 */
#include "outside/item-manager/engine/entry.h"

#include "platform/kernel/module.h"
#include "platform/kernel/scope.h"
#include "store/catalog.h"

namespace lumaris::oim {
namespace {

constexpr Site kRefusedSite{1};
constexpr Site kObjectSite{2};

// A conflict gets this far when the write was part of a larger transaction, or when
// Connection::write() has used up its attempts.
Code codeFor(const sqlite::Error& error)
{
    switch (error.kind()) {
    case sqlite::ErrorKind::Busy:
    case sqlite::ErrorKind::Conflict:
        return Code::DatabaseLocked;
    case sqlite::ErrorKind::Interrupted:
        return Code::CallStopped;
    default:
        return Code::DatabaseFailed;
    }
}

/// The other codes are everyday outcomes, which their callers expect.
bool isWorthLogging(Code code)
{
    constexpr std::array kFailures{Code::SearchFailed, Code::ItemManagerNoMemory, Code::DatabaseLocked,
                                   Code::DatabaseFailed};
    // The numeric order of the codes matters here: a code numbered from InvalidValue upwards is
    // logged without being listed.
    return contains(kFailures, code) || toNumber(code) >= toNumber(Code::InvalidValue);
}

Answer answerRefusal(const Refusal& refusal, const Call& call)
{
    if (isWorthLogging(refusal.code))
        call.log(refusal.code, kRefusedSite, {}, {refusal.subject.c_str()});
    Answer answer = refusal.holder ? answerRecord(*refusal.holder) : Answer{};
    answer.code = refusal.code;
    return answer;
}

Answer attempt(const Call& call, const std::function<Answer()>& work)
{
    try {
        // Two levels, because answerRefusal() can itself run out of memory when it copies the
        // holder, and a handler does not catch what its neighbour throws.
        try {
            return work();
        } catch (const Refusal& refusal) {
            return answerRefusal(refusal, call);
        } catch (const sqlite::Error& error) {
            return answerRefusal({codeFor(error), error.what(), {}}, call);
        }
    } catch (const std::bad_alloc&) {
        return answerRefusal({Code::ItemManagerNoMemory, {}, {}}, call);
    }
}

Answer perform(Context& context, Needs needs, const std::function<Answer(Context&)>& work)
{
    const auto bound = [&] { return work(context); };
    if (needs == Needs::Read)
        return context.connection.read(bound);
    // The connection may run the work again after a conflict, so the work must bear being repeated
    // and keep its effects within the database.
    if (needs == Needs::Write)
        return context.connection.write(bound);
    return bound();
}

/// The store's client is loaded only now, so that all else works while no object server runs.
Code deleteObject(u32 object, LmsStatus* pStatus)
{
    const auto store = kernel::Module::load("QORNOMS");
    if (!store)
        return Code::ModuleNotFound;
    const auto entry = store->entry<decltype(LmsDeleteObject)>("LmsDeleteObject");
    return entry ? callSync(*entry, pStatus, object) : Code::BadModule;
}

/// The item is gone by now, so an object that stays is only lost space, and no failure of the call.
void deleteObjects(const std::vector<u32>& objects, const Call& call)
{
    // Each object has its own status block, so one failure neither stops the others nor changes
    // the caller's outcome.
    for (const u32 object : objects) {
        LmsStatus status = chainedTo(*call.status());
        const Code code = deleteObject(object, &status);
        if (code != Code::Ok)
            call.log(code, kObjectSite, {"LmsDeleteObject", code}, {std::to_string(object).c_str()});
    }
}

Code deliver(Call& call, Answer answer)
{
    // Also done for a failure, since a refusal may carry a holder record. release() hands the
    // reply to the status block; this side no longer frees it.
    call.succeed(answer.aux, toValue(answer.reply.release()));
    return call.finish(answer.code);
}

} // namespace

Answer withConnection(Session& session, const std::function<Answer(Context&)>& work)
{
    const std::shared_ptr<Connection> connection = session.connection();
    // Must precede the guard and db(): when the connection is closing, enter() throws without
    // having counted the call, so there must be no leave(), and the database is gone.
    connection->enter();
    const kernel::ScopeExit leave{[&] { connection->leave(); }};
    Context context{session, *connection, connection->db()};
    return work(context);
}

Code runAlone(const Routine& routine, const std::function<Answer()>& work, LmsStatus* pStatus)
{
    Call call{routine, pStatus};
    Answer answer = attempt(call, [&] {
        if (Session::isInsideEntry())
            refuse(Code::InvalidRequest, "called by an exit");
        return work();
    });
    // The session is looked up after the work, so it is the one current by then. The answer of the
    // back-out is dropped, and the caller gets the first code.
    if (const auto session = Session::current(); session && endsTransaction(answer.code)) {
        attempt(call, [&] {
            return withConnection(*session, [](Context& context) {
                context.connection.backOut();
                return Answer{};
            });
        });
    }
    return deliver(call, std::move(answer));
}

Code runInSession(const Routine& routine, Needs needs, const std::function<Answer(Context&)>& work,
                  LmsStatus* pStatus)
{
    Call call{routine, pStatus};
    std::vector<u32> doomedObjects;
    const auto workAndSettle = [&](Context& context) {
        Answer answer = attempt(call, [&] { return perform(context, needs, work); });
        // A call from an exit settles nothing: the transaction and the deletions belong to the
        // outer call, which is still running.
        if (context.connection.isCalledByExit())
            return answer;
        if (endsTransaction(answer.code))
            context.connection.backOut();
        // Empty while a transaction is open. The objects then wait in the connection for a later
        // call that ends with the transaction committed; a back-out forgets them.
        doomedObjects = context.connection.takeCommittedDeletions();
        return answer;
    };
    Answer answer = attempt(call, [&] {
        const std::shared_ptr<Session> session = Session::current();
        if (!session)
            refuse(Code::NotLoggedOn);
        return withConnection(*session, workAndSettle);
    });
    deleteObjects(doomedObjects, call);
    return deliver(call, std::move(answer));
}

namespace {

Answer readUntilCancelled(Context& context, kernel::SemaphoreHandle hCancel,
                          const std::function<Answer()>& work, bool inView)
{
    // A null handle means that only the closing of the connection can stop the work.
    const auto cancelled = [&] { return (hCancel && !hCancel.isSet()) || context.connection.isClosing(); };
    const auto stoppable = [&] {
        context.db.setStopTest(cancelled);
        // The test refers to locals of this call, so it must be removed even when the work throws.
        const kernel::ScopeExit stopTesting{[&] { context.db.setStopTest({}); }};
        return work();
    };
    Answer answer = inView ? context.connection.read(stoppable) : stoppable();
    // The cancel may come too late to interrupt a statement; the finished answer is then dropped,
    // so the caller still gets CallStopped.
    if (cancelled())
        refuse(Code::CallStopped);
    return answer;
}

} // namespace

Answer readUntilCancelled(Context& context, kernel::SemaphoreHandle hCancel,
                          const std::function<Answer()>& work)
{
    return readUntilCancelled(context, hCancel, work, true);
}

Answer readOnceUntilCancelled(Context& context, kernel::SemaphoreHandle hCancel,
                              const std::function<Answer()>& work)
{
    return readUntilCancelled(context, hCancel, work, false);
}

} // namespace lumaris::oim
