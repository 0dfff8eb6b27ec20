/*
 * Plays a parsed script against a live window, one step for each call of Step. Some steps act at
 * once, through simulated input or on the control itself; others leave an answer with the scripted
 * user, the pick queue or the pop-up choices, and so must stand before the step that opens what
 * they answer. An EScriptError ends the script, while other exceptions of a step go to the
 * application's handler and the script goes on. At the end, or when the window goes, answers still
 * waiting are counted in the log and dropped.
 */
#include "services/host/ScriptRunner.h"

#include "platform/rtl/Windows.h"
#include "platform/ui/Forms.h"
#include "platform/ui/FormSnapshot.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"
#include "services/host/HostObject.h"

#include "platform/data/DB.h"
#include "platform/dbgrids/DBGrids.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

// Built at its first use, so a registration made while globals are still being initialized, such
// as kDataGridsJoined, finds the map ready.
std::map<TClass, TGridCellSelector>& GridSelectors()
{
    static std::map<TClass, TGridCellSelector> selectors;
    return selectors;
}

// The title text of each column in the first row, or "#<column index>".
void SelectStringGridCell(TCustomGrid& grid, Integer row, const AnsiString& field)
{
    // Rows count from the first one below the titles: with one fixed row, row 1 is grid row 1 + 1
    // - 1 = 1. Row 0 keeps the grid's own row.
    const Integer gridRow = row == 0 ? grid.Row() : grid.FixedRows() + row - 1;
    if (gridRow >= grid.RowCount())
        throw EScriptError("the grid " + grid.Name() + " has no row " + IntToStr(row));
    Integer col = -1;
    // The number after "#" counts grid columns from 0, fixed ones included; text that is no number
    // becomes -1 and is refused below. A grid that is no string grid can be addressed only this
    // way.
    if (field.size() > 1 && field[0] == '#') {
        col = StrToIntDef(field.substr(1), -1);
    } else if (auto* strings = dynamic_cast<TStringGrid*>(&grid)) {
        // The search ends at the first match, so of two columns with the same title the left one
        // is taken.
        for (Integer c = 0; c < grid.ColCount() && col < 0; ++c)
            if (SameText(Trim(strings->Cells(c, 0)), Trim(field)))
                col = c;
    }
    if (col < grid.FixedCols() || col >= grid.ColCount())
        throw EScriptError("the grid " + grid.Name() + " has no column " + field);
    // The focus moves before the cell does, so whatever the control being left does on its exit
    // happens while the grid still stands on its old cell.
    if (grid.CanFocus())
        grid.SetFocus();
    grid.SetRow(gridRow);
    grid.SetCol(col);
}

// A data grid's row is a record: the dataset moves to it; the field names a column of the grid.
void SelectDataGridCell(TCustomGrid& grid, Integer row, const AnsiString& field)
{
    // The cast holds because this selector is registered for TCustomDBGrid, and SelectorOf picks
    // it only for that class and its descendants.
    auto& dbGrid = static_cast<TCustomDBGrid&>(grid);
    TDataSet* dataSet = dbGrid.DataSource() ? dbGrid.DataSource()->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        throw EScriptError("the grid " + grid.Name() + " shows no records");
    Integer index = -1;
    // "#" numbers a grid column, which is turned into a field index: with an indicator in column
    // 0, "#1" is field 0. If that gives a negative index, the text is still tried as a field name.
    if (field.size() > 1 && field[0] == '#')
        index = dbGrid.RawToDataColumn(StrToIntDef(field.substr(1), -1));
    for (Integer i = 0; i < dbGrid.FieldCount() && index < 0; ++i)
        if (const TField* shown = dbGrid.Fields(i); shown && SameText(shown->FieldName(), Trim(field)))
            index = i;
    if (index < 0 || index >= dbGrid.FieldCount())
        throw EScriptError("the grid " + grid.Name() + " has no column " + field);
    if (row > dataSet->RecordCount())
        throw EScriptError("the grid " + grid.Name() + " has no row " + IntToStr(row));
    if (grid.CanFocus())
        grid.SetFocus();
    // The current row may be a record being entered: moving would post or drop it, as another row's click does.
    if (row > 0) {
        // Rows count from the dataset's first record, not from the first one in sight: row 3 goes
        // to the first record and moves on by 2.
        dataSet->First();
        dataSet->MoveBy(row - 1);
    }
    dbGrid.SetSelectedIndex(index);
}

