// A TCP port on the loopback address, kept for a server that starts later.
//
// The socket stays bound, but does not listen, with SO_REUSEADDR set: a server that sets the same
// option when it binds (as PostgreSQL does) may listen on the port, and may stop and start again,
// while the host hands the port to nobody else, neither to a socket bound to port 0 nor to an outgoing
// connection. A port found free and let go at once could be taken before the server comes.
#pragma once

#include <cstdint>
#include <string>

namespace lumaris::test {

class ReservedPort {
public:
    /// Throws std::runtime_error when the host gives no port.
    ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;
    ~ReservedPort();

    std::uint16_t number() const { return number_; }
    /// "127.0.0.1:PORT"
    std::string address() const;

private:
    int socket_ = -1;
    std::uint16_t number_ = 0;
};

} // namespace lumaris::test
