#include "services/host/PickDialogs.h"

#include "platform/com/ComObj.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Mask.h"
#include "platform/ui/StdCtrls.h"
#include "services/host/ArithmeticExpression.h"
#include "services/host/HostObject.h"

#include <algorithm>
#include <memory>

namespace {

constexpr Integer kSpacing = 8;
constexpr Integer kButtonWidth = 75;
constexpr Integer kButtonHeight = 25;
constexpr Integer kEditHeight = 21;
constexpr Integer kCharColumns = 10;

using TFormPtr = std::unique_ptr<TForm, TObjectFree>;

// A dialog with OK and Cancel along its bottom; the caller lays out the room above them.
struct TDialog {
    TFormPtr Form;
    TButton* OK = nullptr;
    TButton* Cancel = nullptr;

    void Confirm() const
    {
        if (OK->Enabled())
            Form->ModalResult = mrOk;
    }
    bool Run() const { return Form->ShowModal() == mrOk; }
};

TButton* AddButton(TForm& form, const char* name, const AnsiString& caption, TModalResult result, Integer x,
                   Integer y)
{
    auto* button = TButton::Create(&form);
    button->SetName(name);
    button->SetCaption(caption);
    button->ModalResult = result;
    button->SetBounds(x, y, kButtonWidth, kButtonHeight);
    button->SetParent(&form);
    return button;
}

TDialog NewDialog(const AnsiString& caption, Integer width, Integer roomHeight)
{
    TDialog dialog{TFormPtr(TForm::Create(nullptr))};
    TForm& form = *dialog.Form;
    form.SetName("frmPick");
    form.SetCaption(caption);
    form.SetBorderStyle(bsDialog);
    form.SetPosition(poScreenCenter);
    const Integer buttonsTop = kSpacing + roomHeight + kSpacing;
    form.SetClientSize(width, buttonsTop + kButtonHeight + kSpacing);
    const Integer right = width - kSpacing;
    dialog.Cancel = AddButton(form, "btnCancel", "取消", mrCancel, right - kButtonWidth, buttonsTop);
    dialog.Cancel->Cancel = true;
    dialog.OK = AddButton(form, "btnOK", "确定", mrOk, right - 2 * kButtonWidth - kSpacing, buttonsTop);
    dialog.OK->SetDefault(true);
    dialog.OK->SetTabOrder(0);
    dialog.Cancel->SetTabOrder(1);
    return dialog;
}

template <class T>
T* AddControl(TForm& form, const char* name, Integer x, Integer y, Integer width, Integer height)
{
    auto* control = T::Create(&form);
    control->SetName(name);
    control->SetBounds(x, y, width, height);
    control->SetParent(&form);
    return control;
}

// The values of a row as the look-up gives it: an array, or a lone value.
std::vector<Variant> ValuesOf(const Variant& row)
{
    if (!VarIsArray(row) || VarArrayDimCount(row) != 1)
        return {row};
    std::vector<Variant> values;
    for (Integer i = VarArrayLowBound(row); i <= VarArrayHighBound(row); ++i)
        values.push_back(row[i]);
    return values;
}

AnsiString CellText(const Variant& value) { return VarIsArray(value) ? AnsiString() : VarToStrDef(value, ""); }

bool IsDateText(const AnsiString& text)
{
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    TDateTime date;
    return TryEncodeDate(StrToInt(text.substr(0, 4)), StrToInt(text.substr(4, 2)), StrToInt(text.substr(6, 2)), date);
}

// An element of a request array, Unassigned past its end.
Variant Element(const Variant& array, Integer index)
{
    if (!VarIsArray(array) || VarArrayDimCount(array) != 1 || index < VarArrayLowBound(array) ||
        index > VarArrayHighBound(array))
        return Variant();
    return array[index];
}

Variant AnswerDate(const TPickPrompt& prompt)
{
    const TDialog dialog = NewDialog("选择日期", 2 * kButtonWidth + 3 * kSpacing + 40, kEditHeight);
    auto* edit = AddControl<TMaskEdit>(*dialog.Form, "edtDate", kSpacing, kSpacing, 2 * kButtonWidth + kSpacing,
                                       kEditHeight);
    edit->SetEditMask("9999/99/99;0;_");
    const AnsiString start = Trim(prompt.Text);
    edit->SetText(IsDateText(start) ? start : FormatDateTime("yyyymmdd", Date()));
    dialog.Form->SetActiveControl(edit);
    // The date must be a real one before OK closes: the person corrects it in place.
    dialog.Form->OnCloseQuery = [&dialog, edit](TObject*, bool& canClose) {
        if (dialog.Form->ModalResult != mrOk || IsDateText(Trim(edit->Text())))
            return;
        canClose = false;
        MessageDlg("日期不正确: " + edit->EditText(), mtError, {mbOK}, 0);
    };
    if (!dialog.Run())
        return Variant();
    return Trim(edit->Text());
}

Variant AnswerPhrase(const TPickPrompt& prompt)
{
    const TDialog dialog = NewDialog("常用词语", 360, 200);
    auto* list = AddControl<TListBox>(*dialog.Form, "lstPhrases", kSpacing, kSpacing, 360 - 2 * kSpacing, 200);
    for (const AnsiString& phrase : prompt.Choices)
        list->Items()->Add(phrase);
    const auto same = std::find(prompt.Choices.begin(), prompt.Choices.end(), prompt.Text);
    if (!prompt.Choices.empty())
        list->SetItemIndex(same == prompt.Choices.end() ? 0 : Integer(same - prompt.Choices.begin()));
    list->OnDblClick = [&dialog](TObject*) { dialog.Confirm(); };
    dialog.Form->SetActiveControl(list);
    if (!dialog.Run() || list->ItemIndex() < 0)
        return Variant();
    return Variant(list->ItemIndex());
}

Variant AnswerCharacters(const TPickPrompt&)
{
    const std::vector<AnsiString>& characters = SpecialCharacters();
    const Integer rows = (Integer(characters.size()) + kCharColumns - 1) / kCharColumns;
    constexpr Integer cell = 26;
    const Integer gridWidth = kCharColumns * (cell + 1) + 4;
    const Integer gridHeight = rows * (cell + 1) + 4;
    const TDialog dialog = NewDialog("特殊字符", gridWidth + 2 * kSpacing, kEditHeight + kSpacing + gridHeight);
    auto* chosen = AddControl<TEdit>(*dialog.Form, "edtChars", kSpacing, kSpacing, gridWidth, kEditHeight);
    auto* grid = AddControl<TStringGrid>(*dialog.Form, "grdChars", kSpacing, 2 * kSpacing + kEditHeight, gridWidth,
                                         gridHeight);
    grid->SetFixedRows(0);
    grid->SetFixedCols(0);
    grid->SetColCount(kCharColumns);
    grid->SetRowCount(rows);
    grid->SetDefaultColWidth(cell);
    grid->SetDefaultRowHeight(cell);
    for (std::size_t i = 0; i < characters.size(); ++i)
        grid->SetCells(Integer(i) % kCharColumns, Integer(i) / kCharColumns, characters[i]);
    // A click adds the character under the mouse; moving with the keys only chooses the cell.
    grid->OnMouseDown = [grid, chosen](TObject*, TMouseButton button, TShiftState shift, Integer, Integer) {
        if (button == mbLeft && !shift.Contains(ssDouble))
            chosen->SetText(chosen->Text() + grid->Cells(grid->Col(), grid->Row()));
    };
    dialog.Form->SetActiveControl(grid);
    if (!dialog.Run())
        return Variant();
    const AnsiString text = chosen->Text().empty() ? grid->Cells(grid->Col(), grid->Row()) : chosen->Text();
    return text.empty() ? Variant() : Variant(text);
}

Variant AnswerCalculation(const TPickPrompt& prompt)
{
    const TDialog dialog = NewDialog("计算器", 320, 2 * kEditHeight + kSpacing);
    TForm& form = *dialog.Form;
    auto* edit = AddControl<TEdit>(form, "edtExpr", kSpacing, kSpacing, 320 - 2 * kSpacing, kEditHeight);
    auto* result = AddControl<TLabel>(form, "lblResult", kSpacing, 2 * kSpacing + kEditHeight, 320 - 2 * kSpacing,
                                      kEditHeight);
    TButton* ok = dialog.OK;
    const auto evaluate = [edit, result, ok](TObject*) {
        double value = 0;
        const bool valid = TryEvaluateArithmetic(edit->Text(), value);
        result->SetCaption(valid ? "= " + FloatToStr(value) : AnsiString());
        ok->SetEnabled(valid);
    };
    edit->OnChange = evaluate;
    edit->SetText(prompt.Text);
    evaluate(nullptr);
    form.SetActiveControl(edit);
    if (!dialog.Run())
        return Variant();
    return edit->Text();
}

bool Matches(const std::vector<Variant>& values, const AnsiString& filter)
{
    if (filter.empty())
        return true;
    const AnsiString wanted = UpperCase(filter);
    return std::any_of(values.begin(), values.end(),
                       [&](const Variant& value) { return Pos(wanted, UpperCase(CellText(value))) > 0; });
}

} // namespace

