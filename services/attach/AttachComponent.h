// "VezareZ.Class1": the attachment dialog, the outside component a module shows for the current record.
//   Init (Params)  [company, user, program, key text, key fields joined by "||", mode]; mode "0" only lists
//                  and opens, any other also adds and removes
//   ParentHandle   the window the dialog belongs to
//   ShowModal      shows the dialog ("frmAttach") until it is closed; answers mrOk, or mrCancel when the
//                  record's attachments cannot be reached (the reason is shown)
// The dialog lists the record's files ("lvFiles": name, size, who added it, when) and has "btnAdd" (a file
// chosen in the open dialog; a name the record has already is replaced only when the person agrees),
// "btnOpen" (a copy in the client folder, Attach\<user>\, handed to the desktop), "btnRemove" (after a
// question) and "btnClose". The files and their rows are the application server's: the component connects to
// it as the user for the program, as every client does, and the server checks the user's rights.
#pragma once

#include "platform/com/AutoObject.h"

#include <memory>
#include <vector>

class TComponent;
class TForm;
class TListView;

extern const char* const AttachComponentProgID; // "VezareZ.Class1"

class TAttachComponent : public TAutoObject {
public:
    TAttachComponent();
    ~TAttachComponent() override;

    void Init(const Variant& Params);
    Variant ParentHandle() const { return m_parentHandle; }
    void SetParentHandle(const Variant& Handle) { m_parentHandle = Handle; }
    Integer ShowModal();

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    struct TRow {
        AnsiString Name;
        AnsiString Size;
        AnsiString User;
        AnsiString Added;
    };
    std::vector<TRow> List();
    void Refill(TListView* Files);
    void AddFile(TListView* Files);
    void OpenFile(TListView* Files);
    void RemoveFile(TListView* Files);
    AnsiString SelectedName(TListView* Files) const;

    AnsiString m_company;
    AnsiString m_user;
    AnsiString m_program;
    AnsiString m_keyText;
    AnsiString m_keyFields;
    bool m_editable = true;
    Variant m_parentHandle;
    std::unique_ptr<TComponent, TObjectFree> m_owner; // the server connection while the dialog shows
    Variant m_server;
};
