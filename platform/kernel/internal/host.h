// Small tools for talking to the host.
#pragma once

#include "platform/kernel/error.h"

#include <cerrno>
#include <string>
#include <vector>

namespace lumaris::kernel {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~UniqueFd();

    explicit operator bool() const { return fd_ >= 0; }
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

/// Repeats a call of the host's that a signal interrupted.
template <typename Call>
auto uninterrupted(Call call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

Error errorFromErrno(int number);

/// The signals that ask a process to end reach only the thread that serves them: a thread asleep in a
/// wait of the platform's own never has to take one. This holds them back from the calling thread (and
/// the threads it starts); `letEndRequestsIn` lets them in again, as a program that is started needs.
void holdEndRequests();
void letEndRequestsIn();

inline Error lastError()
{
    return errorFromErrno(errno);
}

/// For a call that answers 0 or sets errno.
inline Error outcomeOf(int result)
{
    return result == 0 ? Error::None : lastError();
}

/// Never inherited by a program that the process starts.
UniqueFd openHostFile(const std::string& path, int flags, unsigned mode = 0666);
Result<std::string> readToEnd(int fd);
/// Every name but "." and "..".
Result<std::vector<std::string>> listHostDirectory(const std::string& path);
std::string hostParentOf(const std::string& path);
/// With every link resolved; empty when the path leads nowhere.
std::string realHostPath(const std::string& path);
bool isAtOrBelow(std::string_view path, std::string_view directory);

/// The directory that holds `bin`, `lib` and `share`.
const std::string& installationDirectory();
/// The file of that directory that has the bare name in any case, with or without `optionalSuffix`.
Result<std::string> findInstalled(std::string_view directory, std::string_view name,
                                  std::string_view optionalSuffix, std::string_view fileSuffix);

/// Tells whoever started this process detached that it runs, unless the program holds its start.
void reportStarted();

} // namespace lumaris::kernel
