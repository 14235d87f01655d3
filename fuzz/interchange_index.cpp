// The readers of list and index files: whatever the text, an index file read whole holds as many
// attributes as it announced, and what goes on one line has no line end.
#include "fuzz/target.h"
#include "interchange/stream/tags.h"
#include "interchange/stream/text_files.h"

#include <cstdlib>

void lumaris::fuzz::feed(Bytes input)
{
    using namespace interchange;
    const std::string_view text = asText(input);
    for (const ListEntry& entry : parseList(text))
        if (entry.indexFile.find('-') != std::string::npos || entry.indexFile.find('\n') != std::string::npos)
            std::abort();

    const IndexFile index = parseIndexFile(text);
    if (index.isComplete && index.unit.attributes.size() < index.attributeCount)
        std::abort();
    if (index.unit.note && index.unit.note->size() > kLongestNote)
        std::abort();
    for (const Attribute& attribute : index.unit.attributes)
        if (oneLine(attribute.value).find_first_of("\r\n") != std::string::npos)
            std::abort();
}