// The constant is there for its initializer, which joins data grids to the selectors before any
// script runs.
const bool kDataGridsJoined = [] {
    RegisterScriptGridCells(TCustomDBGrid::StaticClass(), SelectDataGridCell);
    return true;
}();

// The grid column whose title is field (a data grid's field name or title text, a string grid's first-row text),
// or "#<column index>".
Integer TitleColumnOf(const TCustomGrid& grid, const AnsiString& field)
{
    // The result is a column of the grid itself, not a field index, so it can go straight to
    // CellRect. A "#" number is returned unchecked and the callers test its range; -1 means not
    // found.
    if (field.size() > 1 && field[0] == '#')
        return StrToIntDef(field.substr(1), -1);
    if (const auto* dbGrid = dynamic_cast<const TCustomDBGrid*>(&grid)) {
        for (Integer i = 0; i < dbGrid->FieldCount(); ++i)
            if (const TField* shown = dbGrid->Fields(i); shown && (SameText(shown->FieldName(), Trim(field)) ||
                                                               SameText(shown->DisplayLabel(), Trim(field))))
                return dbGrid->DataToRawColumn(i);
    } else if (const auto* strings = dynamic_cast<const TStringGrid*>(&grid)) {
        for (Integer c = 0; c < grid.ColCount(); ++c)
            if (SameText(Trim(strings->Cells(c, 0)), Trim(field)))
                return c;
    }
    return -1;
}

// Clicks the middle of the column's title cell, scrolling the column into sight first.
void ClickGridTitle(TCustomGrid& grid, const AnsiString& field)
{
    const Integer col = TitleColumnOf(grid, field);
    if (col < 0 || col >= grid.ColCount() || grid.FixedRows() < 1)
        throw EScriptError("the grid " + grid.Name() + " has no column title " + field);
    TRect cell = grid.CellRect(col, 0);
    // An empty rectangle means the column is scrolled out of sight. Fixed columns do not scroll,
    // so moving the left column would not help them. The rectangle is read again because scrolling
    // changes it.
    if (cell.Right <= cell.Left && col >= grid.FixedCols()) {
        grid.SetLeftCol(col);
        cell = grid.CellRect(col, 0);
    }
    if (cell.Right <= cell.Left)
        throw EScriptError("the title " + field + " of the grid " + grid.Name() + " is not showing");
    ClickControlAt(&grid, TPoint{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2});
}

// The texts of a grid column below its titles, top to bottom, each quoted: a data grid's field in every record of
// its dataset (the current record kept), a string grid's cells.
std::string ColumnTexts(TCustomGrid& grid, const AnsiString& field)
{
    const Integer col = TitleColumnOf(grid, field);
    if (col < 0 || col >= grid.ColCount())
        throw EScriptError("the grid " + grid.Name() + " has no column " + field);
    // Each text brings its own leading blank, so the caller can append the result to its log line
    // directly; a grid without rows gives "".
    std::string texts;
    if (auto* dbGrid = dynamic_cast<TCustomDBGrid*>(&grid)) {
        TDataSet* dataSet = dbGrid->DataSource() ? dbGrid->DataSource()->DataSet() : nullptr;
        // The column goes back to a field index; one that shows no field, such as the indicator,
        // is refused below.
        const TField* shown = dbGrid->Fields(dbGrid->RawToDataColumn(col));
        if (!dataSet || !dataSet->Active() || !shown)
            throw EScriptError("the grid " + grid.Name() + " shows no records");
        // Reading the column moves the dataset through all its records. The controls are disabled
        // meanwhile, and the bookmark is restored before they are enabled, so the grid comes back
        // on the record it showed.
        const TBookmark current = dataSet->GetBookmark();
        dataSet->DisableControls();
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
            texts += " " + QuoteLogText(dataSet->FieldByName(shown->FieldName())->DisplayText());
        dataSet->GotoBookmark(current);
        dataSet->EnableControls();
    } else if (auto* strings = dynamic_cast<TStringGrid*>(&grid)) {
        for (Integer row = grid.FixedRows(); row < grid.RowCount(); ++row)
            texts += " " + QuoteLogText(strings->Cells(col, row));
    }
    return texts;
}

