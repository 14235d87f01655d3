// Walks structured fields and their triplets in bytes that came from a file. One thread at a time uses a
// reader.
#pragma once

#include "base/environment/error.h"
#include "outside/imaging/structured_field.h"
#include "pages/page/records.h"
#include "platform/kernel/bytes.h"

#include <optional>
#include <vector>

namespace lumaris::imaging {

using modca::FieldId;
using modca::TripletId;

inline constexpr env::Module kStreamModule{"DTST"};

// Names are filled up with the blank of their code page.
inline constexpr char kNameBlank = '\x40';

struct Field {
    FieldId id{};
    u8 flags = 0;
    Bytes whole;

    Bytes data() const { return whole.subspan(modca::kIntroducerSize); }
    ByteReader reader() const { return ByteReader{data(), ByteOrder::Big}; }
    // Of a begin field or an include.
    pages::Name name() const;
};

// A lone field, or a begin field with all that follows through its end field.
struct Element {
    Field first;
    Bytes whole;
    Bytes inside; // between the begin and the end field

    // An extended or padded field needs more knowledge than this library has.
    bool is(FieldId id) const { return first.id == id && first.flags == 0; }
};

// The element at the start of `bytes`. Nothing when a field is malformed or the end field never comes.
std::optional<Element> readElement(Bytes bytes);

// The elements that make up `bytes`, all of them or nothing.
std::optional<std::vector<Element>> readElements(Bytes bytes);

struct Triplet {
    TripletId id{};
    ByteReader contents;
};

// Those in front of the first malformed one.
std::vector<Triplet> readTriplets(ByteReader in);

// The triplets of each repeating group of a map field.
std::vector<std::vector<Triplet>> readRepeatingGroups(ByteReader in);

} // namespace lumaris::imaging
