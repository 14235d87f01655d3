// The stored list of device managers and the four configuration calls.
#include "platform/kernel/memory.h"
#include "storage/mount/device_list.h"
#include "storage/mount/mount.h"
#include "tests/support/base_machine.h"

#include <gtest/gtest.h>

namespace lumaris {
namespace {

using namespace mount;

// Drives the four configuration calls and checks both what they answer and the exact bytes they
// leave in the machine settings. add packs a record into the fixed-size form that the calls take,
// listed unpacks what the list call hands back, and stored reads the raw value past those calls.
// The value is a decimal count, then for each record its module, four value bytes, display name
// and parameters, each part closed by a semicolon. The last test needs no stored value: it hands
// byte lists straight to parseDeviceList.
class DeviceManagerList : public test::BaseMachine {
protected:
    static Code add(const DevMgrCfgRecord& record)
    {
        std::array<u8, kCfgRecordSize> bytes{};
        writeCfgRecord(bytes, record);
        LmsStatus status;
        return MntCfgAddDeviceMgr(bytes.data(), &status);
    }

    static std::vector<u8> stored()
    {
        std::vector<u8> bytes(4096);
        LmsStatus status;
        if (callSync(LmsReadConfigData, &status, kMachineSettings, kDeviceManagerKey.application,
                     kDeviceManagerKey.key, bytes.data(), static_cast<u32>(bytes.size())) != Code::Ok)
            return {};
        // The read reports the value's length in ulValue; without this cut the zeros that fill the
        // rest of the buffer would spoil a comparison of whole values.
        bytes.resize(status.ulValue);
        return bytes;
    }

    static std::vector<DevMgrCfgRecord> listed(Code& code)
    {
        u16 count = 0;
        u8* records = nullptr;
        LmsStatus status;
        code = MntCfgListDeviceMgrs(&count, &records, &status);
        std::vector<DevMgrCfgRecord> result;
        for (u16 n = 0; n < count; ++n)
            result.push_back(readCfgRecord(Bytes{records + n * kCfgRecordSize, kCfgRecordSize}));
        // The list call hands its segment over, so it is freed here, after the loop has unpacked
        // the records.
        if (records)
            kernel::freeSegment(records);
        return result;
    }
};

std::vector<u8> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

TEST_F(DeviceManagerList, IsStoredFieldByFieldWithTheValueInItsFourBytes)
{
    ASSERT_EQ(add(fixedDiskRecord()), Code::Ok);
    ASSERT_EQ(add({"QORNPRDM", "Optical library", 0x00000300, "DRIVES=X:Y:"}), Code::Ok);
    ASSERT_EQ(add({"QORNTEST", "Test", 0x41000042, ""}), Code::Ok);

    std::vector<u8> expected = bytesOf("3;QORNFIXD;");
    expected.insert(expected.end(), {0, 0, 0, 0});
    for (const u8 byte : bytesOf(";Fixed disks;;QORNPRDM;"))
        expected.push_back(byte);
    // 0x00000300 lies low byte first, as 00 03 00 00: raw bytes and not digits, so zeros occur
    // inside the value.
    expected.insert(expected.end(), {0x00, 0x03, 0x00, 0x00});
    for (const u8 byte : bytesOf(";Optical library;DRIVES=X:Y:;QORNTEST;"))
        expected.push_back(byte);
    expected.insert(expected.end(), {0x42, 0x00, 0x00, 0x41});
    for (const u8 byte : bytesOf(";Test;;"))
        expected.push_back(byte);
    EXPECT_EQ(stored(), expected);

    Code code = Code::Pending;
    const auto records = listed(code);
    ASSERT_EQ(code, Code::Ok);
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[1].value, 0x300U);
    EXPECT_EQ(records[1].parameters, "DRIVES=X:Y:");

    std::array<u8, kCfgRecordSize> got{};
    LmsStatus status;
    ASSERT_EQ(MntCfgGetDeviceMgr("qorntest", got.data(), &status), Code::Ok);
    EXPECT_EQ(readCfgRecord(got).value, 0x41000042U);
    // An unknown module gives the same code as a damaged list. Case does not count in module
    // names: qorntest above finds QORNTEST, and qornfixd below is a duplicate of QORNFIXD.
    EXPECT_EQ(MntCfgGetDeviceMgr("QORNNONE", got.data(), &status), Code::DeviceManagerListDamaged);
    EXPECT_EQ(add({"qornfixd", "Again", 0, ""}), Code::DeviceManagerConfigured);
}

TEST_F(DeviceManagerList, TheTenthRecordMakesTheCountOneDigitLonger)
{
    for (int n = 0; n < 10; ++n)
        ASSERT_EQ(add({"QORNDM" + std::to_string(n), "Manager", 0, ""}), Code::Ok);
    // Nine records begin with "9;" and ten with "10;", so the tenth add moves the records behind
    // the count by one byte.
    const std::vector<u8> bytes = stored();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 10), "10;QORNDM0");
    Code code = Code::Pending;
    EXPECT_EQ(listed(code).size(), 10U);
}