const TGridCellSelector& SelectorOf(const TCustomGrid& grid)
{
    // The walk goes from the grid's own class upwards, so a selector registered for a derived grid
    // wins over the one of TCustomDBGrid. Classes with none registered on the way up are treated
    // as string grids.
    for (TClass cls = grid.ClassType(); cls; cls = cls->ClassParent()) {
        const auto found = GridSelectors().find(cls);
        if (found != GridSelectors().end())
            return found->second;
    }
    static const TGridCellSelector fallback = SelectStringGridCell;
    return fallback;
}

// Owned components first, then theirs, so a form's own name wins over a frame's.
TComponent* FindOwned(const TComponent* owner, const AnsiString& name)
{
    for (Integer i = 0; i < owner->ComponentCount(); ++i)
        if (SameText(owner->Components(i)->Name(), name))
            return owner->Components(i);
    // Each component's whole subtree is searched before the next one's, so of two nested matches
    // the one under the earlier component is found.
    for (Integer i = 0; i < owner->ComponentCount(); ++i)
        if (TComponent* found = FindOwned(owner->Components(i), name))
            return found;
    return nullptr;
}

// Controls placed on the window that belong to no owner under it.
TControl* FindPlaced(const TWinControl* parent, const AnsiString& name)
{
    // Unlike FindOwned, this goes into each container before looking at its later siblings, so a
    // match inside an earlier panel wins over one placed beside it.
    for (Integer i = 0; i < parent->ControlCount(); ++i) {
        TControl* control = parent->Controls(i);
        if (SameText(control->Name(), name))
            return control;
        if (auto* inner = dynamic_cast<const TWinControl*>(control))
            if (TControl* found = FindPlaced(inner, name))
                return found;
    }
    return nullptr;
}

// A window the module shows beside its own (not modally), such as a progress or search window.
TComponent* FindOnOtherForms(const TCustomForm& root, const AnsiString& name)
{
    for (Integer i = 0; Screen && i < Screen->CustomFormCount(); ++i) {
        TCustomForm* form = Screen->CustomForms(i);
        // The root has been searched by now, and a hidden form is nothing a user could reach.
        if (form == &root || !form->Visible())
            continue;
        if (SameText(form->Name(), name))
            return form;
        if (TComponent* found = FindOwned(form, name))
            return found;
    }
    return nullptr;
}

TComponent* FindPath(TCustomForm& root, const std::string& path)
{
    const AnsiString text = Utf8ToAnsi(path);
    TComponent* found = nullptr;
    size_t start = 0;
    // Only the first part is searched for widely: owned, then placed, then on other windows. Each
    // later part must be owned, at some depth, by the component found before it, so "Frame1.Edit1"
    // tells apart two frames with an edit of the same name.
    while (start <= text.size()) {
        const size_t dot = text.find('.', start);
        const AnsiString part = text.substr(start, dot == AnsiString::npos ? AnsiString::npos : dot - start);
        if (!found) {
            // The root's own name counts only with a dot after it; on its own, the name is looked
            // for among the components under the root.
            found = SameText(root.Name(), part) && dot != AnsiString::npos ? &root : FindOwned(&root, part);
            if (!found)
                found = FindPlaced(&root, part);
            if (!found)
                found = FindOnOtherForms(root, part);
        } else {
            found = FindOwned(found, part);
        }
        if (!found)
            throw EScriptError("no component named " + part + " in " + root.ClassName());
        if (dot == AnsiString::npos)
            break;
        start = dot + 1;
    }
    return found;
}

