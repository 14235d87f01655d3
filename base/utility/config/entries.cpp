/*
 * Turns the configuration calls into one Query each and has them answered from this machine's
 * profiles or by the global server. The Lms entries go through serve, which checks the location
 * and the entry's own objection. The CNF entries go through serveUnchecked, which skips both
 * checks. Both paths run answer under a ServiceCall, and answer opens the worker's frame and picks
 * the source. A Query holds the caller's pointers and not copies, so the names, the value and the
 * buffer must stay valid until the call has ended.
 */
#include "base/utility/config.h"
#include "base/utility/config/query.h"
#include "base/utility/service_call.h"
#include "base/utility/state.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lumaris {
namespace {

using config::Operation;
using config::Query;
using utility::entryRoutine;
using utility::internalRoutine;

constexpr Routine kReadString = entryRoutine("LmsReadConfigString", 15000);
constexpr Routine kReadWorker = internalRoutine("LmsReadConfig", 15001);
constexpr Routine kReadData = entryRoutine("LmsReadConfigData", 15010);
constexpr Routine kQuerySize = entryRoutine("LmsQueryConfigSize", 15030);
constexpr Routine kSizeWorker = internalRoutine("LmsQueryConfig", 15031);
constexpr Routine kVersionInfo = entryRoutine("LmsReturnVersionInfo", 15040);
constexpr Routine kWriteData = entryRoutine("LmsWriteConfigData", 15050);
constexpr Routine kWriteWorker = internalRoutine("LmsWriteConfig", 15051);
constexpr Routine kWriteString = entryRoutine("LmsWriteConfigString", 15060);
// A worker called directly refuses its tail under its own name; the worker's Call traces it.
constexpr Routine kUncheckedRead{kReadWorker.name};
constexpr Routine kUncheckedWrite{kWriteWorker.name};
constexpr Routine kUncheckedSize{kSizeWorker.name};

// These two masks split a location into its store part and its machine part. A new location bit
// has to join one of them, or isValidLocation refuses it.
constexpr u16 kStoreBits = kProductProfile | kSystemProfile | kUserProfile;
constexpr u16 kMachineBits = kLocal | kGlobal;

constexpr VersionInfo kVersion{"Lumaris Document Image Management", "1.0", "0.0",
                               "Made by the Lumaris developers"};

// A read or a size query may name several stores and both machines, and needs at least one of
// each. A write needs exactly one of each, since it has a single target. So kUserProfile | kLocal
// | kGlobal is valid for a read and refused for a write.
bool isValidLocation(const Query& query)
{
    const unsigned stores = query.location & kStoreBits;
    const unsigned machines = query.location & kMachineBits;
    // A bit outside both masks is in neither part, so putting the parts together again gives
    // another number than the one passed in.
    if (query.location != (stores | machines))
        return false;
    if (query.operation == Operation::Write)
        return std::has_single_bit(stores) && std::has_single_bit(machines);
    return stores != 0 && machines != 0;
}

// Searches this machine first and the server second. Where usesGlobalServer is false, kGlobal
// means the stores of this machine too, and the server is not asked. With both machine bits set on
// a workstation, the server is asked after every local outcome but Ok, including a local default,
// because useDefault keeps the not-found code.
Code lookUp(Call& call, const Query& query)
{
    const bool isGlobal = (query.location & kGlobal) != 0;
    const bool isRemote = isGlobal && config::usesGlobalServer();

    if ((query.location & kLocal) != 0 || (isGlobal && !isRemote)) {
        // Clears what the caller had in the buffer, so that a short value is followed by zeros. In
        // a size query the buffer is empty and this does nothing.
        std::fill(query.buffer.begin(), query.buffer.end(), 0);
        if (config::lookUpLocally(call, query) == Code::Ok)
            return Code::Ok;
    }
    // The code is the one that lookUpLocally left in the frame, perhaps a not-found code with the
    // default already in the buffer.
    if (!isRemote)
        return call.code();
    // The default may have been copied by now.
    std::fill(query.buffer.begin(), query.buffer.end(), 0);
    return config::askServer(call, query);
}

// The operation picks the routine whose name the worker's frame carries, and everything below logs
// through that frame.
Code answer(const Query& query, LmsStatus* pStatus)
{
    if (query.operation != Operation::Write) {
        Call call{query.operation == Operation::Read ? kReadWorker : kSizeWorker, pStatus};
        return lookUp(call, query);
    }
    Call call{kWriteWorker, pStatus};
    // A write goes to the server only when kGlobal is the sole machine bit. With kLocal set as
    // well, which serve refuses but serveUnchecked lets through, it goes to the local store.
    const bool isRemote = (query.location & kMachineBits) == kGlobal && config::usesGlobalServer();
    return isRemote ? config::askServer(call, query) : config::writeLocally(call, query);
}

/// The first of an entry's own argument checks that fails.
struct Objection {
    Code code = Code::Ok;
    const char* reason = nullptr;
};

// The order of the checks decides which code a caller sees when several things are wrong: first
// the tail, then the location, then the objection. The entry has worked out its objection
// beforehand, but it counts only here. A null buffer together with a bad location therefore gives
// BadLocation.
Code serve(const Routine& entry, const Query& query, Objection objection, const CallTail& tail)
{
    ServiceCall call{entry, tail};
    if (call.refused())
        return call.code();
    if (!isValidLocation(query))
        return call.fail(Code::BadLocation, Site{1}, {"file location", query.location});
    if (objection.code != Code::Ok)
        return call.fail(objection.code, Site{2}, objection.reason);
    return call.run(answer, query);
}

// Goes to answer with the location and the arguments as they came, so the functions below must
// cope with null names and empty buffers.
Code serveUnchecked(const Routine& worker, const Query& query, CallTail tail)
{
    // Keeps no option but kNotifySemaphore. The tail is passed by value, so the masking stays
    // within this call.
    tail.fOptions &= kNotifySemaphore;
    ServiceCall call{worker, tail};
    return call.refused() ? call.code() : call.run(answer, query);
}

// A null buffer becomes an empty span whatever size was given: null with a size of 80 gives 0
// bytes. Code further down can then rely on the span's size alone.
Query readQuery(u16 location, ConfigKey name, const char* defaultText, void* buffer, u32 size)
{
    return {Operation::Read,  location,
            name.application, name.key,
            defaultText,      MutableBytes{static_cast<u8*>(buffer), buffer != nullptr ? size : 0}};
}

// A missing value means deletion. With a null key the value is left out even if one was passed,
// and applyWrite then removes the whole application; with a key but no value it removes that key.
Query writeQuery(u16 location, ConfigKey name, const void* value, size_t size)
{
    Query query{Operation::Write, location, name.application, name.key};
    if (value != nullptr && name.key != nullptr)
        query.value = Bytes{static_cast<const u8*>(value), size};
    return query;
}

// The null test comes first, so a null buffer of size 0 gives NullValueBuffer. The entries differ
// only in the words they log for a zero size.
Objection checkBuffer(const void* buffer, u32 size, const char* sizeReason)
{
    if (buffer == nullptr)
        return {Code::NullValueBuffer, "invalid pvalue"};
    return size == 0 ? Objection{Code::BadSize, sizeReason} : Objection{};
}

// Looks at the query's value and not at the caller's pointer, so a value passed with a null key
// counts as absent. A deletion must have size 0: a null key with a value of 10 bytes gives
// BadSize.
Objection checkDataWrite(const Query& query, u32 size)
{
    if (query.application == nullptr)
        return {Code::NullApplicationName, "AppName NULL"};
    if (query.value && size == 0)
        return {Code::BadSize, "pValue not NULL but size is 0"};
    if (!query.value && size != 0)
        return {Code::BadSize, "pValue or KeyName NULL and size not 0"};
    return {};
}

} // namespace

