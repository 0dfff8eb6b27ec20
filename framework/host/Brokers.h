// TBrokers: a module form's link to the host's automation services. It holds the host object and the
// validator, pick-window and counter objects fetched from it, the program's record and the company's system
// parameters, and shows the coded message boxes whose texts the host gives by kind and code.
//
// A missing host or service object gives neutral answers (empty texts, false, unassigned); a module form
// owns one TBrokers and the controller puts the host object into it.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/Dialogs.h"

#include <memory>
#include <vector>

class TDataSet;
class TfrmRadical;

// How a coded message is shown: its dialog type and buttons, by kind letter.
struct TMessageStyle {
    AnsiString TextKind; // the kind whose text the host gives ("T" shows the text of "E")
    TMsgDlgType DialogType = mtCustom;
    TMsgDlgButtons Buttons;
};
TMessageStyle MessageStyleOf(const AnsiString& Kind);

// The button names a message dialog gives its buttons, indexed by ShowMsg's DefaultButton.
extern const char* const MessageButtonNames[11];

// Text for HTML content and attribute values: & < > " ' written as entities.
AnsiString HtmlEscape(const AnsiString& text);

class TBrokers : public TComponent {
    DECLARE_CLASS(TBrokers, TComponent)
public:
    explicit TBrokers(TComponent* owner);
    ~TBrokers() override;

    // Fetches the service objects SubObjectMask asks for that are not held yet, then the program record.
    // False without a host object (silently) and after a failure (three beeps).
    bool Connect();

    // Coded messages.
    AnsiString GetMessageText(const AnsiString& Kind, const AnsiString& Code) const;
    // The host's text for Kind and Code, formatted with Args (a format error raises EConvertError), shown
    // with the kind's icon and buttons; kind "W" answered other than OK with AbortIfCancel raises EAbort.
    TModalResult ShowMsg(const AnsiString& Kind, const AnsiString& Code, const std::vector<FormatArg>& Args = {},
                         Integer CodePage = 936, bool AbortIfCancel = true, Integer DefaultButton = 2);
    // The same with the default button before the abort switch, as some callers write it.
    TModalResult ShowMsg(const AnsiString& Kind, const AnsiString& Code, const std::vector<FormatArg>& Args,
                         Integer CodePage, Integer DefaultButton, bool AbortIfCancel);

    // Counter gateway and validator.
    Variant CallCounter(const AnsiString& ServiceName, const Variant& Params) const;
    bool CheckValue(const AnsiString& Table, const AnsiString& QueryCode, const Variant& Values, Variant& Result) const;
    bool QueryData(const AnsiString& Table, const AnsiString& QueryCode, const Variant& Values, Variant& Result) const;
    // The next document number, or "unKnow" when the validator cannot give one. KeyFields: the number's key
    // fields, the numbered one last.
    AnsiString GetNextNumber(TDataSet* DataSet, const AnsiString& Table, const AnsiString& KeyFields,
                             const AnsiString& DateText) const;

    // System parameters, names matched without regard to case.
    bool LoadSysInfo();
    void SetSysInfoValue(const AnsiString& Name, const AnsiString& Value);
    AnsiString GetSysInfoValue(const AnsiString& Name) const;

    // The program record.
    void LoadProgramInfo();
    AnsiString GetProgramCaption() const { return ProgramCaption; }
    AnsiString GetPrintProgramID() const { return PrintProgID; }
    AnsiString GetTxnProgInfo() const { return TxnProgram + ";" + TxnClassID; }
    // The program's name on the server, or ProgID itself when the server does not know it.
    AnsiString GetProgramName(const AnsiString& ProgID) const;
    // The server setting MAX_RECORD capped at 40 (0 when absent or no number): the main dataset's packet size.
    Integer GetMaxRecord() const;