template <class T>
T* FindAs(TCustomForm& root, const std::string& path, const char* what)
{
    // FindPath raises when nothing is found, so the component is there even when the cast fails
    // and its class can be named.
    TComponent* component = FindPath(root, path);
    auto* found = dynamic_cast<T*>(component);
    if (!found)
        throw EScriptError(Utf8ToAnsi(path) + " is a " + component->ClassName() + ", not " + what);
    return found;
}

// Where a person would click the control: the centre of what of it shows. Raises EScriptError naming the control
// when nothing of it can be reached: hidden, outside its parents' client areas, or covered there by another control.
TPoint ReachablePoint(TControl& control, const std::string& name)
{
    if (!control.Showing())
        throw EScriptError(Utf8ToAnsi(name) + " is not showing");
    const auto screenArea = [](const TControl& c) {
        const TPoint origin = c.ClientToScreen(TPoint(0, 0));
        return TRect(origin.X, origin.Y, origin.X + c.ClientWidth(), origin.Y + c.ClientHeight());
    };
    // Cuts the control's area on the screen down by each parent in turn. A control from 100 to 300
    // whose parent ends at 200 keeps 100 to 200, and the click lands at 150, not at the hidden
    // 200.
    TRect shown = screenArea(control);
    for (TWinControl* parent = control.Parent(); parent; parent = parent->Parent()) {
        const TRect area = screenArea(*parent);
        shown = TRect(std::max(shown.Left, area.Left), std::max(shown.Top, area.Top),
                      std::min(shown.Right, area.Right), std::min(shown.Bottom, area.Bottom));
        if (shown.Width() <= 0 || shown.Height() <= 0)
            throw EScriptError(Utf8ToAnsi(name) + " is clipped by its parent " + parent->Name());
    }
    const TPoint centre((shown.Left + shown.Right) / 2, (shown.Top + shown.Bottom) / 2);
    // True lets a disabled control be the hit, so that it is not passed over for what lies behind
    // it.
    const TControl* hit = FindDragTarget(centre, true);
    const TControl* up = hit;
    // A hit on a child of the control counts as the control. Running out of parents means
    // something else lies at the point, or nothing of this program does.
    while (up && up != &control)
        up = up->Parent();
    if (!up)
        throw EScriptError(Utf8ToAnsi(name) + " is covered by " +
                           (hit ? (hit->Name().empty() ? AnsiString(hit->ClassName()) : hit->Name()) : AnsiString("another window")));
    // ClickControlAt takes its point in the control's own coordinates.
    return control.ScreenToClient(centre);
}

// A menu item clicked as the user reaches it: its parents open (their OnClick) first.
void ClickMenuItem(TMenuItem& item)
{
    // Built from the item upwards with the topmost entry in front. The menu's root item has no
    // parent and is left out, as nobody clicks it.
    std::vector<TMenuItem*> path;
    for (TMenuItem* up = &item; up && up->Parent(); up = up->Parent())
        path.insert(path.begin(), up);
    // The whole path is checked before the first click, so no parent is opened in vain. A hidden
    // item is a script error; a disabled one ends the step quietly, as a click on a grey item
    // does.
    for (TMenuItem* step : path) {
        if (!step->Visible())
            throw EScriptError("the menu item " + step->Name() + " is hidden");
        if (!step->Enabled())
            return;
    }
    for (TMenuItem* step : path)
        step->Click();
}

TPickKind PickKindOf(const std::string& name)
{
    const AnsiString kind = UpperCase(name);
    if (kind == "DATE")
        return TPickKind::Date;
    if (kind == "PHRASE")
        return TPickKind::Phrase;
    if (kind == "CHARACTERS")
        return TPickKind::Characters;
    if (kind == "CALCULATION")
        return TPickKind::Calculation;
    // CheckWords has already refused unknown kinds, so only "row" is left here.
    return TPickKind::Row;
}

