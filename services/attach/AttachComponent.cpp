#include "services/attach/AttachComponent.h"

#include "platform/com/ComObj.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ComCtrlsListView.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ShellAPI.h"
#include "platform/ui/StdCtrls.h"
#include "services/attach/AttachmentNames.h"
#include "services/setup/AppServerClient.h"
#include "services/setup/DataRootLayout.h"

#include <fstream>
#include <iterator>

const char* const AttachComponentProgID = "VezareZ.Class1";

namespace {

constexpr Integer kSpacing = 8;
constexpr Integer kButtonWidth = 75;
constexpr Integer kButtonHeight = 25;
constexpr Integer kListWidth = 480;
constexpr Integer kListHeight = 240;

Integer Count(const Variant& array)
{
    return array.IsArray() && VarArrayDimCount(array) == 1 ? VarArrayHighBound(array, 1) - VarArrayLowBound(array, 1) + 1
                                                           : 0;
}

Variant Element(const Variant& array, Integer index)
{
    return index < Count(array) ? array[VarArrayLowBound(array, 1) + index] : Variant();
}

AnsiString Text(const Variant& value)
{
    return value.IsEmpty() || value.IsNull() || value.IsArray() ? AnsiString() : VarToStr(value);
}

Variant Wide(const AnsiString& text) { return Variant(MultiByteToWide(936, text)); }

void ShowError(const AnsiString& text) { MessageDlg(text, mtError, {mbOK}, 0); }

AnsiString SizeText(const Variant& size)
{
    const double bytes = size.IsEmpty() || size.IsNull() ? 0 : size.AsDouble();
    if (bytes < 1024)
        return FormatFloat("0", bytes) + " B";
    return FormatFloat("#,##0", bytes / 1024) + " KB";
}

AnsiString AddedText(const AnsiString& date, const AnsiString& time)
{
    if (date.size() != 8)
        return date;
    AnsiString text = date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2);
    if (time.size() == 6)
        text += " " + time.substr(0, 2) + ":" + time.substr(2, 2);
    return text;
}

TButton* AddButton(TForm& form, const char* name, const AnsiString& caption, Integer top)
{
    auto* button = TButton::Create(&form);
    button->SetName(name);
    button->SetCaption(caption);
    button->SetBounds(kSpacing + kListWidth + kSpacing, top, kButtonWidth, kButtonHeight);
    button->SetParent(&form);
    return button;
}

