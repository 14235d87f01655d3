// The ids that the adapter scanners' dialogs in the resource module QORNSDLG and the driver share: one
// dialog for each model, its controls numbered from the dialog's own id.
#pragma once

#include "platform/kernel/types.h"

#include <string_view>

namespace lumaris::drivers::vxc::dialog {

inline constexpr std::string_view kResourceModule = "QORNSDLG";
inline constexpr const char* kResourcesEntry = "ModuleResources";
inline constexpr u16 kHelpTable = 5000;
inline constexpr u16 kKeysHelp = 10009;
inline constexpr int kFailed = 1;

/// A scroll bar and the field that shows its value.
struct Bar {
    u16 bar;
    u16 text;
};

struct Ids {
    u16 dialog;
    u16 title; ///< the help window's title among the module's strings
    u16 inches;
    u16 millimetres;
    Bar left;
    Bar top;
    Bar width;
    Bar height;
    u16 ok;
    u16 cancel;
    u16 saveAs; ///< 0 for a dialog without one
    u16 resolution200;
    u16 resolution300; ///< 0 for a dialog without a choice
};

constexpr Ids idsFrom(u16 base, u16 title, u16 ok, u16 cancel, u16 saveAs = 0, u16 low = 0, u16 high = 0)
{
    return {base,
            title,
            static_cast<u16>(base + 2),
            static_cast<u16>(base + 3),
            {static_cast<u16>(base + 9), static_cast<u16>(base + 7)},
            {static_cast<u16>(base + 10), static_cast<u16>(base + 8)},
            {static_cast<u16>(base + 17), static_cast<u16>(base + 15)},
            {static_cast<u16>(base + 18), static_cast<u16>(base + 16)},
            ok,
            cancel,
            saveAs,
            low,
            high};
}

/// By the model's dialog kind order: B&H2115, B&H2135, B&H3338, ZEL8814.
inline constexpr Ids kDialogs[] = {
    idsFrom(3101, 16005, 3120, 3121),
    idsFrom(3151, 16006, 3170, 3171, 3173),
    idsFrom(3201, 16007, 3223, 3224, 3226, 3221, 3222),
    idsFrom(3251, 16008, 3281, 3282),
};

/// The help libraries of each dialog, in the same order, where ScanSetEnv names none.
inline constexpr std::string_view kHelpLibraries[] = {
    "QORN2115.HLP QORNADMN.HLP",
    "QORN2135.HLP QORNADMN.HLP",
    "QORN3338.HLP QORNADMN.HLP",
    "QORN8814.HLP QORNADMN.HLP",
};

} // namespace lumaris::drivers::vxc::dialog