// No values cancel; a phrase "#<n>" is the n-th offered (from 0); several values make a row.
Variant PickAnswer(const TScriptStep& step)
{
    const std::vector<std::string> values(step.Words.begin() + 1, step.Words.end());
    if (values.empty())
        return Variant();
    if (values.size() == 1) {
        const AnsiString value = Utf8ToAnsi(values[0]);
        // "pick phrase #2" answers the number 2. For the other kinds "#2" stays text, and a phrase
        // whose number cannot be read answers -1.
        if (PickKindOf(step.Words[0]) == TPickKind::Phrase && value.size() > 1 && value[0] == '#')
            return StrToIntDef(value.substr(1), -1);
        return value;
    }
    std::vector<Variant> row;
    for (const std::string& value : values)
        row.emplace_back(Utf8ToAnsi(value));
    return VarArrayOf(row);
}

std::string JoinedWords(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

} // namespace

void RegisterScriptGridCells(TClass gridClass, TGridCellSelector selector)
{
    // Registering a class a second time replaces its selector.
    GridSelectors()[gridClass] = std::move(selector);
}

TScriptRunner::TScriptRunner(TScript script, TScriptUser& user, THostObject& host, TScriptUser::TLogLine log,
                             std::string snapshotFolder)
    : m_script(std::move(script)), m_user(user), m_host(host), m_log(std::move(log)),
      m_snapshotFolder(std::move(snapshotFolder))
{
}

bool TScriptRunner::OnlyQueues(const TScriptStep& step)
{
    // This list must agree with the cases of Queue: RunPrelude hands it these steps without a
    // window, and one Queue does not know would be passed over in silence.
    switch (step.Action) {
    case TScriptAction::Answer:
    case TScriptAction::Dialog:
    case TScriptAction::File:
    case TScriptAction::InDialog:
    case TScriptAction::Pick:
    case TScriptAction::Popup:
    case TScriptAction::ExecAnswer:
    case TScriptAction::Echo: return true;
    default: return false;
    }
}

void TScriptRunner::RunPrelude()
{
    // Stops at the first step that needs a window; queueing steps after it keep their place and
    // run from Step, so they cannot answer something too early.
    while (m_next < m_script.Steps.size() && OnlyQueues(m_script.Steps[m_next])) {
        const TScriptStep& step = m_script.Steps[m_next++];
        Start(step);
        Queue(step);
    }
}

void TScriptRunner::Start(const TScriptStep& step)
{
    // Logged before the step acts, so that whatever it causes follows its own line in the log.
    m_log("> " + step.Source);
    m_user.ForgetMessage();
}

bool TScriptRunner::Step(TCustomForm& window)
{
    // A step may run a message loop of its own, as wait does or a modal dialog it opens, and Step
    // can be called from there. The guard keeps the next step from starting inside this one; true
    // tells the caller the script is not finished.
    if (m_running)
        return true;
    if (m_failed || m_next >= m_script.Steps.size()) {
        Drain();
        return false;
    }
    // m_next moves on before the step acts, so if the step takes the window away, WindowGone looks
    // at the one after it.
    const TScriptStep& step = m_script.Steps[m_next++];
    m_running = true;
    Start(step);
    // The step's exceptions end inside this call, so m_running is cleared even after a failure.
    RunGuarded(step, window);
    m_running = false;
    return true;
}

// A step's own trouble (a name that is not there) stops the script; what the window's handlers raise while the
// step acts is shown to the user, as for a person's input.
void TScriptRunner::RunGuarded(const TScriptStep& step, TCustomForm& root)
{
    try {
        Run(step, root);
    } catch (const EScriptError& e) {
        Fail(step, e.Message());
    } catch (...) {
        // m_failed stays unset here, so the next call of Step goes on with the script.
        Application->HandleException(&root);
    }
}

