// TdmBase: the data module level that owns the main dataset cdsMain (with its data source) and the colour
// dataset cdsMainColor, opens them from the program's server settings, keeps the main table's key and
// select-column lists, and gives numeric fields their rules: decimals by decimal kind or by currency, display
// texts with or without thousands separators and trailing zeros, a range check against the column precision,
// and the base-data permission check of the current records.
#pragma once

#include "framework/data/RadicalCD.h"

#include "platform/data/wwClient.h"
#include "platform/data/wwDatSrc.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

// What the base data module asks of its form beyond IDataModuleOwner: the form checks the required fields
// before cdsMain posts and hears of every change of record. The base form level implements it; without it a
// post goes ahead and a scroll tells no one.
class IBaseDataModuleOwner {
public:
    virtual bool CheckRequired(TDataSet* DataSet) = 0;
    virtual void RecordChanged(TDataSet* DataSet) = 0;

protected:
    ~IBaseDataModuleOwner() = default;
};

// The digit types of a currency; their names appear in the keys of CurrencyFieldLists.
enum TCurrencyDigitType { cdtPrice = 0, cdtMoney = 1, cdtUnitCost = 2, cdtCostsAmount = 3 };
AnsiString CurrencyDigitTypeName(TCurrencyDigitType Type);

// The decimals of one currency (HUVMF: MF003 price, MF004 money, MF005 unit cost, MF006 costs amount).
struct TCurrencySetting {
    AnsiString Code;
    std::array<Integer, 4> Decimals{};
    Integer DecimalsOf(TCurrencyDigitType Type) const { return Decimals[static_cast<size_t>(Type)]; }
};

// The 1-based position of Word in Text where it stands delimited by the start or end of Text or one of
// CR, LF, blank, ",", ":" and ";"; 0 when it does not. Case-sensitive.
Integer FindWholeWord(const AnsiString& Word, const AnsiString& Text);

// The packet size of the main datasets: MAX_RECORD as the host link reads it (at most 40), or the data
// module's own 20 when the setting is missing, not a number or 0 (a packet of 0 fetches no rows).
Integer MainPacketSize(const TBrokers* Brokers);

// The user's number-display switches, stored through the counter's "GetUserDefine" under
// "NumberFieldsSetting"; an element the document lacks reads as on.
struct TNumberDisplaySwitches {
    bool QuantityAutoZero = true;
    bool QuantityThousand = true;
    bool MoneyAutoZero = true;
    bool MoneyThousand = true;
};
// Reads the stored switches; false, with Switches untouched, when nothing readable is stored or the call fails.
bool ReadNumberDisplaySwitches(TBrokers* Brokers, TNumberDisplaySwitches& Switches);

class TdmBase : public TdmRadical {
    DECLARE_CLASS(TdmBase, TdmRadical)
public:
    static constexpr Integer DefaultPacketRecords = 20;

    explicit TdmBase(TComponent* owner);
    ~TdmBase() override;

    TwwClientDataSet* cdsMain = nullptr;
    TwwDataSource* dsMain = nullptr;
    TwwClientDataSet* cdsMainColor = nullptr;
    TwwDataSource* dsMainColor = nullptr;

    AnsiString KeyFields;
    AnsiString MasterColumns; // further columns of the main select list: "expression alias, ..."
    AnsiString DetailColumns;
    AnsiString DetailJoin; // " LEFT JOIN ..." as written in the setting, with a leading blank
    // "FIELD=precision.scale" lines from the column definitions; the first line per field stands.
    TStringList* Precisions() const { return m_precisions.get(); }
    Integer TotalCount = 0;
    bool FetchOnScroll = false;
    AnsiString Sys068Fields;
    std::array<Variant, 10> KeyValues;
    AnsiString MainTable;
    bool MoneyAutoZero = false;
    bool MoneyThousand = false;
    bool QuantityAutoZero = false;
    bool QuantityThousand = false;
    // "kind=cdsBody1:ML002,ML003" lines; the kind is the listed fields' number of decimals.
    TStringList* DecimalFieldLists() const { return m_decimalFieldLists.get(); }
    AnsiString Sys068Value;
    // "fldCurrency||cdtMoney=cdsMain:AMOUNT" lines; the first part may be SYS003 for the local currency.
    TStringList* CurrencyFieldLists() const { return m_currencyFieldLists.get(); }
    const std::vector<TCurrencySetting>& CurrencyCache() const { return m_currencyCache; }

