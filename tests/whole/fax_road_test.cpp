// A fax on a sample machine: the invoice goes out on one simulated line, comes in on the other and waits
// in the fax workbasket, all through the programs that a person runs.
#include "outside/admin/sample.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <regex>

#include <gtest/gtest.h>

namespace lumaris::test {
namespace {

ProcessOptions onTheMachine()
{
    return {.machine = scratchDirectory() + "/office",
            .environment = {"LUMARIS_PASSWORD=secret"},
            .captureErrors = true};
}

Outcome lumaris(const kernel::Arguments& arguments)
{
    return run("lumaris", arguments, onTheMachine());
}

/// The item count that `lumaris admin workbasket list` gives the fax workbasket.
std::string faxItems()
{
    const Outcome listed = lumaris({"admin", "workbasket", "list"});
    std::smatch row;
    const std::regex fax{"\nFax +([0-9]+) "};
    return std::regex_search(listed.output, row, fax) ? row[1].str() : "?";
}

TEST(FaxRoad, AnInvoiceFaxedToTheReceivingLineArrivesInTheFaxWorkbasket)
{
    const Outcome made = lumaris({"init", "--sample"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const Outcome started = lumaris({"start"});
    ASSERT_EQ(started.exitCode, 0) << started.output;
    ASSERT_EQ(faxItems(), "0");

    const Outcome sent = lumaris({"fax", "send", "INVOICE", "1", admin::kReceivingLineNumber});
    ASSERT_EQ(sent.exitCode, 0) << sent.output;
    EXPECT_TRUE(std::regex_match(sent.output, std::regex{"[1-9][0-9]*\n"})) << sent.output;
    EXPECT_TRUE(eventually([] { return faxItems() == "1"; })) << faxItems();

    // Nothing is submitted for what cannot be faxed, and each refusal says why.
    const struct {
        kernel::Arguments arguments;
        const char* says;
    } refusals[] = {
        {{"NOCLASS", "1", "5551002"}, "no class"},
        {{"INVOICE", "no-such-number", "5551002"}, "no document"},
        {{"INVOICE", "1", "555-1002"}, "cannot be dialled"},
        {{"INVOICE", "1", "123456789012345678901"}, "cannot be dialled"},
        {{"INVOICE", "1", "5551002", std::string(33, 'x')}, "more than 32"},
    };
    for (const auto& refusal : refusals) {
        kernel::Arguments arguments{"fax", "send"};
        arguments.insert(arguments.end(), refusal.arguments.begin(), refusal.arguments.end());
        const Outcome refused = lumaris(arguments);
        EXPECT_EQ(refused.exitCode, 1) << refused.output;
        EXPECT_NE(refused.output.find(refusal.says), std::string::npos) << refused.output;
    }
    const Outcome listed = lumaris({"run", "faxqlist"});
    EXPECT_NE(listed.output.find("pend list: LMXREPORT rc=0 records=0"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("sent list: LMXREPORT rc=0 records=1"), std::string::npos) << listed.output;

    EXPECT_EQ(lumaris({"stop"}).exitCode, 0);
}

} // namespace
} // namespace lumaris::test
