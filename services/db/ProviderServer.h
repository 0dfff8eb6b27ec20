// The application server's half of client datasets: an automation object holding named providers and answering
// the calls a client dataset makes on its server (AS_GetRecords, AS_ApplyUpdates, AS_DataRequest, AS_GetParams,
// AS_GetProviderNames; an open may carry a data request, grDataRequest). An application server object derives
// from it, adds its providers and its own members:
//
//   const TDispatchTable& TAppServer::DispatchTable() const
//   {
//       static const TDispatchTable table =
//           TDispatchTableOf<TAppServer>(&TProviderServer::DispatchTable()).Method("Connect", &TAppServer::Connect);
//       return table;
//   }
#pragma once

#include "platform/com/AutoObject.h"
#include "services/db/Provider.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class TProviderServer : public TAutoObject {
public:
    // Names match without regard to case; adding a name again replaces its provider.
    TDbProvider& AddProvider(const AnsiString& name, std::unique_ptr<TDbProvider> provider);
    TDbProvider* FindProvider(std::string_view name) const;
    // EDatabaseError "Provider not exported: NAME" for a name not added.
    TDbProvider& Provider(std::string_view name) const;
    std::vector<AnsiString> ProviderNames() const;
    // Frees the providers: a server whose own member holds their connection calls it in its destructor.
    void ReleaseProviders() { m_providers.clear(); }
    // Every provider lets go of its open's query (TDbProvider::ReleaseCursor): called before the providers'
    // connections write.
    void ReleaseCursors();

    // (ProviderName, Count, var RecsOut, Options, CommandText, var Params, var OwnerData) -> packet
    Variant AS_GetRecords(TDispParams& params);
    // (ProviderName, Delta, MaxErrors, var ErrorCount, var OwnerData) -> the answer for reconciling
    Variant AS_ApplyUpdates(TDispParams& params);
    Variant AS_DataRequest(const Variant& providerName, const Variant& data);
    // (ProviderName, var OwnerData) -> the provider's parameters: none here, an empty array
    Variant AS_GetParams(TDispParams& params);
    Variant AS_GetProviderNames();

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    std::vector<std::pair<AnsiString, std::unique_ptr<TDbProvider>>> m_providers;
};
