// The rows a cursor walks: the rows of one list of a store that pass the cursor's filter, in the cursor's order
// (its sort keys, then the rows' places in the list).
//
// A view hears of every change of its store's rows before the change is made: a changed or removed row leaves
// the view at once, found by binary search while its values are still those it was filed by, and changed and
// added rows are filed again at the next Update. So a post, an insert or a delete costs the same at a hundred rows
// and at a million, and a row's position is found in logarithmic time.
#pragma once

#include "platform/data/DSBase.h"

#include <functional>
#include <unordered_set>
#include <vector>

// A field of an order: its slot, its kind, its direction and whether its letters compare without case.
struct TDSSortKey {
    Integer Slot;
    TDSKind Kind;
    bool Descending;
    bool CaseInsensitive;
};

// A sequence of rows kept in blocks, so that a row is read by position, filed and taken out in logarithmic time.
class TDSRowSequence {
public:
    size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    TDSRow* At(size_t index) const
    {
        // A read next to the last one stays in its block: found here, without a call.
        const size_t last = m_lastBlock;
        if (last < m_blocks.size() && index >= m_starts[last] && index - m_starts[last] < m_blocks[last].size())
            return m_blocks[last][index - m_starts[last]];
        return AtAnyBlock(index);
    }
    void Assign(const std::vector<TDSRow*>& rows);
    void Clear();
    void Insert(size_t index, TDSRow* row);
    void Erase(size_t index);
    // The first position whose row does not come before: before(row) holds for a leading part of the sequence.
    size_t PartitionPoint(const std::function<bool(const TDSRow&)>& before) const;
    // Calls visit(position, row) for the rows from position on, until it answers false.
    void Walk(size_t from, const std::function<bool(size_t, TDSRow*)>& visit) const;

private:
    TDSRow* AtAnyBlock(size_t index) const;
    // Locates a position: its block and the place in it.
    size_t BlockOf(size_t index) const;
    void Renumber(size_t fromBlock);

    std::vector<std::vector<TDSRow*>> m_blocks;
    std::vector<size_t> m_starts;  // position of each block's first row
    size_t m_size = 0;
    mutable size_t m_lastBlock = 0;  // sequential reads stay in one block
};

class TDSView final : public TDSRowObserver {
public:
    // Whether a row passes the cursor's filter; it may run the user's filter handlers.
    using TIncludes = std::function<bool(TDSRow&)>;

    TDSView() = default;
    TDSView(const TDSView&) = delete;
    TDSView& operator=(const TDSView&) = delete;
    ~TDSView();

    // Shows the rows of list (the rows below parent at listIndex, or the top rows when parent is null) that
    // includes accepts, ordered by keys, and follows the store's changes from now on.
    void Build(TDSStore& store, TDSRow* parent, Integer listIndex, const TDSRowList* list,
               std::vector<TDSSortKey> keys, const TIncludes& includes);
    // Shows nothing and follows no store.
    void Clear();
    // Built and in step with the store, but for the rows waiting to be filed again.
    bool Valid() const { return m_valid; }
    void Invalidate();
    // Rows changed or added since the last Update.
    bool Pending() const { return !m_pending.empty(); }
    // Files the rows changed or added since; a throwing filter leaves the view to be built again.
    void Update(const TIncludes& includes);

    size_t Size() const { return m_rows.Size(); }
    bool Empty() const { return m_rows.Empty(); }
    TDSRow* At(size_t index) const { return m_rows.At(index); }
    // Position of a row of the view; -1 when the view does not show it.
    Integer IndexOf(const TDSRow& row) const;
    const std::vector<TDSSortKey>& Keys() const { return m_keys; }
    // Order of two records by the first keyCount keys.
    int CompareKeys(const TDSRecord& a, const TDSRecord& b, size_t keyCount) const;
    size_t PartitionPoint(const std::function<bool(const TDSRow&)>& before) const
    {
        return m_rows.PartitionPoint(before);
    }
    void Walk(size_t from, const std::function<bool(size_t, TDSRow*)>& visit) const { m_rows.Walk(from, visit); }
    // Changes with every change of the rows shown or their order.
    std::uint64_t Stamp() const { return m_stamp; }

private:
    void RowAdded(TDSRow& row) override;
    void RowChanging(TDSRow& row) override;
    void RowRemoving(TDSRow& row) override;
    void RowsReset() override;
    void StoreGone() override;

    // The row belongs to the list shown.
    bool Tracks(const TDSRow& row) const { return m_valid && row.Parent == m_parent && row.ListIndex == m_listIndex; }
    bool Before(const TDSRow& a, const TDSRow& b) const;
    // Takes the row out of the view when it is shown there.
    void Take(const TDSRow& row);
    void AddPending(TDSRow& row);
    void Listen(TDSStore* store);

    TDSRowSequence m_rows;
    std::vector<TDSSortKey> m_keys;
    std::unordered_set<TDSRow*> m_pending;
    TDSStore* m_store = nullptr;
    TDSRow* m_parent = nullptr;
    Integer m_listIndex = 0;
    bool m_valid = false;
    std::uint64_t m_stamp = 0;
};
