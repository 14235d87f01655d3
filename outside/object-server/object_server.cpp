#include "outside/object-server/object_server.h"

#include "base/utility/call.h"
#include "outside/object-server/commit.h"
#include "outside/object-server/functions/function_table.h"
#include "outside/object-server/installation.h"
#include "outside/object-server/places.h"
#include "platform/kernel/text.h"

#include <algorithm>

namespace lumaris::server {
namespace {

const Answerer& answererOf(store::Function function)
{
    for (const FunctionTable table : {objectFunctions(), openFunctions(), stagerFunctions(),
                                      definitionFunctions(), volumeFunctions(), workFunctions()}) {
        for (const Answerer& answerer : table) {
            if (answerer.function == function)
                return answerer;
        }
    }
    throw Refusal{store::kMalformedMessage};
}

/// The client's own log entry refers to this one.
Reply loggedFailure(store::Function function, Code code, Cause cause)
{
    const Routine routine{store::nameOf(function)};
    LmsStatus status;
    Call{routine, &status}.log(code, Site{function.code}, cause);
    return {.code = code, .ulLogEntry = status.ulLogEntry};
}

/// Requests by which a client gives up what it holds. They read no record, so a commit that a full
/// disk keeps from being settled must not hold them up: the object would stay open, or its record
/// locked, for ever. (A stage that ends with a commit settles them itself, and fails if it cannot.)
bool letsGo(store::Function function, store::ArgumentReader arguments)
{
    constexpr store::Function kLettingGo[] = {
        store::ServerFunction::CloseObject, store::ServerFunction::DropMachine,
        store::ServerFunction::Cleanup, store::StagerFunction::AbortStage, store::StagerFunction::EndStage};
    if (std::find(std::begin(kLettingGo), std::end(kLettingGo), function) != std::end(kLettingGo))
        return true;
    if (function != store::ServerFunction::PutRecord)
        return false;
    // A put without the record only releases the lock.
    HOBJ hObj = 0;
    u16 access = kRecordData;
    arguments.read(hObj);
    arguments.read(access);
    return (access & kRecordData) == 0;
}

void trySettleCommits(State& state)
{
    try {
        settleCommits(state);
    } catch (const sqlite::Error&) {
        return; // the next request tries again
    }
}

StagingArea checkedStagingArea(Catalog& catalog)
{
    const StagingArea area = catalog.stagingArea();
    try {
        prepareStagingArea(area);
    } catch (const Refusal& refusal) {
        throw std::runtime_error{
            formatText("cannot use the staging area %s: ", area.szPath).append(describe(refusal.error))};
    }
    return area;
}

} // namespace

State::State(const std::string& catalogHostPath, std::string name, Mounter& itsMounter)
    : catalog(catalogHostPath, sqlite::OpenMode::Existing), staging(checkedStagingArea(catalog)),
      machineName(std::move(name)), mounter(itsMounter)
{}

ObjectServer::ObjectServer(Mounter& mounter) : state_(existingCatalog(), configuredMachineName(), mounter)
{
    // In this order: a commit is judged by whether its source is still there.
    settleCommits(state_);
    sweep(state_);
}

Reply ObjectServer::answer(Client& client, store::Target pipe, const store::OmsRequestHeader& header,
                           Bytes arguments)
{
    try {
        require(header.usKind == store::MessageKind::Request && header.usTarget == pipe,
                store::kMalformedMessage);
        const Answerer& answerer = answererOf(header.function());
        store::ArgumentReader reader{fieldText(header.achSignature), arguments};

        std::unique_lock lock{state_.mutex};
        if (letsGo(header.function(), reader))
            trySettleCommits(state_);
        else
            settleCommits(state_);
        Request request{state_, state_.catalog, state_.ledger, client, lock};
        return answerer.answer(request, reader);
    } catch (const Refusal& refusal) {
        if (!refusal.called)
            return {refusal.code};
        return loggedFailure(header.function(), refusal.code, {refusal.called, refusal.error});
    } catch (const sqlite::Error& error) {
        const Code code = error.kind() == sqlite::ErrorKind::Full ? Code::NoSpace : Code::DatabaseFailure;
        return loggedFailure(header.function(), code, {error.what(), error.kind()});
    } catch (const std::bad_alloc&) {
        return {Code::NoMemory};
    }
}

void ObjectServer::drop(const Client& client)
{
    const std::scoped_lock lock{state_.mutex};
    state_.ledger.drop(client);
}

} // namespace lumaris::server
