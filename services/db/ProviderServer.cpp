#include "services/db/ProviderServer.h"

#include "platform/rtl/SysUtils.h"

namespace {

AnsiString NameOf(const Variant& value)
{
    return value.IsEmpty() || value.IsNull() ? AnsiString() : value.AsString();
}

Integer IntegerArg(TDispParams& params, Integer index, Integer fallback)
{
    return params.IsMissing(index) ? fallback : params[index].AsInteger();
}

} // namespace

TDbProvider& TProviderServer::AddProvider(const AnsiString& name, std::unique_ptr<TDbProvider> provider)
{
    TDbProvider& added = *provider;
    for (auto& [known, existing] : m_providers)
        if (AnsiSameText(known, name)) {
            existing = std::move(provider);
            return added;
        }
    m_providers.emplace_back(name, std::move(provider));
    return added;
}

TDbProvider* TProviderServer::FindProvider(std::string_view name) const
{
    for (const auto& [known, provider] : m_providers)
        if (AnsiSameText(known, AnsiString(name)))
            return provider.get();
    return nullptr;
}

TDbProvider& TProviderServer::Provider(std::string_view name) const
{
    if (TDbProvider* provider = FindProvider(name))
        return *provider;
    throw EDatabaseError("Provider not exported: " + AnsiString(name));
}

std::vector<AnsiString> TProviderServer::ProviderNames() const
{
    std::vector<AnsiString> names;
    for (const auto& entry : m_providers)
        names.push_back(entry.first);
    return names;
}

void TProviderServer::ReleaseCursors()
{
    for (auto& entry : m_providers)
        entry.second->ReleaseCursor();
}

Variant TProviderServer::AS_GetRecords(TDispParams& params)
{
    TDbProvider& provider = Provider(NameOf(params[0]));
    const Integer options = IntegerArg(params, 3, 0);
    if (options & grDataRequest) {
        // The request goes first, as AS_DataRequest would have sent it; a refused one opens nothing.
        const Variant carried = params.Count() > 6 ? params[6] : Variant();
        if (!VarIsArray(carried) || VarArrayDimCount(carried) != 1 ||
            VarArrayHighBound(carried, 1) != VarArrayLowBound(carried, 1))
            throw EDatabaseError("An open with a data request carries it in OwnerData, alone in an array");
        const Variant reply = provider.DataRequest(carried[VarArrayLowBound(carried, 1)]);
        if (params.IsByRef(6))
            params.Ref(6) = VarArrayOf({reply, Variant(true)});
    }
    Integer recsOut = 0;
    const Variant packet = provider.GetRecords(IntegerArg(params, 1, -1), options, recsOut);
    if (!params.IsMissing(2))
        params.Ref(2) = recsOut;
    return packet;
}

Variant TProviderServer::AS_ApplyUpdates(TDispParams& params)
{
    TDbProvider& provider = Provider(NameOf(params[0]));
    ReleaseCursors();
    Integer errorCount = 0;
    const Variant answer = provider.ApplyUpdates(params[1], IntegerArg(params, 2, 0), errorCount);
    if (!params.IsMissing(3))
        params.Ref(3) = errorCount;
    return answer;
}

Variant TProviderServer::AS_DataRequest(const Variant& providerName, const Variant& data)
{
    return Provider(NameOf(providerName)).DataRequest(data);
}

Variant TProviderServer::AS_GetParams(TDispParams& params)
{
    Provider(NameOf(params[0]));
    return VarArrayCreate({0, -1}, varVariant);
}

Variant TProviderServer::AS_GetProviderNames()
{
    const std::vector<AnsiString> names = ProviderNames();
    std::vector<Variant> items(names.begin(), names.end());
    return VarArrayOf(std::span<const Variant>(items));
}

const TDispatchTable& TProviderServer::DispatchTable() const
{
    static const TDispatchTable table = TDispatchTableOf<TProviderServer>(&TAutoObject::DispatchTable())
                                            .Method("AS_GetRecords", &TProviderServer::AS_GetRecords)
                                            .Method("AS_ApplyUpdates", &TProviderServer::AS_ApplyUpdates)
                                            .Method("AS_DataRequest", &TProviderServer::AS_DataRequest)
                                            .Method("AS_GetParams", &TProviderServer::AS_GetParams)
                                            .Method("AS_GetProviderNames", &TProviderServer::AS_GetProviderNames);
    return table;
}
