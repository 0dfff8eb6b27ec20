/*
 * Prepares a form in stages: the constructor creates the converter and language controller,
 * FormCreate adjusts each component and its button glyphs, and FormShow loads the language
 * packages. Look-up keys arrive either as key presses or as request messages, and both routes end
 * in RunLookupKey, which calls the virtual F2Key, F3Key or F4Key. Components are mostly examined
 * by class name and published property, so their units need not be included. ConvertDone and
 * TranslateOnShow carry state between the stages; FormCreate sets both and therefore has to run
 * before ApplyCodeConverter and the first show.
 */
#include "framework/forms/VKForm.h"

#include "controls/SelectPnl.h"
#include "foundation/CodeConverter.h"
#include "foundation/LanguageController.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/TypInfo.h"

#include <string_view>
#include <vector>

namespace {

constexpr Byte kGB2312Charset = 134;
// Compared with the sum of red, green and blue, so a pixel is dark when its channels average below
// 128: (100, 120, 130) adds up to 350 and is dark, (128, 128, 128) adds up to 384 and is not.
constexpr Integer kDarkSum = 384;

// Class tests by name, so the form base need not know every control unit that has buttons.
bool DescendsFrom(const TObject* object, std::string_view className)
{
    // The object must not be null, because its class is read at once. The walk ends when the root
    // class has no parent.
    for (TClass cls = object->ClassType(); cls; cls = cls->ClassParent()) {
        if (cls->ClassNameIs(className))
            return true;
    }
    return false;
}

// A button inside a composite control: its published object property, else its owned component.
TObject* InnerButton(TComponent* control, const char* name)
{
    // A published property of that name decides the result even when it holds null; the owned
    // components are searched only when there is no such property.
    if (PPropInfo info = GetPropInfo(control->ClassType(), name); info && info->Kind() == tkClass)
        return info->GetObject(control);
    return control->FindComponent(name);
}

// A one-image button gets its disabled image as a second frame.
void GiveDisabledGlyph(TObject* button)
{
    if (!button || !IsPublishedProp(button, "NumGlyphs") || !IsPublishedProp(button, "Glyph"))
        return;
    // A count of 2 or more means the glyph already has further frames. This also makes a second
    // call harmless, since the first one leaves the count at 2.
    if (GetOrdProp(button, "NumGlyphs") != 1)
        return;
    // The button's own bitmap is widened in place. The count has to follow, otherwise both images
    // would be drawn side by side as one.
    AddDisabledGlyph(dynamic_cast<TBitmap*>(GetObjectProp(button, "Glyph")));
    SetOrdProp(button, "NumGlyphs", 2);
}

TRGBTriple ToTriple(Cardinal rgb)
{
    TRGBTriple pixel;
    // A colour value keeps red in its lowest byte, so 0x000000FF becomes red 255, green 0, blue 0.
    pixel.rgbtRed = GetRValue(rgb);
    pixel.rgbtGreen = GetGValue(rgb);
    pixel.rgbtBlue = GetBValue(rgb);
    return pixel;
}

bool ContainsComponent(const TComponent* owner, LPARAM address)
{
    for (Integer i = 0; i < owner->ComponentCount(); ++i) {
        const TComponent* component = owner->Components(i);
        // Only addresses are compared; the given one is never followed. The cast to TObject
        // matters because OwnedControl turns the same number back into a TObject pointer.
        if (reinterpret_cast<LPARAM>(static_cast<const TObject*>(component)) == address ||
            ContainsComponent(component, address))
            return true;
    }
    return false;
}

std::unique_ptr<TBitmap, TObjectFree> NewBitmap()
{
    return std::unique_ptr<TBitmap, TObjectFree>(TBitmap::Create());
}

} // namespace

// ---- Disabled glyphs ----

