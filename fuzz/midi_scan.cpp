// Any bytes at all, as a stretch of a MIDI annotation, must scan within the output's room, however the
// stretch is cut into calls and however little room there is.
#include "audio/engine/midi.h"
#include "fuzz/target.h"

#include <cstdlib>
#include <vector>

void lumaris::fuzz::feed(Bytes input)
{
    using namespace lumaris::audio;
    if (input.size() < 2)
        return;
    // The first byte gives the room, the second where the stretch is cut.
    const u32 capacity = input[0] * 8U + 1;
    const size_t cut = input.size() > 2 ? input[1] % (input.size() - 2) : 0;
    const Bytes stream = input.subspan(2);
    MidiState state;
    std::vector<u8> output(capacity);
    u8 flags = kScanReset | kScanNoteOffs;
    const auto scan = [&](Bytes part, u8 more) {
        for (size_t at = 0; at <= part.size();) {
            u32 written = 0;
            u32 consumed = 0;
            const u16 result =
                MidiScan(output.data(), capacity, part.data() + at, static_cast<u32>(part.size() - at),
                         flags | more, state, written, &consumed);
            flags = kScanNoteOffs;
            if (written > capacity || consumed > part.size() - at ||
                (result != kScanDone && result != kScanOutputFull))
                std::abort();
            at += consumed;
            // A full output with nothing taken from it cannot go on in this room.
            if (result == kScanDone || (written == 0 && consumed == 0))
                return;
        }
    };
    scan(stream.first(cut), 0);
    scan(stream.subspan(cut), kScanFinish);
}
