// AUDREC input.wav BASE [quality]: records a WAV file into the annotation BASE._AU.
// AUDREC --mix FIRST SECOND BASE: mixes two annotations into the new annotation BASE._AU.
#include "outside/audio-adapter/recorder.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"

#include <iostream>

namespace {

using namespace lumaris;

int mix(const kernel::Arguments& arguments)
{
    if (arguments.size() != 4) {
        std::cerr << "Usage: AUDREC --mix FIRST SECOND BASE\n";
        return kernel::kExitBadUsage;
    }
    const auto mixed = audioadapter::mixAnnotations(arguments[1], arguments[2], arguments[3]);
    if (mixed.code != 0 && mixed.code != toNumber(audio::AudioCode::IndexFull)) {
        std::cerr << "AUDREC: the mix failed with " << mixed.code << ".\n";
        return kernel::kExitFailure;
    }
    std::cout << "AUDREC: " << arguments[3] << "._AU mixed.\n";
    return kernel::kExitSuccess;
}

int run(const kernel::Arguments& arguments)
{
    if (!arguments.empty() && arguments[0] == "--mix")
        return mix(arguments);
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::cerr << "Usage: AUDREC input.wav BASE [quality 1 to 4]\n       AUDREC --mix FIRST SECOND BASE\n";
        return kernel::kExitBadUsage;
    }
    const auto quality = arguments.size() == 3 ? parseNumber<u16>(arguments[2]) : std::optional<u16>{1};
    const auto recorded = audioadapter::recordAnnotation(arguments[0], arguments[1], quality.value_or(0));
    if (!recorded.problem.empty()) {
        std::cerr << "AUDREC: " << recorded.problem << '\n';
        return kernel::kExitBadUsage;
    }
    if (recorded.code != 0 && recorded.code != toNumber(audio::AudioCode::IndexFull)) {
        std::cerr << "AUDREC: the recording failed with " << recorded.code << ".\n";
        return kernel::kExitFailure;
    }
    std::cout << "AUDREC: " << arguments[1] << "._AU recorded.\n";
    return kernel::kExitSuccess;
}

} // namespace

int main(int argc, char** argv)
{
    kernel::runMain(argc, argv, run);
}
