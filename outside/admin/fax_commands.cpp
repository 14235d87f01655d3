// Faxing a stored document: the command checks what was typed and finds the class's key attribute, and
// LMXFSEND submits the document's pages to the pending list of the fax facility.
#include "outside/admin/admin_commands.h"
#include "outside/admin/office.h"

namespace lumaris::admin {
namespace {

constexpr const char* kSendProgram = "LMXFSEND";
constexpr size_t kLongestDial = 20;
constexpr size_t kLongestName = 32;

bool dialable(std::string_view dial)
{
    return !dial.empty() && dial.size() <= kLongestDial &&
           dial.find_first_not_of("0123456789*#") == std::string_view::npos;
}

/// The name of the class's key attribute, which its folders are filed by.
std::optional<std::string> keyAttributeOf(const std::string& indexClass)
{
    std::string name;
    const int result = office::loggedOn([&] {
        const oim::ClassId id = office::classNamed(indexClass);
        const u16 key = office::readNumber(profile::classSection(id), profile::Name::FolderKeyAttr);
        if (key == 0)
            throw office::Problem{"the index class " + indexClass + " has no key attribute"};
        name = office::attributeName(key);
    });
    return result == kSuccess ? std::optional<std::string>{name} : std::nullopt;
}

int send(const Arguments& arguments)
{
    if (arguments.size() < 3 || arguments.size() > 4)
        return kBadUsage;
    const std::string& indexClass = arguments[0];
    const std::string& dial = arguments[2];
    const std::string name = arguments.size() == 4 ? arguments[3] : indexClass + " " + arguments[1];
    if (!dialable(dial))
        return fail("the number " + dial + " cannot be dialled: give at most 20 of the digits, * and #.");
    if (name.size() > kLongestName ||
        std::any_of(name.begin(), name.end(), [](char c) { return static_cast<u8>(c) < 0x20; }))
        return fail("the name has more than 32 characters or a control character.");
    if (!attach())
        return kFailure;
    const auto key = keyAttributeOf(indexClass);
    if (!key)
        return kFailure;
    // The pages are read in a program of their own, so that this one needs no object access services.
    return fail("cannot run " + std::string{kSendProgram},
                kernel::becomeProgram(kSendProgram, {indexClass, *key, arguments[1], dial, name}));
}

constexpr std::string_view kSendDetails =
    "The document is found by its index class and the value of the class's key attribute\n"
    "(NUMBER for an invoice). NAME names the fax in the queues; it has at most 32 characters.\n"
    "The fax facility sends it from a line that sends; the entry id is printed.\n";

constexpr Command kFaxCommands[] = {
    {"send", "CLASS KEY NUMBER [NAME]", "Fax a stored document to a number", send, kSendDetails},
};

} // namespace

int faxDocument(const Arguments& arguments)
{
    return dispatch("lumaris fax", kFaxCommands, arguments);
}

} // namespace lumaris::admin
