// TfrmShowStatus: the non-modal progress window of long exports: a caption, a label with the same text and a
// gauge that the caller steps once per record.
#pragma once

#include "framework/forms/VKForm.h"

class TBevel;
class TGauge;
class TLabel;

class TfrmShowStatus : public TVKForm {
    DECLARE_CLASS(TfrmShowStatus, TVKForm)
public:
    explicit TfrmShowStatus(TComponent* owner);

    TBevel* Bevel1 = nullptr;
    TGauge* StatusBar = nullptr;
    TLabel* Label1 = nullptr;

    // Shows the window at once with Caption as its caption and label, both converted for the interface;
    // Min and Max both 0 hide the gauge, else it starts at Min.
    void ShowStatus(const AnsiString& Caption, Integer Min, Integer Max);
    // One step of the gauge; it stops at its maximum.
    void StepIt();
    void CloseStatus();
};