void TScriptRunner::Run(const TScriptStep& step, TCustomForm& root)
{
    const auto& w = step.Words;
    switch (step.Action) {
    case TScriptAction::Key: PressKey(step.Key, step.Shift); return;
    case TScriptAction::Type: TypeText(Utf8ToAnsi(w[0])); return;
    case TScriptAction::Click: {
        TComponent* component = FindPath(root, w[0]);
        // Menu items are components but not controls, so they are sorted out before the cast to
        // TControl.
        if (auto* item = dynamic_cast<TMenuItem*>(component)) {
            ClickMenuItem(*item);
            return;
        }
        auto* control = dynamic_cast<TControl*>(component);
        if (!control)
            throw EScriptError(Utf8ToAnsi(w[0]) + " is a " + component->ClassName() + ", not a control or menu item");
        ClickControlAt(control, ReachablePoint(*control, w[0]));
        return;
    }
    case TScriptAction::Focus: {
        auto* control = FindAs<TWinControl>(root, w[0], "a windowed control");
        if (!control->CanFocus())
            throw EScriptError(Utf8ToAnsi(w[0]) + " cannot take the focus");
        control->SetFocus();
        return;
    }
    case TScriptAction::Cell: {
        auto* grid = FindAs<TCustomGrid>(root, w[0], "a grid");
        SelectorOf(*grid)(*grid, step.Row, Utf8ToAnsi(w[2]));
        return;
    }
    case TScriptAction::Link: {
        auto* grid = FindAs<TCustomGrid>(root, w[0], "a grid");
        SelectorOf(*grid)(*grid, step.Row, Utf8ToAnsi(w[2]));
        // Read after the selector has run, as only then do Col and Row name the wanted cell, and
        // it may have scrolled.
        const TRect cell = grid->CellRect(grid->Col(), grid->Row());
        if (!grid->Showing() || cell.Right <= cell.Left)
            throw EScriptError("the cell of " + Utf8ToAnsi(w[2]) + " in the grid " + Utf8ToAnsi(w[0]) +
                               " is not showing");
        ClickControlAt(grid, TPoint{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2}, mbLeft,
                       TShiftState{ssCtrl});
        return;
    }
    case TScriptAction::Title: {
        auto* grid = FindAs<TCustomGrid>(root, w[0], "a grid");
        if (!grid->Showing())
            throw EScriptError(Utf8ToAnsi(w[0]) + " is not showing");
        ClickGridTitle(*grid, Utf8ToAnsi(w[1]));
        return;
    }
    case TScriptAction::Column: {
        auto* grid = FindAs<TCustomGrid>(root, w[0], "a grid");
        m_log("column " + w[0] + " " + w[1] + ColumnTexts(*grid, Utf8ToAnsi(w[1])));
        return;
    }
    // Goes to the control directly, without moving the focus or asking whether it is showing,
    // unlike click and type.
    case TScriptAction::SetText: FindAs<TControl>(root, w[0], "a control")->SetText(Utf8ToAnsi(w[1])); return;
    case TScriptAction::Snapshot: Snapshot(step, root); return;
    case TScriptAction::Wait: Application->ProcessMessages(); return;
    // Posted, not sent: the window closes from the message loop after this step has returned, not
    // underneath it.
    case TScriptAction::Close: PostMessage(root.Handle(), WM_CLOSE, 0, 0); return;
    default: Queue(step); return;
    }
}