std::unique_ptr<TBitmap, TObjectFree> CreateDisabledGlyph(TBitmap* Bitmap)
{
    auto result = NewBitmap();
    if (!Bitmap)
        return result;
    // This changes the caller's bitmap as well. ScanLine rows can be read as TRGBTriple only at 24
    // bits per pixel, and AddDisabledGlyph relies on the format staying that way.
    Bitmap->SetPixelFormat(pf24bit);
    const Integer width = Bitmap->Width();
    const Integer height = Bitmap->Height();
    const TRGBTriple transparent = ToTriple(ColorToRGB(Bitmap->TransparentColor()));
    result->SetPixelFormat(pf24bit);
    result->SetSize(width, height);

    // Dark pixels and the outline next to the transparent area form the embossed shape.
    std::vector<bool> marked(std::size_t(width) * std::size_t(height), false);
    auto pixel = [&](Integer x, Integer y) { return Bitmap->ScanLine(y)[x]; };
    for (Integer y = 0; y < height; ++y) {
        for (Integer x = 0; x < width; ++x) {
            const TRGBTriple p = pixel(x, y);
            if (p == transparent)
                continue;
            bool mark = Integer(p.rgbtRed) + p.rgbtGreen + p.rgbtBlue < kDarkSum;
            if (!mark) {
                // A bright pixel is marked only when one of its four direct neighbours is
                // transparent. At an edge the clamped coordinate points back to the pixel itself,
                // so the border of the bitmap does not count as transparent.
                mark = pixel(x, std::max(y - 1, 0)) == transparent ||
                       pixel(x, std::min(y + 1, height - 1)) == transparent ||
                       pixel(std::max(x - 1, 0), y) == transparent ||
                       pixel(std::min(x + 1, width - 1), y) == transparent;
            }
            marked[std::size_t(y) * width + x] = mark;
        }
    }

    const TRGBTriple face = ToTriple(ColorToRGB(clBtnFace));
    const TRGBTriple highlight = ToTriple(ColorToRGB(clBtnHighlight));
    const TRGBTriple shadow = ToTriple(ColorToRGB(clBtnShadow));
    // Everything starts in the button face colour, so transparent and unmarked bright pixels blend
    // into the button.
    for (Integer y = 0; y < height; ++y) {
        TRGBTriple* row = result->ScanLine(y);
        for (Integer x = 0; x < width; ++x)
            row[x] = face;
    }
    // The highlight one pixel down and right, then the shadow shape on top.
    for (Integer y = 0; y + 1 < height; ++y) {
        // The bounds stop one short because the write goes to x + 1 and y + 1. A single mark at
        // (2, 2) gives a highlight at (3, 3) and, in the next pass, a shadow at (2, 2).
        for (Integer x = 0; x + 1 < width; ++x) {
            if (marked[std::size_t(y) * width + x])
                result->ScanLine(y + 1)[x + 1] = highlight;
        }
    }
    // This pass must come second: where (2, 2) and (3, 3) are both marked, the highlight that fell
    // on (3, 3) has to give way to the shadow.
    for (Integer y = 0; y < height; ++y) {
        for (Integer x = 0; x < width; ++x) {
            if (marked[std::size_t(y) * width + x])
                result->ScanLine(y)[x] = shadow;
        }
    }
    return result;
}

void AddDisabledGlyph(TBitmap* Bitmap)
{
    if (!Bitmap)
        return;
    // Both the disabled image and the copy must be taken before the bitmap is resized, as they are
    // the source for every row written below. A 16x16 glyph becomes 32x16, with the disabled image
    // starting at column 16. The whole bitmap is treated as one image, so a glyph that already has
    // two frames must not be passed in.
    auto disabled = CreateDisabledGlyph(Bitmap);
    auto copy = NewBitmap();
    copy->Assign(Bitmap);
    const Integer width = Bitmap->Width();
    const Integer height = Bitmap->Height();
    Bitmap->SetSize(width * 2, height);
    for (Integer y = 0; y < height; ++y) {
        TRGBTriple* row = Bitmap->ScanLine(y);
        const TRGBTriple* normal = copy->ScanLine(y);
        const TRGBTriple* grey = disabled->ScanLine(y);
        for (Integer x = 0; x < width; ++x) {
            row[x] = normal[x];
            row[width + x] = grey[x];
        }
    }
}

