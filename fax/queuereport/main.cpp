// faxqlist: prints the fax queue's received, pending and sent lists on standard output, one line a
// record, or every field of each record when it is given any argument. It changes nothing.
#include "fax/queuereport/queue_report.h"
#include "outside/fax-facility/queue_file.h"
#include "platform/kernel/process.h"

#include <cstdio>

namespace lumaris::fax {
namespace {

int run(const kernel::Arguments& arguments)
{
    const ReportForm form = arguments.empty() ? ReportForm::OneLine : ReportForm::Long;
    printQueueReport({LMXREPORT, LMXREADONE}, form,
                     [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
    std::fflush(stdout);
    return 0;
}

} // namespace
} // namespace lumaris::fax

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::fax::run);
}
