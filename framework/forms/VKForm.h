// TVKForm: the root of every form of the framework. It owns the form's code converter and language-package
// controller, prepares the components when the form is created (input-method names cleared, fonts for an
// English interface, a disabled image on one-image buttons), applies the language packages of its class
// chain, and offers the code-page queries, message boxes and language texts its data modules use.
#pragma once

#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

#include <memory>

class TBitmap;
class TCodeConverter;
class TVkLangController;

class TVKForm : public TForm {
    DECLARE_CLASS(TVKForm, TForm)
public:
    explicit TVKForm(TComponent* owner);

    TCodeConverter* VkConverter = nullptr;
    TVkLangController* LangController = nullptr;

    // Applies the packages named after the classes of AObject's chain (most basic first, below the class
    // library's form class), or of its own class only; missing packages are skipped.
    virtual void ApplyLangPackages(TObject* AObject, bool AWithChain);
    // The same, the chain also stopping below TVKForm (for data modules).
    virtual void ApplyOwnLangPackages(TObject* AObject, bool AWithChain);

    void TranslateSelf();
    // Converts the form's texts and fonts once.
    void ApplyCodeConverter();
    TModalResult ShowMessageDlg(const AnsiString& Text, TMsgDlgType DialogType, TMsgDlgButtons Buttons);
    AnsiString GetSysCodePage() const;
    AnsiString GetUICodePage() const;
    AnsiString GetDBCodePage() const;
    Byte GetUIConvertType() const;
    Byte GetDBConvertType() const;
    // The text of Key in the package Package, else Default (converted for the interface when ConvertDefault).
    AnsiString GetLangText(const AnsiString& Package, const AnsiString& Key, const AnsiString& Default,
                           bool ConvertDefault) const;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);

    // The look-up keys for Control, pressed or asked for by a control (WM_F2REQUEST, WM_F3REQUEST,
    // WM_F4REQUEST); the base gives Control the focus. Descendants override them for their look-ups.
    virtual void F2Key(Word& Key, TWinControl* Control);
    virtual void F3Key(Word& Key, TWinControl* Control);
    virtual void F4Key(Word& Key, TWinControl* Control);

    void Dispatch(TMessage& message) override;

protected:
    // What the look-up keys do of their own: Control takes the focus when it can.
    virtual void FocusLookupControl(TWinControl* Control);
    // F2, F3 and F4 run their look-up for Control; false for any other key.
    bool RunLookupKey(Word& Key, TWinControl* Control);
    // A control's key request names the control by address; only a control this form owns (directly or through
    // its components) is taken at its word, else nullptr.
    TWinControl* OwnedControl(LPARAM lParam) const;

    bool ConvertDone = false;
    bool TranslateOnShow = false;

private:
    void ApplyPackages(TObject* AObject, bool AWithChain, TClass Stop);
    void PrepareComponent(TComponent* Component);
};

// The embossed disabled look of a glyph: a new bitmap of the same size (empty for no bitmap).
std::unique_ptr<TBitmap, TObjectFree> CreateDisabledGlyph(TBitmap* Bitmap);
// Widens the glyph to hold its normal image followed by its disabled image.
void AddDisabledGlyph(TBitmap* Bitmap);