    // Pick windows. Without the pick-window object each answers Unassigned or an empty text.
    // The look-up list for a code field. While the owner form records or returns a look-up for a look-up
    // combo (its LookupMode is not 0), RecordPickRequest stands in and nothing is shown. Window 0 means the
    // owner form's window; TextE only goes into a recorded request.
    void ShowPickWindow(const Variant& Table, const Variant& QueryCode, const Variant& KeyValues,
                        const AnsiString& TextA, bool FlagA, bool FlagB, const AnsiString& TextE, HWND Window,
                        const AnsiString& TextB, const AnsiString& TextC, const AnsiString& TextD, Variant& Result);
    // Look-up mode 1: the owner form's F2OpenParam := the request (Result untouched); mode 2: Result := the
    // owner form's LookupResult.
    void RecordPickRequest(const Variant& Table, const Variant& QueryCode, const Variant& KeyValues,
                           const AnsiString& TextA, bool FlagA, bool FlagB, const AnsiString& TextE, HWND Window,
                           const AnsiString& TextB, const AnsiString& TextC, const AnsiString& TextD,
                           Variant& Result);
    // The date window: the chosen date "YYYYMMDD" (Flag: the owner's date kind is a Republic-of-China one).
    AnsiString PickDate(bool Flag, const AnsiString& Text) const;
    // The common phrases: the chosen phrase, empty when cancelled.
    AnsiString PickPhrase(const AnsiString& Text);
    // The special characters: an array holding them, Unassigned when cancelled. Empty User or Company mean
    // this link's; Window 0 the owner form's.
    Variant PickCharacters(const Variant& Mode, const Variant& Flag, const AnsiString& User,
                           const AnsiString& Company, const Variant& Reserved, HWND Window);
    // The calculator: the value of the confirmed expression as text; a pick-window object that cannot
    // calculate shows E/000032 and answers empty.
    AnsiString CalcExpression(const AnsiString& Expr);

    // Starts another program through the host; answers the host's result (-1 without a host object).
    Integer RunProgram(const AnsiString& ProgID, const Variant& Params, Variant Options, Variant& Result,
                       bool ShowErrors);
    // Prints through the host; answers the host's answer. Errors of the host pass to the caller. A voucher
    // format, when given, follows the print parameters in the options ([6, 0, PrintParams, Format]).
    Variant ExecPrint(const Variant& Who, const Variant& PrintParams, const AnsiString& Format = AnsiString());
    // Hands a document on: kind 1 the sign-off job (P of 14 or 16 elements), 2 the pager (P[0] the message),
    // 3 the message program (P the document's query text). True only when the hand-off was accepted.
    bool SendDocument(Integer Kind, const Variant& P);
    // The link the message program is started with: the document's query and the program's name.
    AnsiString MessageCentreLink(const AnsiString& QueryText) const;

    AnsiString ProgramID;
    AnsiString UserID;
    AnsiString UserGroup;
    AnsiString CompanyID;
    AnsiString Database;
    AnsiString SignOffSetting4;
    AnsiString SignOffSetting6;
    AnsiString SignOffSetting5;
    AnsiString ProgramCaption;
    AnsiString PrintProgID;
    AnsiString TxnProgram;
    AnsiString TxnClassID;
    TStringList* SysInfo() const { return m_sysInfo.get(); }
    Byte SubObjectMask = 15; // 2 validator, 4 pick window, 8 counter
    Variant HostObject;
    Variant PickWindow;
    Variant Validator;
    Variant Counter;
    TStringList* ServerSettings() const { return m_serverSettings.get(); }
    bool ProgramEnabled = false;
    Byte EmptyBodyPolicy = 0; // "W" 1, "E" 2, "Z" 3

private:
    TfrmRadical* OwnerForm() const;
    Integer OwnerWindow(HWND Window = 0);
    Variant PickWindowRequest(const Variant& Table, const Variant& QueryCode, const Variant& KeyValues,
                              const AnsiString& TextA, bool FlagA, bool FlagB, HWND Window, const AnsiString& TextB,
                              const AnsiString& TextC, const AnsiString& TextD);
    bool SendSignOffJob(const Variant& P);
    bool SendToPager(const Variant& P);
    bool SetBaseLimited() const;
    TModalResult RunDialog(const AnsiString& Text, const TMessageStyle& Style, Integer DefaultButton) const;
    Byte UIConvertKind() const;
    AnsiString UICodePage() const;
    AnsiString SysCodePage() const;
    AnsiString ConvertMessageText(const AnsiString& Text) const;

    std::unique_ptr<TStringList, TObjectFree> m_sysInfo;
    std::unique_ptr<TStringList, TObjectFree> m_serverSettings;
};
