// RTree: a two-dimensional R-tree of rectangles, each holding one datum (a pointer), with
// insertion by least area enlargement, the quadratic split and removal with re-insertion of the
// entries of nodes that fall below the minimum fill.
//
// A node has up to MaxNodes branches (at least MinNodes except the root) and a level: 0 for leaves,
// rising towards the root. Nodes come from a pool of blocks of BlockSize nodes; a freed node goes on
// a free list that allocation takes from first, and blocks are returned only when the tree is
// destroyed. Rectangles overlap when they share a point: touching edges count. Not thread-safe.
//
// Rectangles whose area overflows (or is NaN) are split like any other: an entry none of the area
// comparisons prefers goes to the smaller group.
//
// A block the heap refuses ends in the out-of-memory report, then std::bad_alloc (or whatever the
// report's handler raises). Insert and Remove take every node they may need before they change
// anything, so a failed one leaves the tree as it was.
#pragma once

#include "base/memory/memory_manager.h"

#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

template <typename DataType, typename ElemType, typename ElemTypeReal, int MaxNodes, int MinNodes>
class RTree {
    static_assert(std::is_pointer_v<DataType>, "a branch holds a child node or a pointer datum");
    static_assert(MinNodes >= 1 && MinNodes * 2 <= MaxNodes, "the split needs room for two groups");

  public:
    struct Rect {
        ElemType min[2];
        ElemType max[2];
    };

    struct Node;
    struct Branch {
        Rect rect;
        void* ptr; // the child node (inner nodes) or the datum (leaves)
    };
    struct Node {
        int32_t count;
        int32_t level;
        Branch branch[MaxNodes];
        bool IsLeaf() const { return level == 0; }
        Node* Child(int index) const { return static_cast<Node*>(branch[index].ptr); }
        DataType Data(int index) const { return static_cast<DataType>(branch[index].ptr); }
    };

    explicit RTree(int32_t blockSize = 1024) : m_blockSize(blockSize > 0 ? blockSize : 1) {
        m_root = NewNode(0);
    }
    ~RTree() {
        for (Node* block : m_blocks)
            MemoryManager_Free(block);
    }
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    const Node* Root() const { return m_root; }
    // The cover of every entry (all zero for an empty tree).
    Rect RootCover() const { return NodeCover(m_root); }

    void Insert(const ElemType min[2], const ElemType max[2], DataType data) {
        Branch branch{{{min[0], min[1]}, {max[0], max[1]}}, data};
        Reserve(InsertNodes());
        InsertRect(branch, 0);
    }

    // Takes out one entry of data found under the rectangle. True when none was found.
    bool Remove(const ElemType min[2], const ElemType max[2], DataType data) {
        const Rect rect{{min[0], min[1]}, {max[0], max[1]}};
        m_reinsert.clear();
        // At most one node per level is cut out, each re-inserting fewer than MinNodes entries; the list
        // of cut-out nodes is sized up front too.
        m_reinsert.reserve(static_cast<size_t>(m_root->level) + 1);
        Reserve((m_root->level + 1) * MinNodes * InsertNodes());
        if (RemoveRect(rect, data, m_root)) return true;
        // Entries of the nodes cut out go back in at their own level.
        for (size_t i = 0; i < m_reinsert.size(); ++i) {
            Node* node = m_reinsert[i];
            for (int b = 0; b < node->count; ++b)
                InsertRect(node->branch[b], node->level);
            FreeNode(node);
        }
        if (m_root->count == 1 && !m_root->IsLeaf()) {
            Node* child = m_root->Child(0);
            FreeNode(m_root);
            m_root = child;
        }
        return false;
    }

    // Visits every entry whose rectangle overlaps the query, counting each; visit(data) answering false
    // stops the search, which then answers false.
    template <typename Visit>
    bool SearchNode(const Node* node, const Rect& rect, int32_t& count, Visit&& visit) const {
        if (!node->IsLeaf()) {
            for (int i = 0; i < node->count; ++i)
                if (Overlap(rect, node->branch[i].rect) && !SearchNode(node->Child(i), rect, count, visit))
                    return false;
            return true;
        }
        for (int i = 0; i < node->count; ++i) {
            if (!Overlap(rect, node->branch[i].rect)) continue;
            ++count;
            if (!visit(node->Data(i))) return false;
        }
        return true;
    }

    template <typename Visit>
    int32_t Search(const ElemType min[2], const ElemType max[2], Visit&& visit) const {
        const Rect rect{{min[0], min[1]}, {max[0], max[1]}};
        int32_t count = 0;
        SearchNode(m_root, rect, count, visit);
        return count;
    }

