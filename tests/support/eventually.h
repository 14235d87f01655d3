// Waiting for something that another thread or process does and gives no notice of.
#pragma once

#include <chrono>
#include <thread>

namespace lumaris::test {

/// Polls until `condition` holds. False only after so long that it never will, even on a busy machine.
template <typename Condition>
[[nodiscard]] bool eventually(Condition condition)
{
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

} // namespace lumaris::test
