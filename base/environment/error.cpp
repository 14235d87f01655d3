/*
 * Packs an error into one number and finds the system code behind it again. ERRORSET0 puts the
 * error code in the low 16 bits and an index into systemCodes above it, then logs the entry if
 * ERRORFILE asks for that. ERRORSET2 does the same but returns the bare code until L2ENHANCEDERROR
 * turns whole values on. L2GETERRORINFO needs a whole value, because it reads the index out of it.
 */
#include "base/environment/error.h"

#include "base/environment/error_file.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/scope.h"

#include <array>
#include <atomic>
#include <mutex>

namespace lumaris {
namespace {

using env::Severity;

constexpr u32 kRingIndexShift = 16;
constexpr u32 kRingIndexMask = 0x00FF'0000;

// The most recent system codes. An error value has room only for an index into them, and 0 means none.
class SystemCodeRing {
public:
    u8 store(u16 sysRc)
    {
        const std::scoped_lock lock{mutex_};
        // Goes from 255 back to 1, so slot 0 is never written and keeps its 0. An index names its
        // code through the next 254 stores, and the one after that reuses the slot.
        newest_ = newest_ == kLastIndex ? 1 : newest_ + 1;
        codes_[newest_] = sysRc;
        return newest_;
    }

    u16 at(u8 index)
    {
        const std::scoped_lock lock{mutex_};
        return codes_[index];
    }

private:
    static constexpr u8 kLastIndex = 255;

    std::mutex mutex_;
    std::array<u16, kLastIndex + 1> codes_{};
    u8 newest_ = 0;
};

constinit SystemCodeRing systemCodes;
constinit std::atomic<bool> wholeValues{false};

// ERRORFILE is "path,level".
class ErrorFileSetting {
public:
    ErrorFileSetting()
    {
        const std::string value = kernel::environmentVariable("ERRORFILE").value_or("");
        const size_t comma = value.find(',');
        path_ = value.substr(0, comma);
        // Only the first character after the comma counts. If the comma is last, this reads the
        // string's closing NUL, which matches no level.
        if (comma != std::string::npos)
            level_ = value[comma + 1];
    }

    const std::string& path() const { return path_; }

    bool wants(Severity severity) const
    {
        return level_ == kEverything || (level_ == kErrorsOnly && severity == Severity::Error) ||
               (level_ == kWarningsOnly && severity == Severity::Warning);
    }

private:
    static constexpr char kNothing = '0';
    static constexpr char kErrorsOnly = '1';
    static constexpr char kWarningsOnly = '2';
    static constexpr char kEverything = '3';

    std::string path_;
    char level_ = kNothing;
};

void logIfWanted(const env::ErrorEntry& entry)
{
    try {
        // ERRORFILE is read once, on first use. If that runs out of memory, the next call tries
        // again.
        static const kernel::Immortal<ErrorFileSetting> setting;
        if (setting->wants(entry.severity))
            env::appendToErrorFile(setting->path(), entry);
    } catch (const std::bad_alloc&) {
        // The failure being recorded is likely this very lack of memory; its value must still be returned.
    }
}

} // namespace

EnvErrorValue ERRORSET0(Severity severity, u16 code, u16 sysRc, EnvErrorValue inner, u16 line,
                        const char* sourcePath)
{
    // The value keeps the index that `inner` carries. A second index combined into the same bits
    // would garble both.
    if (inner != 0)
        sysRc = 0;

    // Code 0 passes `inner` on whole. Otherwise only its index survives: `inner` 0x00050012 with
    // code 0x0030 gives 0x00050030, and the error bit then depends on `severity` alone.
    EnvErrorValue value = code == 0 ? inner : (inner & kRingIndexMask) | code;
    if (sysRc != 0)
        value |= u32{systemCodes.store(sysRc)} << kRingIndexShift;
    if (severity == Severity::Error)
        value |= env::kErrorBit;

    logIfWanted({severity, env::codeOf(value), sysRc, line, sourcePath ? sourcePath : ""});
    return value;
}

EnvErrorValue ERRORSET2(Severity severity, u16 code, u16 sysRc, EnvErrorValue inner, u16 line,
                        const char* sourcePath)
{
    const EnvErrorValue value = ERRORSET0(severity, code, sysRc, inner, line, sourcePath);
    return wholeValues ? value : env::codeOf(value);
}

EnvErrorValue L2ENHANCEDERROR(uptr, u16 on)
{
    wholeValues = on != 0;
    return 0;
}

EnvErrorValue L2GETERRORINFO(uptr, EnvErrorValue errorValue, u32* pSysRc)
{
    constexpr env::Module kEntry{"L2ERR", ERRORSET2};
    if (!pSysRc)
        return kEntry.fail(env::kBadArgument);

    const auto index = static_cast<u8>(errorValue >> kRingIndexShift);
    *pSysRc = systemCodes.at(index);
    if (index != 0)
        return 0;
    // With index 0 the caller has received 0 as the system code, and this warning tells that the
    // value named none. The second call passes code 0, so kBadRingIndex stays the reported code.
    const EnvErrorValue warning = ERRORSET0(Severity::Warning, env::kBadRingIndex, 0, 0, __LINE__, "ERR0");
    return ERRORSET2(Severity::Warning, 0, 0, warning, __LINE__, kEntry.name);
}

} // namespace lumaris
