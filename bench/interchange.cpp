// The interchange round trip: cxwrite packs 1,000 documents (a 50 KB image, five attributes and a note
// of two lines each) into one stream and cxread unpacks it, as two processes, against two processes that
// copy the same index and image files into one file and back out into 1,000 pairs of files.
#include "bench/pair.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"
#include "tests/support/base_machine.h"
#include "tests/support/helper_process.h"

namespace lumaris::bench {
namespace {

constexpr int kDocuments = 1'000;
constexpr size_t kImageSize = 50 * 1024;
constexpr const char* kInputs = "C:\\TRIP\\IN";
constexpr const char* kOutputs = "C:\\TRIP\\OUT";
constexpr const char* kList = "TRIP.LST";
constexpr const char* kStream = "C:\\TRIP\\TRIP.CIF";

// Makes the input files once for both sides; later calls find the work done. The list names the
// 1,000 index files, and each index names its own image.
void startTrip()
{
    [[maybe_unused]] static const bool made = [] {
        test::startBaseMachine();
        kernel::makeDirectories(kInputs);
        std::string list;
        for (int number = 1; number <= kDocuments; ++number) {
            const std::string name = formatText("D%07d", number);
            std::string index = ":document.\n:class.Invoice\n:attrcnt.5\n";
            // For document 7 the first of these lines is ":attr.Number.Number 7".
            for (const char* attribute : {"Number", "Customer", "Date", "Amount", "Clerk"})
                index += formatText(":attr.%s.%s %d\n", attribute, attribute, number);
            index += ":note.\n:line.Checked against the order\n:line.Paid in full\n:enote.\n";
            index += ":image." + name + ".MDI\n:edoc.\n";
            kernel::writeWholeFile(kernel::joinPath(kInputs, name + ".INX"), index);
            std::string image(kImageSize, '\0');
            // A pattern that differs between neighbouring documents: document 1 begins 1, 32, 63
            // and document 2 begins 2, 33, 64. The mask keeps each value to one byte, so the
            // pattern repeats after 256 bytes.
            for (size_t i = 0; i < image.size(); ++i)
                image[i] = static_cast<char>((i * 31 + static_cast<size_t>(number)) & 0xFF);
            kernel::writeWholeFile(kernel::joinPath(kInputs, name + ".MDI"), image);
            // Gives "D0000001.INX-"; packFiles cuts the name at the hyphen.
            list += name + ".INX-\n";
        }
        kernel::writeWholeFile(kernel::joinPath(kInputs, kList), list);
        return true;
    }();
}

/// An empty directory for what comes back.
void emptyOutputs()
{
    // Runs inside the timed loop on both sides, so deleting the files of the last round counts for
    // each alike.
    kernel::makeDirectories(kOutputs);
    for (const std::string& name : kernel::listDirectory(kOutputs).valueOr({}))
        kernel::deleteFile(kernel::joinPath(kOutputs, name));
}

/// In a directory, with its account going to the machine's log rather than to the terminal.
bool runIn(const char* directory, std::string_view program, const kernel::Arguments& arguments)
{
    // The lists are passed as bare names, so the directory they belong to depends on the one set
    // here.
    kernel::setCurrentDrive('C');
    kernel::setCurrentDirectory(directory);
    const auto ended = kernel::runAndWait(program, arguments, {.background = true});
    return ended && ended->succeeded();
}

void roundTrip(benchmark::State& state)
{
    startTrip();
    for ([[maybe_unused]] auto iteration : state) {
        emptyOutputs();
        // cxread runs only if cxwrite succeeded, since it reads the stream that cxwrite left.
        if (!runIn(kInputs, "cxwrite", {kList, kStream}) || !runIn(kOutputs, "cxread", {kStream, "BACK.LST"}))
            return state.SkipWithError("the round trip failed");
    }
}

bool writeAll(const kernel::File& file, std::string_view bytes)
{
    const kernel::Transfer written = file.write(asBytes(bytes));
    return written && written.count == bytes.size();
}

/// Each index file and its image, each after its size in eight digits, one after another in one file.
HELPER_PROCESS(packFiles)
{
    kernel::joinMachine();
    const auto list = kernel::readWholeFile(kernel::joinPath(kInputs, kList));
    auto out = kernel::File::open(
        kStream, {.access = kernel::Access::Write, .disposition = kernel::Disposition::Replace});
    if (!list || !out)
        return 1;
    for (const std::string_view line : splitText(*list, '\n')) {
        if (line.empty())
            continue;
        // The line "D0000001.INX-" gives C:\TRIP\IN\D0000001.INX, and the next step swaps the last
        // three letters for MDI.
        const std::string index = kernel::joinPath(kInputs, line.substr(0, line.find('-')));
        const std::string image = index.substr(0, index.size() - 3) + "MDI";
        for (const std::string& file : {index, image}) {
            const auto bytes = kernel::readWholeFile(file);
            // An image of 51,200 bytes is preceded by 00051200. The fixed width lets unpackFiles
            // read the size without a separator.
            if (!bytes || !writeAll(*out, formatText("%08zu", bytes->size())) || !writeAll(*out, *bytes))
                return 1;
        }
    }
    // The sync is part of the result: if it fails, so does the round.
    return failed(out->sync()) ? 1 : 0;
}

HELPER_PROCESS(unpackFiles)
{
    kernel::joinMachine();
    const auto in = kernel::File::open(kStream);
    if (!in)
        return 1;
    std::string bytes;
    // The stream holds no names, so the files are numbered again from 1 in the order in which
    // packFiles wrote them.
    for (int number = 1;; ++number) {
        for (const char* extension : {"INX", "MDI"}) {
            char size[8];
            const kernel::Transfer read = in->read(MutableBytes{reinterpret_cast<u8*>(size), sizeof size});
            // Nothing left to read where a size would stand is the regular end, after the last
            // image.
            if (read.count == 0)
                return 0;
            bytes.resize(parseNumber<size_t>(std::string_view{size, sizeof size}).value_or(0));
            if (in->read(MutableBytes{reinterpret_cast<u8*>(bytes.data()), bytes.size()}).count !=
                bytes.size())
                return 1;
            // CreateNew fails on an existing file, which is why emptyOutputs comes first in each
            // round.
            auto out = kernel::File::open(
                kernel::joinPath(kOutputs, formatText("D%07d.%s", number, extension)),
                {.access = kernel::Access::Write, .disposition = kernel::Disposition::CreateNew});
            if (!out || !writeAll(*out, bytes))
                return 1;
        }
    }
}

void copyTrip(benchmark::State& state)
{
    startTrip();
    for ([[maybe_unused]] auto iteration : state) {
        emptyOutputs();
        // The second process starts only after the first has ended well, so the stream is complete
        // and synced when it is read.
        if (test::Process::helper("packFiles").wait() != 0 ||
            test::Process::helper("unpackFiles").wait() != 0)
            return state.SkipWithError("the copy failed");
    }
}

const Pair roundTripPair{"interchange_round_trip", 3, roundTrip, copyTrip};

} // namespace
} // namespace lumaris::bench