TEST_F(DeviceManagerList, DeletingTheLastRecordRemovesTheValue)
{
    ASSERT_EQ(add(fixedDiskRecord()), Code::Ok);
    ASSERT_EQ(add({"QORNPRDM", "Optical library", 1, ""}), Code::Ok);
    LmsStatus status;
    EXPECT_EQ(MntCfgDeleteDeviceMgr("QORNPRDM", &status), Code::Ok);
    EXPECT_EQ(MntCfgDeleteDeviceMgr("QORNPRDM", &status), Code::DeviceManagerListDamaged);
    // Deleting the only record left succeeds under a code of its own. The value goes away and is
    // not rewritten with a count of 0, which the parser refuses.
    EXPECT_EQ(MntCfgDeleteDeviceMgr("QORNFIXD", &status), Code::LastDeviceManagerDeleted);
    EXPECT_TRUE(stored().empty());
    Code code = Code::Pending;
    listed(code);
    EXPECT_EQ(code, Code::DeviceManagerListDamaged);
}

TEST_F(DeviceManagerList, ARecordThatCouldNotBeReadBackIsRefusedAndNothingIsWritten)
{
    ASSERT_EQ(add(fixedDiskRecord()), Code::Ok);
    const std::vector<u8> before = stored();
    // 0x3B is the semicolon, and 0x3B00 makes it the second of the four value bytes. The next
    // three records put one into each text field, and the last has no module.
    for (const DevMgrCfgRecord& record : {
             DevMgrCfgRecord{"QORNPRDM", "Optical", 0x3B00, ""},
             DevMgrCfgRecord{"QORNPRDM", "Optical; left", 0, ""},
             DevMgrCfgRecord{"QORNPRDM", "Optical", 0, "A;B"},
             DevMgrCfgRecord{"QORN;DM", "Optical", 0, ""},
             DevMgrCfgRecord{"", "Optical", 0, ""},
         }) {
        EXPECT_EQ(add(record), Code::DeviceManagerListDamaged) << record.displayName << record.parameters;
        EXPECT_EQ(stored(), before);
    }
}

TEST_F(DeviceManagerList, ADamagedValueReadsAsDamaged)
{
    // The value's bytes are passed apart from the text because a literal turned into a string_view
    // would end at its first zero byte.
    const auto withValue = [](std::string_view head, std::initializer_list<u8> value, std::string_view tail) {
        std::vector<u8> bytes = bytesOf(head);
        bytes.insert(bytes.end(), value);
        for (const u8 byte : bytesOf(tail))
            bytes.push_back(byte);
        return bytes;
    };
    const std::vector<u8> cases[] = {
        bytesOf(""),
        bytesOf("0;"),
        bytesOf("x;QORNFIXD;"),
        bytesOf("12345678;"),
        bytesOf("1;QORNFIXD;"),               // the value's bytes are missing
        withValue("1;QORNFIXD;", {0, 0}, ""), // fewer than five bytes are left
        withValue("1;QORNFIXD;", {0, 0x3B, 0, 0}, ";Fixed;;"),
        withValue("1;QORNFIXD;", {0, 0, 0, 0}, ";Fixed;"), // no parameter field
        withValue("2;QORNFIXD;", {0, 0, 0, 0}, ";Fixed;;"),
        withValue("1;QORNFIXDX;", {0, 0, 0, 0}, ";Fixed;;"), // a module name of nine characters
    };
    for (const std::vector<u8>& bytes : cases) {
        std::vector<DevMgrCfgRecord> records;
        EXPECT_EQ(parseDeviceList(bytes, records), Code::DeviceManagerListDamaged)
            << std::string(bytes.begin(), bytes.end());
    }
    // The sound counterpart: one semicolon fewer, a count of 2 or a ninth character in the module
    // name makes these same bytes damaged above.
    std::vector<DevMgrCfgRecord> records;
    EXPECT_EQ(parseDeviceList(withValue("1;QORNFIXD;", {0, 0, 0, 0}, ";Fixed;;"), records), Code::Ok);
    EXPECT_EQ(records.size(), 1U);
}

} // namespace
} // namespace lumaris
