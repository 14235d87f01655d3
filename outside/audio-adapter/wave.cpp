#include "outside/audio-adapter/wave.h"

#include "platform/kernel/bytes.h"

#include <iterator>

namespace lumaris::audioadapter {
namespace {

constexpr u16 kPcm = 1;
constexpr size_t kHeaderSize = 44;
constexpr u32 kFormatSize = 16;

} // namespace

std::optional<Sound> readWave(const std::filesystem::path& file)
{
    std::ifstream input{file, std::ios::binary};
    if (!input)
        return std::nullopt;
    const std::vector<u8> bytes{std::istreambuf_iterator<char>{input}, {}};
    ByteReader reader{bytes};
    if (asText(reader.readBytes(4)) != "RIFF")
        return std::nullopt;
    reader.skip(4);
    if (asText(reader.readBytes(4)) != "WAVE")
        return std::nullopt;
    Sound sound;
    while (reader.ok() && !reader.atEnd()) {
        const std::string id(asText(reader.readBytes(4)));
        const u32 size = reader.readU32();
        ByteReader chunk = reader.readSection(size);
        reader.skip(size % 2 != 0 && !reader.atEnd() ? 1 : 0);
        if (!reader.ok())
            return std::nullopt;
        if (id == "fmt ") {
            const u16 format = chunk.readU16();
            sound.channels = chunk.readU16();
            sound.rate = chunk.readU32();
            chunk.skip(6);
            sound.bits = chunk.readU16();
            if (!chunk.ok() || format != kPcm || (sound.bits != 8 && sound.bits != 16) || sound.channels == 0)
                return std::nullopt;
        } else if (id == "data") {
            if (sound.bits == 0)
                return std::nullopt;
            const size_t frame = size_t{sound.channels} * (sound.bits / 8);
            // Only the first channel of a file of several is kept; the caller refuses such a file anyway.
            while (chunk.remaining() >= frame) {
                const Bytes one = chunk.readBytes(frame);
                sound.samples.push_back(sound.bits == 8 ? static_cast<i16>((one[0] - 128) * 256)
                                                        : static_cast<i16>(one[0] | one[1] << 8));
            }
            return sound;
        }
    }
    return std::nullopt;
}

WaveWriter::WaveWriter(const std::filesystem::path& file, u32 rate)
    : output_(file, std::ios::binary | std::ios::trunc), rate_(rate)
{
    writeHeader();
}

void WaveWriter::append(std::span<const i16> samples)
{
    ByteWriter writer;
    for (const i16 sample : samples)
        writer.writeI16(sample);
    output_.seekp(0, std::ios::end);
    output_.write(reinterpret_cast<const char*>(writer.bytes().data()),
                  static_cast<std::streamsize>(writer.size()));
    samples_ += static_cast<u32>(samples.size());
    writeHeader();
}

void WaveWriter::writeHeader()
{
    const u32 dataSize = samples_ * 2;
    ByteWriter writer;
    writer.writeText("RIFF");
    writer.writeU32(static_cast<u32>(kHeaderSize - 8 + dataSize));
    writer.writeText("WAVEfmt ");
    writer.writeU32(kFormatSize);
    writer.writeU16(kPcm);
    writer.writeU16(1);
    writer.writeU32(rate_);
    writer.writeU32(rate_ * 2);
    writer.writeU16(2);
    writer.writeU16(16);
    writer.writeText("data");
    writer.writeU32(dataSize);
    output_.seekp(0);
    output_.write(reinterpret_cast<const char*>(writer.bytes().data()),
                  static_cast<std::streamsize>(writer.size()));
    output_.flush();
}

} // namespace lumaris::audioadapter
