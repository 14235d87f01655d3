// Profiles: files of values, each under an application name and a key. Values are bytes, and names are
// compared exactly. Any thread of any process may use a profile: an update is atomic and durable, and
// everybody sees it at the next read.
//
// The file is text that a person can edit:
//
//     [application]
//     key=value, with \\ for a backslash, \0 for a NUL and \xNN for any byte
//
// Lines that start with ";" are comments. A file with any other line gives ProfileDamaged and is never
// overwritten.
#pragma once

#include "platform/kernel/error.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumaris::kernel {

class Profile {
public:
    static Profile user();
    static Profile system();
    /// The machine's own settings, which only its user can read: the code page, the drives' labels,
    /// the system identities, and whatever the stand-ins need.
    static Profile settings();
    /// A profile that does not exist yet is empty. PathNotFound when its directory is missing.
    static Result<Profile> open(std::string_view path);

    /// KeyNotFound when there is none.
    Result<std::string> read(std::string_view application, std::string_view key) const;
    /// The value up to its first NUL, or `fallback`.
    std::string readText(std::string_view application, std::string_view key,
                         std::string_view fallback = {}) const;
    /// Several values of one application from one reading of the file, in the order of the keys;
    /// a key that is not there has none.
    Result<std::vector<std::optional<std::string>>> readSeveral(std::string_view application,
                                                                std::span<const std::string_view> keys) const;
    /// In the order of their making. KeyNotFound when there are none.
    Result<std::vector<std::string>> applications() const;
    Result<std::vector<std::string>> keys(std::string_view application) const;

    /// The three reads in one. A null key lists the keys and a null application the applications, each
    /// name ended by a NUL.
    Result<std::string> query(const char* application, const char* key) const;
    /// The same into a buffer. Gives the size, or BufferTooSmall.
    Result<size_t> query(const char* application, const char* key, MutableBytes buffer) const;

    Error write(std::string_view application, std::string_view key, std::string_view value) const;
    /// Stores the text with a NUL behind it.
    Error writeText(std::string_view application, std::string_view key, std::string_view text) const;
    /// Removing what is not there succeeds.
    Error removeKey(std::string_view application, std::string_view key) const;
    Error removeApplication(std::string_view application) const;

private:
    explicit Profile(std::string hostPath) : hostPath_(std::move(hostPath)) {}

    std::string hostPath_;
};

} // namespace lumaris::kernel
