// The page printer's parameter record: its bytes, the five models' defaults, the paper sizes, and the
// rules by which a record is checked and corrected before the printer takes it. Most values are the ids of
// the dialog's controls, so the record and the dialog speak of the same numbers.
#pragma once

#include "platform/kernel/types.h"

#include <optional>
#include <string_view>

namespace lumaris::printer {

enum class Model : u8 { Zel6120, Zel6120G01, Zel6120H01, Zel6118H01, Zel6122H01 };
inline constexpr size_t kModels = 5;

/// The names in the order of the models, each ended by a NUL, the list by an empty name.
inline constexpr char kDeviceNames[] = "ZEL6120\0ZEL6120-G01\0ZEL6120-H01\0ZEL6118-H01\0ZEL6122-H01\0";
inline constexpr size_t kDeviceNamesSize = sizeof(kDeviceNames);
static_assert(kDeviceNamesSize == 57);

/// The model that the name stands for, in any case.
std::optional<Model> modelOf(const char* name);
std::string_view modelName(Model model);

inline constexpr u16 kParmSize = 122;
inline constexpr u16 kPelsPerInch = 240;
inline constexpr std::string_view kEyeCatcher = "*** 6120 DLL112 ***";

// Values of the record, which are control ids of the dialog too.
namespace value {
inline constexpr u16 kNoCompression = 3;
inline constexpr u16 kMmr = 1;
inline constexpr u16 kGroup4 = 130;
inline constexpr u16 kTurned = 1041;
inline constexpr u16 kUpright = 1042;
inline constexpr u16 kFitPage = 1056;
inline constexpr u16 kNoFit = 1057;
inline constexpr u16 kTray1 = 1021; ///< models 0 to 2: 1021, 1022
inline constexpr u16 kTray2 = 1022;
inline constexpr u16 kTray1Of18 = 1521; ///< model 3: 1521 to 1523, 1524 best fit
inline constexpr u16 kBestFit18 = 1524;
inline constexpr u16 kTray1Of22 = 1621; ///< model 4: 1621, 1622, 1624 best fit
inline constexpr u16 kBestFit22 = 1624;
inline constexpr u16 kFirstSizeButton = 1031;
inline constexpr u16 kLastSizeButton = 1038;
inline constexpr u16 kUnknownArea = 0xFFFF;
} // namespace value

/// The record as the driver works on it; parmFromBytes() and toBytes() carry it to and from its 122 bytes.
struct PrintParm {
    u16 length = 0;
    char Profile_Desc[42] = {};
    char szEyeCatcher[20] = {};
    u16 usResolution = 0;
    u16 usCompression = 0;
    u16 usPaperSize = 0;
    u16 usPrintAreaHeight = 0;
    u16 usPrintAreaWidth = 0;
    u16 usCopy = 0;
    u16 usRotation = 0;
    u16 usPageFitting = 0;
    u16 usPaperTray = 0;
    u16 usSizeSel = 0;
    u16 usPaperSizeLst[3] = {};
    u16 fBestFitTrays[3] = {};
    u16 usReserved[13] = {};
    bool operator==(const PrintParm&) const = default;
};

PrintParm parmFromBytes(const u8* bytes);
void toBytes(const PrintParm& parm, u8* bytes);

PrintParm defaultParm(Model model);
/// Length and eye-catcher, whose three characters after "DLL" may be anything.
bool passesCheck(const PrintParm& parm);

struct Extent {
    u16 width;
    u16 height;
};
/// A paper-size entry of the model's row, upright; nothing past the row or at a "none" entry.
std::optional<Extent> paperEntry(Model model, u16 index);
/// The printable area of the record's paper size, turned with the page; nothing for a size the model lacks.
std::optional<Extent> printArea(const PrintParm& parm, Model model);

bool choosesBestFit(const PrintParm& parm, Model model);
/// How many trays models 3 and 4 have for best fit; 0 for the others.
size_t bestFitTrays(Model model);
/// The tray (0-based) of the n-th flagged one, n counted from 1; nothing when there is none.
std::optional<size_t> flaggedTray(const PrintParm& parm, Model model, u16 n);
size_t flaggedCount(const PrintParm& parm, Model model);
/// The tray (0-based) that the record's usPaperTray names on models 3 and 4.
std::optional<size_t> trayIndex(const PrintParm& parm, Model model);

/// The paper-source byte of the page set-up record.
u8 paperSource(const PrintParm& parm, Model model);

enum class AdjustFault : u8 { None, Resolution, Compression };
/// Corrects what can take the model's default and refuses a resolution or compression it cannot print.
AdjustFault adjust(PrintParm& parm, Model model);

} // namespace lumaris::printer
