// Reading the structured fields of a stored document, which may be damaged or no document at all.
// Each routine logs and stores its failure through the frame that it is given.
#pragma once

#include "access/handler/stored_object.h"
#include "outside/imaging/structured_field.h"
#include "platform/kernel/bytes.h"

namespace lumaris::access {

using modca::FieldId;
using modca::Introducer;
using modca::kIntroducerSize;

/// BadDocument if the object ends before the buffer is full.
Code readFieldBytes(Call& call, StoredObject& object, u64 offset, MutableBytes buffer);

/// Judges nothing but that there are eight bytes.
Code readIntroducerAt(Call& call, StoredObject& object, u64 offset, Introducer& introducer);

/// A triplet is its length, its identifier and at least one byte more.
constexpr bool isTripletLength(u8 length)
{
    return length >= 3 && length < 255;
}

/// The interchange set of the handler with a trailer, and that of the handler with an index.
inline constexpr u16 kPlainInterchangeSet = 0x0900;
inline constexpr u16 kIndexedInterchangeSet = 0x0C00;

} // namespace lumaris::access