const std::vector<AnsiString>& SpecialCharacters()
{
    // A row of the grid a line.
    static const std::vector<AnsiString> characters = {
        "±", "×", "÷", "≤", "≥", "≠", "≈", "∞", "√", "∑",
        "°", "℃", "‰", "§", "№", "※", "→", "←", "↑", "↓",
        "①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨", "⑩",
        "α", "β", "γ", "δ", "ε", "θ", "λ", "μ", "π", "Ω",
        "Ⅰ", "Ⅱ", "Ⅲ", "Ⅳ", "Ⅴ", "Ⅵ", "Ⅶ", "Ⅷ", "Ⅸ", "Ⅹ",
        "○", "●", "△", "▲", "□", "■", "◇", "◆", "☆", "★"
    };
    return characters;
}

TPickRowSource ValidatorRows(THostObject& Host)
{
    return [&Host](const Variant& request) {
        std::vector<Variant> rows;
        try {
            Variant database = Element(request, 6);
            Variant keys = Element(request, 2);
            Variant result;
            OleCall(Host.ComValidator(), "QueryData",
                    {Element(request, 0), Element(request, 1), ByRef(database), ByRef(keys), ByRef(result)});
            if (VarIsArray(result))
                rows = ValuesOf(result);
        } catch (const Exception&) {
            // No rows to offer; the person may still type the value.
        }
        return rows;
    };
}