// ---- TVKForm ----

TVKForm::TVKForm(TComponent* owner) : TForm(owner)
{
    Font()->SetName("宋体");
    Font()->SetHeight(-13);
    KeyPreview = true;
    SetPosition(poScreenCenter);
    Scaled = false;
    SetShowHint(true);

    // The converter and the controller are owned by the form and are released with it, so the raw
    // pointers must not be deleted.
    VkConverter = TCodeConverter::Create(this);
    VkConverter->SetName("VkConverter");
    VkConverter->DesignType = dtClient;
    LangController = TVkLangController::Create(this);
    LangController->SetName("LangController");

    // A descendant that assigns its own handlers replaces these and has to call the base methods,
    // as TfrmVKDialog does.
    OnCreate = Method(this, &TVKForm::FormCreate);
    OnShow = Method(this, &TVKForm::FormShow);
}

TWinControl* TVKForm::OwnedControl(LPARAM lParam) const
{
    // Ownership has to be settled before the cast, because dynamic_cast reads the object behind
    // the address and a stale number would crash there. An owned component that is not a windowed
    // control still gives nullptr.
    if (!lParam || !ContainsComponent(this, lParam))
        return nullptr;
    return dynamic_cast<TWinControl*>(reinterpret_cast<TObject*>(lParam));
}

void TVKForm::FormCreate(TObject*)
{
    ConvertDone = false;
    // Clearing this flag after FormCreate has run makes FormShow skip the translation.
    TranslateOnShow = true;
    // Only components that exist by now are prepared; those created later keep their fonts and
    // single-image glyphs.
    for (Integer i = 0; i < ComponentCount(); ++i)
        PrepareComponent(Components(i));
}

void TVKForm::PrepareComponent(TComponent* Component)
{
    if (IsPublishedProp(Component, "ImeName"))
        SetStrProp(Component, "ImeName", "");
    // The font object itself is tested too, since the dotted names below reach through it to its
    // Charset and Name.
    if (GetUICodePage() == "437" && IsPublishedProp(Component, "Font") && GetObjectProp(Component, "Font")) {
        SetOrdProp(Component, "Font.Charset", kGB2312Charset);
        SetStrProp(Component, "Font.Name", "Tahoma");
    }
    if (DescendsFrom(Component, "TVkBtnDBEdit") || DescendsFrom(Component, "TVkBtnDBCombo")) {
        GiveDisabledGlyph(InnerButton(Component, "Button"));
    } else if (DescendsFrom(Component, "TSpeedButton") || DescendsFrom(Component, "TBitBtn")) {
        GiveDisabledGlyph(Component);
    } else if (auto* panel = dynamic_cast<TSelectPanel*>(Component)) {
        // The cast gives the list one common pointer type. A missing button is fine, as
        // GiveDisabledGlyph ignores null.
        for (TGSpeedButton* button : {static_cast<TGSpeedButton*>(panel->ListF2Button), panel->DeleteButton,
                                      panel->ClearButton})
            GiveDisabledGlyph(button);
    }
}

void TVKForm::FormShow(TObject*)
{
    // The flag is not cleared here, so the packages are read again each time the form is shown.
    if (TranslateOnShow)
        TranslateSelf();
}

void TVKForm::FocusLookupControl(TWinControl* Control)
{
    // SetFocus raises an exception for a control that is hidden or disabled, hence the test.
    if (Control && Control->CanFocus())
        Control->SetFocus();
}

void TVKForm::F2Key(Word&, TWinControl* Control)
{
    FocusLookupControl(Control);
}

void TVKForm::F3Key(Word&, TWinControl* Control)
{
    FocusLookupControl(Control);
}

void TVKForm::F4Key(Word&, TWinControl* Control)
{
    FocusLookupControl(Control);
}

