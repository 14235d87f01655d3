// cxread: `cxread STREAM LIST [A|E]` turns an interchange stream into image and index files and a list
// file in the current directory, and prints an account of the parse on standard output.
//
// It ends with 2 when the stream could not be read whole or a file could not be written whole; what it
// could read is still written, and no file that it names is cut.
#include "interchange/parser/output.h"
#include "interchange/parser/parse.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/process.h"

namespace lumaris::interchange {
namespace {

constexpr int kCompleted = 0;
constexpr int kUsage = 1;
constexpr int kFailed = 2;

constexpr std::string_view kConverter = "chngtext";
constexpr std::string_view kFromText = "A";
constexpr std::string_view kTransformationDirectory = "LM2IMPEX";
constexpr std::string_view kTransformationFile = "cif.tfm";

std::string transformationPath()
{
    const auto directory = kernel::environmentVariable(kTransformationDirectory);
    return directory ? kernel::joinPath(*directory, kTransformationFile) : std::string{kTransformationFile};
}

ParseEnd parseFile(const std::string& path, ImageStore& images, const Trace& trace, ParsedStream& parsed)
{
    const auto file = kernel::File::open(path);
    const auto size = file ? file->size() : kernel::Result<u64>{file.error()};
    if (!size) {
        trace.say("Could not open cif.\n");
        return ParseEnd::Abandoned;
    }
    const FileSource source{*file, *size};
    StreamReader in{source};
    return parseStream(in, images, trace, parsed);
}

int run(const kernel::Arguments& arguments)
{
    const Trace trace;
    if (arguments.size() < 2) {
        trace.say("Usage: cxread file.cif file.lst A|E\n\a");
        trace.say("       specify E for output in EBCDIC\n");
        return kUsage;
    }
    const std::string& list = arguments[1];
    const bool isEbcdic =
        arguments.size() == 3 && (arguments[2].starts_with('E') || arguments[2].starts_with('e'));

    TakenNames taken;
    ImageFiles images{taken};
    ParsedStream parsed;
    const ParseEnd end = parseFile(arguments[0], images, trace, parsed);
    if (end == ParseEnd::Abandoned)
        return kFailed;

    applyTransformation(parsed, transformationPath(), trace);
    nameFolders(parsed, taken);
    bool isWhole = end == ParseEnd::Complete;
    IndexOutput output{parsed, trace};
    isWhole = output.writeIndexFiles() && isWhole;
    isWhole = output.writeFolderItems() && isWhole;
    if (!output.writeList(list)) {
        trace.say("Could not open lst file.\n");
        return kFailed;
    }
    trace.say("End of cif data structure!!!!\n");
    if (isEbcdic)
        (void)kernel::runAndWait(kConverter, {list, std::string{kFromText}});
    return isWhole ? kCompleted : kFailed;
}

} // namespace
} // namespace lumaris::interchange

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::interchange::run);
}
