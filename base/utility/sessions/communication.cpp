/*
 * Prepares a process for the session services and answers what the entries ask of that set-up.
 * LCSInitialize attaches to the shared table, or builds it from the profile, and leaves the
 * outcome in state, which sessionReadiness hands on. Only the process that builds the table reads
 * the profile for it; the others take the settings stored in the segment. ResolvePipeName uses
 * those settings too, so a name with a machine part needs an attached table.
 */
#include "base/utility/sessions/communication.h"

#include "base/utility/state.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

namespace lumaris::utility {
namespace {

constexpr Routine kResolvePipeName = internalRoutine("ResolvePipeName", 9151);
constexpr Routine kNetworkName = internalRoutine("GetLocalNetworkName", 9152);
constexpr Routine kInitialize = internalRoutine("LCSInitialize", 9490);

constexpr std::string_view kSetUpSemaphore = "\\SEM\\DLLINIT";
constexpr kernel::Milliseconds kSetUpTimeout = 60'000;
constexpr std::string_view kMachinePrefix = "\\\\";

// Starts as a failure, so the services count as not ready until LCSInitialize has stored Ok.
constinit std::atomic<Code> state{Code::SessionsNotStarted};

/// Empty on a stand-alone machine, and after a failure.
Code GetLocalNetworkName(std::span<char> name, LmsStatus* pStatus)
{
    Call call{kNetworkName, pStatus};
    const auto size = static_cast<u32>(name.size());
    std::string text;
    if (const Code code = readConfigText(kMachineSettings, kMachineTypeKey, size, text, pStatus);
        code != Code::Ok)
        return call.fail(Code::NoNetworkName, Site{1}, {"LmsCNFReadData", code});
    if (text == kStandaloneMachine)
        return call.succeed();
    if (const Code code = readConfigText(kMachineSettings, kMachineNameKey, size, text, pStatus);
        code != Code::Ok)
        return call.fail(Code::NoNetworkName, Site{2}, {"LmsCNFReadString", code});
    // The buffer is written only here, so an empty name on the other paths rests on the caller
    // passing a zeroed one.
    copyText(name, text);
    return call.succeed();
}

CommunicationSettings readSettings(LmsStatus* pStatus)
{
    CommunicationSettings settings;
    const auto read = [&]<typename Number>(ConfigKey key, Number& value) {
        // The default already in the field is the fallback, and the field's size is the limit:
        // maxSessions is read as 2 bytes and stays 64 when that fails.
        value = static_cast<Number>(readSetting(key, sizeof value, static_cast<u32>(value), pStatus));
    };
    read(kMaxSessionsKey, settings.maxSessions);
    read(kTimeoutKey, settings.timeout);
    read(kRetryKey, settings.retries);
    read(kInboundBufferKey, settings.inboundBuffer);
    read(kOutboundBufferKey, settings.outboundBuffer);
    GetLocalNetworkName(settings.networkName, pStatus);
    return settings;
}

Code attachOrBuildTable(Call& call)
{
    const auto setUp = kernel::NamedSemaphore::createOrOpen(kSetUpSemaphore);
    if (!setUp)
        return call.fail(Code::SessionsNotStarted, Site{1}, {"DosCreateSem", setUp.error()});
    // Without this lock two processes could both find no segment and both try to build one.
    const kernel::SemaphoreLock lock{*setUp, kSetUpTimeout};
    if (!lock)
        return call.fail(Code::SessionsNotStarted, Site{2}, {"DosSemRequest", lock.outcome()});

    // The table itself says whether this process is the first, however many have ended since.
    TableCode code = controlBlocks().GCBAccess(call.status());
    // Another failure, such as NoControlLock, does not lead to a build, because the segment is
    // already there.
    const bool isFirst = code == TableCode::NoSegment;
    if (isFirst)
        code = controlBlocks().GCBInitialize(readSettings(call.status()), call.status());
    if (code != TableCode::Ok)
        return call.fail(Code::SessionsNotStarted, Site{3}, {isFirst ? "GCBInitialize" : "GCBAccess", code});
    return call.succeed();
}

} // namespace

u32 readSetting(ConfigKey key, u32 width, u32 fallback, LmsStatus* pStatus)
{
    // A value wider than its setting cannot be read, as a missing one cannot, and neither is logged; the
    // read of a value that does not fit would log it.
    if (callSync(LmsQueryConfigSize, pStatus, kMachineSettings, key.application, key.key) != Code::Ok ||
        pStatus->ulValue > width)
        return fallback;
    // The zeros fill up a short value: a single byte 10 reads as 10, and the bytes 64, 0 read as
    // 64. The size of this buffer limits width to 4.
    std::array<u8, sizeof(u32)> bytes{};
    const Code code =
        callSync(LmsReadConfigData, pStatus, kMachineSettings, key.application, key.key, bytes.data(), width);
    return code == Code::Ok ? ByteReader{bytes}.readU32() : fallback;
}

void LCSInitialize()
{
    LmsStatus status;
    Call call{kInitialize, &status};
    state = attachOrBuildTable(call);
}

Readiness sessionReadiness()
{
    return {state, kInitialize.name};
}

ControlBlockTable& controlBlocks()
{
    static kernel::Immortal<ControlBlockTable> table;
    return *table;
}

std::string ResolvePipeName(std::string_view name)
{
    const Call call{kResolvePipeName, nullptr};
    std::string pipe;
    if (name.starts_with(kMachinePrefix)) {
        // With the local name SRV1, \\SRV1\Q becomes \PIPE\Q, and \\SRV2\Q becomes \\SRV2\PIPE\Q.
        // The search starts behind the two leading backslashes, which would otherwise end the
        // prefix at once.
        const std::string_view prefix = name.substr(0, name.find('\\', kMachinePrefix.size()));
        if (!equalsIgnoringCase(prefix.substr(kMachinePrefix.size()),
                                fieldText(controlBlocks().settings().networkName)))
            pipe = prefix;
        name.remove_prefix(prefix.size());
    }
    return pipe.append(name.starts_with('\\') ? "\\PIPE" : "\\PIPE\\").append(name);
}

} // namespace lumaris::utility
