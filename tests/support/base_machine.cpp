/*
 * Brings up a temporary machine for tests and reads back what its services logged. Set-up runs
 * from the profiles through the caller's hook to attaching the process and creating the logs, and
 * a step that fails throws. The log readers instead turn a failure into an empty result, so they
 * can be used while a test is already failing.
 */
#include "tests/support/base_machine.h"

#include "base/utility/log.h"
#include "base/utility/log_reader.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "tests/support/eventually.h"

#include <iostream>
#include <stdexcept>

namespace lumaris::test {
namespace {

void require(const SetUpProblem& problem)
{
    if (problem)
        throw std::runtime_error{*problem};
}

void require(kernel::Error error)
{
    if (failed(error))
        throw std::runtime_error{std::string{kernel::describe(error)}};
}

} // namespace

void startBaseMachine(const MachineIdentity& identity, const std::function<void()>& install)
{
    require(writeBaseProfiles(identity));
    // The hook must run before the process attaches, since library start-ups read what it writes.
    if (install)
        install();
    require(kernel::attachToMachine());
    require(createSystemLogs());
}

void setProductValue(ConfigKey key, std::string_view value)
{
    const auto profile = kernel::Profile::open(kernel::joinPath(kProductDirectory, kProductProfileName));
    require(profile.error());
    require(profile->write(key.application, key.key, value));
}

std::vector<LoggedEntry> loggedChain(u32 chain, const char* log)
{
    // A placeholder pointing at itself; the early return below leaves before SegmentPtr could free
    // it.
    void* result = &result;
    u16 size = 1;
    if (const Code code = LmsGetLoggedMsg(log, chain, 0, &result, &size);
        code != Code::Ok && code != Code::MoreData)
        return {};
    const kernel::SegmentPtr<void> segment{result};

    const auto textOf = [](const char* text) { return text != nullptr ? text : ""; };
    std::vector<LoggedEntry> entries;
    // The texts are copied, because the segment is freed on return.
    for (const auto* at = static_cast<const LoggedMsg*>(result); at != nullptr; at = at->pNext)
        entries.push_back({at->erClgFuncRc, at->szClgFuncStr, at->erCldFuncRc, textOf(at->szCldFuncStr),
                           textOf(at->pszText)});
    return entries;
}

std::string errorLogText()
{
    return kernel::readWholeFile(kernel::joinPath(kProductDirectory, kErrorLogName) + ".LOG").valueOr({});
}

Code awaitCompletion(LmsStatus& status)
{
    // A timeout needs no handling here: the last poll then reports Pending.
    static_cast<void>(eventually([&] { return poll(status) != Code::Pending; }));
    return poll(status);
}

BaseMachine::~BaseMachine()
{
    constexpr size_t kShownBytes = 4000;
    if (HasFailure())
        std::cerr << "The error log begins:\n" << errorLogText().substr(0, kShownBytes);
}

} // namespace lumaris::test
