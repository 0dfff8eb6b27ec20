/*
 * Shows progress for work that blocks the message loop, so it repaints itself explicitly instead
 * of waiting for paint messages. ShowStatus sets texts and range and must come before the StepIt
 * calls, and CloseStatus ends the display.
 */
#include "framework/forms/ShowStatusCF.h"

#include "foundation/CodeConverter.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Gauges.h"
#include "platform/ui/StdCtrls.h"

TfrmShowStatus::TfrmShowStatus(TComponent* owner) : TVKForm(owner)
{
    SetName("frmShowStatus");
    SetCaption("Status");
    SetBorderStyle(bsSingle);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(poScreenCenter);
    SetClientWidth(501);
    SetClientHeight(65);

    Bevel1 = TBevel::Create(this);
    Bevel1->SetName("Bevel1");
    Bevel1->SetParent(this);
    Bevel1->SetBounds(6, 5, 489, 55);

    Label1 = TLabel::Create(this);
    Label1->SetName("Label1");
    Label1->SetParent(this);
    Label1->SetBounds(16, 12, 56, 13);
    Label1->SetCaption("处理进度");

    StatusBar = TGauge::Create(this);
    StatusBar->SetName("StatusBar");
    StatusBar->SetParent(this);
    StatusBar->SetBounds(16, 31, 469, 20);
    StatusBar->SetBackColor(clWindow);
    StatusBar->SetForeColor(clBlue);
    StatusBar->SetProgress(0);
}

void TfrmShowStatus::ShowStatus(const AnsiString& Caption, Integer Min, Integer Max)
{
    const Byte kind = GetUIConvertType();
    // Each call starts again from the unconverted Caption, so reusing the window never converts a
    // text twice.
    SetCaption(Caption);
    VkConverter->ConvertFormCaption(this, kind);
    Label1->SetCaption(Caption);
    VkConverter->ConvertCaption(Label1, kind);
    VkConverter->ConvertFont(Label1, kind);
    // Only a pair of zeros hides the gauge; 0 and 50 show it, starting at 0.
    if (Min == 0 && Max == 0) {
        StatusBar->Hide();
    } else {
        // The maximum first, so that a new range above the old one is not squeezed by the old maximum.
        StatusBar->SetMaxValue(Max);
        StatusBar->SetMinValue(Min);
        StatusBar->SetProgress(Min);
        StatusBar->Show();
    }
    Show();
    Repaint();
}

void TfrmShowStatus::StepIt()
{
    // With a range of 0 to 3, three calls fill the gauge and a fourth returns here without
    // repainting.
    if (StatusBar->Progress() >= StatusBar->MaxValue())
        return;
    StatusBar->AddProgress(1);
    // The export runs without the message loop: paint the step now.
    StatusBar->Repaint();
}

void TfrmShowStatus::CloseStatus()
{
    // This closes the window but does not itself delete the form object.
    Close();
}

PUBLISHED(TfrmShowStatus, TVKForm)
{
}