    // Operations the later levels override.
    bool IsLocalServer() override;
    virtual void SetKeyFields(const AnsiString& Value);
    virtual void SetMasterSelect(const AnsiString& Value);
    virtual void SetDetailSelect(const AnsiString& Value);
    virtual void AfterConnect() {}
    virtual void LoadFieldPrecisions(const AnsiString& TableName);
    virtual void ApplyCurrencyFormat(TDataSet* DataSet, TField* CurrencyField, const AnsiString& Currency);
    virtual void HookCurrencyField(TField* Field);
    // True when every record of DataSet is permitted. Denied: DeniedKeys is "ALL" or up to four keys joined
    // by ";" (";..." after the fourth). A server that fails or answers nothing denies everything.
    virtual bool CheckBaseLimited(TDataSet* DataSet, AnsiString Level, AnsiString& DeniedKeys);
    virtual bool CheckModifyRights() { return true; }
    bool OpenDataSets() override;
    virtual void ShowManagerFields(bool Show);

    // Number fields.
    void SetDecimalFieldList(Integer Kind, const AnsiString& List);
    AnsiString GetDecimalFieldList(Integer Kind) const;
    Integer GetKindDecimals(Integer Kind) const;
    void ApplyDecimalFormat(const AnsiString& List, Integer Decimals, bool Money);
    AnsiString GetCurrencyFieldList(const TField* CurrencyField, TCurrencyDigitType DigitType) const;
    // -1 for an empty code or without a host link; an unknown currency has 0 decimals. A failing request
    // raises and is not cached, so the next use asks again.
    Integer GetCurrencyDecimals(const AnsiString& Code, TCurrencyDigitType DigitType);
    Integer GetNumberFieldDecimals(const AnsiString& FieldName);
    Integer GetCurrencyFieldDecimals(const AnsiString& FieldName);
    Integer GetKindDecimalsOfField(const AnsiString& FieldName) const;
    Integer GetSys068Decimals(const AnsiString& FieldName);
    void ApplyCurrencyFormats();
    void LoadNumberFieldsSetting();

    // Field handlers.
    void CurrencyFieldChange(TField* Sender);
    void MoneyFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void QuantityFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    // Reads the typed number ("," ignored, blank is 0), rounds it to the field's decimals and checks it
    // against the column precision. A text that is no number, a value out of range or a failing look-up is
    // refused with a message and an abort: the field keeps its value.
    void NumberFieldSetText(TField* Sender, const AnsiString& Text);

    // Events of cdsMain.
    void cdsMainNewRecord(TDataSet* DataSet);
    void cdsMainAfterEdit(TDataSet* DataSet);
    void cdsMainBeforeScroll(TDataSet* DataSet);
    void cdsMainAfterScroll(TDataSet* DataSet);
    void cdsMainBeforePost(TDataSet* DataSet);
    void cdsMainBeforeOpen(TDataSet*) {}
    void cdsMainAfterOpen(TDataSet* DataSet);

    void DataModuleCreate(TObject* Sender);
    void DataModuleDestroy(TObject* Sender);

protected:
    IBaseDataModuleOwner* BaseOwner() const;

private:
    // Refuses (message and abort) a value beyond the column's precision.
    void CheckRange(TField* Field, Integer Decimals, Extended Value) const;
    [[noreturn]] void RefuseInput(const AnsiString& Code, const std::vector<FormatArg>& Args) const;
    // The number format of the display handlers: "#,##0.00" and its variants.
    static AnsiString NumberFormat(Integer Decimals, bool Thousand, bool AutoZero);
    void LogBaseLimited(const AnsiString& Text) const;
    bool DenyBaseLimited(const AnsiString& Reason, AnsiString& DeniedKeys) const;
    AnsiString BaseLimitedCondition(const AnsiString& Level, const AnsiString& LevelKeys) const;

    std::unique_ptr<TStringList> m_precisions;
    std::unique_ptr<TStringList> m_decimalFieldLists;
    std::unique_ptr<TStringList> m_currencyFieldLists;
    std::vector<TCurrencySetting> m_currencyCache;
};