    static bool Overlap(const Rect& a, const Rect& b) {
        return a.min[0] <= b.max[0] && b.min[0] <= a.max[0] && a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
    }

  private:
    // The branches of a node being split, with the state of the partition.
    struct SplitState {
        Branch branch[MaxNodes + 1];
        int8_t group[MaxNodes + 1];
        int32_t count[2];
        Rect cover[2];
        ElemTypeReal area[2];
        Rect coverAll;
        ElemTypeReal coverAllArea;
    };

    static ElemTypeReal Area(const Rect& r) {
        return static_cast<ElemTypeReal>(r.max[0] - r.min[0]) *
               static_cast<ElemTypeReal>(r.max[1] - r.min[1]);
    }
    static Rect Combine(const Rect& a, const Rect& b) {
        Rect r;
        r.min[0] = a.min[0] < b.min[0] ? a.min[0] : b.min[0];
        r.min[1] = a.min[1] < b.min[1] ? a.min[1] : b.min[1];
        r.max[0] = a.max[0] > b.max[0] ? a.max[0] : b.max[0];
        r.max[1] = a.max[1] > b.max[1] ? a.max[1] : b.max[1];
        return r;
    }
    static Rect NodeCover(const Node* node) {
        if (node->count == 0) return Rect{};
        Rect cover = node->branch[0].rect;
        for (int i = 1; i < node->count; ++i)
            cover = Combine(cover, node->branch[i].rect);
        return cover;
    }

    // The nodes one insertion may take: a split on every level and a new root, with the root's
    // level at most one higher after a removal's re-insertions.
    int32_t InsertNodes() const { return m_root ? m_root->level + 3 : 1; }

    // Adds blocks until the free list holds at least count nodes.
    void Reserve(int32_t count) {
        while (m_freeCount < count) {
            m_blocks.reserve(m_blocks.size() + 1);
            auto* block = static_cast<Node*>(MemoryManager_Alloc(
                sizeof(Node) * static_cast<size_t>(m_blockSize), __FILE__, __LINE__, false));
            if (!block) throw std::bad_alloc();
            m_blocks.push_back(block);
            for (int32_t i = m_blockSize - 1; i >= 0; --i)
                FreeNode(&block[i]);
        }
    }

    Node* NewNode(int32_t level) {
        Reserve(1);
        Node* node = m_free;
        m_free = *reinterpret_cast<Node**>(node);
        --m_freeCount;
        node->count = 0;
        node->level = level;
        return node;
    }
    void FreeNode(Node* node) {
        *reinterpret_cast<Node**>(node) = m_free;
        m_free = node;
        ++m_freeCount;
    }

    // The branch whose rectangle grows least to take rect; the smaller one on a tie, the first when
    // still tied.
    static int PickBranch(const Rect& rect, const Node* node) {
        int best = 0;
        ElemTypeReal bestGrowth = 0, bestArea = 0;
        for (int i = 0; i < node->count; ++i) {
            const Rect& current = node->branch[i].rect;
            const ElemTypeReal area = Area(current);
            const ElemTypeReal growth = Area(Combine(rect, current)) - area;
            if (i == 0 || growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
                best = i;
                bestGrowth = growth;
                bestArea = area;
            }
        }
        return best;
    }

    // Adds the branch to the node; a full node splits and *split receives the new sibling.
    bool AddBranch(const Branch& branch, Node* node, Node** split) {
        if (node->count < MaxNodes) {
            node->branch[node->count++] = branch;
            return false;
        }
        SplitNode(node, branch, split);
        return true;
    }

    // Inserts the branch at the given level below node; true when node split (*split the sibling).
    bool InsertRec(const Branch& branch, Node* node, Node** split, int32_t level) {
        if (node->level > level) {
            const int index = PickBranch(branch.rect, node);
            Node* other = nullptr;
            if (!InsertRec(branch, node->Child(index), &other, level)) {
                node->branch[index].rect = Combine(branch.rect, node->branch[index].rect);
                return false;
            }
            node->branch[index].rect = NodeCover(node->Child(index));
            return AddBranch(Branch{NodeCover(other), other}, node, split);
        }
        return AddBranch(branch, node, split);
    }

    void InsertRect(const Branch& branch, int32_t level) {
        Node* split = nullptr;
        if (!InsertRec(branch, m_root, &split, level)) return;
        Node* root = NewNode(m_root->level + 1);
        root->branch[0] = Branch{NodeCover(m_root), m_root};
        root->branch[1] = Branch{NodeCover(split), split};
        root->count = 2;
        m_root = root;
    }

    void Classify(SplitState& s, int index, int group) {
        s.group[index] = static_cast<int8_t>(group);
        s.cover[group] =
            s.count[group] == 0 ? s.branch[index].rect : Combine(s.branch[index].rect, s.cover[group]);
        s.area[group] = Area(s.cover[group]);
        ++s.count[group];
    }

