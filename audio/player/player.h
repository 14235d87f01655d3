// SHAUDIO: plays one annotation on channel 1 while a dialog shows the seconds played and a button that
// stops it. It also holds a recording sequence with a dialog of its own, which no command of the program
// reaches; AUDREC is the way to make an annotation. One thread runs the sequence and its dialog.
#pragma once

#include "audio/engine/interface.h"
#include "platform/window/dialog.h"

#include <memory>
#include <string>

namespace lumaris::audio {

inline constexpr win::ResourceId kPlayDialog = 261;
inline constexpr win::WindowId kPlayLabel = 262;
inline constexpr win::WindowId kPlayStop = 263;
inline constexpr win::WindowId kPlaySeconds = 264;
inline constexpr win::ResourceId kRecordDialog = 256;
inline constexpr win::WindowId kRecordSeconds = 257;
inline constexpr win::WindowId kRecordLabel = 258;
inline constexpr win::WindowId kRecordStop = 259;
inline constexpr u16 kTickTimer = 1;

/// The program's one record.
struct PlayerBlock {
    std::unique_ptr<AudioFile> file;
    AudioControlBlock control;
    bool fileOpened = false;
    bool prepared = false;
    u32 ticks = 0;
};

const win::Resources& playerResources();

/// The annotation is `base`._AU. Gives the first failure's code, or 0.
u16 playAnnotation(PlayerBlock& player, const std::string& base);
u16 recordAnnotation(PlayerBlock& player, const std::string& prefix);

win::Answer FNWPPLAYDIALOG(const win::Message& message);
win::Answer FNWPRECDIALOG(const win::Message& message);

} // namespace lumaris::audio
