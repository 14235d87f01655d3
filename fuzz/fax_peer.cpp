// Bytes from the peer of a fax call, and the text of an exit list: the first byte chooses. A message that
// is read must read back the same once written.
#include "fax/line/user_exits.h"
#include "fuzz/target.h"
#include "outside/fax-modem/peer_message.h"

#include <cstdlib>

void lumaris::fuzz::feed(Bytes input)
{
    if (input.empty())
        return;
    const Bytes rest = input.subspan(1);
    if (input[0] % 2 == 0) {
        for (const fax::ExitListEntry& entry : fax::parseExitList(asText(rest)))
            if (!entry.tooLong && (entry.module.empty() || entry.procedure.empty()))
                std::abort();
        return;
    }
    const auto message = faxmodem::readPeerMessage(rest);
    if (!message)
        return;
    const std::vector<u8> written = faxmodem::writePeerMessage(*message);
    const auto again = faxmodem::readPeerMessage(written);
    if (!again || faxmodem::writePeerMessage(*again) != written)
        std::abort();
}
