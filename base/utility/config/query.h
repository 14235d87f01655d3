// The two places where a configuration call finds its answer: this machine's profiles and the global
// server. Internal to QORNUTL; any thread may call. All of them log through the worker's frame and
// leave their code in it.
#pragma once

#include "base/utility/call.h"
#include "base/utility/config/request.h"

namespace lumaris::config {

/// A call's own arguments.
struct Query {
    Operation operation = Operation::Read;
    u16 location = 0;
    const char* application = nullptr;
    const char* key = nullptr;
    const char* defaultText = nullptr;
    MutableBytes buffer = {};        ///< of a read
    std::optional<Bytes> value = {}; ///< of a write; none deletes
};

/// A read or a size query. `ulValue` is the number of bytes.
Code lookUpLocally(Call& call, const Query& query);
Code writeLocally(Call& call, const Query& query);

/// Whether this is a workstation other than the global server. Decided once in a process.
bool usesGlobalServer();

Code askServer(Call& call, const Query& query);

constexpr bool isNotFound(Code code)
{
    return code == Code::KeyNotFound || code == Code::ApplicationNotFound;
}

} // namespace lumaris::config
