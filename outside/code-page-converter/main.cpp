// chngtext: `chngtext FILE E|A` converts a text file in place between code page 500 (E, the code it is in
// now) and code page 850 (A), line ends included. The converted text goes into a new file that is renamed
// over the old one, so a failure leaves the file as it was.
#include "platform/kernel/code_page.h"
#include "platform/kernel/file.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"

#include <iostream>

namespace lumaris::converter {
namespace {

constexpr u16 kEbcdicCodePage = 500;

int run(const kernel::Arguments& arguments)
{
    const bool isEbcdic = arguments.size() == 2 && equalsIgnoringCase(arguments[1], "E");
    if (arguments.size() != 2 || (!isEbcdic && !equalsIgnoringCase(arguments[1], "A"))) {
        std::cerr << "Usage: chngtext FILE E|A   (the code that FILE is in now: E for EBCDIC, A for ASCII)\n";
        return kernel::kExitBadUsage;
    }
    const kernel::CodePage* ebcdic = kernel::CodePage::find(kEbcdicCodePage);
    const kernel::CodePage* ascii = kernel::CodePage::find(kernel::kDefaultCodePage);
    const auto text = kernel::readWholeFile(arguments[0]);
    if (!text || !ebcdic || !ascii) {
        std::cerr << arguments[0] << ": " << kernel::describe(text.error()) << '\n';
        return kernel::kExitFailure;
    }
    // Each code page has its own line end, and the host's converters map one onto the other.
    const std::string converted =
        isEbcdic ? ascii->fromUtf8(ebcdic->toUtf8(*text)) : ebcdic->fromUtf8(ascii->toUtf8(*text));
    if (const kernel::Error error = kernel::writeWholeFile(arguments[0], converted); failed(error)) {
        std::cerr << arguments[0] << ": " << kernel::describe(error) << '\n';
        return kernel::kExitFailure;
    }
    return kernel::kExitSuccess;
}

} // namespace
} // namespace lumaris::converter

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::converter::run);
}
