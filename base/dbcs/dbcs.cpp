/*
 * Handles NUL-terminated texts character by character, so that searches, comparisons, fills and
 * copies keep both bytes of a pair together. The searches step through findCharacter, while work
 * by position or count follows a RoleTracker, which must start at a character's first byte because
 * a second byte can have the value of a letter or a lead byte. Both rest on dbcs::isLeadByte,
 * whose table NLSInit fills. MXSTRNCPY and MXSTRNSET examine the older text before writing, to see
 * whether they would split one of its pairs.
 */
#include "base/dbcs/dbcs.h"

#include "base/dbcs/lead_bytes.h"

#include <algorithm>
#include <cstring>

namespace lumaris {
namespace {

constexpr char kBlank = ' ';
constexpr size_t kNoLimit = std::string_view::npos;

/// The bytes of the character that begins at `at`: none at the end of the text, which a lead byte
/// without its partner also marks.
std::string_view characterAt(const char* at)
{
    // The second byte is read only after a lead byte. A NUL is never one, because the table leaves
    // bytes below 0x80 unset, so the read stays within the text.
    if (dbcs::isLeadByte(at[0]))
        return {at, at[1] == '\0' ? 0U : 2U};
    return {at, at[0] == '\0' ? 0U : 1U};
}

/// A `usChar` argument as bytes.
class Character {
public:
    // 0x8241 becomes 0x82 and 0x41. If 0x82 is a lead byte, bytes() gives both; otherwise the high
    // half is ignored and 0x41 stands alone.
    explicit Character(u16 usChar) : bytes_{static_cast<char>(usChar >> 8), static_cast<char>(usChar)} {}

    std::string_view bytes() const
    {
        const std::string_view both{bytes_, 2};
        return dbcs::isLeadByte(bytes_[0]) ? both : both.substr(1);
    }

