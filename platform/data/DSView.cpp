#include "platform/data/DSView.h"

#include <algorithm>

namespace {

// Blocks split when they grow past this, and a block that shrinks below a quarter of it joins a neighbour.
constexpr size_t kBlockSize = 512;

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TDSRowSequence

size_t TDSRowSequence::BlockOf(size_t index) const
{
    const size_t last = m_lastBlock;
    if (last < m_blocks.size() && index >= m_starts[last] && index - m_starts[last] < m_blocks[last].size())
        return last;
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    m_lastBlock = static_cast<size_t>(it - m_starts.begin()) - 1;
    return m_lastBlock;
}

TDSRow* TDSRowSequence::AtAnyBlock(size_t index) const
{
    if (index >= m_size)
        return nullptr;
    const size_t block = BlockOf(index);
    return m_blocks[block][index - m_starts[block]];
}

void TDSRowSequence::Clear()
{
    m_blocks.clear();
    m_starts.clear();
    m_size = 0;
    m_lastBlock = 0;
}

void TDSRowSequence::Assign(const std::vector<TDSRow*>& rows)
{
    Clear();
    for (size_t i = 0; i < rows.size(); i += kBlockSize / 2) {
        const size_t end = std::min(rows.size(), i + kBlockSize / 2);
        m_blocks.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.begin() + static_cast<std::ptrdiff_t>(end));
        m_starts.push_back(i);
    }
    m_size = rows.size();
}

void TDSRowSequence::Renumber(size_t fromBlock)
{
    size_t start = fromBlock > 0 ? m_starts[fromBlock - 1] + m_blocks[fromBlock - 1].size() : 0;
    for (size_t b = fromBlock; b < m_blocks.size(); ++b) {
        m_starts[b] = start;
        start += m_blocks[b].size();
    }
}

void TDSRowSequence::Insert(size_t index, TDSRow* row)
{
    index = std::min(index, m_size);
    if (m_blocks.empty()) {
        m_blocks.emplace_back(1, row);
        m_starts.push_back(0);
        m_size = 1;
        return;
    }
    // The end of the sequence belongs to the last block.
    const size_t block = index == m_size ? m_blocks.size() - 1 : BlockOf(index);
    auto& rows = m_blocks[block];
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(index - m_starts[block]), row);
    ++m_size;
    if (rows.size() > kBlockSize) {
        std::vector<TDSRow*> upper(rows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2), rows.end());
        rows.resize(rows.size() / 2);
        m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(upper));
        m_starts.insert(m_starts.begin() + static_cast<std::ptrdiff_t>(block) + 1, 0);
    }
    Renumber(block + 1);
}

void TDSRowSequence::Erase(size_t index)
{
    if (index >= m_size)
        return;
    size_t block = BlockOf(index);
    auto& rows = m_blocks[block];
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index - m_starts[block]));
    --m_size;
    if (rows.empty()) {
        m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(block));
        m_starts.erase(m_starts.begin() + static_cast<std::ptrdiff_t>(block));
    } else if (rows.size() < kBlockSize / 4 && block + 1 < m_blocks.size() &&
               rows.size() + m_blocks[block + 1].size() <= kBlockSize) {
        rows.insert(rows.end(), m_blocks[block + 1].begin(), m_blocks[block + 1].end());
        m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(block) + 1);
        m_starts.erase(m_starts.begin() + static_cast<std::ptrdiff_t>(block) + 1);
    }
    m_lastBlock = 0;
    if (block < m_blocks.size())
        Renumber(block);
}

size_t TDSRowSequence::PartitionPoint(const std::function<bool(const TDSRow&)>& before) const
{
    // The first block whose last row does not come before, then the place in it.
    size_t low = 0, high = m_blocks.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (before(*m_blocks[middle].back()))
            low = middle + 1;
        else
            high = middle;
    }
    if (low == m_blocks.size())
        return m_size;
    const auto& rows = m_blocks[low];
    const auto it = std::partition_point(rows.begin(), rows.end(), [&](const TDSRow* row) { return before(*row); });
    return m_starts[low] + static_cast<size_t>(it - rows.begin());
}

