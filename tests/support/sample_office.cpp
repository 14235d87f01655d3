// Puts a few made-up invoices, stored as scanned pages, into the first user's workbasket of a machine
// that "lumaris init" has set up, so that a new desktop has something to show. It imports them as an
// office would, through LM2IMPRT. A workbasket that holds items already is left alone.
#include "outside/imaging/samples/samples.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace lumaris {
namespace {

constexpr u32 kSampleInvoices = 12;
constexpr const char* kWorkbasket = "ADMIN Inbox";

// True only when the workbasket was found and its count is 0. A failed logon, a failed call or a
// missing workbasket gives false, and then fill() imports nothing.
bool workbasketIsEmpty()
{
    LmsStatus status;
    if (oim::logOn(oim::Role::Desktop, oim::kLogonShared, &status) != Code::Ok)
        return false;
    oim::Reply list;
    if (list.call(OIMENUMERATEWORKBASKETS, "LUMARIS") != Code::Ok)
        return false;
    // The IDs come out of `list`, so the calls inside the loop have replies of their own.
    for (const ItemId& id : list.list<ItemId>()) {
        oim::Reply info;
        oim::Reply count;
        if (info.call(OIMGETWORKBASKETINFO, id) == Code::Ok &&
            std::string_view{info.as<oim::WorkbasketInfo>()->szName} == kWorkbasket)
            return count.call(OIMTOCCOUNT, id, oim::Filter{}, kernel::SemaphoreHandle{}) == Code::Ok &&
                   count.aux() == 0;
    }
    return false;
}

bool importInvoice(u32 number, const std::filesystem::path& directory)
{
    // The second argument runs through 2, 3, 1 and again from 2, so the twelve invoices use each
    // value four times.
    const samples::Document invoice = samples::invoice(number, 1 + number % 3);
    const std::filesystem::path file = directory / ("invoice" + std::to_string(number) + ".tif");
    const std::vector<u8> bytes = samples::toTiff(invoice.pages);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the importer opens it.
    std::ofstream{file, std::ios::binary}.write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    const auto ended =
        kernel::runAndWait("LM2IMPRT", {kernel::pathFromHost(file.string()), "TIFF", "-DINVOICE",
                                        "-ANUMBER=" + invoice.reference, "-ACUSTOMER=" + invoice.sender,
                                        "-AAMOUNT=" + invoice.total, "-ADUE=" + invoice.dueDate,
                                        std::string{"-W"} + kWorkbasket});
    // Deleted whether or not the import succeeded, which leaves the directory empty for fill().
    std::filesystem::remove(file);
    // `ended` may hold nothing, so it is tested before the result is asked for.
    return ended && ended->succeeded();
}

int fill(const kernel::Arguments&)
{
    // Keeps a second run from adding the same invoices again.
    if (!workbasketIsEmpty()) {
        std::printf("The workbasket \"%s\" holds items already.\n", kWorkbasket);
        return 0;
    }
    const std::filesystem::path directory = std::filesystem::path{kernel::machineDirectory()} / "samples";
    std::filesystem::create_directories(directory);
    for (u32 number = 1; number <= kSampleInvoices; ++number) {
        // Stops at the first failure with exit code 1, and the message names the invoice.
        if (!importInvoice(number, directory)) {
            std::fprintf(stderr, "lumaris-sample-office: invoice %u could not be imported.\n", number);
            return 1;
        }
    }
    // Removes only an empty directory, which it is by now because each import has deleted its own
    // file.
    std::filesystem::remove(directory);
    std::printf("%u sample invoices wait in the workbasket \"%s\".\n", kSampleInvoices, kWorkbasket);
    return 0;
}

} // namespace
} // namespace lumaris

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::fill);
}
