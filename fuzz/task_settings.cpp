// The groupware tasks' settings file: whatever the text, a value that is kept fits its field and is one
// word, and a value too long for its field is named rather than cut.
#include "fuzz/target.h"
#include "interchange/groupware/frame.h"

#include <cstdlib>

void lumaris::fuzz::feed(Bytes input)
{
    using namespace interchange::tasks;
    const SettingsReading reading = parseSettings(asText(input));
    const Settings& s = reading.settings;
    const std::pair<const std::string*, size_t> fields[] = {
        {&s.exportDirectory, 120},     {&s.exportMailbox, 132},        {&s.importDirectory, 120},
        {&s.importSaveDirectory, 120}, {&s.importDefaultDatabase, 31},
    };
    for (const auto& [value, field] : fields)
        if (value->size() > field || value->find_first_of(" \t\r\n\v\f") != std::string::npos)
            std::abort();
}
