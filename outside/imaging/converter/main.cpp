// IMGCONV, the program behind CONVIMG.CMD: turns a scanner's TIFF file, a MO:DCA document or a PCX image into
// a MO:DCA document that can be imported, or into a bilevel PCX image for a fax.
#include "base/environment/block.h"
#include "outside/imaging/converter/sources.h"
#include "outside/imaging/data_stream.h"
#include "outside/imaging/parts/page_builder.h"
#include "outside/imaging/structured_field.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/file.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"

#include <iostream>

namespace lumaris::imaging {
namespace {

constexpr std::string_view kDocumentTarget = "MO:DCA-P";
constexpr std::string_view kFaxTarget = "PCX";

constexpr std::string_view kUsage = R"(Usage: CONVIMG source target MO:DCA-P|PCX [ON|OFF]

Turns all pages of a bilevel or grey TIFF file, a MO:DCA document or a bilevel PCX image into
a MO:DCA document, or into one bilevel PCX image with the pages one below the other. Import a
bilevel document as class MODCA and a grey one as class MODCA2. The last argument has no effect.
)";

// Adds one page to the document in its stored form. Both library calls return 0 for success, and
// the second runs only if the first has made a page.
void appendPage(ByteWriter& document, Scan scan)
{
    // The depth has to be read before the pels are moved into makeImagePage(). Group 4 holds only
    // bilevel pels, so pages of 4 or 8 bits take Deflate.
    const Compression compression =
        scan.pels.shape.bitsPerPel == 1 ? Compression::Group4 : Compression::Deflate;
    pages::OwnedPage page;
    env::Block<u8> bytes;
    u32 length = 0;
    EnvErrorValue result = makeImagePage(std::move(scan.pels), compression, scan.resolution, page);
    if (result == 0)
        result = DsComposeModcaPage(page.get(), 0, 0, bytes.out(), &length);
    if (env::codeOf(result) == env::kNoMemory)
        throw std::bad_alloc{};
    if (result != 0)
        throw ConversionError{"its size or its resolution is beyond what a document can state"};
    document.writeBytes({bytes.get(), length});
}

std::vector<u8> toDocument(std::vector<Scan> scans)
{
    ByteWriter document;
    document.writeBytes(modca::kBeginDocumentField);
    // Counted outside the try block so that the handler can still read it: a failure with `pages`
    // at 2 is reported as page 3.
    size_t pages = 0;
    try {
        for (; pages < scans.size(); ++pages)
            appendPage(document, std::move(scans[pages]));
    } catch (const ConversionError& error) {
        throw ConversionError{"page " + std::to_string(pages + 1) + ": " + error.what()};
    }
    document.writeBytes(modca::kEndDocumentField);
    return document.take();
}

// Returns the exit code for failure, so that a caller can report and leave in one statement.
int complain(std::string_view subject, std::string_view problem)
{
    std::cerr << "CONVIMG: " << subject << ": " << problem << '\n';
    return kernel::kExitFailure;
}

// The target is written only when the whole conversion has succeeded, so a source that cannot be
// converted leaves an existing target as it was.
int convert(const std::string& source, std::string_view target, bool isFax)
{
    const auto file = kernel::readWholeFile(source);
    if (!file)
        return complain(source, kernel::describe(file.error()));
    try {
        std::vector<Scan> pages = readPages(source, asBytes(*file));
        const std::vector<u8> converted = isFax ? toPcx(pages) : toDocument(std::move(pages));
        const kernel::Error error = kernel::writeWholeFile(target, asText(converted));
        return failed(error) ? complain(target, kernel::describe(error)) : kernel::kExitSuccess;
    } catch (const ConversionError& error) {
        return complain(source, error.what());
    } catch (const std::bad_alloc&) {
        return complain(source, "there is not enough memory");
    }
}

int run(const kernel::Arguments& arguments)
{
    if (arguments.size() == 1 && arguments[0] == "--help") {
        std::cout << kUsage;
        return kernel::kExitSuccess;
    }
    // The arguments come without the program's name. A fourth one is accepted, whatever it says,
    // and not looked at.
    if (arguments.size() != 3 && arguments.size() != 4) {
        std::cerr << kUsage;
        return kernel::kExitBadUsage;
    }
    const bool isFax = equalsIgnoringCase(arguments[2], kFaxTarget);
    // The case of the format does not matter, so "pcx" is accepted. An unknown format ends with
    // the code for failure, not the one for bad usage.
    if (!isFax && !equalsIgnoringCase(arguments[2], kDocumentTarget))
        return complain(arguments[2], "the formats that can be written are MO:DCA-P and PCX");
    return convert(arguments[0], arguments[1], isFax);
}

} // namespace
} // namespace lumaris::imaging

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::imaging::run);
}
