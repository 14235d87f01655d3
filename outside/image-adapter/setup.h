// Putting the image adapter into a machine: the card in a slot of the port bus, with the types of the
// scanner and printer on its port, and the microcode and table files on the data path.
#pragma once

#include "platform/kernel/error.h"
#include "platform/kernel/ports.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumaris::adapter {

/// The card's key in the machine's layout, and the name of its simulator's directory under devices/.
inline constexpr std::string_view kCardName = "ADAPTER";
inline constexpr std::string_view kCardModule = "ADAPTER-CARD";
inline constexpr u16 kCardIdentifier = 0x8DF1;

inline constexpr std::string_view kMicrocodeFile = "QORNVXC.BIN";
inline constexpr std::string_view kDisplayMicrocodeFile = "DWTVXCPM.BIN";
inline constexpr std::string_view kTableFiles[] = {"QORN10P.BIN", "QORN12P.BIN"};
/// The help libraries of the attached scanners' settings dialogs.
inline constexpr std::string_view kHelpLibraries[] = {"QORN2115.HLP", "QORN2135.HLP", "QORN3338.HLP",
                                                      "QORN8814.HLP", "QORNADMN.HLP"};
inline constexpr u32 kTableBytes = 8'192;

/// How programs reach the adapter: through its run time, as a stand-alone card; through the display
/// driver, which owns the card; or through the display driver of a display-type adapter.
enum class Transport : u16 { RunTime = 0, DisplayDriver = 0x7FFF, DisplayType = 0x7FFE };

inline constexpr std::string_view kDisplayModule = "ADAPTER-DISPLAY";

struct AdapterSetting {
    u8 slot = 3;
    u16 scanner = 5;
    u16 printer = 1;
    Transport transport = Transport::RunTime;
};

/// Writes the four files and the scanners' help libraries into `directory`, a drive path, then lays the card
/// out; with a display transport it names the display driver too, and a display-type adapter gets the
/// board's memory usage that it needs. A text after a failure, which leaves the machine as it was: the card,
/// the driver and the memory usage as before, and none of the files that were not there.
std::optional<std::string> installAdapter(const AdapterSetting& setting, std::string_view directory);

/// What installAdapter() changes in the machine's settings, as it stands, so that a set-up that fails in a
/// later step can be taken back.
struct AdapterLayout {
    std::optional<kernel::CardSetting> card;
    std::string displayDriver; ///< empty for none
    std::optional<std::string> memoryUsage;
};
AdapterLayout currentLayout();
/// Puts the card, the display driver and the board's memory usage back as the layout has them.
void restoreLayout(const AdapterLayout& layout);

/// A number that the card's parameters give in hexadecimal ("id=8DF1 scanner=5"); nothing when the
/// card is not laid out or lacks it.
std::optional<u32> cardParameter(std::string_view key);

} // namespace lumaris::adapter
