// The running account that the builder and the parser print on standard output. One thread at a time.
#pragma once

namespace lumaris::interchange {

/// Silent when made so, as the parser's fuzz target makes it.
class Trace {
public:
    explicit Trace(bool isOn = true) : isOn_(isOn) {}

    [[gnu::format(printf, 2, 3)]] void say(const char* format, ...) const;

private:
    bool isOn_;
};

} // namespace lumaris::interchange
