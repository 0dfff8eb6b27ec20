/*
 * Paints the tabs of a page control, or leaves the whole job to an assigned handler.
 */
#include "controls/ExtPage.h"

#include "platform/rtl/TypInfo.h"

TExtPageControl::TExtPageControl(TComponent* owner) : TPageControl(owner)
{
    // The control calls DrawTab only while it is owner-drawn.
    OwnerDraw = true;
}

void TExtPageControl::DrawTab(Integer tabIndex, const TRect& rect, bool active)
{
    if (OnDrawTab) {
        OnDrawTab(this, tabIndex, rect, active);
        return;
    }
    TCanvas* canvas = Canvas();
    TRect tab = rect;
    TFontStyles style = canvas->Font()->Style();
    if (active) {
        // Pulls the fill in by 2 pixels on each side: 0 to 80 becomes 2 to 78.
        InflateRect(tab, -2, -2);
        canvas->Font()->SetColor(clCaptionText);
        style.Include(fsBold);
        canvas->Brush()->SetColor(clActiveCaption);
    } else {
        canvas->Font()->SetColor(clInactiveCaptionText);
        style.Exclude(fsBold);
        canvas->Brush()->SetColor(clInactiveCaption);
    }
    canvas->Font()->SetStyle(style);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(tab);
    // Done after the fill, so only the centred caption moves, one pixel down.
    if (!active)
        tab.Top += 2;
    // Tabs count only the pages whose tab shows, so a hidden tab shifts the captions after it.
    const TTabSheet* page = TabPage(tabIndex);
    if (!page)
        return;
    // A clear brush keeps the text from painting its own background.
    canvas->Brush()->SetStyle(bsClear);
    canvas->DrawText(page->Caption(), tab, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    canvas->Brush()->SetStyle(bsSolid);
}

PUBLISHED(TExtPageControl, TPageControl)
{
}
