#include "codeddata/input/terminal.h"

#include "platform/kernel/bytes.h"
#include "platform/kernel/module.h"
#include "platform/kernel/scope.h"

#include <array>

namespace lumaris::coded::input {
namespace {

constexpr std::string_view kEmulatorModule = "KLDTQHAP";
constexpr std::string_view kEmulatorEntry = "HLLAPI";

using namespace terminal;

/// Bound once a process; a module that is missing then stays missing for it.
Entry* entry()
{
    static Entry* const bound = []() -> Entry* {
        static const kernel::Immortal<std::optional<kernel::Module>> module{
            []() -> std::optional<kernel::Module> {
                if (auto loaded = kernel::Module::load(kEmulatorModule))
                    return *loaded;
                return std::nullopt;
            }()};
        if (!*module)
            return nullptr;
        const auto found = (*module)->entry<Entry>(std::string{kEmulatorEntry});
        return found ? *found : nullptr;
    }();
    return bound;
}

/// `code` goes in as the call's position, where a function takes one.
u16 call(u16 function, char* data, u16& length, u16 code = 0)
{
    Entry* const hllapi = entry();
    if (!hllapi)
        return kUnbound;
    hllapi(&function, data, &length, &code);
    return code;
}

} // namespace

u16 connectPresentationSpace(char session)
{
    char letter = session;
    u16 length = 1;
    return call(kConnect, &letter, length);
}

u16 disconnectPresentationSpace()
{
    u16 length = 0;
    return call(kDisconnect, nullptr, length);
}

u16 copyToString(u16 position, std::string& text)
{
    u16 length = static_cast<u16>(text.size());
    return call(kCopyToString, text.data(), length, position);
}

u16 setSessionParameters(std::string_view parameters)
{
    std::string text{parameters};
    u16 length = static_cast<u16>(text.size());
    return call(kSetParameters, text.data(), length);
}

u16 querySessions(std::span<u8> entries, u16& count)
{
    u16 length = static_cast<u16>(entries.size());
    const u16 code = call(kQuerySessions, reinterpret_cast<char*>(entries.data()), length);
    count = length;
    return code;
}

u16 querySessionStatus(char session, u16& rows, u16& columns)
{
    constexpr size_t kRowsAt = 11;
    constexpr size_t kColumnsAt = 13;
    std::array<char, kStatusAnswerSize> answer{};
    answer[0] = session;
    u16 length = static_cast<u16>(answer.size());
    const u16 code = call(kQueryStatus, answer.data(), length);
    ByteReader reader{asBytes({answer.data(), answer.size()})};
    reader.seek(kRowsAt);
    rows = reader.readU16();
    reader.seek(kColumnsAt);
    columns = reader.readU16();
    return code;
}

} // namespace lumaris::coded::input
