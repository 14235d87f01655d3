// An application log for a test to write, read and damage.
#pragma once

#include "base/utility/log.h"
#include "platform/kernel/file.h"
#include "tests/support/base_machine.h"

namespace lumaris::test {

inline constexpr const char* kLog = "C:\\APP";
inline constexpr const char* kLogFile = "C:\\APP.LOG";

constexpr u32 lineAt(u32 index)
{
    return 70 + 80 * index;
}

/// An entry of two lines, and one more for each 63 bytes of text.
inline Code logTo(u32& chain, const char* function, const char* text = nullptr)
{
    const MsgRecord record{.pText = text};
    return LmsLogMsg(kLog, Code::NoSpace, function, 1, 0, nullptr, &chain, &record, 0);
}

class LogFixture : public BaseMachine {
protected:
    /// One kilobyte holds eleven lines.
    static void createLog(u16 kilobytes, u32 protectMinutes = 0)
    {
        const MsgLogInit settings{.usMaxSize = kilobytes, .ulProtectTime = protectMinutes};
        ASSERT_EQ(LmsInitMsgLogFile(kLog, &settings), Code::Ok);
    }

    static Code logAlone(const char* function, const char* text = nullptr)
    {
        u32 chain = 0;
        return logTo(chain, function, text);
    }

    static std::string contents() { return kernel::readWholeFile(kLogFile).valueOr("missing"); }

    static void overwrite(u32 offset, std::string_view text)
    {
        ASSERT_TRUE(kernel::File::open(kLogFile, {kernel::Access::Write})->writeAt(offset, asBytes(text)));
    }

    /// The names in a chain, run together.
    static std::string functionsOf(u32 chain)
    {
        std::string names;
        for (const LoggedEntry& entry : loggedChain(chain, kLog))
            names += entry.function;
        return names;
    }
};

} // namespace lumaris::test
