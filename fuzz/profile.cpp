// Whatever parses as a profile must come out the same after it has been written and read again.
#include "fuzz/target.h"
#include "platform/kernel/internal/profile_text.h"

#include <cstdlib>

void lumaris::fuzz::feed(Bytes input)
{
    const auto contents = kernel::parseProfile(asText(input));
    if (!contents)
        return;
    const auto again = kernel::parseProfile(kernel::formatProfile(*contents));
    if (!again || again->sections.size() != contents->sections.size())
        std::abort();
    for (const kernel::ProfileSection& section : contents->sections)
        for (const kernel::ProfileEntry& entry : section.entries)
            if (kernel::findNamed(kernel::findNamed(again->sections, section.name)->entries, entry.name)
                    ->value != entry.value)
                std::abort();
}
