#include "codeddata/hotkeys/key_table.h"

#include <array>
#include <cstring>

namespace lumaris::coded {
namespace {

constexpr size_t kRows = 110;

/// The keyboard's scan codes of the letters A to Z, by their position.
constexpr std::array<u16, 26> kLetterCodes{30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr u16 kDigitOne = 2;
constexpr u16 kDigitZero = 11;
constexpr std::array<u16, 12> kFunctionCodes{59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88};

struct Modifier {
    const char* prefix;
    u8 state;
    u8 mask;
};
constexpr Modifier kCtrl{"C-", kCtrlState, kCtrlState | kAltState};
constexpr Modifier kAlt{"A-", kAltState, kAltState};
constexpr Modifier kNone{"", 0, 15};
constexpr Modifier kShift{"S-", kShiftState, kShiftState | kCtrlState | kAltState};

constexpr KeyRow row(const Modifier& modifier, std::string_view key, u16 scanCode)
{
    KeyRow made{{}, scanCode, kAnyCode, modifier.state, modifier.mask};
    size_t at = 0;
    for (const char* c = modifier.prefix; *c; ++c)
        made.name[at++] = *c;
    for (const char c : key)
        made.name[at++] = c;
    return made;
}

constexpr std::array<KeyRow, kRows> makeTable()
{
    std::array<KeyRow, kRows> table{};
    size_t at = 0;
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr std::string_view digits = "1234567890";
    for (size_t letter = 0; letter < letters.size(); ++letter)
        table[at++] = row(kCtrl, letters.substr(letter, 1), kLetterCodes[letter]);
    for (size_t letter = 0; letter < letters.size(); ++letter)
        table[at++] = row(kAlt, letters.substr(letter, 1), kLetterCodes[letter]);
    for (size_t digit = 0; digit < digits.size(); ++digit)
        table[at++] = row(kAlt, digits.substr(digit, 1),
                          digit + 1 < digits.size() ? static_cast<u16>(kDigitOne + digit) : kDigitZero);
    constexpr std::string_view functions[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                              "F7", "F8", "F9", "F10", "F11", "F12"};
    for (const Modifier& modifier : {kNone, kShift, kCtrl, kAlt})
        for (size_t key = 0; key < kFunctionCodes.size(); ++key)
            table[at++] = row(modifier, functions[key], kFunctionCodes[key]);
    return table;
}

constexpr std::array<KeyRow, kRows> kTable = makeTable();

} // namespace

std::span<const KeyRow> keyTable()
{
    return kTable;
}

int findKey(std::string_view name)
{
    for (size_t at = 0; at < kTable.size(); ++at)
        if (name == std::string_view{kTable[at].name})
            return static_cast<int>(at);
    return -1;
}

bool matches(const KeyRow& row, u16 scanCode, u16 character, u8 state)
{
    return (row.scanCode == kAnyCode || row.scanCode == scanCode) &&
           (row.character == kAnyCode || row.character == character) && (state & row.mask) == row.state;
}

} // namespace lumaris::coded