Code LmsReadConfigString(u16 fsLocation, const char* pszAppName, const char* pszKeyName,
                         const char* pszDefault, char* pValue, u32 ulSize, u16 fOptions, NotifyHandle hNotify,
                         u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve(kReadString, readQuery(fsLocation, {pszAppName, pszKeyName}, pszDefault, pValue, ulSize),
                 checkBuffer(pValue, ulSize, "ulSize zero"), {fOptions, hNotify, usNotifyMsg, pStatus});
}

// Passes no default, so a key that is missing stays a not-found code and the buffer stays zeroed.
Code LmsReadConfigData(u16 fsLocation, const char* pszAppName, const char* pszKeyName, void* pValue,
                       u32 ulSize, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve(kReadData, readQuery(fsLocation, {pszAppName, pszKeyName}, nullptr, pValue, ulSize),
                 checkBuffer(pValue, ulSize, "usSize zero"), {fOptions, hNotify, usNotifyMsg, pStatus});
}

Code LmsWriteConfigString(u16 fsLocation, const char* pszAppName, const char* pszKeyName, const char* pValue,
                          u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    // The NUL is stored with the text, so "abc" is written as 4 bytes. A null pValue has size 0
    // and deletes.
    const size_t size = pValue != nullptr ? std::strlen(pValue) + 1 : 0;
    // Only the application name is required here. A null key or value is a valid request to
    // delete.
    const Objection objection =
        pszAppName == nullptr ? Objection{Code::NullApplicationName, "app name NULL"} : Objection{};
    return serve(kWriteString, writeQuery(fsLocation, {pszAppName, pszKeyName}, pValue, size), objection,
                 {fOptions, hNotify, usNotifyMsg, pStatus});
}

