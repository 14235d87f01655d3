#include "platform/kernel/console.h"

#include "platform/kernel/internal/host.h"

#include <mutex>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

u8 readByteIfAny()
{
    u8 byte = 0;
    return uninterrupted([&] { return ::read(STDIN_FILENO, &byte, 1); }) == 1 ? byte : 0;
}

/// A terminal holds a line back until Enter, so the key is read with the line discipline off. The
/// terminal has echoed it already when it was typed, or does so now, by the echo mode that it keeps.
u8 keyFromTerminal(const termios& modes)
{
    // The keys belong to the program in the foreground, and the host would stop this one for the change
    // of modes.
    if (const pid_t foreground = ::tcgetpgrp(STDIN_FILENO); foreground > 0 && foreground != ::getpgrp())
        return 0;
    termios immediate = modes;
    immediate.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    immediate.c_cc[VMIN] = 0;
    immediate.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &immediate) != 0)
        return 0;
    const u8 key = readByteIfAny();
    uninterrupted([&] { return ::tcsetattr(STDIN_FILENO, TCSANOW, &modes); });
    return key;
}

u8 byteFromStream()
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (uninterrupted([&] { return ::poll(&input, 1, 0); }) != 1 || (input.revents & (POLLIN | POLLHUP)) == 0)
        return 0;
    const u8 byte = readByteIfAny();
    if (byte != 0)
        (void)uninterrupted([&] { return ::write(STDOUT_FILENO, &byte, 1); });
    return byte;
}

} // namespace

u8 readWaitingKey()
{
    // Two threads that changed the terminal's modes at once could leave the wrong ones behind.
    static std::mutex oneAtATime;
    const std::lock_guard guard{oneAtATime};
    termios modes{};
    return ::tcgetattr(STDIN_FILENO, &modes) == 0 ? keyFromTerminal(modes) : byteFromStream();
}

Transfer readStandardInput(MutableBytes buffer)
{
    Transfer done;
    while (done.count < buffer.size()) {
        const ssize_t got = uninterrupted(
            [&] { return ::read(STDIN_FILENO, buffer.data() + done.count, buffer.size() - done.count); });
        if (got < 0) {
            done.error = lastError();
            break;
        }
        if (got == 0)
            break;
        done.count += static_cast<size_t>(got);
    }
    return done;
}

Transfer writeStandardOutput(Bytes bytes)
{
    Transfer done;
    while (done.count < bytes.size()) {
        const ssize_t put = uninterrupted(
            [&] { return ::write(STDOUT_FILENO, bytes.data() + done.count, bytes.size() - done.count); });
        if (put <= 0) {
            done.error = put < 0 ? lastError() : Error::DiskFull;
            break;
        }
        done.count += static_cast<size_t>(put);
    }
    return done;
}

} // namespace lumaris::kernel