void TDSRowSequence::Walk(size_t from, const std::function<bool(size_t, TDSRow*)>& visit) const
{
    if (from >= m_size)
        return;
    size_t position = from;
    for (size_t block = BlockOf(from); block < m_blocks.size(); ++block) {
        const auto& rows = m_blocks[block];
        for (size_t i = position - m_starts[block]; i < rows.size(); ++i, ++position)
            if (!visit(position, rows[i]))
                return;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TDSView

TDSView::~TDSView()
{
    Listen(nullptr);
}

void TDSView::Listen(TDSStore* store)
{
    if (store == m_store)
        return;
    if (m_store)
        m_store->RemoveObserver(this);
    m_store = store;
    if (m_store)
        m_store->AddObserver(this);
}

int TDSView::CompareKeys(const TDSRecord& a, const TDSRecord& b, size_t keyCount) const
{
    keyCount = std::min(keyCount, m_keys.size());
    for (size_t i = 0; i < keyCount; ++i) {
        const TDSSortKey& key = m_keys[i];
        const int order = TDSRecord::Compare(a, b, key.Slot, key.Kind, key.CaseInsensitive);
        if (order != 0)
            return key.Descending ? -order : order;
    }
    return 0;
}

bool TDSView::Before(const TDSRow& a, const TDSRow& b) const
{
    const int order = CompareKeys(a.Data, b.Data, m_keys.size());
    return order != 0 ? order < 0 : a.Order < b.Order;
}

void TDSView::Build(TDSStore& store, TDSRow* parent, Integer listIndex, const TDSRowList* list,
                    std::vector<TDSSortKey> keys, const TIncludes& includes)
{
    Clear();
    Listen(&store);
    m_keys = std::move(keys);
    m_parent = parent;
    m_listIndex = listIndex;
    std::vector<TDSRow*> rows;
    if (list) {
        rows.reserve(list->size());
        for (const auto& row : *list)
            if (includes(*row))
                rows.push_back(row.get());
    }
    // The list is in Order already: only a sort order needs sorting.
    if (!m_keys.empty())
        std::sort(rows.begin(), rows.end(), [this](const TDSRow* a, const TDSRow* b) { return Before(*a, *b); });
    m_rows.Assign(rows);
    m_valid = true;
    ++m_stamp;
}

void TDSView::Clear()
{
    Invalidate();
    Listen(nullptr);
}

void TDSView::Invalidate()
{
    if (m_valid || !m_rows.Empty())
        ++m_stamp;
    m_valid = false;
    m_rows.Clear();
    m_pending.clear();
    m_parent = nullptr;
    m_listIndex = 0;
}

Integer TDSView::IndexOf(const TDSRow& row) const
{
    if (!Tracks(row))
        return -1;
    const size_t at = m_rows.PartitionPoint([&](const TDSRow& shown) { return Before(shown, row); });
    return m_rows.At(at) == &row ? static_cast<Integer>(at) : -1;
}

void TDSView::Take(const TDSRow& row)
{
    const Integer at = IndexOf(row);
    if (at < 0)
        return;
    m_rows.Erase(static_cast<size_t>(at));
    ++m_stamp;
}

void TDSView::AddPending(TDSRow& row)
{
    m_pending.insert(&row);
    // Beyond a point, building afresh costs less than filing each row.
    if (m_pending.size() > std::max<size_t>(256, m_rows.Size() / 8))
        Invalidate();
}

void TDSView::Update(const TIncludes& includes)
{
    if (!m_valid || m_pending.empty())
        return;
    std::vector<TDSRow*> rows(m_pending.begin(), m_pending.end());
    m_pending.clear();
    ++m_stamp;
    // In the view's order: the filter sees them as the cursor will, and rows that come after every row shown
    // (a fetched packet's, appended ones) go to the end without a search.
    std::sort(rows.begin(), rows.end(), [this](const TDSRow* a, const TDSRow* b) { return Before(*a, *b); });
    try {
        for (TDSRow* row : rows) {
            if (!includes(*row))
                continue;
            const size_t size = m_rows.Size();
            const bool last = size == 0 || Before(*m_rows.At(size - 1), *row);
            const size_t at =
                last ? size : m_rows.PartitionPoint([&](const TDSRow& shown) { return Before(shown, *row); });
            m_rows.Insert(at, row);
        }
    } catch (...) {
        Invalidate();
        throw;
    }
}

void TDSView::RowAdded(TDSRow& row)
{
    if (Tracks(row))
        AddPending(row);
}

void TDSView::RowChanging(TDSRow& row)
{
    if (!Tracks(row) || m_pending.count(&row))
        return;
    Take(row);
    AddPending(row);
}

void TDSView::RowRemoving(TDSRow& row)
{
    if (!m_valid)
        return;
    // The rows below a row go with it: a view of them has nothing left to show.
    for (const TDSRow* up = m_parent; up; up = up->Parent)
        if (up == &row) {
            Invalidate();
            return;
        }
    if (!Tracks(row))
        return;
    if (!m_pending.erase(&row))
        Take(row);
}

void TDSView::RowsReset()
{
    Invalidate();
}

void TDSView::StoreGone()
{
    Invalidate();
    m_store = nullptr;
}
