// The stored list of device managers, LM_MOUNTER/DEVICE_MANAGER of the machine's settings (target
// lumaris-mount-config). One byte string with ';' after every field: the count in decimal, then per
// record the module name, the four bytes of the value as they lie in memory, the display name and the
// parameter text. Any thread may call.
#pragma once

#include "base/status.h"
#include "base/utility/config.h"
#include "storage/mount/records.h"

#include <functional>
#include <vector>

namespace lumaris::mount {

inline constexpr ConfigKey kDeviceManagerKey{"LM_MOUNTER", "DEVICE_MANAGER"};

/// The record that a new machine has: the fixed disks.
DevMgrCfgRecord fixedDiskRecord();

/// Code::Ok, Code::NoDelimiter for a field without its ';' in its longest length, or
/// Code::DeviceManagerListDamaged.
Code parseDeviceList(Bytes stored, std::vector<DevMgrCfgRecord>& records);

/// The stored form of the records.
std::vector<u8> buildDeviceList(const std::vector<DevMgrCfgRecord>& records);

/// A record that cannot be read back once stored: a ';' in a text or in the value's bytes, or a text
/// longer than its field.
bool storable(const DevMgrCfgRecord& record);

/// Reads the stored list; DeviceManagerListDamaged when there is none.
Code readDeviceList(std::vector<DevMgrCfgRecord>& records, LmsStatus* pStatus);
Code writeDeviceList(const std::vector<DevMgrCfgRecord>& records, LmsStatus* pStatus);

/// Module names compare without regard to case.
std::function<bool(const DevMgrCfgRecord&)> sameModule(std::string module);

/// The work of the configuration calls that change the list, for the installation too.
/// DeviceManagerConfigured for a module that is listed; DeviceManagerListDamaged for a record that could
/// not be read back, which is not written.
Code addDeviceManager(const DevMgrCfgRecord& added, LmsStatus* pStatus);
/// LastDeviceManagerDeleted when the list is gone with it.
Code deleteDeviceManager(const std::string& module, LmsStatus* pStatus);

} // namespace lumaris::mount
