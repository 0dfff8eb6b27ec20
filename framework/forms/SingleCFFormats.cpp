// The single-table form's print formats: the formats of the print program (table WARRANT) listed under the
// print menus, and the user's default format per print program and format key, kept in the user file.
#include "framework/forms/SingleCF.h"

#include "foundation/UserDefINI.h"
#include "framework/host/Brokers.h"
#include "platform/data/DB.h"
#include "platform/data/wwClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/Menus.h"

namespace {

constexpr Integer kDefaultButtonOK = 2;
const char* const kNoDefault = "<New>";

using TUserDefIniPtr = std::unique_ptr<TUserDefIni, TObjectFree>;

// The user's default format for the program and key; "<New>" when there is none or the file cannot be read.
AnsiString ReadDefault(const AnsiString& Program, const AnsiString& Key)
{
    try {
        return TUserDefIniPtr(TUserDefIni::Create())->GetFormat(Program, Key);
    } catch (const Exception&) {
        return kNoDefault;
    }
}

// Ticks the item captioned like the user's default; every item unticked when there is none.
void TickDefault(TMenuItem* Menu, const AnsiString& Default)
{
    for (Integer i = 0; i < Menu->Count(); ++i) {
        TMenuItem* item = Menu->Items(i);
        item->SetChecked(!SameText(Default, kNoDefault) && item->Caption() == Default);
    }
}

} // namespace

void TfrmSingle::GetFormatKey(AnsiString& Key)
{
    Key.clear();
    const TdmSingle* dm = SingleModule();
    if (!dm || !dm->cdsMain->Active())
        return;
    AnsiString name = Trim(FormatKeyField);
    if (name.empty())
        name = Trim(dm->KeyFields.substr(0, dm->KeyFields.find(',')));
    if (const TField* field = name.empty() ? nullptr : dm->cdsMain->FindField(name))
        Key = field->AsString();
}

void TfrmSingle::BuildFormatMenu(TMenuItem* Menu, bool Force)
{
    if (!Menu)
        return;
    if (Force || Menu->Count() == 0) {
        Menu->Clear();
        const AnsiString statement = "SELECT NT001,NT002 FROM $$WARRANT WHERE UPPER(NT001) LIKE " +
                                     QuotedStr("%" + UpperCase(PrintProgramID) + "%") + " ORDER BY NT002";
        for (const Variant& row : SimpleSqlRows(statement, "NT002")) {
            const Variant name = row.IsArray() && VarArrayDimCount(row) == 1 ? row.Get({VarArrayLowBound(row, 1)})
                                                                             : row;
            auto* item = TMenuItem::Create(this);
            item->SetCaption(VarToStr(ConvertForUI(VarToStr(name))));
            item->SetRadioItem(true);
            item->SetChecked(false);
            item->SetEnabled(true);
            item->OnClick = Method(this, &TfrmSingle::MenuItemVoucherFormatClick);
            Menu->Add(item);
        }
        if (Menu->Count() == 0) {
            auto* none = TMenuItem::Create(this);
            none->SetCaption(GetLangText("TfrmSingle", "sQuery", "<无格式>", true));
            none->SetEnabled(false);
            Menu->Add(none);
        }
    }
    AnsiString key;
    GetFormatKey(key);
    TickDefault(Menu, ReadDefault(UpperCase(PrintProgramID), key));
}

AnsiString TfrmSingle::DefaultPrintFormat()
{
    AnsiString key;
    GetFormatKey(key);
    // The file keeps the caption as the menu showed it; the print program names its formats in GB. An
    // unreadable file leaves the choice to the print program.
    const AnsiString format = ReadDefault(UpperCase(PrintProgramID), key);
    return SameText(format, kNoDefault) ? AnsiString() : VarToStr(ConvertFromUI(format));
}

void TfrmSingle::MenuItemVoucherFormatClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    const AnsiString caption = item->Caption();
    const AnsiString question =
        item->Checked() ? GetLangText("TfrmSingle", "sCancelDefaultFormat", "是否要取消本机默认格式?", true)
                        : Format(GetLangText("TfrmSingle", "sSetDefaultFormat", "将格式[%s]设为本机默认格式?", true),
                                 {caption});
    if (Brokers->ShowMsg("W", "100079", {question}, 936, false, kDefaultButtonOK) != mrOk)
        return;
    item->SetChecked(!item->Checked());
    AnsiString key;
    GetFormatKey(key);
    const AnsiString program = UpperCase(PrintProgramID);
    try {
        const TUserDefIniPtr file(TUserDefIni::Create());
        if (item->Checked())
            file->SetFormat(program, key, caption);
        else
            file->DeleteFormat(program, key);
    } catch (const Exception&) {
        // The ticks go back to what the file still holds.
        if (item->Parent())
            TickDefault(item->Parent(), ReadDefault(program, key));
        else
            item->SetChecked(!item->Checked());
        Brokers->ShowMsg("E", "000032", {GetLangText("TfrmSingle", "sUpdError", "更新失败!", true)}, 936, false,
                         kDefaultButtonOK);
    }
}
