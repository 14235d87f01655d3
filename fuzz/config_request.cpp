// A configuration request that is accepted must fit a block again. The input is repeated to a block's size.
#include "base/utility/config/request.h"
#include "fuzz/target.h"

#include <cstdlib>

void lumaris::fuzz::feed(Bytes input)
{
    if (input.empty())
        return;
    std::vector<u8> block(config::kRequestSize);
    // From the end, where the numbers are.
    for (size_t at = 0; at < block.size(); ++at)
        block[block.size() - 1 - at] = input[at % input.size()];

    config::Request request;
    if (config::decodeRequest(block, request) && !config::encodeRequest(request))
        std::abort();
}
