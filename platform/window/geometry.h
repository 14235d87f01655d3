// Points, sizes, rectangles and regions. Plain values, usable from any thread.
//
// The unit is the device-independent pixel. The origin is the LOWER left corner and y grows upwards.
#pragma once

#include "platform/kernel/types.h"

#include <algorithm>
#include <vector>

namespace lumaris::win {

struct Point {
    int x = 0;
    int y = 0;

    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr bool operator==(Point, Point) = default;
};

struct Size {
    int width = 0;
    int height = 0;

    friend constexpr bool operator==(Size, Size) = default;
};

/// Holds its left and bottom edges, but not its right and top ones.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    static constexpr Rect at(Point origin, Size size)
    {
        return {origin.x, origin.y, size.width, size.height};
    }
    // Edges that cross give a negative width or height instead of an error; intersected() relies
    // on this to notice that two rectangles are apart.
    static constexpr Rect fromEdges(int left, int bottom, int right, int top)
    {
        return {left, bottom, right - left, top - bottom};
    }

    constexpr int left() const { return x; }
    constexpr int bottom() const { return y; }
    constexpr int right() const { return x + width; }
    constexpr int top() const { return y + height; }
    constexpr Point origin() const { return {x, y}; }
    // Halves are cut off towards zero: a width of 5 from x = 0 has its middle at 2.
    constexpr Point center() const { return {x + width / 2, y + height / 2}; }
    constexpr Size size() const { return {width, height}; }
    // Negative sizes count as empty too, since fromEdges() and inset() can produce them.
    constexpr bool empty() const { return width <= 0 || height <= 0; }

    // Of two rectangles that share an edge, only one holds a point on it: with x = 0 and width 10,
    // 9 is inside and 10 belongs to the neighbour.
    constexpr bool contains(Point p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < top(); }
    constexpr bool contains(const Rect& r) const
    {
        return r.x >= x && r.y >= y && r.right() <= right() && r.top() <= top();
    }
    constexpr bool intersects(const Rect& r) const { return !intersected(r).empty(); }
    constexpr Rect moved(Point by) const { return {x + by.x, y + by.y, width, height}; }
    // Takes the margin off both sides, so a width of 4 with dx = 3 becomes -2, which is empty().
    // Negative margins enlarge.
    constexpr Rect inset(int dx, int dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }

    constexpr Rect intersected(const Rect& r) const
    {
        const Rect common = fromEdges(std::max(x, r.x), std::max(y, r.y), std::min(right(), r.right()),
                                      std::min(top(), r.top()));
        // Every empty result becomes the same Rect{}, so callers never see a negative size or a
        // leftover position.
        return common.empty() ? Rect{} : common;
    }

    /// The smallest rectangle that holds both.
    constexpr Rect united(const Rect& r) const
    {
        // An empty rectangle adds nothing, wherever it lies. Otherwise Region::bounds(), which
        // starts from Rect{}, would always stretch to the origin.
        if (empty() || r.empty())
            return empty() ? r : *this;
        return fromEdges(std::min(x, r.x), std::min(y, r.y), std::max(right(), r.right()),
                         std::max(top(), r.top()));
    }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

/// A union of rectangles.
class Region {
public:
    Region() = default;
    Region(std::initializer_list<Rect> rects);

    void add(const Rect& rect);
    void subtract(const Rect& rect);

    bool empty() const { return rects_.empty(); }
    bool contains(Point point) const;
    Rect bounds() const;
    /// The rectangles do not overlap.
    const std::vector<Rect>& rects() const { return rects_; }

private:
    // Holds no empty rectangle and no two that overlap; add() and subtract() keep it so, and
    // empty() depends on the first.
    std::vector<Rect> rects_;
};

} // namespace lumaris::win
