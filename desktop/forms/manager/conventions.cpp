// The national conventions of the audits: separators, date order and clock from SH_National, and the
// character classes built from the installation's letters, digits and extra characters. They are read
// when the first form of the process opens and dropped when its last one closes.
#include "desktop/common/error_log.h"
#include "desktop/forms/manager/form_manager.h"
#include "desktop/forms/manager/ids.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/text.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/scope.h"

namespace lumaris::fm {
namespace {

using profile::Name;

struct Loaded {
    std::mutex lock;
    std::shared_ptr<const Conventions> conventions;
};

Loaded& loaded()
{
    static const kernel::Immortal<Loaded> state;
    return *state;
}

struct CharacterData {
    int bytesPerCharacter = 1;
    std::string letters;
    std::string digits;
    std::string extras;
};

/// The counts say how much of each text counts, in characters.
std::optional<CharacterData> readCharacterData(const ErrorLog& log)
{
    CharacterData data;
    const std::array counts{Name::BytesPerCharacter, Name::LetterCount, Name::DigitCount, Name::ExtraCount};
    std::array<u16, counts.size()> numbers{};
    for (size_t item = 0; item < counts.size(); ++item) {
        const auto number = profile::readNumber(Name::Characters, counts[item], log.chain());
        if (!number) {
            log.failure(static_cast<u16>(2 * item + 3), called::kLibProfileReadNum);
            return std::nullopt;
        }
        numbers[item] = *number;
    }
    data.bytesPerCharacter = numbers[0] == 2 ? 2 : 1;
    ErrorLog classLog{fn::kBuildClass, log.chain()};
    classLog.returning(kClassTooLong);
    const auto text = [&](Name key, u16 count, u16 sequence) -> std::optional<std::string> {
        auto value = profile::read(Name::Characters, key, log.chain());
        if (!value) {
            classLog.failure(sequence, called::kLibProfileReadById);
            return std::nullopt;
        }
        value->resize(std::min(value->size(), static_cast<size_t>(count) * data.bytesPerCharacter));
        return value;
    };
    auto letters = text(Name::Letters, numbers[1], 1);
    auto digits = text(Name::Digits, numbers[2], 2);
    auto extras = text(Name::Extras, numbers[3], 7);
    if (!letters || !digits || !extras)
        return std::nullopt;
    data.letters = std::move(*letters);
    data.digits = std::move(*digits);
    data.extras = std::move(*extras);
    return data;
}

bool fits(const std::string& text, size_t room)
{
    return text.size() <= room;
}

} // namespace

std::shared_ptr<const Conventions> loadConventions(ErrorChain* chain)
{
    const ErrorLog log{fn::kLoadNational, chain};
    auto conventions = std::make_shared<Conventions>();
    LibQueryNationalSettings(conventions->national);
    conventions->currentYear = kernel::localTime().year;
    conventions->manyWildcard = loadString(shared::kManyCharactersWildcard);
    conventions->oneWildcard = loadString(shared::kOneCharacterWildcard);

    const ErrorLog readLog{fn::kReadCharacters, log.chain()};
    const auto data = readCharacterData(readLog);
    if (!data) {
        log.failure(1, {fn::kReadCharacters, kClassTooLong});
        return nullptr;
    }
    const NationalSettings& n = conventions->national;
    CharacterClasses& classes = conventions->classes;
    classes.bytesPerCharacter = data->bytesPerCharacter;
    classes.alphanumeric = data->letters + data->digits;
    classes.extended = classes.alphanumeric + data->extras;
    classes.alphabetic = data->letters;
    classes.integer = data->digits + n.thousandsSeparator + "+-";
    classes.real = data->digits + n.decimalSeparator + n.thousandsSeparator + "+-";
    classes.digits = data->digits;

    // Character data that do not fit a class are an installation's mistake; refuse them whole.
    const std::array<std::pair<const std::string*, u16>, 6> built{{{&classes.alphanumeric, 2},
                                                                   {&classes.extended, 7},
                                                                   {&classes.alphabetic, 3},
                                                                   {&classes.integer, 4},
                                                                   {&classes.real, 5},
                                                                   {&classes.digits, 6}}};
    for (const auto& [text, sequence] : built) {
        const size_t room = text == &classes.real ? kClassRoom + classes.bytesPerCharacter : kClassRoom;
        if (!fits(*text, room)) {
            log.failure(sequence, {fn::kBuildClass, kClassTooLong});
            return nullptr;
        }
    }
    return conventions;
}

std::shared_ptr<const Conventions> currentConventions(ErrorChain* chain)
{
    {
        const std::scoped_lock lock{loaded().lock};
        if (loaded().conventions)
            return loaded().conventions;
    }
    return loadConventions(chain);
}

bool installConventions(ErrorChain* chain)
{
    auto conventions = loadConventions(chain);
    if (!conventions)
        return false;
    const std::scoped_lock lock{loaded().lock};
    loaded().conventions = std::move(conventions);
    return true;
}

void freeConventions()
{
    const std::scoped_lock lock{loaded().lock};
    loaded().conventions.reset();
}

} // namespace lumaris::fm
