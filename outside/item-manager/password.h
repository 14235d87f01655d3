// Password verifiers: a salted one-way hash, kept with its salt as one printable text. The case of a
// password does not count, and an empty password has a verifier like any other.
//
// Part of QORTOIM. Any thread may call.
#pragma once

#include "platform/kernel/types.h"

#include <string>

namespace lumaris::oim {

/// A buffer of this size holds any verifier with its NUL.
inline constexpr size_t kVerifierSize = 128;

enum class HashCost : u8 {
    User,
    /// Low: programs log on often, and these passwords stand in the machine's settings anyway.
    SystemIdentity,
};

/// Empty when the host cannot make one, which no password matches.
std::string makeVerifier(std::string_view password, HashCost cost = HashCost::User);

bool matchesVerifier(std::string_view password, std::string_view verifier);

/// A password of the greatest length, from the host's source of randomness.
std::string randomPassword();

} // namespace lumaris::oim
