// The import: one LM2IMPRT process that stores a scanned page of about 60 KB and files it, in an office
// that holds 10,000 documents already, against a process that copies the file, syncs it and makes one
// durable commit.
#include "bench/catalog.h"
#include "bench/pair.h"
#include "outside/imaging/samples/samples.h"
#include "outside/sqlite/database.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"
#include "tests/support/office.h"
#include "tests/support/store_machine.h"

namespace lumaris::bench {
namespace {

using namespace test;

constexpr int kDocumentsThere = 10'000;
constexpr const char* kCopies = "C:\\OMS_DATA\\";

/// On drive H:, since a name that begins with "/" is an option.
std::string scanFile()
{
    return kernel::pathFromHost(scratchDirectory() + "/scan.tif");
}

struct ImportOffice {
    ImportOffice()
        : firstObject((startBaseMachine(), installObjectStore(), addObjectsWithoutFiles(kDocumentsThere))),
          server(startObjectServer())
    {
        createFolderDatabase();
        const Office office = furnishOffice();
        kernel::makeDirectories(kCopies);
        kernel::setMachineVariable("LM2IMP-VOLPATH", kCopies);

        // Three quarters of a page of small print come to about 60 KB.
        imaging::Raster page = samples::pageOfText(1);
        page.shape.height = page.shape.height * 3 / 4;
        page.pels.resize(page.shape.rowBytes() * page.shape.height);
        const std::vector<u8> tiff = samples::toTiff(std::vector{std::move(page)});
        kernel::writeWholeFile(scanFile(), {reinterpret_cast<const char*>(tiff.data()), tiff.size()});

        // Each document there has its object and a file of the name that an import would have given it.
        mustCall(OIMSTARTTRANSACTION);
        for (int number = 0; number < kDocumentsThere; ++number) {
            const HOBJ object = firstObject + static_cast<HOBJ>(number);
            makeDocument(office.invoice, {{office.number, std::to_string(number)},
                                          {oim::kAttrObject, std::to_string(object)}});
            char name[16];
            std::snprintf(name, sizeof(name), "%08d.TMP", number);
            kernel::writeWholeFile(std::string{kCopies} + name, "");
        }
        mustCall(OIMENDTRANSACTION, oim::TransactionEnd::Commit);
        callOim(OIMLOGOFF);
    }

    HOBJ firstObject;
    Process server;
};

void startOffice()
{
    [[maybe_unused]] static const ImportOffice office;
}

void importOnePage(benchmark::State& state)
{
    startOffice();
    static int number = kDocumentsThere;
    for ([[maybe_unused]] auto iteration : state) {
        // The new item's id goes to a file, not among the measurements.
        const auto ended = kernel::runAndWait(
            "LM2IMPRT", {scanFile(), "TIFF", "-DINVOICE", "-ANUMBER=" + std::to_string(number++)},
            {.outputFile = "C:\\IMPORTED.TXT"});
        if (!ended || !ended->succeeded())
            return state.SkipWithError("the import failed");
    }
}

HELPER_PROCESS(copyAndCommit)
{
    kernel::joinMachine();
    const std::string copy = kernel::joinPath("C:\\REFERENCE", arguments[1]);
    if (failed(kernel::copyFile(arguments[0], copy)) || failed(kernel::syncDirectory("C:\\REFERENCE")))
        return 1;
    sqlite::Database database{*kernel::hostPath("C:\\REFERENCE\\COPIES.DB"),
                              sqlite::OpenMode::CreateIfMissing};
    database.execute("CREATE TABLE IF NOT EXISTS copies (name TEXT PRIMARY KEY)");
    database.run("INSERT INTO copies (name) VALUES (?)", arguments[1]);
    return 0;
}

void copyOnePage(benchmark::State& state)
{
    startOffice();
    kernel::makeDirectories("C:\\REFERENCE");
    static int number = 0;
    for ([[maybe_unused]] auto iteration : state) {
        Process copier = Process::helper("copyAndCommit", {scanFile(), std::to_string(number++) + ".TMP"});
        if (copier.wait() != 0)
            return state.SkipWithError("the copy failed");
    }
}

const Pair import{"import", 8, importOnePage, copyOnePage};

} // namespace
} // namespace lumaris::bench
