/*
 * Shows sign-off history, handed in as a variant array of row arrays, in a modal grid window and
 * can write that grid to a text file. ShowSignOffStatus drives it: it creates the form, lets
 * FillRows load and size the grid, runs the window modally and frees it on return. The pop-up menu
 * leads to N1Click, which stores the text built by GridText and opens the file. Loading and saving
 * share one width rule, 8 pixels per character plus 5, so GridText can turn pixel widths back into
 * character counts.
 */
#include "framework/forms/FOQInfo.h"

#include "foundation/CodeConverter.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/PathMap.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ShellAPI.h"
#include "platform/ui/WinUser.h"

#include <cmath>
#include <fstream>
#include <memory>

namespace {

constexpr Integer kColumns = 11;

struct TColumnTitle {
    const char* Title;
    Integer Width;
};

// The widths follow the rule in Widen: 37 is 4 * 8 + 5 and 69 is 8 * 8 + 5. Column 0 is the
// running number; columns 1 to 10 take a history row's elements by position, so the order here
// must match the order in the source rows.
const TColumnTitle kTitles[kColumns] = {{"序号", 37},     {"关号", 37},     {"支号", 37},      {"流程角色", 69},
                                        {"要求时间", 69}, {"签核时间", 69}, {"签核状态", 69},  {"收件者编号", 85},
                                        {"收件者", 53},   {"签核者编号", 85}, {"签核者", 53}};

// Only ever grows a column, so the title's width is the minimum and the longest text wins. A text
// of size 12 needs 12 * 8 + 5 = 101 pixels.
void Widen(TStringGrid* Grid, Integer Col, const AnsiString& Text)
{
    const Integer width = Integer(Text.size()) * 8 + 5;
    if (Grid->ColWidths(Col) < width)
        Grid->SetColWidths(Col, width);
}

} // namespace

TfrmOQInfo::TfrmOQInfo(TComponent* owner) : TVKForm(owner)
{
    SetName("frmOQInfo");
    SetCaption("签核状况");
    SetBorderStyle(bsSingle);
    SetPosition(poScreenCenter);
    SetClientWidth(588);
    SetClientHeight(269);

    PopupMenu1 = TPopupMenu::Create(this);
    PopupMenu1->SetName("PopupMenu1");
    N1 = TMenuItem::Create(this);
    N1->SetName("N1");
    N1->SetCaption("存成文字档");
    N1->OnClick = Method(this, &TfrmOQInfo::N1Click);
    PopupMenu1->Items()->Add(N1);

    Panel1 = TPanel::Create(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetAlign(alBottom);
    Panel1->SetHeight(41);
    Panel1->SetCaption("");

    btnOK = TBitBtn::Create(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(Panel1);
    btnOK->SetBounds(256, 8, 75, 25);
    btnOK->SetKind(bkOK);
    btnOK->SetCaption("确定");

    StringGrid1 = TStringGrid::Create(this);
    StringGrid1->SetName("StringGrid1");
    StringGrid1->SetParent(this);
    StringGrid1->SetAlign(alClient);
    StringGrid1->SetColCount(kColumns);
    StringGrid1->SetDefaultRowHeight(20);
    StringGrid1->SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRowSizing,
                                         goColSizing, goRowSelect});
    StringGrid1->SetPopupMenu(PopupMenu1);

    SaveDialog1 = TSaveDialog::Create(this);
    SaveDialog1->SetName("SaveDialog1");
    SaveDialog1->DefaultExt = "txt";
    SaveDialog1->Filter = "文本文件(*.txt)|*.txt";
    SaveDialog1->Options.Include(ofOverwritePrompt);
}

