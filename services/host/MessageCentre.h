// The launcher's message centre, as the host keeps it: a hidden top-level window of the class
// "VKT_Tarvenor_MainMenu" that takes the document links modules hand it by WM_COPYDATA (the link text, zero-
// terminated, in the record's data). Each link is kept and written to the host's log as
//   MessageCentre from=<sender window> link="<text>"
#pragma once

#include "platform/rtl/System.h"
#include "platform/ui/WinUser.h"

#include <vector>

class THostServices;

inline constexpr const char* MessageCentreClass = "VKT_Tarvenor_MainMenu";

class TMessageCentre {
public:
    explicit TMessageCentre(THostServices& Services);
    ~TMessageCentre();
    TMessageCentre(const TMessageCentre&) = delete;
    TMessageCentre& operator=(const TMessageCentre&) = delete;

    HWND Window() const { return m_window; }
    // The links taken, oldest first.
    const std::vector<AnsiString>& Links() const { return m_links; }

private:
    void Receive(TMessage& Message);

    THostServices& m_services;
    HWND m_window = 0;
    std::vector<AnsiString> m_links;
};