Code LmsWriteConfigData(u16 fsLocation, const char* pszAppName, const char* pszKeyName, const void* pValue,
                        u32 ulSize, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    const Query query = writeQuery(fsLocation, {pszAppName, pszKeyName}, pValue, ulSize);
    return serve(kWriteData, query, checkDataWrite(query, ulSize), {fOptions, hNotify, usNotifyMsg, pStatus});
}

// Has no objection to raise, since there is no buffer to check. The number of bytes comes back in
// the status block.
Code LmsQueryConfigSize(u16 fsLocation, const char* pszAppName, const char* pszKeyName, u16 fOptions,
                        NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve(kQuerySize, {Operation::Size, fsLocation, pszAppName, pszKeyName}, {},
                 {fOptions, hNotify, usNotifyMsg, pStatus});
}

// Takes a default, which LmsReadConfigData does not. A null buffer is not refused at the door; a
// local value that has any bytes then fails with BufferTooSmall.
Code CNFREADDATA(u16 fsLocation, const char* pszAppName, const char* pszKeyName, const char* pszDefault,
                 void* pValue, u32 ulSize, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                 LmsStatus* pStatus)
{
    return serveUnchecked(kUncheckedRead,
                          readQuery(fsLocation, {pszAppName, pszKeyName}, pszDefault, pValue, ulSize),
                          {fOptions, hNotify, usNotifyMsg, pStatus});
}

// A null application name gets as far as applyWrite, which answers BadArgument, and the caller of
// a local write sees SystemFailure.
Code CNFWRITEDATA(u16 fsLocation, const char* pszAppName, const char* pszKeyName, const void* pValue,
                  u32 ulSize, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serveUnchecked(kUncheckedWrite, writeQuery(fsLocation, {pszAppName, pszKeyName}, pValue, ulSize),
                          {fOptions, hNotify, usNotifyMsg, pStatus});
}

Code CNFQUERYSIZE(u16 fsLocation, const char* pszAppName, const char* pszKeyName, u16 fOptions,
                  NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serveUnchecked(kUncheckedSize, {Operation::Size, fsLocation, pszAppName, pszKeyName},
                          {fOptions, hNotify, usNotifyMsg, pStatus});
}

// Needs no store, server or tail. It has no status block either, so the returned code is all the
// caller learns of a failure.
Code LmsReturnVersionInfo(VersionInfo* pBuffer)
{
    Call call{kVersionInfo, nullptr};
    if (pBuffer == nullptr)
        return call.fail(Code::NullVersionBuffer, Site{1});
    *pBuffer = kVersion;
    return call.succeed();
}

// The buffer has maxSize bytes with the NUL included, so the longest text is one character
// shorter. The text is replaced in every case; a failure empties it, and the caller must go by the
// code to tell that from an empty entry.
Code readConfigText(u16 fsLocation, ConfigKey key, u32 maxSize, std::string& text, LmsStatus* pStatus)
{
    std::vector<char> buffer(maxSize);
    const Code code = callSync(LmsReadConfigString, pStatus, fsLocation, key.application, key.key, nullptr,
                               buffer.data(), maxSize);
    text = code == Code::Ok ? fieldText(buffer) : "";
    return code;
}

// Cannot delete, because c_str() is not null even for an empty string: "" is stored as a single
// NUL. A text with a NUL inside is cut there.
Code writeConfigText(u16 fsLocation, ConfigKey key, const std::string& text, LmsStatus* pStatus)
{
    return callSync(LmsWriteConfigString, pStatus, fsLocation, key.application, key.key, text.c_str());
}

} // namespace lumaris
