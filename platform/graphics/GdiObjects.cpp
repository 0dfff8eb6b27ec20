#include "platform/graphics/GdiObjects.h"

#include <map>
#include <mutex>

namespace {

struct TGdiTable {
    std::mutex Lock;
    std::map<HGDIOBJ, TGdiObject> Objects;
    std::uintptr_t Next = 16;
};

TGdiTable& Table()
{
    static TGdiTable table;
    return table;
}

} // namespace

std::uintptr_t NewHandleNumber()
{
    TGdiTable& table = Table();
    std::lock_guard guard(table.Lock);
    return table.Next++;
}

HGDIOBJ AddGdiObject(const TGdiObject& object)
{
    TGdiTable& table = Table();
    std::lock_guard guard(table.Lock);
    const HGDIOBJ handle = table.Next++;
    table.Objects.emplace(handle, object);
    return handle;
}

std::optional<TGdiObject> FindGdiObject(HGDIOBJ handle)
{
    TGdiTable& table = Table();
    std::lock_guard guard(table.Lock);
    const auto found = table.Objects.find(handle);
    if (found == table.Objects.end())
        return std::nullopt;
    return found->second;
}

bool RemoveGdiObject(HGDIOBJ handle)
{
    TGdiTable& table = Table();
    std::lock_guard guard(table.Lock);
    const auto found = table.Objects.find(handle);
    if (found == table.Objects.end() || found->second.Permanent)
        return false;
    table.Objects.erase(found);
    return true;
}
