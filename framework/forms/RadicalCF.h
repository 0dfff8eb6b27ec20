// TfrmRadical: the root of every module main form. It carries what the host protocol and the host link need
// in every module (start parameters, program id, open mode, operation mask, results), owns the form's
// TBrokers and data module, runs the start-up sequence Initialize, and handles the F1 help, the F2, F3, F4
// and F11 look-up keys and the look-up requests controls send as user messages 10 to 13.
#pragma once

#include "framework/data/DataModuleOwner.h"
#include "framework/forms/VKForm.h"
#include "platform/rtl/Variants.h"

class TBrokers;
class TDataModule;
class TField;
class TInteraParam;

// The user's command rights before the server's rights are read: bits 0-14 and 22-59.
constexpr std::uint64_t InitialUserRights = 0x7FFFuLL | (((1uLL << 38) - 1) << 22);

class TfrmRadical : public TVKForm, public IDataModuleOwner {
    DECLARE_CLASS(TfrmRadical, TVKForm)
public:
    explicit TfrmRadical(TComponent* owner);

    Integer DateFormatKind = 1;
    AnsiString DateSeparator;
    AnsiString FormText;
    std::uint64_t UserRights = InitialUserRights;
    Word OperationMask = 511;
    TDataModule* DataModule = nullptr;
    Byte SQLType = 0;
    Variant ExtraParam;
    AnsiString StartKey;
    Variant StartKeyValue;
    Byte OpenMode = 0;
    AnsiString PrintProgramID;
    HWND HostWindow = 0;
    AnsiString GroupList;
    TBrokers* Brokers = nullptr;
    Variant HostValues;
    Variant ReturnValue;
    Integer CloseResult = 0;
    AnsiString CompanyDatabase;
    AnsiString ClientPath;
    bool NoDatabasePrefix = false;
    AnsiString IniFileName;
    AnsiString ModuleFileName;
    AnsiString ExtraRights;
    AnsiString CreateGifBeforeSendOQ;
    Byte LookupMode = 0; // 0 keyboard, 1 recording a look-up request, 2 returning a look-up result
    bool FastInputEnabled = false;
    bool InitFailed = false;
    Variant F2OpenParam;
    Variant LookupResult;

    // The operations the later levels override, in this order.
    virtual void F11Key(Word& Key, TWinControl* Control);
    virtual void AfterShow() {}
    virtual void InitHook() {}
    virtual void AfterInit() {}
    virtual void InitContext();
    virtual void InitDefaults();
    virtual Integer OpenProgram(const AnsiString& ProgramID, const AnsiString& Where);
    virtual AnsiString GetProgramName(const AnsiString& ProgramID);
    virtual void LoadRequiredFields() {}
    virtual void LabelUDFFields() {}
    // The start-up: host link, system parameters, server connection, rights and texts; true when done.
    virtual bool Initialize(const Variant& Params);
    virtual void RefreshToolbar() {}
    virtual TClass DataModuleClass() const;
    virtual AnsiString GetProgramID();
    virtual AnsiString GetHelpID(const AnsiString& Prefix);
    // Runs after every coded message box.
    virtual void AfterMessage() {}

    void SetModuleFileName(const AnsiString& Path) { ModuleFileName = Path; }
    // The program id of the module file: its name up to the last digit before its first "." (YRUK27C.so
    // gives YRUK27); empty without such a digit.
    AnsiString ExtractProgramID() const;
    // Whether the form runs inside the host: a module file that is not the running program (nor an .exe),
    // else a running program whose path contains "PARVIK". A stand-alone start takes the running program's
    // file name as its module file name.
    bool IsHosted();
    void ApplyLanguage();
    void TranslateDataModule();
    Variant ConvertText(Byte Kind, const Variant& Value) const;
    Variant ConvertForDB(const Variant& Value) const override;
    Variant ConvertForUI(const Variant& Value) const override;
    Variant ConvertFromUI(const Variant& Value) const override;
    AnsiString GetLangText(const AnsiString& Package, const AnsiString& Key, const AnsiString& Default,
                           bool ConvertDefault) const override;
    // Binds every component whose "DataSource" is one of the same name to DataSource.
    void BindDataSources(TComponent* DataSource);
    void ArrangeToolButtons(TWinControl* ToolBar);
    void ShowHelp();
    // The user's rights from the server's rights texts.
    void ParseRights(const AnsiString& RightsText, const AnsiString& GroupList, const AnsiString& ExtraRights);

    // The look-up hand-over with the look-up combos, which find both by name on their owner form. The form's
    // own F2 handling runs for Sender: first to record the look-up request it would show (LookupMode 1), then
    // to take the chosen value as if picked (LookupMode 2).
    void GetBaseClassParam(TObject* Sender, TInteraParam* Param);
    void SetReturn(TObject* Sender, TInteraParam* Param);
    void ConvertForUIInPlace(Variant& Value) { Value = ConvertForUI(Value); }
    void ConvertForDBInPlace(Variant& Value) { Value = ConvertForDB(Value); }
    // The common-phrase window for a field; a chosen phrase is written into it.
    void PickPhrase(TField* Field);

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void FormKeyPress(TObject* Sender, char& Key);
    void FormPaint(TObject* Sender);
    void FormResize(TObject* Sender);

    void Dispatch(TMessage& message) override;

protected:
    void FocusLookupControl(TWinControl* Control) override;
    void CreateParams(TCreateParams& params) override;
    // Where the data module meets the application server; a plain data module has none.
    // A data module that is not a TdmRadical has no server: it never connects.
    virtual bool ConnectDataModule();
    virtual Variant ServerObject() const;
    virtual void CloseDataModuleConnections();
    virtual void PassDateSettings();
    virtual void TranslateDataModuleFields();

private:
    void StartStandAlone();
    void RepaintHostWindow();
};