    // The quadratic split: the most wasteful pair seeds the two groups; then the entry with the
    // strongest preference joins the group that grows less, until a group must take the rest.
    void SplitNode(Node* node, const Branch& extra, Node** split) {
        constexpr int total = MaxNodes + 1;
        SplitState& s = m_split;
        for (int i = 0; i < MaxNodes; ++i)
            s.branch[i] = node->branch[i];
        s.branch[MaxNodes] = extra;
        s.coverAll = s.branch[0].rect;
        for (int i = 1; i < total; ++i)
            s.coverAll = Combine(s.coverAll, s.branch[i].rect);
        s.coverAllArea = Area(s.coverAll);
        s.count[0] = s.count[1] = 0;
        s.area[0] = s.area[1] = 0;
        for (int i = 0; i < total; ++i)
            s.group[i] = -1;

        ElemTypeReal areas[total];
        for (int i = 0; i < total; ++i)
            areas[i] = Area(s.branch[i].rect);
        ElemTypeReal worst = -s.coverAllArea - 1;
        int seed0 = 0, seed1 = 1;
        for (int a = 0; a < total - 1; ++a) {
            for (int b = a + 1; b < total; ++b) {
                const ElemTypeReal waste =
                    Area(Combine(s.branch[a].rect, s.branch[b].rect)) - areas[a] - areas[b];
                if (waste > worst) {
                    worst = waste;
                    seed0 = a;
                    seed1 = b;
                }
            }
        }
        Classify(s, seed0, 0);
        Classify(s, seed1, 1);

        while (s.count[0] + s.count[1] < total && s.count[0] < total - MinNodes &&
               s.count[1] < total - MinNodes) {
            ElemTypeReal biggestDiff = -1;
            int chosen = -1, betterGroup = 0;
            for (int i = 0; i < total; ++i) {
                if (s.group[i] >= 0) continue;
                const ElemTypeReal growth0 = Area(Combine(s.branch[i].rect, s.cover[0])) - s.area[0];
                const ElemTypeReal growth1 = Area(Combine(s.branch[i].rect, s.cover[1])) - s.area[1];
                ElemTypeReal diff = growth1 - growth0;
                int group = 0;
                if (diff < 0) {
                    group = 1;
                    diff = -diff;
                }
                if (diff > biggestDiff) {
                    biggestDiff = diff;
                    chosen = i;
                    betterGroup = group;
                } else if (diff == biggestDiff && s.count[group] < s.count[betterGroup]) {
                    chosen = i;
                    betterGroup = group;
                }
            }
            // Rectangles of no finite area make every difference NaN: the first unplaced entry then goes to
            // the smaller group.
            if (chosen < 0) {
                chosen = 0;
                while (s.group[chosen] >= 0)
                    ++chosen;
                betterGroup = s.count[1] < s.count[0] ? 1 : 0;
            }
            Classify(s, chosen, betterGroup);
        }
        if (s.count[0] + s.count[1] < total) {
            const int rest = s.count[0] >= total - MinNodes ? 1 : 0;
            for (int i = 0; i < total; ++i)
                if (s.group[i] < 0) Classify(s, i, rest);
        }

        Node* sibling = NewNode(node->level);
        node->count = 0;
        for (int i = 0; i < total; ++i) {
            Node* target = s.group[i] == 0 ? node : sibling;
            target->branch[target->count++] = s.branch[i];
        }
        *split = sibling;
    }

    static void DisconnectBranch(Node* node, int index) {
        node->branch[index] = node->branch[node->count - 1];
        --node->count;
    }

    // True when data was not found below node.
    bool RemoveRect(const Rect& rect, DataType data, Node* node) {
        if (node->IsLeaf()) {
            for (int i = 0; i < node->count; ++i) {
                if (node->Data(i) == data) {
                    DisconnectBranch(node, i);
                    return false;
                }
            }
            return true;
        }
        for (int i = 0; i < node->count; ++i) {
            if (!Overlap(rect, node->branch[i].rect)) continue;
            Node* child = node->Child(i);
            if (RemoveRect(rect, data, child)) continue;
            if (child->count >= MinNodes) {
                node->branch[i].rect = NodeCover(child);
            } else {
                m_reinsert.push_back(child);
                DisconnectBranch(node, i);
            }
            return false;
        }
        return true;
    }

    Node* m_root = nullptr;
    Node* m_free = nullptr;
    int32_t m_freeCount = 0;
    std::vector<Node*> m_blocks;
    std::vector<Node*> m_reinsert;
    SplitState m_split;
    int32_t m_blockSize;
};
