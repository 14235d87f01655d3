/*
 * Takes a new password from the environment, from a terminal prompt or from the random generator,
 * in that order. The first two pass through accept, which converts them to the machine's code page
 * and refuses what could not be used there. A generated one skips that check and is marked, so the
 * caller can tell it apart.
 */
#include "outside/admin/password_input.h"

#include "outside/admin/command.h"
#include "outside/item-manager/password.h"
#include "outside/item-manager/records.h"
#include "platform/kernel/code_page.h"

#include <cstdlib>

#include <unistd.h>

namespace lumaris::admin {
namespace {

constexpr const char* kPasswordVariable = "LUMARIS_PASSWORD";

std::string readWithoutEcho(const std::string& prompt)
{
    // getpass returns a static buffer that the next call overwrites, so the text is copied out
    // before the second prompt. A null result becomes an empty text.
    const char* typed = ::getpass(prompt.c_str());
    return typed ? typed : "";
}

std::optional<NewPassword> accept(const std::string& typed)
{
    // Converted first, so that the length below counts the bytes of the code page and not those of
    // UTF-8.
    const std::string password = kernel::CodePage::current().fromHostText(typed);
    if (kernel::isValidUtf8(typed) && !kernel::CodePage::current().fromUtf8Exactly(typed))
        fail("the password has a character that the machine's code page lacks.");
    else if (password.size() > oim::kLongestUserText)
        fail("a password has at most " + std::to_string(oim::kLongestUserText) + " characters.");
    else if (password.find_first_of("|\r\n") != std::string::npos)
        fail("a password cannot hold \"|\" or a line end.");
    else
        return NewPassword{password};
    return std::nullopt;
}

} // namespace

std::optional<NewPassword> obtainPassword(const std::string& owner)
{
    if (const char* given = std::getenv(kPasswordVariable))
        return accept(given);
    if (!::isatty(STDIN_FILENO))
        return NewPassword{oim::randomPassword(), true};

    const std::string typed = readWithoutEcho("New password for " + owner + ": ");
    if (readWithoutEcho("Once more: ") == typed)
        return accept(typed);
    fail("the two passwords differ.");
    return std::nullopt;
}

} // namespace lumaris::admin
