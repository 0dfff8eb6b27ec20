// The look-up combo of the run-time package and its hand-over with the owner form.
#include "platform/dbctrls/Vklookupcombocommon.h"

#include "platform/graphics/Bitmap.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Forms.h"

namespace {
TVkLookupEvent& DefaultLookup()
{
    static TVkLookupEvent runner;
    return runner;
}
} // namespace

bool TInteraParam::HasRequest() const
{
    return !VarIsEmpty(m_ff2OpenParam) && !VarIsNull(m_ff2OpenParam);
}

TVkBtnDBCombo::TVkBtnDBCombo(TComponent* owner) : TwwDBCustomCombo(owner)
{
    // The look-up button shows three dots as a one-frame glyph, so forms can give it a disabled frame.
    SetButtonStyle(cbsCustom);
    std::unique_ptr<TBitmap, TObjectFree> glyph(new TBitmap());
    glyph->SetSize(12, 12);
    TCanvas* canvas = glyph->Canvas();
    canvas->Brush()->SetColor(clFuchsia);
    canvas->FillRect(TRect(0, 0, 12, 12));
    canvas->Brush()->SetColor(clBlack);
    for (Integer x = 1; x < 12; x += 4)
        canvas->FillRect(TRect(x, 7, x + 2, 9));
    Button()->SetGlyph(glyph.get());
    Button()->SetNumGlyphs(1);
}

void TVkBtnDBCombo::SetDefaultLookup(const TVkLookupEvent& runner)
{
    DefaultLookup() = runner;
}

TInteraParamMethod TVkBtnDBCombo::OwnerMethod(const char* name) const
{
    TComponent* form = Owner();
    if (!form)
        return {};
    return TInteraParamMethod::FromMethod(FindPublishedMethod(form, name));
}

bool TVkBtnDBCombo::RunLookup(TInteraParam* param)
{
    if (OnLookup)
        return OnLookup(this, param);
    if (const TVkLookupEvent& runner = DefaultLookup())
        return runner(this, param);
    return false;
}

bool TVkBtnDBCombo::Lookup()
{
    if (ReadOnly() || !Enabled())
        return false;
    std::unique_ptr<TInteraParam, TObjectFree> param(TInteraParam::Create());
    OwnerMethod(kGetBaseClassParamName)(this, param.get());
    if (!RunLookup(param.get()))
        return false;
    if (const TInteraParamMethod setReturn = OwnerMethod(kSetReturnName)) {
        setReturn(this, param.get());
        return true;
    }
    // A form without SetReturn leaves the choice to the combo: it goes into the combo's own field.
    if (TField* field = Field(); field && EditCanModify()) {
        field->SetValue(param->ReturnValue);
        return true;
    }
    return false;
}

void TVkBtnDBCombo::KeyDown(Word& key, TShiftState shift)
{
    // A form that previews keys (a module form) takes F2 itself, as a keyboard look-up of its own; running the
    // hand-over as well would ask the user twice.
    const TCustomForm* form = GetParentForm(this);
    if (key == VK_F2 && shift.Empty() && !(form && form->KeyPreview)) {
        key = 0;
        Lookup();
        return;
    }
    TwwDBCustomCombo::KeyDown(key, shift);
}

PUBLISHED(TInteraParam, TPersistent)
{
    property("DateFormatKind", &TInteraParam::DateFormatKind);
    property("DateSeparator", &TInteraParam::DateSeparator);
    property("FastInputEnabled", &TInteraParam::FastInputEnabled);
    property("FormCaption", &TInteraParam::FormCaption);
    property("UICodePage", &TInteraParam::UICodePage);
}

PUBLISHED(TVkBtnDBCombo, TwwDBCustomCombo)
{
    property("OnLookup", &TVkBtnDBCombo::OnLookup);
}
