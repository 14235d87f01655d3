// The fax control block and the document entry, as the fax facility, the line library and the user exits
// share them, and the parameter block through which an exit learns which document it is called for.
// The control block and the entry are exact bytes, since they are stored in files as they are.
#pragma once

#include "platform/kernel/types.h"

#include <cstring>
#include <string>
#include <string_view>

namespace lumaris::fax {

inline constexpr size_t kControlBlockSize = 448;
inline constexpr size_t kDocEntrySize = 82;
inline constexpr size_t kIdLength = 6;

struct FaxControlBlock {
    u8 bytes[kControlBlockSize];
};

struct FaxDocEntry {
    u8 bytes[kDocEntrySize];
};

/// A field of the control block: where it starts and the offset after its last byte.
struct Field {
    size_t offset;
    size_t end;
    size_t width() const { return end - offset; }
};

namespace fcb {
inline constexpr size_t kLineCharacter = 10;
inline constexpr Field kId{11, 29};
inline constexpr Field kDialString{29, 88};
inline constexpr size_t kWaitWord = 88;
inline constexpr size_t kExitPointer = 90; ///< a native pointer while exits run; bytes 90 to 97
inline constexpr Field kPeerStation{107, 130};
inline constexpr Field kOwnStation{130, 153};
inline constexpr size_t kStartTime = 153; ///< u32
inline constexpr size_t kPrimary = 177;
inline constexpr size_t kSecondary1 = 179;
inline constexpr size_t kSecondary2 = 181;
inline constexpr Field kTag{183, 192};
inline constexpr size_t kLastVerb = 192;
inline constexpr size_t kElapsed = 194;
inline constexpr size_t kDocumentCount = 198;
inline constexpr size_t kCurrentDocument = 200;
inline constexpr Field kFirstDocument{202, 207};
inline constexpr size_t kReceiveEncoding = 207;
inline constexpr size_t kReceiveWords[] = {215, 217, 227, 229};
inline constexpr Field kFileDirectory{359, 448};
} // namespace fcb

namespace entry {
inline constexpr Field kNumber{0, 3};
inline constexpr Field kNext{3, 6};
inline constexpr size_t kType = 6;
inline constexpr size_t kEncoding = 8;
inline constexpr size_t kWords[] = {10, 12, 14, 16};
inline constexpr Field kFileName{18, 82};
} // namespace entry

/// Document types of an entry.
inline constexpr u16 kReceivedType = 3;
inline constexpr u16 kFirstTextType = 4;
inline constexpr u16 kFirstUnsendableType = 6;

template <size_t N>
u16 wordAt(const u8 (&bytes)[N], size_t offset)
{
    return static_cast<u16>(bytes[offset] | bytes[offset + 1] << 8);
}

template <size_t N>
void setWord(u8 (&bytes)[N], size_t offset, u16 value)
{
    bytes[offset] = static_cast<u8>(value);
    bytes[offset + 1] = static_cast<u8>(value >> 8);
}

template <size_t N>
u32 longAt(const u8 (&bytes)[N], size_t offset)
{
    return wordAt(bytes, offset) | static_cast<u32>(wordAt(bytes, offset + 2)) << 16;
}

template <size_t N>
void setLong(u8 (&bytes)[N], size_t offset, u32 value)
{
    setWord(bytes, offset, static_cast<u16>(value));
    setWord(bytes, offset + 2, static_cast<u16>(value >> 16));
}

/// Up to the first NUL, and never beyond the field, which need not hold one.
template <size_t N>
std::string textAt(const u8 (&bytes)[N], Field field)
{
    const char* start = reinterpret_cast<const char*>(bytes + field.offset);
    return {start, strnlen(start, field.width())};
}

/// NUL-padded; a text as wide as the field fills it without a NUL.
template <size_t N>
void setText(u8 (&bytes)[N], Field field, std::string_view text)
{
    std::memset(bytes + field.offset, 0, field.width());
    std::memcpy(bytes + field.offset, text.data(), std::min(text.size(), field.width()));
}

/// The block whose address lies in the control block while a user exit runs.
struct ExitParameters {
    FaxDocEntry* entry = nullptr; ///< null on the closing call
    u16 continueFlag = 1;         ///< an exit that changes it gets no further document calls
    u16 closing = 0;
    u8 reserved[8]{};
};

inline ExitParameters* exitParameters(const FaxControlBlock& block)
{
    ExitParameters* parameters = nullptr;
    std::memcpy(&parameters, block.bytes + fcb::kExitPointer, sizeof parameters);
    return parameters;
}

inline void setExitParameters(FaxControlBlock& block, ExitParameters* parameters)
{
    static_assert(sizeof parameters <= fcb::kPeerStation.offset - fcb::kExitPointer);
    std::memcpy(block.bytes + fcb::kExitPointer, &parameters, sizeof parameters);
}

/// What a user exit is: it gets the control block alone.
using FaxExitProcedure = void(FaxControlBlock* block);

} // namespace lumaris::fax
