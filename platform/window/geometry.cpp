/*
 * Keeps an area as non-empty rectangles that never overlap: adding cuts the newcomer's area out of
 * the stored ones before appending it whole, and queries simply walk the list.
 */
#include "platform/window/geometry.h"

namespace lumaris::win {

Region::Region(std::initializer_list<Rect> rects)
{
    for (const Rect& rect : rects)
        add(rect);
}

void Region::add(const Rect& rect)
{
    if (rect.empty())
        return;
    subtract(rect);
    rects_.push_back(rect);
}

void Region::subtract(const Rect& rect)
{
    std::vector<Rect> rest;
    for (const Rect& old : rects_) {
        const Rect hole = old.intersected(rect);
        if (hole.empty()) {
            rest.push_back(old);
            continue;
        }
        // The strips above and below the hole take the full width, those beside it only the hole's
        // height, so no two overlap. Cutting a 2 by 2 hole at (4, 4) out of 10 by 10 at the origin
        // leaves 10x4, 10x4, 4x2 and 4x2.
        for (const Rect& piece : {Rect::fromEdges(old.x, hole.top(), old.right(), old.top()),
                                  Rect::fromEdges(old.x, old.y, old.right(), hole.y),
                                  Rect::fromEdges(old.x, hole.y, hole.x, hole.top()),
                                  Rect::fromEdges(hole.right(), hole.y, old.right(), hole.top())}) {
            if (!piece.empty())
                rest.push_back(piece);
        }
    }
    rects_ = std::move(rest);
}

bool Region::contains(Point point) const
{
    return std::any_of(rects_.begin(), rects_.end(),
                       [point](const Rect& rect) { return rect.contains(point); });
}

Rect Region::bounds() const
{
    Rect all;
    for (const Rect& rect : rects_)
        all = all.united(rect);
    return all;
}

} // namespace lumaris::win