TPickDialogAnswers::TPickDialogAnswers(TPickRowSource Rows) : m_rows(std::move(Rows)) {}

Variant TPickDialogAnswers::Answer(const TPickPrompt& Prompt)
{
    switch (Prompt.Kind) {
    case TPickKind::Row: return AnswerRow(Prompt);
    case TPickKind::Date: return AnswerDate(Prompt);
    case TPickKind::Phrase: return AnswerPhrase(Prompt);
    case TPickKind::Characters: return AnswerCharacters(Prompt);
    case TPickKind::Calculation: return AnswerCalculation(Prompt);
    }
    return Variant();
}

Variant TPickDialogAnswers::AnswerRow(const TPickPrompt& Prompt) const
{
    std::vector<std::vector<Variant>> rows;
    std::vector<Variant> originals = m_rows ? m_rows(Prompt.Request) : std::vector<Variant>();
    std::size_t columns = 1;
    for (const Variant& row : originals) {
        rows.push_back(ValuesOf(row));
        columns = std::max(columns, rows.back().size());
    }

    constexpr Integer width = 480;
    constexpr Integer gridHeight = 240;
    const TDialog dialog = NewDialog("选择资料", width, kEditHeight + kSpacing + gridHeight);
    TForm& form = *dialog.Form;
    auto* filter = AddControl<TEdit>(form, "edtFilter", kSpacing, kSpacing, width - 2 * kSpacing, kEditHeight);
    auto* grid = AddControl<TStringGrid>(form, "grdRows", kSpacing, 2 * kSpacing + kEditHeight,
                                         width - 2 * kSpacing, gridHeight);
    grid->SetFixedRows(0);
    grid->SetFixedCols(0);
    grid->SetColCount(Integer(columns));
    grid->SetDefaultColWidth(std::max<Integer>(64, (grid->ClientWidth() - 2) / Integer(columns) - 1));
    TGridOptions options = grid->Options();
    options.Include(goRowSelect);
    grid->SetOptions(options);

    std::vector<std::size_t> shown; // the rows the grid shows, by index into rows
    const auto refill = [&](TObject*) {
        shown.clear();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (Matches(rows[i], filter->Text()))
                shown.push_back(i);
        }
        grid->SetRowCount(std::max<Integer>(1, Integer(shown.size())));
        for (Integer r = 0; r < grid->RowCount(); ++r) {
            for (Integer c = 0; c < Integer(columns); ++c) {
                const bool has = std::size_t(r) < shown.size() && std::size_t(c) < rows[shown[r]].size();
                grid->SetCells(c, r, has ? CellText(rows[shown[r]][std::size_t(c)]) : AnsiString());
            }
        }
        grid->SetRow(0);
    };
    filter->OnChange = refill;
    // The arrow keys move through the rows while the person types the filter.
    filter->OnKeyDown = [grid](TObject*, Word& key, TShiftState) {
        if (key != VK_DOWN && key != VK_UP)
            return;
        const Integer row = grid->Row() + (key == VK_DOWN ? 1 : -1);
        if (row >= 0 && row < grid->RowCount())
            grid->SetRow(row);
        key = 0;
    };
    // A double click on a row confirms it (the grid's mouse-down sees it, whatever its click styles).
    grid->OnMouseDown = [&dialog](TObject*, TMouseButton button, TShiftState shift, Integer, Integer) {
        if (button == mbLeft && shift.Contains(ssDouble))
            dialog.Confirm();
    };
    filter->SetText(Trim(Prompt.Text));
    refill(nullptr);
    form.SetActiveControl(filter);

    if (!dialog.Run())
        return Variant();
    if (shown.empty()) {
        const AnsiString typed = Trim(filter->Text());
        return typed.empty() ? Variant() : Variant(typed);
    }
    return originals[shown[std::size_t(std::clamp<Integer>(grid->Row(), 0, Integer(shown.size()) - 1))]];
}

