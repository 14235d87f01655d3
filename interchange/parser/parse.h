// Parses an interchange stream into unit records, and hands each document's image to a store on the way.
// One thread.
#pragma once

#include "interchange/stream/stream_reader.h"
#include "interchange/stream/trace.h"
#include "interchange/stream/unit.h"

#include <optional>
#include <string>
#include <vector>

namespace lumaris::interchange {

inline constexpr const char* kDefaultSourceType = "DEFAULT TYPE";
inline constexpr const char* kUnnamedSourceId = "DEFAULT ID";

struct ParsedStream {
    /// From a Beginning record to an End record, which follows whatever was read before a failure.
    std::vector<Unit> units;
    std::vector<std::string> attributeNames; ///< numbered from 1 in reading order
    std::vector<ClassEntry> classes;         ///< likewise
    std::string sourceType = kDefaultSourceType;
    std::string sourceId = kUnnamedSourceId;
};

enum class ParseEnd : u8 {
    Complete,
    Broken,    ///< the records read before the fault are still worth writing
    Abandoned, ///< nothing is written: the stream could not be opened, or a note is past every limit
};

/// Where the images go. A document's record is made only once its image is whole.
class ImageStore {
public:
    virtual ~ImageStore() = default;
    /// Makes the next image file and answers its name; nothing when it cannot be made.
    virtual std::optional<std::string> begin() = 0;
    virtual bool write(Bytes piece) = 0;
    /// Whether the image is whole on disk; if not, it has been removed.
    virtual bool finish() = 0;
    /// Removes the image that is being made.
    virtual void discard() = 0;
};

ParseEnd parseStream(StreamReader& in, ImageStore& images, const Trace& trace, ParsedStream& parsed);

} // namespace lumaris::interchange
