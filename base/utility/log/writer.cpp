// Writing entries, and creating and deleting logs.
#include "base/utility/log.h"
#include "base/utility/log/admin_queue.h"
#include "base/utility/log/log_file.h"
#include "base/utility/log/message_text.h"
#include "base/utility/state.h"

#include <cstdarg>

namespace lumaris {
namespace {

using namespace utility;

constexpr Routine kInitLog = entryRoutine("LmsInitMsgLogFile", 10100);
constexpr Routine kDeleteLog = entryRoutine("LmsDelMsgLogFile", 10110);
constexpr Routine kLogMsg = entryRoutine("LmsLogMsg", 10120);
constexpr u16 kFillVarDataEvent = 10037;
constexpr u16 kLogErrorEvent = 10140;
constexpr u16 kLogAdminEvent = 10150;

constexpr i64 kMillisecondsInMinute = 60'000;
constexpr i64 kProtectionResolution = 2'000;

/// The two records of a routine that has no code to put in the second.
class CodelessTrace {
public:
    // The entry record is written here and the exit record by the destructor, on whichever path
    // the routine returns. A copy would write a second exit record, hence the deleted copying.
    explicit CodelessTrace(u16 event) : tracing_(tracedAsInternal(TraceClass::Base, event))
    {
        LmsLogTraceN(0, tracing_.entryEvent, nullptr, tracing_.entryFlags);
    }
    CodelessTrace(const CodelessTrace&) = delete;
    CodelessTrace& operator=(const CodelessTrace&) = delete;
    ~CodelessTrace() { LmsLogTraceN(0, tracing_.exitEvent, nullptr, tracing_.exitFlags); }

private:
    Tracing tracing_;
};

// Both times are compared in steps of two seconds. For an entry written at 11,000 ms and protected
// for 1 minute, `until` is 71,000, which is step 35. At 69,999 ms the step is 34 and the entry is
// protected; at 70,000 ms it is 35 and the entry may go.
bool isProtected(const Line& first, u32 minutes)
{
    if (minutes == kProtectForEver)
        return true;
    const auto written = readTime(first);
    // An entry whose time cannot be read does not hold its space.
    if (!written)
        return false;
    const i64 until = kernel::toEpochMilliseconds(*written) + minutes * kMillisecondsInMinute;
    return kernel::epochMilliseconds() / kProtectionResolution < until / kProtectionResolution;
}

// Walks the lines that the new entry would take. Only a line that begins an entry is tested, so
// the remains of one whose first line is already gone protect nothing.
bool wouldOverwriteProtected(const LogFile& log, size_t lineCount)
{
    const u32 minutes = log.header().protectMinutes;
    if (minutes == 0)
        return false;
    for (u32 offset = log.writePosition(); lineCount > 0; offset = log.after(offset), --lineCount) {
        const auto line = log.readLine(offset);
        if (line && beginsEntry(*line) && isProtected(*line, minutes))
            return true;
    }
    return false;
}

/// The oldest entry that is left of a chain, other than the one just written at `added`.
std::optional<u32> findChainStart(LogFile& log, u32 chain, u32 added, u32 end)
{
    // Below the named range the value is the offset of the chain's first entry. When the new entry
    // has just taken that place, or the offset lies outside the ring, there is no chain left to
    // join.
    if (chain < kFirstNamedChain)
        return chain != added && log.isInRing(chain) ? std::optional{chain} : std::nullopt;

    // Starting behind the new entry, the search meets the oldest lines first. The new entry
    // already bears the name of a named chain, so without the test on its offset it would be found
    // itself once no other member is left.
    const auto oldest = log.findEntry(end, [&](u32 offset, const Line& line) {
        return offset != added && readLink(line, Link::Chain) == chain;
    });
    // What it pointed back to has been overwritten.
    if (oldest)
        log.relink(*oldest, Link::Backward, 0);
    return oldest;
}

/// False when the entry at `added` has to start a chain of its own.
bool appendToChain(LogFile& log, u32 chain, u32 added, u32 end, Line first)
{
    // Joining sets links both ways: the new entry points back at the newest member, and that
    // member forward at the new entry. `first` is a copy, so the caller's line does not change.
    const auto start = findChainStart(log, chain, added, end);
    const auto newest = start ? log.newestOfChain(*start, chain) : std::nullopt;
    if (!newest || *newest == added)
        return false;

    // In this order a process that dies in between leaves no link to an entry of another chain.
    writeLink(first, Link::Chain, chain);
    writeLink(first, Link::Backward, *newest);
    log.writeLine(added, first);
    log.relink(*newest, Link::Forward, added);
    return true;
}

/// `chain` becomes the value for the next entry of the same call.
Code append(LogFile& log, std::vector<Line> lines, u32& chain)
{
    // An entry longer than the ring would run over its own beginning.
    if (lines.size() > std::min(log.capacity(), kMostLinesInEntry))
        return Code::NoSpace;
    if (wouldOverwriteProtected(log, lines.size()))
        return Code::LogProtected;

    const u32 added = log.writePosition();
    // A named chain's value goes even into its first entry. Otherwise the entry begins as the head
    // of a chain known by its own offset.
    const u32 ownChain = chain >= kFirstNamedChain ? chain : added;
    writeLink(lines.front(), Link::Chain, ownChain);
    const u32 end = log.writeLines(added, lines);
    // The rest of an entry that was overwritten in part must not read as more of this one.
    if (const auto next = log.readLine(end); next && !beginsEntry(*next))
        log.writeLine(end, blankLine());
    // The header comes before the links, so that none leads to space that the next entry will take.
    log.writeHeader({log.header().maxKilobytes, end, log.header().protectMinutes});
    if (log.status() != Code::Ok)
        return log.status();

    // When the chain passed in as offset A can no longer be joined and the entry was written at B,
    // the caller gets B back. For a named chain `ownChain` equals `chain`, so the name stays
    // either way.
    if (chain == 0 || !appendToChain(log, chain, added, end, lines.front()))
        chain = ownChain;
    return log.status();
}

Code writeEntry(const char* basePath, const LogEntry& entry, u32& chain, bool forAdministrator)
{
    // Done before the log is opened, so that its lock is not held meanwhile.
    std::vector<Line> lines = formatEntry(entry, kernel::country());
    LogFile log{basePath, LogFile::Mode::Update};
    if (log.status() != Code::Ok)
        return log.status();
    const Code code = append(log, std::move(lines), chain);
    // `append` has already updated `chain` here, and the log is still open and locked.
    if (code == Code::Ok && forAdministrator)
        handToAdminQueue(entry, chain, Delivery::Live);
    return code;
}

} // namespace

Code LmsLogMsg(const char* pszLogFile, Code erClgFuncRc, const char* szClgFuncStr, u16 usClgFuncSeqNum,
               u32 erCldFuncRc, const char* szCldFuncStr, u32* pulLogEntry, const MsgRecord* pMsgRecord,
               u32 ulCallerData)
{
    Call call{kLogMsg, nullptr};
    if (pszLogFile == nullptr)
        return call.finish(Code::LogNotCreated);
    if (szClgFuncStr == nullptr)
        return call.finish(Code::BadLogArgument);
    if (!servicesStarted())
        return call.finish(Code::ServicesNotStarted);

    LogEntry entry{
        .time = kernel::localTime(),
        .processId = kernel::currentProcessId(),
        .callerData = ulCallerData,
        .code = erClgFuncRc,
        .function = szClgFuncStr,
        .site = usClgFuncSeqNum,
        .calledCode = erCldFuncRc,
    };
    if (szCldFuncStr != nullptr)
        entry.called = szCldFuncStr;
    const MsgRecord record = pMsgRecord != nullptr ? *pMsgRecord : MsgRecord{};
    // The text is composed before the log is opened, so a module that cannot be loaded leaves the
    // log untouched.
    if (const Code code = composeMessage(record, erClgFuncRc, entry.text); code != Code::Ok)
        return call.finish(code);

    // Takes the place of a missing pointer; the value that comes back in it is dropped.
    u32 ownerless = kNoChainPointerChain;
    u32& chain = pulLogEntry != nullptr ? *pulLogEntry : ownerless;
    return call.finish(writeEntry(pszLogFile, entry, chain, record.usType == MsgType::Admin));
}

// The chain value lives in the status block, so successive errors reported with one block are
// linked. The result of `LmsLogMsg` is dropped, so the caller does not learn that logging failed.
void LOGERROR(Code erClgFuncRc, const char* szClgFuncStr, u16 usClgFuncSeqNum, u32 erCldFuncRc,
              const char* szCldFuncStr, LmsStatus* pStatus, const MsgInserts* pInserts)
{
    const CodelessTrace trace{kLogErrorEvent};
    if (!servicesStarted())
        return;
    u32 ownerless = kNoStatusChain;
    const MsgRecord record{.usType = MsgType::Error, .pInserts = pInserts};
    LmsLogMsg(sharedData()->errorLog, erClgFuncRc, szClgFuncStr, usClgFuncSeqNum, erCldFuncRc, szCldFuncStr,
              pStatus != nullptr ? &pStatus->ulLogEntry : &ownerless, &record, 0);
}

void LOGADMIN(u16 usMsgId, const char* pszSource, u16 usSeqNum, const MsgInserts* pInserts)
{
    const CodelessTrace trace{kLogAdminEvent};
    if (!servicesStarted())
        return;
    // Zero makes each message start a chain of its own.
    u32 chain = 0;
    const MsgRecord record{.usType = MsgType::Admin, .pInserts = pInserts};
    LmsLogMsg(sharedData()->adminLog, Code{usMsgId}, pszSource, usSeqNum, 0, nullptr, &chain, &record, 0);
}

// The caller must pass `usCount` pointers to char and keep `ppArray` alive as long as `pInserts`,
// which only points to it. The count is `unsigned` because va_start is undefined for a parameter
// whose type default promotion would change, such as a 16-bit one.
void FILLVARDATA(MsgInserts* pInserts, const char** ppArray, unsigned usCount, ...)
{
    const CodelessTrace trace{kFillVarDataEvent};
    std::va_list texts;
    va_start(texts, usCount);
    for (const char*& text : std::span{ppArray, usCount})
        text = va_arg(texts, const char*);
    va_end(texts);
    *pInserts = {.usCount = static_cast<u16>(usCount), .ppInserts = ppArray};
}

Code LmsInitMsgLogFile(const char* pszLogFile, const MsgLogInit* pInit)
{
    Call call{kInitLog, nullptr};
    if (pszLogFile == nullptr)
        return call.finish(Code::NullLogName);
    if (pInit == nullptr)
        return call.finish(Code::NullLogSettings);
    const bool validProtectTime =
        pInit->ulProtectTime <= kLongestProtectTime || pInit->ulProtectTime == kProtectForEver;
    if (pInit->usRecSize != kMsgLogInitSize || !validProtectTime)
        return call.finish(Code::BadLogArgument);
    if (!servicesStarted())
        return call.finish(Code::ServicesNotStarted);

    LogFile log{pszLogFile, LogFile::Mode::UpdateOrCreate};
    if (log.status() == Code::Ok) {
        // With a smaller limit the old write position could lie behind the new end of the ring, so
        // writing restarts right behind the header. Going from 64 to 32 restarts it; going from 32
        // to 64 keeps the position.
        const bool shrinks = pInit->usMaxSize < log.header().maxKilobytes;
        log.writeHeader(
            {pInit->usMaxSize, shrinks ? kLogHeaderSize : log.header().nextEntry, pInit->ulProtectTime});
    }
    return call.finish(log.status());
}

Code LmsDelMsgLogFile(const char* pszLogFile)
{
    Call call{kDeleteLog, nullptr};
    if (pszLogFile == nullptr)
        return call.finish(Code::NullLogName);
    if (!servicesStarted())
        return call.finish(Code::ServicesNotStarted);
    return call.finish(LogFile::remove(pszLogFile));
}

} // namespace lumaris
