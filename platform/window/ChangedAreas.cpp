#include "platform/window/ChangedAreas.h"

#include <algorithm>
#include <cstdint>

namespace {

RECT Union(const RECT& a, const RECT& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool MeetOrTouch(const RECT& a, const RECT& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

void Add(std::vector<RECT>& areas, RECT r, const RECT& bounds)
{
    r = IntersectRect(r, bounds);
    if (IsRectEmpty(r))
        return;
    // Boxes that meet become one, until none meets another: a ball step gives one box, a
    // pointer move one per paddle.
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = areas.begin(); it != areas.end(); ++it)
            if (MeetOrTouch(*it, r)) {
                r = Union(*it, r);
                areas.erase(it);
                merged = true;
                break;
            }
    }
    areas.push_back(r);
}

}  // namespace

std::vector<RECT> ChangedAreas(const DrawList& before, const DrawList& after, const RECT& bounds)
{
    std::vector<RECT> areas;
    if (before.size() == after.size()) {
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!(before[i] == after[i])) {
                Add(areas, CommandReach(before[i]), bounds);
                Add(areas, CommandReach(after[i]), bounds);
            }
        return areas;
    }
    // A shown or hidden element: the commands outside the longest common subsequence changed; a
    // pixel that none of them reaches is painted by the same commands in the same order.
    const std::size_t n = before.size(), m = after.size();
    if (n * m > 65536)
        return {bounds};
    std::vector<std::vector<std::uint16_t>> common(n + 1, std::vector<std::uint16_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] =
                before[i] == after[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && before[i] == after[j]) {
            ++i;
            ++j;
        } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
            Add(areas, CommandReach(before[i++]), bounds);
        } else {
            Add(areas, CommandReach(after[j++]), bounds);
        }
    }
    return areas;
}

RECT CommandReach(const DrawCommand& command)
{
    return command.kind == DrawCommand::Kind::FillRect ? IntersectRect(command.rect, command.clip) : command.clip;
}
