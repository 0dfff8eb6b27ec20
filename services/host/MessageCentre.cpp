#include "services/host/MessageCentre.h"

#include "services/host/HostServices.h"
#include "services/host/VariantText.h"

#include "platform/ui/Messages.h"

#include <cstring>

namespace {

constexpr DWORD kMaxLink = 1 << 20;

} // namespace

TMessageCentre::TMessageCentre(THostServices& Services) : m_services(Services)
{
    m_window = CreateWindowEx(0, MessageCentreClass, "", 0, 0, 0, 0, 0, 0,
                              TWndMethod([this](TMessage& message) { Receive(message); }));
}

TMessageCentre::~TMessageCentre()
{
    if (m_window)
        DestroyWindow(m_window);
}

// Only a record with zero-terminated text within its size is a link; anything else is answered 0.
void TMessageCentre::Receive(TMessage& Message)
{
    Message.Result = 0;
    if (Message.Msg != WM_COPYDATA || Message.LParam == 0)
        return;
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
    if (!record->lpData || record->cbData == 0 || record->cbData > kMaxLink)
        return;
    const char* data = static_cast<const char*>(record->lpData);
    const void* end = std::memchr(data, '\0', record->cbData);
    if (!end)
        return;
    const AnsiString link(data, static_cast<const char*>(end) - data);
    m_links.push_back(link);
    m_services.Log("MessageCentre from=" + IntToStr(Int64(Message.WParam)) + " link=" + DescribeVariant(Variant(link)));
    Message.Result = 1;
}