void TScriptRunner::Queue(const TScriptStep& step)
{
    const auto& w = step.Words;
    switch (step.Action) {
    // By the modal result, which names the same button in a box and a message dialog and answers a file dialog.
    case TScriptAction::Answer: m_user.Answer(step.Result); return;
    case TScriptAction::File: m_user.Answer(Utf8ToAnsi(w[0])); return;
    case TScriptAction::Dialog: {
        const Integer result = step.Result;
        // The result is copied into the action because the action runs later, when a dialog waits.
        m_user.Act([result](TCustomForm& form) { form.ModalResult = result; });
        return;
    }
    case TScriptAction::InDialog: {
        // The pointer stays good because the steps do not change while the script plays. The
        // action also holds this runner, which must outlive it; Drain drops actions that have not
        // run.
        const TScriptStep* inner = &step.Inner.front();
        m_user.Act([this, inner](TCustomForm& dialog) {
            Start(*inner);
            // A script error has to be caught here: the action runs inside the dialog's loop, and
            // one queued by RunPrelude has no RunGuarded of its own. Other exceptions pass on to
            // whoever runs the action.
            try {
                Run(*inner, dialog);
            } catch (const EScriptError& e) {
                Fail(*inner, e.Message());
            }
        });
        return;
    }
    case TScriptAction::Pick: m_host.Services().AnswerQueue().Push(PickKindOf(w[0]), PickAnswer(step)); return;
    case TScriptAction::Popup: ScriptPopupChoice(Utf8ToAnsi(w[0])); return;
    case TScriptAction::ExecAnswer:
        // Both fields are set each time, so a number after "data-root" switches the data root off
        // again.
        m_host.AnswerFromDataRoot = UpperCase(w[0]) == "DATA-ROOT";
        m_host.ExecWorkAnswer = m_host.AnswerFromDataRoot ? 0 : step.Result;
        return;
    case TScriptAction::Echo: m_log(w.empty() ? "echo" : "echo " + JoinedWords(w)); return;
    default: return;
    }
}

void TScriptRunner::Snapshot(const TScriptStep& step, TCustomForm& root)
{
    std::filesystem::path file(step.Words[0]);
    // An absolute path is used as written; a relative one goes below the snapshot folder or,
    // without such a folder, below the working directory.
    if (file.is_relative() && !m_snapshotFolder.empty())
        file = std::filesystem::path(m_snapshotFolder) / file;
    // A folder that cannot be made is not reported here, because writing the file then fails and
    // says so.
    std::error_code ignored;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ignored);
    try {
        SaveFormToPng(&root, Utf8ToAnsi(file.string()));
    } catch (const EInOutError& e) {
        // Turned into a script error so that it stops the script; as EInOutError it would go to
        // the application's handler like an error of the window.
        throw EScriptError("cannot write the snapshot " + Utf8ToAnsi(file.string()) + ": " + e.Message());
    }
    // Logs the path as the script gives it, so the line is the same whatever the snapshot folder
    // is.
    m_log("snapshot " + step.Words[0]);
}

void TScriptRunner::Fail(const TScriptStep& step, const AnsiString& problem)
{
    // Step looks at this flag before taking the next step, so the rest of the script is left out.
    m_failed = true;
    m_log("script-error line=" + std::to_string(step.Line) + " text=" + QuoteLogText(problem));
}

void TScriptRunner::Drain()
{
    // Step comes here on each call after the end, and WindowGone may follow; only the first time
    // counts, so the log gets its line once.
    if (m_drained)
        return;
    m_drained = true;
    Integer picks = 0;
    // Counted before the queues are cleared below, as the counts would be 0 afterwards.
    for (const TPickKind kind : {TPickKind::Row, TPickKind::Date, TPickKind::Phrase, TPickKind::Characters,
                                 TPickKind::Calculation})
        picks += static_cast<Integer>(m_host.Services().AnswerQueue().Pending(kind));
    const Integer answers = m_user.PendingAnswers();
    const Integer popups = PendingPopupChoices();
    if (answers + picks + popups > 0)
        m_log("unused answers=" + std::to_string(answers) + " picks=" + std::to_string(picks) +
              " popups=" + std::to_string(popups));
    // What is left must not act on the window while it closes.
    m_user.Clear();
    m_host.Services().AnswerQueue().Clear();
    ClearPopupChoices();
}

void TScriptRunner::WindowGone()
{
    // A window that goes after the last step is a normal end, as with a script whose last step is
    // "close". With steps left, the first of them is named in the error, unless the script had
    // failed already.
    if (!m_failed && m_next < m_script.Steps.size()) {
        const TScriptStep& step = m_script.Steps[m_next];
        Fail(step, "the window is gone before this step");
    }
    Drain();
}
