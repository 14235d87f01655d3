// A temporary machine with the base services installed and started (target lumaris-base-machine).
//
//     class PageTest : public test::BaseMachine {};
//
// A fixture that needs more in the profiles before any library starts overrides install(). A benchmark,
// a fuzz target or a helper process on a new machine calls startBaseMachine() instead.
#pragma once

#include "base/status.h"
#include "outside/base-setup/base_setup.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumaris {

inline void PrintTo(Code code, std::ostream* out)
{
    *out << "code " << toNumber(code);
}

namespace test {

/// Writes the profiles, calls `install`, attaches the process and creates the logs. Throws on a failure.
void startBaseMachine(const MachineIdentity& identity = {}, const std::function<void()>& install = {});

/// Writes bytes straight into the product profile, which works before the services have started.
void setProductValue(ConfigKey key, std::string_view value);

struct LoggedEntry {
    Code code = Code::Ok;
    std::string function;
    u32 calledCode = 0;
    std::string called;
    std::string text;
};

/// A chain of the error log or of another: that of a status block's `ulLogEntry`, lowest layer first.
std::vector<LoggedEntry> loggedChain(u32 chain, const char* log = nullptr);

/// The whole error log, as a person would see it.
std::string errorLogText();

/// Polls an asynchronous call to its end. Pending only after so long that it never will end.
Code awaitCompletion(LmsStatus& status);

class BaseMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        startBaseMachine(identity(), [this] { install(); });
    }

    /// Shows the error log when the test has failed.
    ~BaseMachine() override;

    virtual MachineIdentity identity() const { return {}; }

    /// Runs after the base profiles are written and before any library's start-up.
    virtual void install() {}
};

} // namespace test
} // namespace lumaris
