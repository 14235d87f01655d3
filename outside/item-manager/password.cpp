#include "outside/item-manager/password.h"

#include "outside/item-manager/records.h"
#include "platform/kernel/code_page.h"

#include <memory>
#include <random>

#include <crypt.h>

namespace lumaris::oim {
namespace {

constexpr const char* kMethod = "$y$";
constexpr unsigned long kLibraryDefaultCost = 0;
constexpr unsigned long kLowestCost = 1;

/// Empty when `setting`, a salt or a whole verifier, is not one.
std::string hashed(std::string_view password, const std::string& setting)
{
    const auto scratch = std::make_unique<crypt_data>();
    const std::string upper = kernel::CodePage::current().upper(password);
    const char* hash = crypt_rn(upper.c_str(), setting.c_str(), scratch.get(), sizeof(crypt_data));
    return hash ? hash : "";
}

/// Takes as long wherever the two differ.
bool equalInConstantTime(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    int difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= a[i] ^ b[i];
    return difference == 0;
}

} // namespace

std::string makeVerifier(std::string_view password, HashCost cost)
{
    std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> salt{};
    const unsigned long count = cost == HashCost::User ? kLibraryDefaultCost : kLowestCost;
    if (!crypt_gensalt_rn(kMethod, count, nullptr, 0, salt.data(), salt.size()))
        return {};
    return hashed(password, salt.data());
}

bool matchesVerifier(std::string_view password, std::string_view verifier)
{
    return !verifier.empty() && equalInConstantTime(hashed(password, std::string{verifier}), verifier);
}

std::string randomPassword()
{
    // Without the letters and digits that people take for each other.
    constexpr std::string_view kCharacters = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device source{"/dev/urandom"};
    std::uniform_int_distribution<size_t> pick{0, kCharacters.size() - 1};
    std::string password;
    while (password.size() < kLongestUserText)
        password += kCharacters[pick(source)];
    return password;
}

} // namespace lumaris::oim
