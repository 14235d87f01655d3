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

/// A function whose data is a text that the emulator only reads.
u16 callWithText(u16 function, std::string_view text, u16 code = 0)
{
    std::string copy{text};
    u16 length = static_cast<u16>(copy.size());
    return call(function, copy.data(), length, code);
}

/// A function whose data is the letter of a session.
u16 callWithSession(u16 function, char session)
{
    return callWithText(function, std::string_view{&session, 1});
}

/// A function that takes nothing and gives nothing but its code.
u16 callPlain(u16 function)
{
    u16 length = 0;
    return call(function, nullptr, length);
}

/// A function that answers in the length, into which `length` goes first. `answer` gets what came
/// back there when the call succeeded, else 0.
u16 callForLength(u16 function, std::string_view text, u16 length, u16 code, u16& answer)
{
    std::string copy{text};
    const u16 result = call(function, copy.empty() ? nullptr : copy.data(), length, code);
    answer = result == kOk ? length : 0;
    return result;
}

u16 callWithBuffer(u16 function, std::span<char> buffer, u16 code = 0)
{
    u16 length = static_cast<u16>(buffer.size());
    return call(function, buffer.data(), length, code);
}

/// Function 99: the session and the mode go in the data, a position or a row in the length and a
/// column in the code. The answer comes back in the code, a row in the length.
u16 convert(char session, char mode, u16& length, u16& code)
{
    if (!entry())
        return kUnbound;
    std::array<char, 4> data{session, mode, ' ', ' '};
    const u16 answer = call(kHllapiConvertPosition, data.data(), length, code);
    code = answer;
    if (answer == 0)
        return kFailed;
    return answer <= kLastConvertedPosition ? u16{kOk} : answer;
}

} // namespace

u16 connectPresentationSpace(char session)
{
    return callWithSession(kConnect, session);
}

u16 disconnectPresentationSpace()
{
    return callPlain(kDisconnect);
}

u16 copyToString(u16 position, std::string& text)
{
    u16 length = static_cast<u16>(text.size());
    return call(kCopyToString, text.data(), length, position);
}

u16 setSessionParameters(std::string_view parameters)
{
    return callWithText(kSetParameters, parameters);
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

u16 sendKey(std::string_view keys)
{
    return callWithText(kHllapiSendKey, keys);
}

u16 wait()
{
    return callPlain(kHllapiWait);
}

u16 copyPresentationSpace(std::span<char> buffer)
{
    return callWithBuffer(kHllapiCopyPresentationSpace, buffer);
}

u16 queryCursorLocation(u16& position)
{
    return callForLength(kHllapiQueryCursor, {}, 0, 0, position);
}

u16 copyOperatorInformationArea(std::span<char, kOperatorAreaSize> buffer)
{
    return callWithBuffer(kHllapiCopyOperatorArea, buffer);
}

u16 queryFieldAttribute(u16 position, u16& attribute)
{
    return callForLength(kHllapiQueryFieldAttribute, {}, 0, position, attribute);
}

u16 pause(u16 time)
{
    return call(kHllapiPause, nullptr, time);
}

u16 resetSystem()
{
    return callPlain(kHllapiResetSystem);
}

u16 startHostNotification(std::string_view request)
{
    return callWithText(kHllapiStartHostNotification, request);
}

u16 queryHostUpdate(char session)
{
    return callWithSession(kHllapiQueryHostUpdate, session);
}

u16 stopHostNotification(char session)
{
    return callWithSession(kHllapiStopHostNotification, session);
}

u16 findFieldPosition(std::string_view what, u16 position, u16& result)
{
    return callForLength(kHllapiFindFieldPosition, what, static_cast<u16>(what.size()), position, result);
}

u16 findFieldLength(std::string_view what, u16 position, u16& result)
{
    return callForLength(kHllapiFindFieldLength, what, static_cast<u16>(what.size()), position, result);
}

u16 copyStringToField(std::string_view text, u16 position)
{
    return callWithText(kHllapiCopyStringToField, text, position);
}

u16 copyFieldToString(std::span<char> buffer, u16 position)
{
    return callWithBuffer(kHllapiCopyFieldToString, buffer, position);
}

u16 setCursor(u16 position)
{
    u16 length = 0;
    return call(kHllapiSetCursor, nullptr, length, position);
}

u16 convertPositionToRowColumn(char session, u16 position, u16& row, u16& column)
{
    u16 length = position;
    u16 code = 0;
    const u16 answer = convert(session, 'P', length, code);
    row = answer == kOk ? length : 0;
    column = answer == kOk ? code : 0;
    return answer;
}

u16 convertRowColumnToPosition(char session, u16 row, u16 column, u16& position)
{
    u16 length = row;
    u16 code = column;
    const u16 answer = convert(session, 'R', length, code);
    position = answer == kOk ? code : 0;
    return answer;
}

u16 connectWindowServices(char session)
{
    return callWithSession(kHllapiConnectWindowServices, session);
}

u16 disconnectWindowServices(char session)
{
    return callWithSession(kHllapiDisconnectWindowServices, session);
}

u16 queryWindowStatus(std::span<char> buffer)
{
    return callWithBuffer(kHllapiQueryWindowStatus, buffer);
}

} // namespace lumaris::coded::input
