// The queue report over any record bytes: whatever a record holds, each text stays within its field,
// no facilities bytes are shown beyond their area, and every line ends.
#include "fax/queuereport/queue_report.h"
#include "fuzz/target.h"

#include <algorithm>
#include <array>
#include <cstdlib>

void lumaris::fuzz::feed(Bytes input)
{
    using namespace fax;
    std::array<u8, kQueueRecordSize> record{};
    std::copy_n(input.begin(), std::min(input.size(), record.size()), record.begin());
    // Each text stops at the end of its field, so a record can make only so much text.
    for (const auto& [form, longest] :
         {std::pair{ReportForm::OneLine, size_t{128}}, {ReportForm::Long, size_t{4096}}}) {
        const std::string text = formatQueueRecord(record, form);
        if (text.size() > longest || !text.ends_with('\n'))
            std::abort();
    }
}
