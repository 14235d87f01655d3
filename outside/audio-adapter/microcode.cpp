#include "outside/audio-adapter/microcode.h"

#include "platform/kernel/bytes.h"

#include <fstream>

namespace lumaris::audioadapter {

std::vector<u8> microcodeImage(u16 mode)
{
    ByteWriter writer;
    writer.writePaddedText("Lumaris audio adapter program", kMicrocodeHeaderSize);
    writer.writeU16(kProgramSignature);
    writer.writeU16(mode);
    return writer.take();
}

bool writeMicrocode(const std::filesystem::path& directory)
{
    bool ok = true;
    for (const auto& [mode, name] : kMicrocodeFiles) {
        const std::vector<u8> image = microcodeImage(mode);
        std::ofstream output{directory / name, std::ios::binary | std::ios::trunc};
        output.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        ok = ok && output.good();
    }
    return ok;
}

} // namespace lumaris::audioadapter