void TfrmOQInfo::FillRows(const Variant& Rows)
{
    TStringGrid* grid = StringGrid1;
    // One header and one body row are the least a grid with a fixed row can have; they are what
    // remains when Rows is not an array.
    grid->SetRowCount(2);
    grid->SetFixedCols(1);
    grid->SetFixedRows(1);
    for (Integer col = 0; col < kColumns; ++col) {
        grid->SetCells(col, 0, kTitles[col].Title);
        grid->SetColWidths(col, kTitles[col].Width);
    }
    if (VarIsArray(Rows)) {
        const Integer low = VarArrayLowBound(Rows);
        const Integer high = VarArrayHighBound(Rows);
        Integer count = 0;
        for (Integer i = low; i <= high; ++i) {
            const Variant row = Rows[i];
            if (!VarIsArray(row))
                continue;
            // Counts the rows taken, not the array index, so elements that are passed over leave
            // no gap in the numbering.
            ++count;
            grid->SetCells(0, count, IntToStr(count));
            Widen(grid, 0, IntToStr(count));
            const Integer first = VarArrayLowBound(row);
            // Reads from the row's own lower bound: column 1 takes element first, column 10 takes
            // first + 9. A shorter row ends the loop early and further elements are ignored.
            for (Integer col = 1; col < kColumns && first + col - 1 <= VarArrayHighBound(row); ++col) {
                const AnsiString text = VarToStr(row[first + col - 1]);
                grid->SetCells(col, count, text);
                Widen(grid, col, text);
            }
            if (i < high - 1)
                grid->SetRowCount(count + 2);
        }
    }
    // With two rows of 20 pixels this gives 70, and a client height of 140 once the button panel's
    // room is added below. The cap keeps a long history on the screen, where the grid scrolls.
    Integer height = grid->DefaultRowHeight() * grid->RowCount() + 30;
    height = std::min(height, Screen->Height() - 170);
    Integer width = 0;
    for (Integer col = 0; col < kColumns; ++col)
        width += grid->ColWidths(col) + 1;
    SetClientHeight(height + 70);
    SetClientWidth(width + 10);
}

AnsiString TfrmOQInfo::GridText() const
{
    AnsiString text;
    for (Integer row = 0; row < StringGrid1->RowCount(); ++row) {
        for (Integer col = 0; col < StringGrid1->ColCount(); ++col) {
            AnsiString cell = StringGrid1->Cells(col, row);
            // The inverse of Widen plus five spaces between columns: 69 pixels give 64 / 8 = 8,
            // padded to 13. Rounding is needed because the user can drag a column to a width off
            // the 8-pixel steps. A longer cell is not cut, it only shifts the rest of its line.
            const auto width = std::size_t(std::nearbyint((StringGrid1->ColWidths(col) - 5) / 8.0)) + 5;
            if (cell.size() < width)
                cell.append(width - cell.size(), ' ');
            text += cell;
        }
        text += "\r\n";
    }
    return text;
}

void TfrmOQInfo::N1Click(TObject*)
{
    if (!SaveDialog1->Execute())
        return;
    const AnsiString file = SaveDialog1->FileName;
    {
        // Binary mode keeps the line ends from GridText as they are. The enclosing block closes
        // the stream before ShellExecute hands the file to another program.
        std::ofstream stream(MapPath(file), std::ios::binary | std::ios::trunc);
        const AnsiString text = GridText();
        stream.write(text.data(), std::streamsize(text.size()));
        if (!stream)
            MessageBox(Handle(), VarToStr(VkConverter->ConvertToUI(Variant(AnsiString("文档保存失败 !")))),
                       "Information", MB_ICONERROR);
    }
    ShellExecute(Handle(), "open", file, "", "", SW_SHOWNORMAL);
}

void ShowSignOffStatus(const Variant& Rows)
{
    // The holder frees the form when the function ends, also when filling or showing it throws.
    // FillRows must run before ShowModal because it sets the window's size.
    const std::unique_ptr<TfrmOQInfo, TObjectFree> form(TfrmOQInfo::Create(Application));
    form->FillRows(Rows);
    form->StringGrid1->Font()->SetCharset(DEFAULT_CHARSET);
    form->ApplyCodeConverter();
    form->ShowModal();
}

PUBLISHED(TfrmOQInfo, TVKForm)
{
    method("N1Click", &TfrmOQInfo::N1Click);
}
