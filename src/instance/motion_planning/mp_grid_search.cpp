// The grid's breadth-first search. Cell values grow by one per step from the start cell (1); the path
// is read back from the goal by stepping to a neighbour one less, so it only passes cells the search
// reached. The queue of cell indices is one process-wide ring whose capacity is a power of two, 4096
// at first and doubled whenever it fills.
#include "instance/motion_planning/mp_grid.h"
#include "instance/path/path.h"

#include <vector>

namespace {

class CellQueue {
  public:
    void Reset() { m_head = m_tail = m_count = 0; }
    bool Empty() const { return m_count == 0; }
    void Push(int32_t cell) {
        if (m_count == m_items.size()) Grow();
        m_items[m_tail] = cell;
        m_tail = (m_tail + 1) & (m_items.size() - 1);
        ++m_count;
    }
    int32_t Pop() {
        const int32_t cell = m_items[m_head];
        m_head = (m_head + 1) & (m_items.size() - 1);
        --m_count;
        return cell;
    }

  private:
    void Grow() {
        std::vector<int32_t> items(m_items.empty() ? 4096 : m_items.size() * 2);
        for (size_t i = 0; i < m_count; ++i)
            items[i] = m_items[(m_head + i) & (m_items.size() - 1)];
        m_items = std::move(items);
        m_head = 0;
        m_tail = m_count;
    }

    std::vector<int32_t> m_items;
    size_t m_head = 0, m_tail = 0, m_count = 0;
};

CellQueue g_Queue;

struct Step {
    int32_t dh, dv;
};

constexpr Step kLeft{-1, 0}, kRight{1, 0}, kUp{0, -1}, kDown{0, 1};

// The positive values back to 0 (the distances of a search); blocked cells stay.
void ResetDistances(CGrid& grid) {
    for (int32_t& cell : grid.cells)
        if (cell > 0) cell = 0;
}

bool Inside(const CGrid& grid, int64_t x, int64_t y) {
    return x >= grid.left && x < grid.left + int64_t{grid.columns} * grid.cellWidth && y >= grid.top &&
           y < grid.top + int64_t{grid.rows} * grid.cellHeight;
}

// Whether the search reached the goal cell.
bool Search(CGrid& grid, int32_t startH, int32_t startV, int32_t goalH, int32_t goalV, bool diagonal) {
    g_Queue.Reset();
    grid.Cell(startH, startV) = 1;
    g_Queue.Push(startH * grid.rows + startV);
    while (!g_Queue.Empty()) {
        const int32_t index = g_Queue.Pop();
        const int32_t h = index / grid.rows, v = index % grid.rows;
        if (h == goalH && v == goalV) return true;
        const int32_t next = grid.Cell(h, v) + 1;
        auto freeAt = [&](Step step) { return grid.Get(h + step.dh, v + step.dv) == 0; };
        const bool left = freeAt(kLeft), right = freeAt(kRight), up = freeAt(kUp), down = freeAt(kDown);
        auto visit = [&](int32_t dh, int32_t dv) {
            grid.Cell(h + dh, v + dv) = next;
            g_Queue.Push((h + dh) * grid.rows + v + dv);
        };
        if (left) visit(-1, 0);
        if (right) visit(1, 0);
        if (up) visit(0, -1);
        if (down) visit(0, 1);
        if (!diagonal) continue;
        const Step corners[4] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
        const bool opened[4] = {down && left, up && left, down && right, up && right};
        for (int i = 0; i < 4; ++i)
            if (opened[i] && freeAt(corners[i])) visit(corners[i].dh, corners[i].dv);
    }
    return false;
}

} // namespace

bool CGrid::FindPath(CPath* path, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                     bool diagonal) {
    if (path == nullptr || !Inside(*this, xStart, yStart) || !Inside(*this, xGoal, yGoal)) return false;
    const int32_t startH = (xStart - int64_t{left}) / cellWidth,
                  startV = (yStart - int64_t{top}) / cellHeight;
    const int32_t goalH = (xGoal - int64_t{left}) / cellWidth, goalV = (yGoal - int64_t{top}) / cellHeight;
    if (Cell(startH, startV) != 0 || Cell(goalH, goalV) != 0) return false;
    // The distances go whatever happens, a refusal of memory on the way included.
    struct DistancesReset {
        CGrid& grid;
        ~DistancesReset() { ResetDistances(grid); }
    } reset{*this};
    if (!Search(*this, startH, startV, goalH, goalV, diagonal)) return false;
    // Gathered from the goal back, then reversed into the path, which is sampled once.
    std::vector<PathPoint> points = {{static_cast<float>(xGoal), static_cast<float>(yGoal), 100}};
    const Step walk[8] = {kLeft, kRight, kUp, kDown, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    const int32_t tries = diagonal ? 8 : 4;
    int32_t h = goalH, v = goalV;
    while (Cell(h, v) > 1) {
        const int32_t wanted = Cell(h, v) - 1;
        int i = 0;
        while (i < tries && Get(h + walk[i].dh, v + walk[i].dv) != wanted)
            ++i;
        if (i == tries) break;
        h += walk[i].dh;
        v += walk[i].dv;
        if (h == startH && v == startV) break;
        const float centreX = static_cast<float>(left + int64_t{h} * cellWidth + cellWidth / 2);
        const float centreY = static_cast<float>(top + int64_t{v} * cellHeight + cellHeight / 2);
        points.push_back({centreX, centreY, 100});
    }
    points.push_back({static_cast<float>(xStart), static_cast<float>(yStart), 100});
    // Made and sampled aside, then swapped in: a refusal leaves the path its own points.
    CPath planned;
    planned.kind = 0;
    planned.closed = false;
    planned.points.assign(points.rbegin(), points.rend());
    planned.ComputeInternal();
    path->kind = 0;
    path->closed = false;
    path->points.swap(planned.points);
    path->samples.swap(planned.samples);
    path->length = planned.length;
    return true;
}