bool ReadWhole(const AnsiString& fileName, std::vector<Byte>& bytes)
{
    std::ifstream in(MapPath(fileName), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWhole(const AnsiString& fileName, std::span<const Byte> bytes)
{
    std::ofstream out(MapPath(fileName), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

} // namespace

TAttachComponent::TAttachComponent() = default;
TAttachComponent::~TAttachComponent() = default;

const TDispatchTable& TAttachComponent::DispatchTable() const
{
    static const TDispatchTable table =
        TDispatchTableOf<TAttachComponent>(&TAutoObject::DispatchTable())
            .Method("Init", &TAttachComponent::Init)
            .Method("ShowModal", &TAttachComponent::ShowModal)
            .Property("ParentHandle", &TAttachComponent::ParentHandle, &TAttachComponent::SetParentHandle);
    return table;
}

void TAttachComponent::Init(const Variant& Params)
{
    m_company = Trim(Text(Element(Params, 0)));
    m_user = Trim(Text(Element(Params, 1)));
    m_program = Trim(Text(Element(Params, 2)));
    m_keyText = Text(Element(Params, 3));
    m_keyFields = Text(Element(Params, 4));
    m_editable = Trim(Text(Element(Params, 5))) != "0";
}

Integer TAttachComponent::ShowModal()
{
    if (m_company.empty() || m_user.empty() || m_program.empty() || m_keyText.empty()) {
        ShowError("附件: 没有指定公司、用户、程序或单据。");
        return mrCancel;
    }
    try {
        m_owner.reset(TComponent::Create(nullptr));
        m_server = OpenAppServer(m_owner.get());
        const Integer answer = ConnectAppServer(m_server, m_program, m_user, m_company);
        if (answer != 0)
            throw Exception("应用服务器拒绝了用户 " + m_user + " 对程序 " + m_program + " 的连接 (" +
                            IntToStr(answer) + ")。");
    } catch (const Exception& e) {
        m_server = Variant();
        m_owner.reset();
        ShowError("附件: " + e.Message());
        return mrCancel;
    }

    const std::unique_ptr<TForm, TObjectFree> form(TForm::Create(nullptr));
    form->SetName("frmAttach");
    form->SetCaption("附件 - " + StringReplace(m_keyText, "||", " ", {rfReplaceAll}));
    form->SetBorderStyle(bsDialog);
    form->SetPosition(poScreenCenter);
    form->SetClientSize(kSpacing + kListWidth + kSpacing + kButtonWidth + kSpacing, kSpacing + kListHeight + kSpacing);
    auto* files = TListView::Create(form.get());
    files->SetName("lvFiles");
    files->SetBounds(kSpacing, kSpacing, kListWidth, kListHeight);
    files->SetParent(form.get());
    files->SetViewStyle(vsReport);
    files->SetRowSelect(true);
    files->ReadOnly = true;
    const std::pair<const char*, Integer> columns[] = {{"文件名", 220}, {"大小", 70}, {"加入者", 70}, {"加入时间", 110}};
    for (const auto& [caption, width] : columns) {
        TListColumn* column = files->Columns()->Add();
        column->SetCaption(caption);
        column->SetWidth(width);
    }
    Integer top = kSpacing;
    auto* add = AddButton(*form, "btnAdd", "新增", top);
    auto* open = AddButton(*form, "btnOpen", "打开", top += kButtonHeight + kSpacing);
    auto* remove = AddButton(*form, "btnRemove", "删除", top += kButtonHeight + kSpacing);
    auto* close = AddButton(*form, "btnClose", "关闭", kSpacing + kListHeight - kButtonHeight);
    close->ModalResult = mrOk;
    close->Cancel = true;
    add->SetEnabled(m_editable);
    remove->SetEnabled(m_editable);
    add->OnClick = [this, files](TObject*) { AddFile(files); };
    open->OnClick = [this, files](TObject*) { OpenFile(files); };
    remove->OnClick = [this, files](TObject*) { RemoveFile(files); };
    files->OnDblClick = [this, files](TObject*) { OpenFile(files); };
    try {
        Refill(files);
    } catch (const Exception& e) {
        ShowError("附件: " + e.Message());
    }
    form->SetActiveControl(files);
    form->ShowModal();
    m_server = Variant();
    m_owner.reset();
    return mrOk;
}

std::vector<TAttachComponent::TRow> TAttachComponent::List()
{
    const Variant rows = OleCall(m_server, "AttachList", {Wide(m_keyText)});
    std::vector<TRow> list;
    for (Integer i = 0; i < Count(rows); ++i) {
        const Variant row = Element(rows, i);
        list.push_back(TRow{Text(Element(row, 0)), SizeText(Element(row, 1)), Text(Element(row, 2)),
                            AddedText(Text(Element(row, 3)), Text(Element(row, 4)))});
    }
    return list;
}

void TAttachComponent::Refill(TListView* Files)
{
    const AnsiString selected = SelectedName(Files);
    Files->Items()->Clear();
    for (const TRow& row : List()) {
        TListItem* item = Files->Items()->Add();
        item->SetCaption(row.Name);
        item->SubItems()->Add(row.Size);
        item->SubItems()->Add(row.User);
        item->SubItems()->Add(row.Added);
        if (row.Name == selected)
            item->SetSelected(true);
    }
    if (!Files->Selected() && Files->Items()->Count() > 0)
        Files->Items()->Item(0)->SetSelected(true);
}

AnsiString TAttachComponent::SelectedName(TListView* Files) const
{
    const TListItem* item = Files->Selected();
    return item ? item->Caption() : AnsiString();
}

void TAttachComponent::AddFile(TListView* Files)
{
    const std::unique_ptr<TOpenDialog, TObjectFree> dialog(TOpenDialog::Create(nullptr));
    dialog->Title = "选择要附加的文件";
    dialog->Filter = "所有文件|*.*";
    dialog->Options = TOpenOptions{ofHideReadOnly, ofFileMustExist, ofEnableSizing};
    if (!dialog->Execute())
        return;
    const AnsiString name = SafeAttachmentName(ExtractFileName(dialog->FileName));
    if (name.empty()) {
        ShowError("文件名 " + dialog->FileName + " 不能作为附件的名称。");
        return;
    }
    std::vector<Byte> bytes;
    if (!ReadWhole(dialog->FileName, bytes)) {
        ShowError("无法读取文件 " + dialog->FileName + "。");
        return;
    }
    if (bytes.size() > MaxAttachmentSize) {
        ShowError("文件 " + name + " 太大, 附件最大 " + IntToStr(Integer(MaxAttachmentSize >> 20)) + " MB。");
        return;
    }
    bool replace = false;
    for (Integer i = 0; i < Files->Items()->Count(); ++i)
        if (SameText(Files->Items()->Item(i)->Caption(), name))
            replace = true;
    if (replace && MessageDlg("附件 " + name + " 已存在, 是否替换?", mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
        return;
    try {
        OleCall(m_server, "AttachAdd",
                {Wide(m_keyText), Wide(m_keyFields), Wide(name), Variant::FromBytes(std::move(bytes)), Variant(replace)});
        Refill(Files);
        for (Integer i = 0; i < Files->Items()->Count(); ++i)
            Files->Items()->Item(i)->SetSelected(Files->Items()->Item(i)->Caption() == name);
    } catch (const Exception& e) {
        ShowError("附件 " + name + " 没有加入: " + e.Message());
    }
}

void TAttachComponent::OpenFile(TListView* Files)
{
    const AnsiString name = SelectedName(Files);
    if (name.empty())
        return;
    try {
        const Variant bytes = OleCall(m_server, "AttachRead", {Wide(m_keyText), Wide(name)});
        AnsiString user = SafeAttachmentName(m_user);
        if (user.empty())
            user = "_";
        const AnsiString folder = ClientFolder() + "Attach\\" + user + "\\";
        const AnsiString file = folder + SafeAttachmentName(name);
        if (!ForceDirectories(folder) || !WriteWhole(file, bytes.Bytes()))
            throw Exception("无法写入 " + file);
        if (ShellExecute(0, "open", file, "", folder, SW_SHOWNORMAL) <= 32)
            throw Exception("无法打开 " + file);
    } catch (const Exception& e) {
        ShowError("附件 " + name + ": " + e.Message());
    }
}

void TAttachComponent::RemoveFile(TListView* Files)
{
    const AnsiString name = SelectedName(Files);
    if (name.empty())
        return;
    if (MessageDlg("确定要删除附件 " + name + " 吗?", mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
        return;
    try {
        if (!OleCall(m_server, "AttachRemove", {Wide(m_keyText), Wide(name)}).AsBoolean())
            ShowError("附件 " + name + " 已不存在。");
        Refill(Files);
    } catch (const Exception& e) {
        ShowError("附件 " + name + " 没有删除: " + e.Message());
    }
}
