// The code converter: how a form adapts itself to the user's code page. It holds the system, user-interface
// and database code-page labels ("936", "950", "437") and conversion kinds of the launcher settings, converts
// texts between GB and BIG5 (kind 1 BIG5 to GB, kind 2 GB to BIG5), sets font charsets, converts whole forms
// and shows message dialogs in the form's manner.
//
// The GB/BIG5 texts go through the outside conversion library (TTranslator), which is loaded only when the
// user-interface kind is not 0; without it every conversion answers its input.
#pragma once

#include "foundation/TranslatorU.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/Dialogs.h"

#include <memory>
#include <string_view>

class TCustomListView;
class TFont;
class TSelectPanel;
class TStringAlignGrid;

// Which launcher settings a component follows: the client's or the server's.
PUBLISHED_ENUM(TDesignType, dtClient, dtServer);

class TCodeConverter : public TComponent {
    DECLARE_CLASS(TCodeConverter, TComponent)
public:
    explicit TCodeConverter(TComponent* owner);
    ~TCodeConverter() override;

    // Copies the code pages and kinds of the client or server settings (by DesignType).
    void LoadCodePages();
    // The outside library's conversions: present only when the user-interface kind was not 0 at creation.
    TTranslator* Translator() const { return m_translator.get(); }
    bool HasTranslator() const { return m_translator != nullptr; }

    // Values: kind 1 BIG5 to GB, kind 2 GB to BIG5; Empty, Null, kind 0 and a missing translator leave V.
    Variant Translate(Byte Kind, const Variant& V) const;
    Variant TranslateArray(Byte Kind, const Variant& V) const;
    Variant ConvertToUI(const Variant& V) const;
    // The reverse of ConvertToUI; answers V unchanged on any error.
    Variant ConvertFromUI(const Variant& V) const;
    Variant ConvertFromDB(const Variant& V) const;
    Variant ConvertToDB(const Variant& V) const;
    AnsiString TranslateBIG5ToGB(const AnsiString& S) const;
    AnsiString TranslateGBToBIG5(const AnsiString& S) const;

    // Kinds 0, 1 and 4: "SimSun" with GB2312 charset; 2 and 3: "SimSun" with BIG5 charset.
    static void SetFontCharset(Byte Kind, TFont* Font);
    // True when the object publishes an object property Name whose type is named TypeName (any case).
    static bool HasPropOfType(const TObject* Component, std::string_view Name, std::string_view TypeName);

    // Property converters: each leaves a component without the property alone.
    void ConvertCaption(TComponent* Component, Byte Kind) const;
    void ConvertHint(TComponent* Component, Byte Kind) const;
    void ConvertFont(TComponent* Component, Byte Kind) const;
    void ConvertTitleFont(TComponent* Component, Byte Kind) const;
    void ConvertItems(TComponent* Component, Byte Kind) const;
    void ConvertLines(TComponent* Component, Byte Kind) const;
    void ConvertText(TComponent* Component, Byte Kind) const;
    void ConvertStyle(TComponent* Component, Byte Kind) const;
    void ConvertPanels(TComponent* Component, Byte Kind) const;

    // Forms.
    void ConvertFormCaption(TCustomForm* Form, Byte Kind) const;
    void ConvertForm(TCustomForm* Form, const AnsiString& ExceptMode, bool ConvertViews);
    void ConvertFormExcept(TCustomForm* Form, const Variant& Exclusions, bool ConvertViews);
    // Exclusion lines: NAME, or NAME #3 PROP #3 PROP for a nested array.
    void BuildExclusionList(const Variant& V, bool Nested);

    // A message dialog with the owner form's caption and the font of the user-interface kind; 0 for no text.
    TModalResult MessageDlg(const AnsiString& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons);

    AnsiString SysCodePage = "936";
    AnsiString UICodePage = "936";
    AnsiString DBCodePage = "936";
    Byte UIConvertKind = 0;
    Byte DBConvertKind = 0;
    TDesignType DesignType = dtClient;
    TStringList* ExclusionList() const { return m_exclusionList.get(); }
    AnsiString ExclusionLine;

private:
    AnsiString TranslateString(Byte Kind, const AnsiString& S) const;
    bool Converts(Byte Kind) const { return Kind != 0 && m_translator; }
    void ConvertStringProp(TComponent* Component, std::string_view Name, Byte Kind) const;
    void ConvertStringsProp(TComponent* Component, std::string_view Name, Byte Kind) const;
    void ConvertExcluded(TComponent* Component, const AnsiString& Line) const;
    void ConvertAll(TComponent* Component) const;
    void ConvertByClass(TComponent* Component, bool ConvertViews) const;
    void ConvertListView(TCustomListView* View) const;
    void ConvertSelectPanel(TSelectPanel* Panel) const;
    void ConvertAlignGrid(TStringAlignGrid* Grid) const;

    std::unique_ptr<TTranslator, TObjectFree> m_translator;
    std::unique_ptr<TStringList, TObjectFree> m_exclusionList;
};
