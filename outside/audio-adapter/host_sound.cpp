#include "outside/audio-adapter/host_sound.h"

#include "outside/devices/simulator.h"

#include <algorithm>
#include <cmath>

#include <alsa/asoundlib.h>

namespace lumaris::audioadapter {

namespace {

constexpr unsigned kSideChannels = 2;
constexpr unsigned kLatencyMicroseconds = 500'000;
constexpr double kUnitVolume = 16384.0;
constexpr double kFullScale = 32767.0;
constexpr double kBalanceScale = 32768.0;

/// The library's own messages would go to the program's standard error; the adapter's log says enough.
void quiet(const char*, int, const char*, int, const char*, ...) {}

i16 clamped(double sample)
{
    return static_cast<i16>(std::clamp(std::round(sample), -32768.0, 32767.0));
}

} // namespace

struct HostSound::Stream {
    snd_pcm_t* pcm = nullptr;
    u32 rate = 0;
};

HostSound::HostSound(std::string device, std::filesystem::path log)
    : device_(std::move(device)), log_(std::move(log)), output_(std::make_unique<Stream>()),
      input_(std::make_unique<Stream>())
{
    snd_lib_error_set_handler(quiet);
}

HostSound::~HostSound()
{
    close(*output_);
    close(*input_);
    // ALSA keeps the configuration that it read for the whole process otherwise.
    snd_config_update_free_global();
}

std::vector<i16> HostSound::shaped(std::span<const i16> samples, const HostLevels& levels)
{
    const double gain = levels.volume / kUnitVolume * (levels.target / kFullScale);
    const double balance = levels.mix / kBalanceScale;
    const double left = gain * std::min(1.0, 2 * (1 - balance));
    const double right = gain * std::min(1.0, 2 * balance);
    std::vector<i16> frames;
    frames.reserve(samples.size() * kSideChannels);
    for (const i16 sample : samples) {
        frames.push_back(clamped(sample * left));
        frames.push_back(clamped(sample * right));
    }
    return frames;
}

bool HostSound::open(Stream& stream, bool capture, u32 rate)
{
    if (device_.empty() || failed_)
        return false;
    if (stream.pcm && stream.rate == rate)
        return true;
    close(stream);
    const auto direction = capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    int error = snd_pcm_open(&stream.pcm, device_.c_str(), direction, SND_PCM_NONBLOCK);
    if (error >= 0)
        error = snd_pcm_set_params(stream.pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                   capture ? 1 : kSideChannels, rate, 1, kLatencyMicroseconds);
    if (error < 0) {
        close(stream);
        failed_ = true;
        devices::logLine(log_, "SOUND " + device_ + ": " + snd_strerror(error) + ", WAV files only");
        return false;
    }
    stream.rate = rate;
    if (capture)
        snd_pcm_start(stream.pcm);
    devices::logLine(log_, std::string{"SOUND "} + device_ + (capture ? " records at " : " plays at ") +
                               std::to_string(rate) + " Hz");
    return true;
}

void HostSound::close(Stream& stream)
{
    if (stream.pcm)
        snd_pcm_close(stream.pcm);
    stream = {};
}

void HostSound::play(std::span<const i16> samples, u32 rate, const HostLevels& levels)
{
    if (!open(*output_, false, rate))
        return;
    const std::vector<i16> frames = shaped(samples, levels);
    const snd_pcm_sframes_t written =
        snd_pcm_writei(output_->pcm, frames.data(), frames.size() / kSideChannels);
    // A device that fell behind starts again; what it had no room for is lost.
    if (written < 0)
        snd_pcm_recover(output_->pcm, static_cast<int>(written), 1);
}

void HostSound::record(std::span<i16> samples, u32 rate)
{
    std::ranges::fill(samples, 0);
    if (!open(*input_, true, rate))
        return;
    const snd_pcm_sframes_t read = snd_pcm_readi(input_->pcm, samples.data(), samples.size());
    if (read < 0 && read != -EAGAIN && snd_pcm_recover(input_->pcm, static_cast<int>(read), 1) >= 0)
        snd_pcm_start(input_->pcm);
}

} // namespace lumaris::audioadapter
