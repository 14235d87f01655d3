// The audio adapter: a card of the machine's port bus (see platform/kernel/card.h) with a signal
// processor of 64 K words that plays and records blocks of sound in the machine's time.
//
// Its parameters are words separated by blanks, all optional:
//
//   base=300      its port base, in hexadecimal; in a slot, a base of the option registers' pairs
//                 (FDC0/300, FDC8/310, FDD0/320, FDD8/330), the high or the low one of its pair
//   level=5       its interrupt level
//   setting=N     what the control port reports as the interrupt setting, in place of the level's
//   device=AUDIO  the name of its directory, devices/NAME/ of the machine
//   sound=default the host's ALSA device on which a person hears what it plays, at its volume, ramp and
//                 mix levels; "off" for none. A device that cannot be opened is noted once in its log.
//   input=host    records from that device's input instead of in.wav
//
// The directory holds what it hears and what it plays:
//
//   in.wav        the sound that a recording takes, mono PCM at the quality's rate; silence after its end
//   out/N.wav     each played run of a channel, numbered from 1, mono, 16 bits, before any gain
//   out/N.levels  beside it, for each block played: its position, then the level words L0 to L5
//   fault         "short N": the N-th block of a recording is the last one delivered, or the monitor
//                 misses the N-th mix that it is asked for
//   log           a line when the host's sound device opens, or the one time it cannot
//
// The adapter catches up with the present at every port access; while host interrupts are on, a thread
// of its own interrupts at the end of each block.
#pragma once

#include <string_view>

namespace lumaris::audioadapter {

inline constexpr std::string_view kAdapterModule = "AUDIO-ADAPTER-SIM";
inline constexpr std::string_view kAdapterDevice = "AUDIO";
inline constexpr std::string_view kInputFile = "in.wav";
inline constexpr std::string_view kOutputDirectory = "out";

} // namespace lumaris::audioadapter
