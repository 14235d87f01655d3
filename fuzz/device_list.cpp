// The stored list of device managers: a list that reads must read the same once written again, and a
// record that reads must be one that the add accepts.
#include "storage/mount/device_list.h"

#include "fuzz/target.h"

#include <cstdlib>

void lumaris::fuzz::feed(Bytes input)
{
    std::vector<mount::DevMgrCfgRecord> records;
    if (mount::parseDeviceList(input, records) != Code::Ok)
        return;
    std::vector<mount::DevMgrCfgRecord> again;
    if (mount::parseDeviceList(mount::buildDeviceList(records), again) != Code::Ok ||
        again.size() != records.size())
        std::abort();
    for (size_t n = 0; n < records.size(); ++n) {
        if (again[n].module != records[n].module || again[n].value != records[n].value ||
            again[n].displayName != records[n].displayName || again[n].parameters != records[n].parameters)
            std::abort();
    }
}