    bool isNul() const { return bytes().front() == '\0'; }

private:
    char bytes_[2];
};

/// The start of the first character that `matches`, or the place where the characters end.
template <typename Predicate>
char* findCharacter(const char* text, Predicate matches)
{
    std::string_view character = characterAt(text);
    while (!character.empty() && !matches(character))
        character = characterAt(character.data() + character.size());
    return const_cast<char*>(character.data());
}

char* nullAtEnd(char* at)
{
    return characterAt(at).empty() ? nullptr : at;
}

char* findEqual(const char* text, std::string_view wanted)
{
    return nullAtEnd(findCharacter(text, [&](std::string_view character) { return character == wanted; }));
}

char* terminator(const char* text)
{
    return const_cast<char*>(text) + std::strlen(text);
}

char* findInSet(const char* text, const char* set, bool member)
{
    // Stops at the first character whose presence in the set equals `member`. Without one it gives
    // the place where the characters end, not null, and the span counts rely on that.
    return findCharacter(
        text, [&](std::string_view character) { return (findEqual(set, character) != nullptr) == member; });
}

/// Follows a text byte by byte and tells each byte's role.
class RoleTracker {
public:
    ByteRole next(char byte)
    {
        // The byte after a lead byte is Second whatever its value, so 0x82 0x82 0x42 comes out as
        // First, Second, Single.
        if (last_ == ByteRole::First)
            last_ = ByteRole::Second;
        else
            last_ = dbcs::isLeadByte(byte) ? ByteRole::First : ByteRole::Single;
        return last_;
    }

private:
    ByteRole last_ = ByteRole::Single;
};

/// Reads no byte beyond `index` or the end of the text.
ByteRole roleAt(const char* text, size_t index)
{
    RoleTracker tracker;
    ByteRole role = ByteRole::Single;
    for (size_t at = 0; at <= index; ++at) {
        if (text[at] == '\0')
            return ByteRole::Single;
        role = tracker.next(text[at]);
    }
    return role;
}

char toLower(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

char toUpper(char byte)
{
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

char* changeCase(char* text, char (*change)(char))
{
    RoleTracker tracker;
    for (char* at = text; *at != '\0'; ++at) {
        // A second byte may equal a letter, and changing it would make the pair a different
        // character.
        if (tracker.next(*at) == ByteRole::Single)
            *at = change(*at);
    }
    return text;
}

i16 compareFolded(const char* left, const char* right, size_t limit)
{
    const auto folded = [](RoleTracker& tracker, char byte) {
        // The cast to u8 sorts bytes from 0x80 up after ASCII, even where char is signed.
        return static_cast<u8>(tracker.next(byte) == ByteRole::Single ? toLower(byte) : byte);
    };
    RoleTracker leftRoles;
    RoleTracker rightRoles;
    for (size_t at = 0; at < limit; ++at) {
        const u8 leftByte = folded(leftRoles, left[at]);
        const u8 rightByte = folded(rightRoles, right[at]);
        if (leftByte != rightByte)
            return leftByte < rightByte ? -1 : 1;
        // Two equal NULs end the comparison, which is what stops it under kNoLimit. A NUL on one
        // side only has already returned above.
        if (leftByte == 0)
            break;
    }
    return 0;
}

/// A source need not end in a NUL within its count.
std::string_view leadingBytes(const char* text, size_t limit)
{
    size_t length = 0;
    while (length < limit && text[length] != '\0')
        ++length;
    return {text, length};
}

/// How many of `length` bytes whole copies of the character can fill.
size_t fillLength(std::string_view character, size_t length)
{
    // For 5 bytes and a pair this is 5 - 1 = 4. Character::bytes() never gives an empty view, so
    // the divisor is 1 or 2.
    return length - length % character.size();
}

void fill(char* text, std::string_view character, size_t length)
{
    for (size_t at = 0; at < length; ++at)
        text[at] = character[at % character.size()];
}

} // namespace

std::string_view dbcs::cut(std::string_view text, size_t maxBytes)
{
    size_t length = 0;
    while (length < text.size()) {
        const size_t end = length + (isLeadByte(text[length]) ? 2 : 1);
        // Stops before a pair that would pass the limit, and also before a lead byte that is the
        // very last byte of the text.
        if (end > std::min(maxBytes, text.size()))
            break;
        length = end;
    }
    return text.substr(0, length);
}

u16 NLSInit(u32 /*ulReserved1*/, u32 /*ulReserved2*/)
{
    dbcs::loadLeadBytes();
    return 0;
}

char* MXSTRCHR(const char* psz, u16 usChar)
{
    const Character wanted{usChar};
    return wanted.isNul() ? terminator(psz) : findEqual(psz, wanted.bytes());
}

char* MXSTRRCHR(const char* psz, u16 usChar)
{
    const Character wanted{usChar};
    if (wanted.isNul())
        return terminator(psz);
    char* last = nullptr;
    for (const char* rest = psz; char* found = findEqual(rest, wanted.bytes());) {
        last = found;
        rest = found + wanted.bytes().size();
    }
    return last;
}

char* MXSTRSTR(const char* psz, const char* pszSub)
{
    const size_t length = std::strlen(pszSub);
    if (length == 0)
        return const_cast<char*>(psz);
    // Only starts of characters are tried, so a match cannot begin at a second byte.
    return nullAtEnd(findCharacter(psz, [&](std::string_view character) {
        return std::strncmp(character.data(), pszSub, length) == 0;
    }));
}

char* MXSTRPBRK(const char* psz, const char* pszSet)
{
    return nullAtEnd(findInSet(psz, pszSet, true));
}

u16 MXSTRSPN(const char* psz, const char* pszSet)
{
    return static_cast<u16>(findInSet(psz, pszSet, false) - psz);
}

u16 MXSTRCSPN(const char* psz, const char* pszSet)
{
    return static_cast<u16>(findInSet(psz, pszSet, true) - psz);
}

i16 MXSTRICMP(const char* psz1, const char* psz2)
{
    return compareFolded(psz1, psz2, kNoLimit);
}

i16 MXSTRNICMP(const char* psz1, const char* psz2, u16 cb)
{
    return compareFolded(psz1, psz2, cb);
}

char* MXSTRLWR(char* psz)
{
    return changeCase(psz, toLower);
}

char* MXSTRUPR(char* psz)
{
    return changeCase(psz, toUpper);
}

char* MXSTRNCAT(char* pszDest, const char* pszSrc, u16 cb)
{
    const std::string_view whole = dbcs::cut(leadingBytes(pszSrc, cb), cb);
    *std::copy(whole.begin(), whole.end(), terminator(pszDest)) = '\0';
    return pszDest;
}

char* MXSTRNCPY(char* pszDest, const char* pszSrc, u16 cb)
{
    if (cb == 0)
        return pszDest;

    // The older text is judged before it is overwritten, and never read beyond the count.
    const size_t last = cb - 1U;
    const bool olderReachesLast = leadingBytes(pszDest, cb).size() == cb;
    const ByteRole olderRole = roleAt(pszDest, last);

    const std::string_view source = leadingBytes(pszSrc, cb);
    const std::string_view whole = dbcs::cut(source, cb);
    std::memmove(pszDest, whole.data(), whole.size());

    // The count splits a pair of the source, so its last byte is still open. An older Single or
    // First byte may stay there: "wxyz" with cb 2 keeps its "x". If the older text ended sooner,
    // or the byte was a Second whose lead is now overwritten, a blank takes its place.
    if (source.size() == cb && whole.size() < cb) {
        if (!olderReachesLast || olderRole == ByteRole::Second)
            pszDest[last] = kBlank;
        return pszDest;
    }
    std::fill(pszDest + whole.size(), pszDest + cb, '\0');
    // This byte was the partner of a lead byte that has just been overwritten. It is read only
    // when the older text ran through the last counted byte, and a NUL here must stay as the
    // terminator.
    if (olderRole == ByteRole::First && pszDest[cb] != '\0')
        pszDest[cb] = kBlank;
    return pszDest;
}

char* MXSTRNSET(char* psz, u16 usChar, u16 cb)
{
    const Character character{usChar};
    const size_t length = fillLength(character.bytes(), leadingBytes(psz, cb).size());
    // Must be worked out before the fill, which overwrites the lead byte in question. `length > 0`
    // comes first because `length - 1` would wrap at 0.
    const bool splitsOlder = length > 0 && roleAt(psz, length - 1) == ByteRole::First && psz[length] != '\0';
    fill(psz, character.bytes(), length);
    if (splitsOlder)
        psz[length] = kBlank;
    return psz;
}

char* MXSTRSET(char* psz, u16 usChar)
{
    const Character character{usChar};
    const size_t whole = std::strlen(psz);
    const size_t length = fillLength(character.bytes(), whole);
    fill(psz, character.bytes(), length);
    std::fill(psz + length, psz + whole, kBlank);
    return psz;
}

char* MXSTRREV(char* psz)
{
    // Each pair is turned round first, so that turning the whole text puts it right again.
    char* end = psz;
    // The size is taken before the pair is turned, since its bytes no longer read as that
    // character afterwards. A lone lead byte at the end stops the walk and stays where it is.
    for (size_t size = 0; (size = characterAt(end).size()) != 0; end += size)
        std::reverse(end, end + size);
    std::reverse(psz, end);
    return psz;
}

ByteRole MXWHATITIS(const char* psz, u16 usIndex)
{
    return roleAt(psz, usIndex);
}

u16 MXCHRCNT(const char* psz, u16 cb)
{
    RoleTracker tracker;
    u16 count = 0;
    for (const char byte : leadingBytes(psz, cb)) {
        // A pair counts at its first byte, so one that `cb` splits is still counted.
        if (tracker.next(byte) != ByteRole::Second)
            ++count;
    }
    return count;
}

} // namespace lumaris
