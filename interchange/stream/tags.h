// The interchange stream's vocabulary: tag bytes, code points and the limits that its readers hold.
//
// The stream is a tree of tag-length-value elements. A constructed element has the indefinite length 0x80
// and ends with two zero bytes; a primitive one has a short length (below 0x80) or a long form: 0x81 and one
// byte, 0x82 and two, 0x84 and four, big-endian.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::interchange {

enum Tag : u8 {
    kTagOctets = 0x04,   ///< the image file's bytes
    kTagInteger = 0x02,  ///< a class number
    kTagSequence = 0x30, ///< a dictionary entry, the sequence of notes, one note, one value
    kTagSet = 0x31,      ///< the set of units, a set in an attribute set, values, folder contents
    kTagCodePage = 0x42,
    kTagUid = 0x44,
    kTagCodePoint = 0x4B,
    kTagCharacters = 0x4C, ///< source type, source ID, class name
    kTagDataStream = 0x60,
    kTagUnitWrapper = 0x61,
    kTagFolder = 0x65,
    kTagDocument = 0x67,
    kTagNoteSet = 0x69,
    kTagAttributeSet = 0x6A,
    kTagNumber = 0x80,     ///< level; dictionary or attribute number
    kTagValue = 0x81,      ///< attribute type, attribute value, note text
    kTagName = 0x82,       ///< dictionary name; the empty element of a unit prefix
    kTagContent = 0xA0,    ///< document content; note properties
    kTagGroup = 0xA1,      ///< source, unit prefix, single attribute group
    kTagMultiGroup = 0xA2, ///< multi-valued attribute group
    kTagAttributeDictionary = 0xA4,
    kTagClassDictionary = 0xA5, ///< also the attribute list of one class entry
};

/// What an attribute group holds, named by the code point at its head.
enum CodePoint : u8 {
    kPointCreationTime = 0x01,
    kPointCreationUser = 0x02,
    kPointClassName = 0x0B,
    kPointClassNumber = 0x0E,
    kPointOtherClassName = 0x14, ///< read like kPointClassName; no writer of ours uses it
    kPointValues = 0xC8,
};

inline constexpr u8 kIndefiniteLength = 0x80;
inline constexpr u8 kLongLength1 = 0x81;
inline constexpr u8 kLongLength2 = 0x82;
inline constexpr u8 kLongLength4 = 0x84;
inline constexpr u8 kLongestShortLength = 0x7F;
inline constexpr u8 kLevel[] = {0x01, 0x01};
inline constexpr u16 kStreamCodePage = 500;
inline constexpr u8 kAttributeType = 0x08;

/// Images of this many bytes or more carry a four-byte size, and go in pieces of this many.
inline constexpr u32 kImagePiece = 32'000;
inline constexpr size_t kLongestNote = 32'000;

/// The tables that a parser keeps for one stream, and so what a builder may write.
inline constexpr size_t kMostAttributes = 50; ///< of one unit, or of one class entry
inline constexpr size_t kMostClasses = 255;
inline constexpr size_t kMostAttributeNames = 4'096;
inline constexpr size_t kDeepestNesting = 255; ///< folders inside folders

inline constexpr const char* kSourceType = "LM/2 1.1";
inline constexpr const char* kEbcdicSourceType = "DXV 2.3";
inline constexpr const char* kDefaultSourceId = "LM2IMPEX";

} // namespace lumaris::interchange
