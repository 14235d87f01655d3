#include "drivers/page-printer/debug_log.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/file.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace lumaris::printer::log {
namespace {

constexpr std::string_view kRequestFile = "L2DEBUG.REQ";
constexpr std::string_view kLogFile = "L2PRINT.DAT";
constexpr size_t kLongest = 40;

struct State {
    bool on = false;
    bool failed = false; ///< a write failed: the log stays off for the rest of the process's life
    kernel::File file;
};

State& state()
{
    static State process;
    return process;
}

bool writeLine(std::string line)
{
    State& log = state();
    if (!log.on)
        return true;
    line += "\r\n";
    const kernel::Transfer written = log.file.write(asBytes(line));
    if (written && written.count == line.size())
        return true;
    log.on = false;
    log.failed = true;
    return false;
}

std::string cut(std::string_view text)
{
    return std::string{text.substr(0, kLongest)};
}

std::string number(std::string_view label, i64 signedValue, u64 unsignedValue)
{
    char digits[48];
    std::snprintf(digits, sizeof digits, ": d:%lld h:%llx", static_cast<long long>(signedValue),
                  static_cast<unsigned long long>(unsignedValue));
    return cut(label) + digits;
}

} // namespace

bool switchOn()
{
    State& log = state();
    if (log.failed || !kernel::File::open(kRequestFile))
        return true;
    auto file = kernel::File::open(kLogFile, {.access = kernel::Access::Write,
                                              .disposition = kernel::Disposition::Replace,
                                              .deny = kernel::Deny::All});
    if (!file)
        return false;
    log.file = std::move(*file);
    log.on = true;
    return true;
}

bool isOn()
{
    return state().on;
}

bool switchOff()
{
    State& log = state();
    log.on = false;
    if (!log.file)
        return true;
    return !kernel::failed(log.file.close());
}

bool banner(std::string_view entry)
{
    return writeLine("*** " + cut(entry) + " ***");
}

bool date()
{
    if (!isOn())
        return true;
    const kernel::DateTime now = kernel::localTime();
    char line[48];
    std::snprintf(line, sizeof line, "Date: %02u/%02u/%02u %02u:%02u:%02u", now.month, now.day,
                  now.year % 100, now.hour, now.minute, now.second);
    return writeLine(line);
}

bool text(std::string_view label, std::string_view value)
{
    return !isOn() || writeLine(cut(label) + ": " + cut(value));
}

bool value16(std::string_view label, u16 value)
{
    return !isOn() || writeLine(number(label, static_cast<i16>(value), value));
}

bool value32(std::string_view label, u32 value)
{
    return !isOn() || writeLine(number(label, static_cast<i32>(value), value));
}

bool mark(std::string_view label)
{
    return !isOn() || writeLine(cut(label));
}

bool parm(std::string_view label, const PrintParm& parm)
{
    if (!isOn())
        return true;
    bool whole = mark(label) &&
                 text("Parm-Profile_Desc     ",
                      {parm.Profile_Desc, strnlen(parm.Profile_Desc, sizeof parm.Profile_Desc)}) &&
                 text("Parm-szEyeCatcher     ",
                      {parm.szEyeCatcher, strnlen(parm.szEyeCatcher, sizeof parm.szEyeCatcher)});
    const std::pair<std::string_view, u16> fields[] = {
        {"Parm-usResolution     ", parm.usResolution},
        {"Parm-usCompression    ", parm.usCompression},
        {"Parm-usPaperSize      ", parm.usPaperSize},
        {"Parm-usPrintAreaHeight", parm.usPrintAreaHeight},
        {"Parm-usPrintAreaWidth ", parm.usPrintAreaWidth},
        {"Parm-usCopy           ", parm.usCopy},
        {"Parm-usRotation       ", parm.usRotation},
        {"Parm-usPageFitting    ", parm.usPageFitting},
        {"Parm-usPaperTray      ", parm.usPaperTray},
        {"Parm-usSizeSel        ", parm.usSizeSel},
        {"Parm-usPaperSizeLst[0]", parm.usPaperSizeLst[0]},
        {"Parm-usPaperSizeLst[1]", parm.usPaperSizeLst[1]},
        {"Parm-usPaperSizeLst[2]", parm.usPaperSizeLst[2]},
        {"Parm-fBestFitTrays[0] ", parm.fBestFitTrays[0]},
        {"Parm-fBestFitTrays[1] ", parm.fBestFitTrays[1]},
        {"Parm-fBestFitTrays[2] ", parm.fBestFitTrays[2]},
    };
    for (const auto& [label16, value] : fields)
        whole = whole && value16(label16, value);
    return whole;
}

} // namespace lumaris::printer::log
