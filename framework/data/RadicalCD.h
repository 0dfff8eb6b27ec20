// TdmRadical: the root of the data-module chain. It owns the connections to the application server and to
// its look-up server, reads the program's server settings, knows the server's date, stamps the audit columns
// and the row version FLAG on new and edited rows, saves datasets, and offers the field handlers that give
// time, day, month, date, month-day, year-month, year, seconds, percent, number and code fields their edit
// masks, display texts and input checks by the user's date format.
//
// Its owner is the module main form, which hands it the form's TBrokers and the date settings and answers its
// text conversions through IDataModuleOwner (DataModuleOwner.h).
#pragma once

#include "framework/data/DataModuleOwner.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variants.h"

class TBrokers;
class TClientDataSet;
class TDataSet;
class TField;
class TSimpleObjectBroker;
class TSocketConnection;

class TdmRadical : public TDataModule {
    DECLARE_CLASS(TdmRadical, TDataModule)
public:
    explicit TdmRadical(TComponent* owner);

    TSimpleObjectBroker* SOB = nullptr;
    TSocketConnection* MIDAS = nullptr;
    TClientDataSet* cdsSaveCondition = nullptr;
    TSocketConnection* scLookUpData = nullptr;

    Integer DateMode = 1;
    AnsiString DateSeparator;
    bool ConnectFlag = false;
    AnsiString Today; // the server's date "YYYYMMDD", empty before the first RefreshToday
    Variant AppServer;
    // A control whose published Text "2" sends bar codes to the bar-code table.
    TComponent* BarCodeModeControl = nullptr;
    TBrokers* Brokers = nullptr;

    // The operations the later levels override, in this order.
    virtual void SetDefaultValues() {}
    // The audit stamp of a new or edited row: audit columns and the row version FLAG.
    virtual void SetSystemFields(TDataSet* DataSet);
    // Whether the application server runs in this process (the loopback address).
    virtual bool IsLocalServer();
    virtual bool OpenDataSets() { return false; }
    // Connects to the application server, in process at "127.0.0.1" and over TCP otherwise, and asks it for
    // the program's settings. True when the server accepted the connection; a refusal opens nothing.
    // Connection failures raise.
    virtual bool ConnectServer();
    virtual bool ConnectLookupServer();
    // Saves DataSet's changes (pending FLAGs made positive first); true when the server refused none.
    virtual bool ApplyDataSet(TDataSet* DataSet);
    virtual void OpenProviderDataSets();

    // The address MIDAS connects to (from the client settings once ConnectServer ran).
    AnsiString ServerAddress() const;
    // The six wide texts sent to "Connect": program, user, company, database, ConnectFlag, ProgramEnabled.
    Variant ServerConnectParams() const;
    // Closes the application-server and look-up connections (the form does when it closes).
    void CloseConnections();

    void RefreshToday();
    void FillNullFields(TDataSet* DataSet);
    static bool IsSystemField(const AnsiString& FieldName);
    void SetSystemFieldsVisible(TDataSet* DataSet, bool Show);
    void LabelSystemFields(TDataSet* DataSet);
    void TranslateFields();
    // False when the listed values exist in Table (the validator's query QueryCode): Mode "E" shows E/000002
    // and aborts, "W" asks W/000005 and aborts unless answered OK, other modes stay silent.
    bool CheckNotExists(TField* Field, const AnsiString& Table, const AnsiString& QueryCode,
                        const AnsiString& FieldList, const AnsiString& Mode);
    // Appends "table.column=value" terms joined by " and " for the listed fields of DataSet's current record.
    // Values are SQL literals: numbers with "." as decimal point, dates and times as quoted
    // 'YYYY-MM-DD hh:nn:ss.zzz' (the form the server stores them in), texts quoted with inner quotes doubled.
    void BuildKeyCondition(TDataSet* DataSet, const AnsiString& Fields, const AnsiString& QualifiedNames,
                           const AnsiString& DefaultTable, AnsiString& Condition) const;

    // Field handlers, bound by name to fields of the later levels.
    AnsiString TimeFieldEditMask() const;
    void TimeFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void TimeFieldSetText(TField* Sender, const AnsiString& Text);
    void TimeFieldValidate(TField* Sender);
    AnsiString DayFieldEditMask() const;
    AnsiString MonthFieldEditMask() const;
    void DayFieldSetText(TField* Sender, const AnsiString& Text);
    void MonthFieldSetText(TField* Sender, const AnsiString& Text);
    void DayFieldValidate(TField* Sender);
    void MonthFieldValidate(TField* Sender);
    AnsiString DateFieldEditMask() const;
    void DateFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void DateFieldSetText(TField* Sender, const AnsiString& Text);
    void DateFieldValidate(TField* Sender);
    AnsiString MDFieldEditMask() const;
    void MDFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void MDFieldSetText(TField* Sender, const AnsiString& Text);
    void MDFieldValidate(TField* Sender);
    AnsiString YMFieldEditMask() const;
    void YMFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void YMFieldSetText(TField* Sender, const AnsiString& Text);
    void YMFieldValidate(TField* Sender);
    AnsiString YearFieldEditMask() const;
    void YearFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void YearFieldSetText(TField* Sender, const AnsiString& Text);
    AnsiString PercentFieldEditMask() const;
    void PercentFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void PercentFieldSetText(TField* Sender, const AnsiString& Text);
    AnsiString SecondFieldEditMask() const;
    void SecondFldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void SecondFldSetText(TField* Sender, const AnsiString& Text);
    void NumberFieldDisplayFormat(Integer Decimals, AnsiString& Format) const;
    void NumberFieldEditFormat(AnsiString& Format) const;
    void DOGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void DOSetText(TField* Sender, const AnsiString& Text);
    void DateTimeFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void BarCodeFieldSetText(TField* Sender, const AnsiString& Text, const AnsiString& Table = "KUDMB",
                             const AnsiString& QueryCode = "63", const Variant& Values = Variant());
    void CostFieldSetText(TField* Sender, const AnsiString& Text, const AnsiString& Table = "JEFMA",
                          const AnsiString& QueryCode = "66", const Variant& Values = Variant());
    void CustomerFieldSetText(TField* Sender, const AnsiString& Text);
    void ProviderFieldSetText(TField* Sender, const AnsiString& Text, const AnsiString& QueryCode);

    void DataModuleCreate(TObject* Sender);
    void DataModuleDestroy(TObject* Sender);

protected:
    // The owner form's conversions; the value unchanged without an owner form.
    Variant ConvertForUI(const Variant& Value) const;
    Variant ConvertFromUI(const Variant& Value) const;

private:
    void CodeFieldInput(TField* Sender, const AnsiString& Text, const AnsiString& ModeParameter,
                        const AnsiString& Table, const AnsiString& QueryCode, const Variant& Values);
    [[noreturn]] void FieldError(const AnsiString& Kind, const AnsiString& Code) const;
    AnsiString YearMask() const;
};

// Whether a field's dataset is being edited or inserted.
bool IsFieldEditing(const TField* Field);
