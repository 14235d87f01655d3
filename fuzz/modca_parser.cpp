// The document parser: whatever a stream is, it must come to the same in one piece as in small ones.
#include "fuzz/target.h"
#include "pages/document/tests/streams.h"

#include <cstdlib>
#include <tuple>

namespace lumaris::fuzz {
namespace {

auto outcomeOf(Bytes stream, size_t pieceSize)
{
    const env::OwnedObject document = test::newDocument();
    const EnvErrorValue result = test::parseInPieces(document.get(), asText(stream), pieceSize);
    u16 interchangeSet = 0;
    env::send(document.get(), DOCMSG_GETINTERCHANGESET, &interchangeSet);
    return std::tuple{result, interchangeSet, test::contentsOf(document.get()),
                      test::contentsOf(document.get(), DOCMSG_GETOVERLAYLIST)};
}

} // namespace

void feed(Bytes input)
{
    constexpr size_t kLargestSmallPiece = 23;
    if (outcomeOf(input, SIZE_MAX) != outcomeOf(input, 1 + input.size() % kLargestSmallPiece))
        std::abort();
}

} // namespace lumaris::fuzz
