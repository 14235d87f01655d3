/*
 * Binds a socket to a loopback port that the host picks and holds it until the object goes,
 * without ever listening.
 */
#include "tests/support/reserved_port.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumaris::test {

ReservedPort::ReservedPort() : socket_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)}
{
    const int on = 1;
    // Zeroed, so the port is 0 and bind() picks a free one. getsockname() then writes that port
    // over it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Copied before close(), which may change errno. The destructor does not run after a throw
        // here, so the socket is closed by hand.
        const std::string reason = std::strerror(errno);
        if (socket_ >= 0)
            ::close(socket_);
        throw std::runtime_error{"no TCP port on the loopback address: " + reason};
    }
    number_ = ntohs(address.sin_port);
}

ReservedPort::~ReservedPort()
{
    ::close(socket_);
}

std::string ReservedPort::address() const
{
    return "127.0.0.1:" + std::to_string(number_);
}

} // namespace lumaris::test
