// Fills a new machine's office with a few workbaskets and invoices, so that the desktop has something to
// show. It leaves an office that has its database already as it is, except for the password.
#include "outside/item-manager/definitions.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/process.h"
#include "tests/support/office.h"

#include <cstdio>
#include <cstdlib>

namespace lumaris::test {
namespace {

constexpr int kSampleInvoices = 24;

void addSamples(const Office& office)
{
    const ItemId claims = makeWorkbasket("Claims", oim::kDefaultWorkbasketLimit, {office.admin});
    for (int i = 0; i < kSampleInvoices; ++i) {
        const std::string number = "INV-" + std::to_string(4711 + i);
        const std::string amount = std::to_string(120 + i * 37) + "." + std::to_string(10 + i);
        const std::string due = "01/" + std::to_string(10 + i % 18) + "/2027";
        const ItemId item = makeDocument(
            office.invoice, {{office.number, number}, {office.amount, amount}, {office.due, due}});
        putInWorkbasket(i % 4 == 3 ? claims : office.inbox, item, static_cast<i16>(i % 5 == 0 ? 5 : 0));
    }
}

int fill(const kernel::Arguments&)
{
    try {
        const bool fresh = !oim::databaseFile(oim::kDefaultDatabase);
        if (fresh) {
            createFolderDatabase();
            const Office office = furnishOffice();
            addSamples(office);
        } else {
            LmsStatus logon;
            requireOk(oim::logOn(oim::Role::Desktop, oim::kLogonShared, &logon));
        }
        const char* password = std::getenv("LUMARIS_PASSWORD");
        u16 admin = 0;
        LmsStatus status;
        requireOk(oim::findUser(kAdmin, admin, &status));
        if (password && *password)
            requireOk(oim::setUserPassword(admin, password, &status));
        std::printf("%s\n", fresh ? "The sample office is ready." : "The office exists already.");
        return 0;
    } catch (const std::exception& problem) {
        std::fprintf(stderr, "lumaris-sample-office: %s\n", problem.what());
        return 1;
    }
}

} // namespace
} // namespace lumaris::test

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::test::fill);
}