bool TVKForm::RunLookupKey(Word& Key, TWinControl* Control)
{
    // True means only that the key is a look-up key, not that anything was found. Key is passed by
    // reference, so an override can change it for the caller, and Control may be null.
    switch (Key) {
    case VK_F2: F2Key(Key, Control); return true;
    case VK_F3: F3Key(Key, Control); return true;
    case VK_F4: F4Key(Key, Control); return true;
    default: return false;
    }
}

void TVKForm::Dispatch(TMessage& message)
{
    Word key = 0;
    switch (message.Msg) {
    case WM_F2REQUEST: key = VK_F2; break;
    case WM_F3REQUEST: key = VK_F3; break;
    case WM_F4REQUEST: key = VK_F4; break;
    default: TForm::Dispatch(message); return;
    }
    // The look-up runs as if the key had been pressed, but on a local key, so changes an override
    // makes to it are dropped. Control is null when the sender is not owned by this form.
    RunLookupKey(key, OwnedControl(message.LParam));
}

void TVKForm::TranslateSelf()
{
    ApplyLangPackages(this, true);
}

void TVKForm::ApplyPackages(TObject* AObject, bool AWithChain, TClass Stop)
{
    auto* component = dynamic_cast<TComponent*>(AObject);
    if (!component)
        return;
    std::vector<AnsiString> names;
    if (!AWithChain) {
        names.push_back(AObject->ClassName());
    } else {
        for (TClass cls = AObject->ClassType(); cls && cls != TForm::StaticClass() && cls != Stop;
             cls = cls->ClassParent())
            names.insert(names.begin(), cls->ClassName());
    }
    for (const AnsiString& name : names) {
        // The name must be set before FileName is asked for, so that the file tested is the one
        // for this class. The controller keeps the last name tried, even if its file is missing.
        LangController->SetLangPackageName(name);
        if (!FileExists(LangController->FileName()))
            continue;
        LangController->SetActive(true);
        // The package is read into the existing component, changing its properties in place.
        LangController->GetReader()->ReadComponent(component);
    }
}

void TVKForm::ApplyLangPackages(TObject* AObject, bool AWithChain)
{
    ApplyPackages(AObject, AWithChain, nullptr);
}

void TVKForm::ApplyOwnLangPackages(TObject* AObject, bool AWithChain)
{
    ApplyPackages(AObject, AWithChain, TVKForm::StaticClass());
}

void TVKForm::ApplyCodeConverter()
{
    // A second pass would convert text that is already converted. The flag is set only after
    // ConvertForm returns, so a conversion that throws can be tried again.
    if (ConvertDone)
        return;
    VkConverter->ConvertForm(this, "", true);
    ConvertDone = true;
}

TModalResult TVKForm::ShowMessageDlg(const AnsiString& Text, TMsgDlgType DialogType, TMsgDlgButtons Buttons)
{
    return VkConverter->MessageDlg(Text, DialogType, Buttons);
}

AnsiString TVKForm::GetSysCodePage() const
{
    return VkConverter->SysCodePage;
}

AnsiString TVKForm::GetUICodePage() const
{
    return VkConverter->UICodePage;
}

AnsiString TVKForm::GetDBCodePage() const
{
    return VkConverter->DBCodePage;
}

Byte TVKForm::GetUIConvertType() const
{
    // TfrmVKDialog::FormShow treats 0 here together with 0 from GetDBConvertType as an interface
    // without conversion.
    return VkConverter->UIConvertKind;
}

Byte TVKForm::GetDBConvertType() const
{
    return VkConverter->DBConvertKind;
}

AnsiString TVKForm::GetLangText(const AnsiString& Package, const AnsiString& Key, const AnsiString& Default,
                                bool ConvertDefault) const
{
    // Only the default goes through the converter here; a text found in the package is returned as
    // GetLanguageMessage delivers it.
    const AnsiString fallback = ConvertDefault ? VkConverter->ConvertToUI(Default).AsString() : Default;
    return GetLanguageMessage(LangController->DesignType, Package, Key, fallback);
}

PUBLISHED(TVKForm, TForm)
{
    method("FormCreate", &TVKForm::FormCreate);
    method("FormShow", &TVKForm::FormShow);
}