bool AskLogInPassword(const AnsiString& User, const AnsiString& Message, AnsiString& Password)
{
    constexpr Integer width = 320;
    const Integer rows = Message.empty() ? 2 : 3;
    const TDialog dialog = NewDialog("登录应用服务器", width, rows * (kEditHeight + kSpacing));
    dialog.Form->SetName("frmLogIn");
    Integer top = kSpacing;
    if (!Message.empty()) {
        auto* why = AddControl<TLabel>(*dialog.Form, "lblMessage", kSpacing, top + 3, width - 2 * kSpacing, kEditHeight);
        why->SetCaption(Message);
        top += kEditHeight + kSpacing;
    }
    auto* userLabel = AddControl<TLabel>(*dialog.Form, "lblUser", kSpacing, top + 3, 70, kEditHeight);
    userLabel->SetCaption("用户: " + User);
    top += kEditHeight + kSpacing;
    auto* passwordLabel = AddControl<TLabel>(*dialog.Form, "lblPassword", kSpacing, top + 3, 70, kEditHeight);
    passwordLabel->SetCaption("密码:");
    auto* edit = AddControl<TEdit>(*dialog.Form, "edtPassword", kSpacing + 70, top, width - 2 * kSpacing - 70,
                                   kEditHeight);
    edit->SetPasswordChar('*');
    dialog.Form->SetActiveControl(edit);
    if (!dialog.Run())
        return false;
    Password = edit->Text();
    edit->SetText("");
    return true;
}
