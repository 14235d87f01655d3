// ADAPTER-CARD: the image adapter as its slot shows it on the port bus. The option registers give its
// identifier (low byte at the first, high byte at the second) and two option bytes of its own; the card
// names no ports beyond them, since the run time reaches the adapter's memory.
#include "platform/kernel/card.h"

#include "outside/image-adapter/setup.h"
#include "platform/kernel/text.h"

using namespace lumaris;
using namespace lumaris::kernel;

namespace {

enum OptionPort : Port { kIdLow = 0x100, kIdHigh = 0x101, kOptionOne = 0x102, kOptionTwo = 0x103 };
/// Memory present, and the scanner and printer port switched on.
constexpr u8 kOptions[] = {0x41, 0x07};

class AdapterCard final : public Card {
public:
    explicit AdapterCard(CardHost& host)
    {
        for (const std::string_view word : splitText(host.parameters(), ' '))
            if (word.starts_with("id="))
                id_ = parseNumber<u16>(word.substr(3), 16).value_or(adapter::kCardIdentifier);
        host.namePorts({});
    }

    u16 read(Port port, PortWidth) override
    {
        switch (port) {
        case kIdLow:
            return static_cast<u8>(id_);
        case kIdHigh:
            return static_cast<u8>(id_ >> 8);
        case kOptionOne:
            return kOptions[0];
        case kOptionTwo:
            return kOptions[1];
        default:
            return kUnansweredWord;
        }
    }

    void write(Port, PortWidth, u16) override {}

private:
    u16 id_ = adapter::kCardIdentifier;
};

} // namespace

extern "C" Card* CardStart(CardHost& host)
{
    return new AdapterCard{host};
}
