/*
 * Reads WAV files into 16-bit samples and writes mono 16-bit ones that stay playable while they
 * grow. readWave walks the chunks in file order, takes the format from one and returns at the
 * first data chunk, so the format has to come earlier. WaveWriter puts samples behind a fixed
 * 44-byte header and rewrites that header after each append. Its first failure, even at opening,
 * clears ok_ and turns all later writes into no-ops.
 */
#include "outside/audio-adapter/wave.h"

#include "platform/kernel/bytes.h"

#include <iterator>

#include <fcntl.h>
#include <unistd.h>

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
        // Chunks start at even offsets, so one of odd size is followed by a pad byte; a file that
        // ends without it is still accepted.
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
                // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
                // becomes 32512. 16-bit ones are signed, low byte first.
                sound.samples.push_back(sound.bits == 8 ? static_cast<i16>((one[0] - 128) * 256)
                                                        : static_cast<i16>(one[0] | one[1] << 8));
            }
            return sound;
        }
    }
    return std::nullopt;
}

WaveWriter::WaveWriter(const std::filesystem::path& file, u32 rate)
    : descriptor_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
      ok_(descriptor_ >= 0), rate_(rate)
{
    writeHeader();
}

WaveWriter::~WaveWriter()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void WaveWriter::writeAt(u64 offset, std::span<const u8> bytes)
{
    // pwrite may take only part of the bytes, so the loop goes on with the rest at the offset
    // reached.
    while (ok_ && !bytes.empty()) {
        const ssize_t written = ::pwrite(descriptor_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written <= 0) {
            ok_ = false;
            return;
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
        offset += static_cast<u64>(written);
    }
}

void WaveWriter::append(std::span<const i16> samples)
{
    bytes_.resize(samples.size() * 2);
    for (size_t at = 0; at < samples.size(); ++at) {
        const auto sample = static_cast<u16>(samples[at]);
        bytes_[2 * at] = static_cast<u8>(sample & 0xFF);
        bytes_[2 * at + 1] = static_cast<u8>(sample >> 8);
    }
    // The samples go behind those already counted, and the header follows last: a run cut off
    // between the two leaves a header that covers the earlier samples only.
    writeAt(kHeaderSize + u64{samples_} * 2, bytes_);
    samples_ += static_cast<u32>(samples.size());
    writeHeader();
}

void WaveWriter::writeHeader()
{
    const u32 dataSize = samples_ * 2;
    ByteWriter writer;
    writer.writeText("RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 1120 samples give 36 + 2240 = 2276.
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
    writeAt(0, writer.bytes());
}

} // namespace lumaris::audioadapter
