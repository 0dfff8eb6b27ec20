#include "platform/ui/StdCtrls.h"

#include "platform/graphics/Canvas.h"
#include "platform/graphics/WinGDI.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Clipbrd.h"

#include <cctype>

namespace {

constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_BUTTON = 0x2000;

constexpr char kCtrlA = 0x01;
constexpr char kCtrlC = 0x03;
constexpr char kCtrlV = 0x16;
constexpr char kCtrlX = 0x18;

Integer Length(const AnsiString& text)
{
    return static_cast<Integer>(text.size());
}

char UpperChar(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void DrawButtonFace(TCanvas* canvas, TRect rect, bool pushed)
{
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(rect);
    canvas->DrawEdge(rect, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

} // namespace

bool IsAccel(Word key, const AnsiString& caption)
{
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return UpperChar(caption[i + 1]) == UpperChar(static_cast<char>(key));
    }
    return false;
}

AnsiString StripHotkey(const AnsiString& caption)
{
    AnsiString result;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        result += caption[i];
    }
    return result;
}

TSize MeasureText(const TFont* font, const AnsiString& text)
{
    TCanvas& canvas = MeasuringCanvas();
    canvas.SetFont(font);
    return canvas.TextExtent(text);
}

// ---- TControlPainter ----------------------------------------------------------------------------------------------

TControlPainter::TControlPainter() : m_canvas(new TCanvas)
{
}

TControlPainter::~TControlPainter() = default;

void TControlPainter::Begin(HDC dc, const TControl* control, bool onParent)
{
    m_dc = dc;
    if (onParent) {
        m_saved = SaveDC(dc);
        TPoint origin;
        GetViewportOrgEx(dc, origin);
        SetViewportOrgEx(dc, origin.X + control->Left(), origin.Y + control->Top(), nullptr);
        IntersectClipRect(dc, 0, 0, control->Width(), control->Height());
    }
    m_canvas->SetHandle(dc);
    m_canvas->SetFont(control->Font());
    m_canvas->Brush()->SetColor(control->Color());
}

void TControlPainter::End()
{
    m_canvas->SetHandle(0);
    if (m_saved != 0)
        RestoreDC(m_dc, m_saved);
    m_saved = 0;
    m_dc = 0;
}

void TControlPainter::Paint(HDC dc, const TControl* control, bool onParent, const std::function<void()>& paint)
{
    Begin(dc, control, onParent);
    try {
        paint();
    } catch (...) {
        End();
        throw;
    }
    End();
}

// ---- TEditBuffer --------------------------------------------------------------------------------------------------

void TEditBuffer::Clamp()
{
    const Integer length = Length(Text);
    Anchor = std::clamp(Anchor, 0, length);
    Caret = std::clamp(Caret, 0, length);
}

void TEditBuffer::Select(Integer start, Integer length)
{
    const Integer size = Length(Text);
    Anchor = std::clamp(start, 0, size);
    Caret = std::clamp(Anchor + std::max(0, length), 0, size);
}

bool TEditBuffer::Replace(const AnsiString& text)
{
    const Integer start = SelStart();
    const Integer removed = SelLength();
    AnsiString inserted = text;
    if (MaxLength > 0) {
        const Integer room = std::max(0, MaxLength - (Length(Text) - removed));
        if (Length(inserted) > room)
            inserted.resize(room);
    }
    if (removed == 0 && inserted.empty())
        return false;
    Text.replace(start, removed, inserted);
    Anchor = Caret = start + Length(inserted);
    return true;
}

void TEditBuffer::MoveTo(Integer position, bool extend)
{
    Caret = std::clamp(position, 0, Length(Text));
    if (!extend)
        Anchor = Caret;
}

// ---- TCustomLabel -------------------------------------------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner)
{
    ControlStyle = {csSetCaption, csOpaque, csReplicatable, csClickEvents, csDoubleClicks};
    SetBounds(0, 0, 65, 17);
}

void TCustomLabel::SetAutoSize(bool value)
{
    if (m_autoSize == value)
        return;
    m_autoSize = value;
    AdjustBounds();
}

void TCustomLabel::SetFocusControl(TWinControl* control)
{
    if (m_focusControl == control)
        return;
    ReplaceLink(m_focusControl, control);
}

void TCustomLabel::Notification(TComponent* component, TOperation operation)
{
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component == m_focusControl)
        m_focusControl = nullptr;
}

void TCustomLabel::SetAlignment(TAlignment value)
{
    if (m_alignment == value)
        return;
    m_alignment = value;
    Invalidate();
}

void TCustomLabel::SetLayout(TTextVertLayout value)
{
    if (m_layout == value)
        return;
    m_layout = value;
    Invalidate();
}

void TCustomLabel::SetTransparent(bool value)
{
    if (m_transparent == value)
        return;
    m_transparent = value;
    if (value)
        ControlStyle.Exclude(csOpaque);
    else
        ControlStyle.Include(csOpaque);
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool value)
{
    if (m_showAccelChar == value)
        return;
    m_showAccelChar = value;
    Changed();
}

void TCustomLabel::SetWordWrap(bool value)
{
    if (m_wordWrap == value)
        return;
    m_wordWrap = value;
    Changed();
}

void TCustomLabel::SetText(const AnsiString& text)
{
    if (text == Text())
        return;
    TGraphicControl::SetText(text);
    Changed();
}

void TCustomLabel::Changed()
{
    AdjustBounds();
    Invalidate();
}

// As the class library does: line breaks always start a new line; WordWrap also breaks at the label's width, which
// stays while the height follows the text.
Cardinal TCustomLabel::TextFormat() const
{
    return DT_EXPANDTABS | (m_wordWrap ? DT_WORDBREAK : 0) | (m_showAccelChar ? 0 : DT_NOPREFIX);
}

void TCustomLabel::AdjustBounds()
{
    if (!m_autoSize || ComponentState().Contains(csLoading))
        return;
    const AnsiString text = Text();
    TCanvas& canvas = MeasuringCanvas();
    canvas.SetFont(Font());
    TRect rect(0, 0, m_wordWrap ? Width() : 0, 0);
    canvas.DrawText(text.empty() || text == "&" ? text + " " : text, rect, TextFormat() | DT_CALCRECT);
    const TSize size{m_wordWrap ? Width() : rect.Width(), rect.Height()};
    Integer left = Left();
    if (m_alignment == taRightJustify)
        left += Width() - size.cx;
    else if (m_alignment == taCenter)
        left += (Width() - size.cx) / 2;
    SetBounds(left, Top(), size.cx, size.cy);
}

void TCustomLabel::Dispatch(TMessage& message)
{
    if (message.Msg == WM_PAINT) {
        if (!Showing())
            return;
        ++m_paintCount;
        // Without a device context (no display) there is nothing to draw on.
        if (message.WParam == 0)
            return;
        m_painter.Paint(static_cast<HDC>(message.WParam), this, true, [this] { Paint(); });
        return;
    }
    if (message.Msg == CM_DIALOGCHAR && m_showAccelChar && m_focusControl && Enabled() &&
        IsAccel(message.CharCode(), Text()) && m_focusControl->CanFocus()) {
        m_focusControl->SetFocus();
        message.Result = 1;
        return;
    }
    TGraphicControl::Dispatch(message);
}

void TCustomLabel::Paint()
{
    TCanvas* canvas = Canvas();
    TRect rect = ClientRect();
    if (!m_transparent) {
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(rect);
    }
    canvas->Brush()->SetStyle(bsClear);
    Cardinal format = TextFormat();
    format |= m_alignment == taRightJustify ? DT_RIGHT : m_alignment == taCenter ? DT_CENTER : DT_LEFT;
    if (m_layout != tlTop) {
        TRect calc = rect;
        canvas->DrawText(Text(), calc, format | DT_CALCRECT);
        const Integer offset = rect.Height() - calc.Height();
        rect.Top += m_layout == tlBottom ? offset : offset / 2;
    }
    if (!Enabled())
        canvas->Font()->SetColor(clGrayText);
    canvas->DrawText(Text(), rect, format);
}

// ---- TCustomEdit --------------------------------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner)
{
    ControlStyle = {csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight};
    SetBounds(0, 0, 121, 21);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
}

AnsiString TCustomEdit::ApplyCharCase(const AnsiString& text) const
{
    if (m_charCase == ecNormal)
        return text;
    AnsiString result = text;
    for (char& c : result) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80)
            continue; // double-byte text keeps its bytes
        c = static_cast<char>(m_charCase == ecUpperCase ? std::toupper(u) : std::tolower(u));
    }
    return result;
}

void TCustomEdit::StoreText(const AnsiString& text)
{
    const AnsiString old = m_buffer.Text;
    m_buffer.Text = text;
    m_buffer.Clamp();
    TWinControl::SetText(TextOfEditText(text));
    if (old != text) {
        Invalidate();
        Change();
    }
}

void TCustomEdit::SetText(const AnsiString& text)
{
    // MaxLength limits the user's typing, not the program's text.
    const AnsiString value = ApplyCharCase(text);
    m_buffer.Anchor = m_buffer.Caret = 0;
    StoreText(value);
    m_modified = false;
}

void TCustomEdit::SetMaxLength(Integer value)
{
    m_buffer.MaxLength = std::max(0, value);
}

void TCustomEdit::SetReadOnly(bool value)
{
    if (m_readOnly == value)
        return;
    m_readOnly = value;
    Invalidate();
}

void TCustomEdit::SetCharCase(TEditCharCase value)
{
    if (m_charCase == value)
        return;
    m_charCase = value;
    const AnsiString cased = ApplyCharCase(m_buffer.Text);
    if (cased != m_buffer.Text)
        StoreText(cased);
}

void TCustomEdit::SetPasswordChar(char value)
{
    if (m_passwordChar == value)
        return;
    m_passwordChar = value;
    Invalidate();
}

void TCustomEdit::SetBorderStyle(TBorderStyle value)
{
    if (m_borderStyle == value)
        return;
    m_borderStyle = value;
    Invalidate();
}

void TCustomEdit::SetSelStart(Integer value)
{
    m_buffer.Select(value, 0);
    Invalidate();
}

void TCustomEdit::SetSelLength(Integer value)
{
    m_buffer.Select(m_buffer.SelStart(), value);
    Invalidate();
}

void TCustomEdit::SetSelText(const AnsiString& value)
{
    UserReplace(value);
}

void TCustomEdit::SelectAll()
{
    m_buffer.SelectAll();
    Invalidate();
}

void TCustomEdit::ClearSelection()
{
    if (m_buffer.SelLength() > 0)
        UserReplace("");
}

void TCustomEdit::CopyToClipboard()
{
    // A password is not handed out.
    if (m_buffer.SelLength() == 0 || m_passwordChar != 0)
        return;
    Clipboard()->SetAsText(m_buffer.SelText());
}

void TCustomEdit::CutToClipboard()
{
    if (m_readOnly || m_buffer.SelLength() == 0 || m_passwordChar != 0)
        return;
    CopyToClipboard();
    UserReplace("");
}

void TCustomEdit::PasteFromClipboard()
{
    if (m_readOnly || !Clipboard()->HasFormat(CF_TEXT))
        return;
    AnsiString text = Clipboard()->AsText();
    // A single line takes the clipboard's first line only.
    if (const auto end = text.find_first_of("\r\n"); end != AnsiString::npos && !dynamic_cast<TCustomMemo*>(this))
        text.resize(end);
    UserReplace(text);
}

bool TCustomEdit::UserReplace(const AnsiString& text)
{
    if (m_readOnly)
        return false;
    TEditBuffer next = m_buffer;
    if (!next.Replace(ApplyCharCase(text)))
        return false;
    m_buffer.Anchor = next.Anchor;
    m_buffer.Caret = next.Caret;
    m_modified = true;
    StoreText(next.Text);
    m_buffer.Anchor = next.Anchor;
    m_buffer.Caret = next.Caret;
    return true;
}

void TCustomEdit::UserDelete(bool backward)
{
    if (m_readOnly)
        return;
    if (m_buffer.SelLength() == 0) {
        const Integer caret = m_buffer.Caret;
        if (backward ? caret == 0 : caret >= Length(m_buffer.Text))
            return;
        // A double-byte character goes as a whole.
        Integer width = 1;
        if (backward && caret >= 2 && static_cast<unsigned char>(m_buffer.Text[caret - 2]) >= 0x81)
            width = 2;
        else if (!backward && static_cast<unsigned char>(m_buffer.Text[caret]) >= 0x81 &&
                 caret + 1 < Length(m_buffer.Text))
            width = 2;
        m_buffer.Anchor = backward ? caret - width : caret + width;
    }
    UserReplace("");
}

void TCustomEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomEdit::KeyDown(Word& key, TShiftState shift)
{
    TWinControl::KeyDown(key, shift);
    const bool extend = shift.Contains(ssShift);
    switch (key) {
    case VK_HOME: m_buffer.MoveTo(0, extend); break;
    case VK_END: m_buffer.MoveTo(Length(m_buffer.Text), extend); break;
    case VK_LEFT:
        if (!extend && m_buffer.SelLength() > 0)
            m_buffer.MoveTo(m_buffer.SelStart(), false);
        else
            m_buffer.MoveTo(m_buffer.Caret - 1, extend);
        break;
    case VK_RIGHT:
        if (!extend && m_buffer.SelLength() > 0)
            m_buffer.MoveTo(m_buffer.SelStart() + m_buffer.SelLength(), false);
        else
            m_buffer.MoveTo(m_buffer.Caret + 1, extend);
        break;
    case VK_DELETE:
        if (extend)
            CutToClipboard();
        else
            UserDelete(false);
        break;
    case VK_INSERT:
        if (extend)
            PasteFromClipboard();
        else if (shift.Contains(ssCtrl))
            CopyToClipboard();
        break;
    default: return;
    }
    Invalidate();
}

void TCustomEdit::KeyPress(char& key)
{
    TWinControl::KeyPress(key);
    switch (key) {
    case 0: return;
    case '\b': UserDelete(true); return;
    case kCtrlA: SelectAll(); return;
    case kCtrlC: CopyToClipboard(); return;
    case kCtrlX: CutToClipboard(); return;
    case kCtrlV: PasteFromClipboard(); return;
    default: break;
    }
    if (static_cast<unsigned char>(key) < ' ')
        return;
    UserReplace(AnsiString(1, key));
}

void TCustomEdit::DoEnter()
{
    if (m_autoSelect)
        SelectAll();
    TWinControl::DoEnter();
}

Integer TCustomEdit::PositionAt(Integer x) const
{
    const AnsiString& text = m_buffer.Text;
    const Integer inner = x - 3;
    for (Integer i = 0; i < Length(text); ++i) {
        const Integer left = MeasureText(Font(), text.substr(0, i)).cx;
        const Integer right = MeasureText(Font(), text.substr(0, i + 1)).cx;
        if (inner < (left + right) / 2)
            return i;
    }
    return Length(text);
}

void TCustomEdit::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (button == mbLeft) {
        if (CanFocus() && !Focused())
            SetFocus();
        m_buffer.MoveTo(PositionAt(x), shift.Contains(ssShift));
        Invalidate();
    }
    TWinControl::MouseDown(button, shift, x, y);
}

void TCustomEdit::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_GETDLGCODE: message.Result = DialogCode(); return;
    case WM_CUT: CutToClipboard(); return;
    case WM_COPY: CopyToClipboard(); return;
    case WM_PASTE: PasteFromClipboard(); return;
    case WM_CLEAR: ClearSelection(); return;
    default: break;
    }
    TWinControl::Dispatch(message);
}

void TCustomEdit::PaintWindow(HDC dc)
{
    // Without a device context (no display) there is nothing to draw on.
    if (dc == 0)
        return;
    m_painter.Paint(dc, this, false, [this] { Paint(); });
}

void TCustomEdit::Paint()
{
    TCanvas* canvas = Canvas();
    TRect rect = ClientRect();
    canvas->Brush()->SetColor(Enabled() && !m_readOnly ? Color() : clBtnFace);
    canvas->FillRect(rect);
    if (m_borderStyle != bsNone)
        canvas->DrawEdge(rect, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    const AnsiString shown = m_passwordChar ? AnsiString(m_buffer.Text.size(), m_passwordChar) : m_buffer.Text;
    const Integer start = m_buffer.SelStart();
    const Integer x = rect.Left + 1 + MeasureText(Font(), shown.substr(0, start)).cx;
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextRect(rect, rect.Left + 1, rect.Top + 1, shown);
    if (Focused() && m_buffer.SelLength() > 0) {
        const AnsiString selected = shown.substr(start, m_buffer.SelLength());
        const TRect selRect(x, rect.Top + 1, x + MeasureText(Font(), selected).cx, rect.Bottom - 1);
        canvas->Brush()->SetColor(clHighlight);
        canvas->Font()->SetColor(clHighlightText);
        canvas->TextRect(selRect, x, rect.Top + 1, selected);
    }
}

// ---- TCustomMemo --------------------------------------------------------------------------------------------------

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner), m_lines(new TStringList)
{
    ControlStyle.Exclude(csFixedHeight);
    SetBounds(0, 0, 185, 89);
    SetAutoSelect(false);
    m_lines->OnChange = [this](TObject*) { LinesChanged(); };
}

TCustomMemo::~TCustomMemo()
{
    m_lines->OnChange = nullptr;
}

TStrings* TCustomMemo::Lines() const
{
    return m_lines.get();
}

void TCustomMemo::SetLines(const TStrings* lines)
{
    m_lines->Assign(lines);
}

void TCustomMemo::LinesChanged()
{
    if (m_syncing)
        return;
    AnsiString text = m_lines->Text();
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    m_syncing = true;
    try {
        TCustomEdit::SetText(text);
    } catch (...) {
        m_syncing = false;
        throw;
    }
    m_syncing = false;
}

void TCustomMemo::SetText(const AnsiString& text)
{
    TCustomEdit::SetText(text);
}

void TCustomMemo::Change()
{
    if (!m_syncing) {
        m_syncing = true;
        try {
            m_lines->SetText(Buffer().Text);
        } catch (...) {
            m_syncing = false;
            throw;
        }
        m_syncing = false;
    }
    UpdateScrollBars();
    ScrollToCaret();
    TCustomEdit::Change();
}

void TCustomMemo::SetWordWrap(bool value)
{
    if (m_wordWrap == value)
        return;
    m_wordWrap = value;
    Invalidate();
}

void TCustomMemo::SetScrollBars(TScrollStyle value)
{
    if (m_scrollBars == value)
        return;
    m_scrollBars = value;
    UpdateScrollBars();
    Invalidate();
}

TPoint TCustomMemo::CaretPos() const
{
    const AnsiString& text = Buffer().Text;
    const Integer caret = Buffer().Caret;
    TPoint pos;
    Integer lineStart = 0;
    for (Integer i = 0; i < caret; ++i) {
        if (text[i] == '\n') {
            ++pos.Y;
            lineStart = i + 1;
        }
    }
    pos.X = caret - lineStart;
    return pos;
}

LRESULT TCustomMemo::DialogCode() const
{
    LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    if (m_wantReturns)
        code |= DLGC_WANTALLKEYS;
    if (m_wantTabs)
        code |= DLGC_WANTTAB;
    return code;
}

void TCustomMemo::KeyPress(char& key)
{
    if (key == '\r' || key == '\n') {
        TWinControl::KeyPress(key);
        if (key != 0 && m_wantReturns)
            UserReplace("\r\n");
        return;
    }
    if (key == '\t') {
        TWinControl::KeyPress(key);
        if (key != 0 && m_wantTabs)
            UserReplace("\t");
        return;
    }
    TCustomEdit::KeyPress(key);
}

void TCustomMemo::KeyDown(Word& key, TShiftState shift)
{
    if (key != VK_UP && key != VK_DOWN) {
        TCustomEdit::KeyDown(key, shift);
        ScrollToCaret();
        return;
    }
    TWinControl::KeyDown(key, shift);
    const TPoint pos = CaretPos();
    const Integer line = pos.Y + (key == VK_UP ? -1 : 1);
    if (line < 0 || line >= m_lines->Count())
        return;
    Integer offset = 0;
    for (Integer i = 0; i < line; ++i)
        offset += Length(m_lines->Strings(i)) + 2;
    Buffer().MoveTo(offset + std::min(pos.X, Length(m_lines->Strings(line))), shift.Contains(ssShift));
    ScrollToCaret();
    Invalidate();
}

void TCustomMemo::Paint()
{
    TCanvas* canvas = Canvas();
    TRect rect = ClientRect();
    canvas->Brush()->SetColor(Enabled() && !ReadOnly() ? Color() : clBtnFace);
    canvas->FillRect(rect);
    if (BorderStyle() != bsNone)
        canvas->DrawEdge(rect, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    canvas->Brush()->SetStyle(bsClear);
    const Integer lineHeight = MeasureText(Font(), "Wg").cy;
    Integer y = rect.Top + 1;
    // Text scrolled left stays inside the frame.
    const HDC dc = canvas->Handle();
    const Integer saved = SaveDC(dc);
    IntersectClipRect(dc, rect.Left, rect.Top, rect.Right, rect.Bottom);
    for (Integer i = m_topLine; i < m_lines->Count() && y < rect.Bottom; ++i) {
        TRect lineRect(rect.Left + 1 - m_scrollLeft, y, rect.Right - 1, rect.Bottom);
        const Cardinal format = Wrapping() ? DT_WORDBREAK | DT_NOPREFIX : DT_SINGLELINE | DT_NOPREFIX;
        TRect calc = lineRect;
        canvas->DrawText(m_lines->Strings(i), calc, format | DT_CALCRECT);
        canvas->DrawText(m_lines->Strings(i), lineRect, format);
        y += std::max(lineHeight, calc.Height());
    }
    RestoreDC(dc, saved);
}

// ---- TButtonControl and TButton -----------------------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner)
{
}

void TButtonControl::PaintWindow(HDC dc)
{
    // Without a device context (no display) there is nothing to draw on.
    if (dc == 0)
        return;
    m_painter.Paint(dc, this, false, [this] { Paint(); });
}

TButton::TButton(TComponent* owner) : TButtonControl(owner)
{
    ControlStyle = {csSetCaption, csDoubleClicks, csClickEvents, csCaptureMouse};
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
}

void TButton::SetDefault(bool value)
{
    if (m_default == value)
        return;
    m_default = value;
    // Every button of the form works out again which one Enter clicks.
    if (TCustomForm* form = GetParentForm(this))
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
    else
        m_active = value;
    Invalidate();
}

void TButton::Click()
{
    if (TCustomForm* form = GetParentForm(this); form && ModalResult != mrNone)
        form->ModalResult = ModalResult;
    TButtonControl::Click();
}

void TButton::KeyUp(Word& key, TShiftState shift)
{
    TButtonControl::KeyUp(key, shift);
    if (key == VK_SPACE && shift.Empty())
        Click();
}

void TButton::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case CM_DIALOGKEY: {
        const Word key = message.CharCode();
        if (((key == VK_RETURN && m_active) || (key == VK_ESCAPE && Cancel)) &&
            KeyDataToShiftState(message.LParam).Empty() && CanFocus()) {
            Click();
            message.Result = 1;
            return;
        }
        break;
    }
    case CM_DIALOGCHAR:
        if (IsAccel(message.CharCode(), Text()) && CanFocus()) {
            Click();
            message.Result = 1;
            return;
        }
        break;
    case CM_FOCUSCHANGED: {
        auto* sender = reinterpret_cast<TWinControl*>(message.LParam);
        const bool active = dynamic_cast<TButton*>(sender) ? sender == this : m_default;
        if (active != m_active) {
            m_active = active;
            Invalidate();
        }
        break;
    }
    case WM_GETDLGCODE:
        message.Result = DLGC_BUTTON | (m_active ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        return;
    default: break;
    }
    TButtonControl::Dispatch(message);
}

void TButton::Paint()
{
    TCanvas* canvas = Canvas();
    TRect rect = ClientRect();
    if (m_active) {
        canvas->Brush()->SetColor(clWindowFrame);
        canvas->FrameRect(rect);
        InflateRect(rect, -1, -1);
    }
    DrawButtonFace(canvas, rect, ControlState.Contains(csLButtonDown));
    canvas->Brush()->SetStyle(bsClear);
    if (!Enabled())
        canvas->Font()->SetColor(clGrayText);
    canvas->DrawText(Text(), rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (Focused()) {
        InflateRect(rect, -3, -3);
        canvas->DrawFocusRect(rect);
    }
}

// ---- TCustomCheckBox ----------------------------------------------------------------------------------------------

namespace {

void PaintCheckCaption(TCanvas* canvas, TControl* control, TAlignment alignment, UINT kind, UINT state)
{
    const TRect client = control->ClientRect();
    canvas->Brush()->SetColor(control->Color());
    canvas->FillRect(client);
    constexpr Integer box = 13;
    const Integer top = (client.Height() - box) / 2;
    const bool right = alignment == taRightJustify;
    TRect boxRect = right ? TRect(0, top, box, top + box) : TRect(client.Right - box, top, client.Right, top + box);
    canvas->DrawFrameControl(boxRect, DFC_BUTTON, kind | state);
    TRect text = right ? TRect(box + 4, 0, client.Right, client.Bottom) : TRect(0, 0, client.Right - box - 4, client.Bottom);
    canvas->Brush()->SetStyle(bsClear);
    if (!control->Enabled())
        canvas->Font()->SetColor(clGrayText);
    canvas->DrawText(control->Text(), text, DT_VCENTER | DT_SINGLELINE | DT_LEFT);
}

} // namespace

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner)
{
    ControlStyle = {csSetCaption, csDoubleClicks, csClickEvents, csCaptureMouse};
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
}

void TCustomCheckBox::SetState(TCheckBoxState value)
{
    if (m_state == value)
        return;
    m_state = value;
    Invalidate();
    // The class library clicks on every change of state, also the program's.
    if (!m_toggling && !ComponentState().Contains(csLoading))
        TButtonControl::Click();
}

void TCustomCheckBox::SetAlignment(TAlignment value)
{
    if (m_alignment == value)
        return;
    m_alignment = value;
    Invalidate();
}

void TCustomCheckBox::Toggle()
{
    switch (m_state) {
    case cbUnchecked: SetState(cbChecked); break;
    case cbChecked: SetState(m_allowGrayed ? cbGrayed : cbUnchecked); break;
    case cbGrayed: SetState(cbUnchecked); break;
    }
}

void TCustomCheckBox::Click()
{
    // A click by the user toggles, and the change of state fires OnClick.
    Toggle();
}

void TCustomCheckBox::KeyUp(Word& key, TShiftState shift)
{
    TButtonControl::KeyUp(key, shift);
    if (key == VK_SPACE && shift.Empty())
        Toggle();
}

void TCustomCheckBox::Dispatch(TMessage& message)
{
    if (message.Msg == WM_GETDLGCODE) {
        message.Result = DLGC_BUTTON;
        return;
    }
    if (message.Msg == CM_DIALOGCHAR && IsAccel(message.CharCode(), Text()) && CanFocus()) {
        SetFocus();
        Toggle();
        message.Result = 1;
        return;
    }
    TButtonControl::Dispatch(message);
}

void TCustomCheckBox::Paint()
{
    const UINT state = m_state == cbChecked ? DFCS_CHECKED
                       : m_state == cbGrayed ? DFCS_CHECKED | DFCS_INACTIVE
                                             : 0;
    PaintCheckCaption(Canvas(), this, m_alignment, DFCS_BUTTONCHECK, state | (Enabled() ? 0 : DFCS_INACTIVE));
}

// ---- TRadioButton -------------------------------------------------------------------------------------------------

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner)
{
    ControlStyle = {csSetCaption, csDoubleClicks, csClickEvents, csCaptureMouse};
    SetBounds(0, 0, 113, 17);
}

void TRadioButton::SetChecked(bool value)
{
    if (m_checked == value)
        return;
    m_checked = value;
    SetTabStop(value);
    Invalidate();
    if (!value)
        return;
    UncheckSiblings(this);
    if (!ComponentState().Contains(csLoading))
        TButtonControl::Click();
}

void TRadioButton::SetAlignment(TAlignment value)
{
    if (m_alignment == value)
        return;
    m_alignment = value;
    Invalidate();
}

void TRadioButton::Click()
{
    SetChecked(true);
}

void TRadioButton::KeyUp(Word& key, TShiftState shift)
{
    TButtonControl::KeyUp(key, shift);
    if (key == VK_SPACE && shift.Empty())
        SetChecked(true);
}

void TRadioButton::DoEnter()
{
    TButtonControl::DoEnter();
    // Tabbing or arrowing to a radio button checks it, as in a dialog.
    if (!ControlState.Contains(csLButtonDown))
        SetChecked(true);
}

void TRadioButton::Dispatch(TMessage& message)
{
    if (message.Msg == WM_GETDLGCODE) {
        message.Result = DLGC_BUTTON;
        return;
    }
    if (message.Msg == CM_DIALOGCHAR && IsAccel(message.CharCode(), Text()) && CanFocus()) {
        SetFocus();
        SetChecked(true);
        message.Result = 1;
        return;
    }
    TButtonControl::Dispatch(message);
}

void TRadioButton::Paint()
{
    PaintCheckCaption(Canvas(), this, m_alignment, DFCS_BUTTONRADIO,
                      (m_checked ? DFCS_CHECKED : 0) | (Enabled() ? 0 : DFCS_INACTIVE));
}

// ---- TCustomGroupBox ----------------------------------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner)
{
    ControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable};
    SetBounds(0, 0, 185, 105);
}

void TCustomGroupBox::AdjustClientRect(TRect& rect)
{
    // Aligned children stay inside the frame and below the caption.
    const Integer captionHeight = MeasureText(Font(), "0").cy;
    rect.Left += 2;
    rect.Top += captionHeight;
    rect.Right -= 2;
    rect.Bottom -= 2;
}

void TCustomGroupBox::SetText(const AnsiString& text)
{
    if (text == Text())
        return;
    TCustomControl::SetText(text);
    Invalidate();
}

void TCustomGroupBox::Dispatch(TMessage& message)
{
    // Its accelerator moves the focus into the box.
    if (message.Msg == CM_DIALOGCHAR && IsAccel(message.CharCode(), Text()) && CanFocus()) {
        SelectNext(nullptr, true, true);
        message.Result = 1;
        return;
    }
    TCustomControl::Dispatch(message);
}

void TCustomGroupBox::PaintWindow(HDC dc)
{
    // Without a device context (no display) there is nothing to draw on.
    if (dc == 0)
        return;
    m_painter.Paint(dc, this, false, [this] { Paint(); });
}

void TCustomGroupBox::Paint()
{
    TCanvas* canvas = Canvas();
    const TRect client(0, 0, Width(), Height());
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(client);
    const Integer captionHeight = MeasureText(Font(), "0").cy;
    TRect frame(client.Left, client.Top + captionHeight / 2, client.Right, client.Bottom);
    canvas->DrawEdge(frame, EDGE_ETCHED, BF_RECT);
    if (Text().empty())
        return;
    TRect caption(8, 0, 8 + MeasureText(Font(), StripHotkey(Text())).cx + 2, captionHeight);
    canvas->FillRect(caption);
    canvas->Brush()->SetStyle(bsClear);
    if (!Enabled())
        canvas->Font()->SetColor(clGrayText);
    canvas->DrawText(Text(), caption, DT_SINGLELINE | DT_LEFT);
}

// ---- TCustomListBox -----------------------------------------------------------------------------------------------

TCustomListBox::TCustomListBox(TComponent* owner) : TCustomControl(owner), m_items(new TStringList)
{
    // Selection changes click, not every mouse release.
    ControlStyle = {csSetCaption, csDoubleClicks, csCaptureMouse};
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    m_items->OnChanging = [this](TObject*) { ItemsChanging(); };
    m_items->OnChange = [this](TObject*) { ItemsChanged(); };
}

TCustomListBox::~TCustomListBox()
{
    m_items->OnChanging = nullptr;
    m_items->OnChange = nullptr;
}

TStrings* TCustomListBox::Items() const
{
    return m_items.get();
}

void TCustomListBox::SetItems(const TStrings* items)
{
    m_items->Assign(items);
}

Integer TCustomListBox::Count() const
{
    return m_items->Count();
}

void TCustomListBox::ItemsChanging()
{
    m_before.clear();
    for (Integer i = 0; i < Count(); ++i)
        m_before.push_back({m_items->Strings(i), m_items->Objects(i)});
    m_haveBefore = true;
}

void TCustomListBox::ItemsChanged()
{
    // Each item is matched to the first unused item of the same text and object before the change.
    std::vector<Integer> oldIndex(Count(), -1);
    if (m_haveBefore) {
        std::vector<bool> used(m_before.size(), false);
        for (Integer i = 0; i < Count(); ++i) {
            const AnsiString text = m_items->Strings(i);
            TObject* object = m_items->Objects(i);
            for (std::size_t j = 0; j < m_before.size(); ++j) {
                if (!used[j] && m_before[j].Object == object && m_before[j].Text == text) {
                    used[j] = true;
                    oldIndex[i] = static_cast<Integer>(j);
                    break;
                }
            }
        }
    }
    m_before.clear();
    m_haveBefore = false;
    ItemsRemapped(oldIndex);
    m_topIndex = std::clamp(m_topIndex, 0, std::max(0, Count() - 1));
    Invalidate();
}

void TCustomListBox::ItemsRemapped(const std::vector<Integer>& oldIndex)
{
    std::vector<bool> selected(oldIndex.size(), false);
    Integer itemIndex = -1;
    for (std::size_t i = 0; i < oldIndex.size(); ++i) {
        const Integer old = oldIndex[i];
        if (old < 0)
            continue;
        if (old < static_cast<Integer>(m_selected.size()))
            selected[i] = m_selected[old];
        if (old == m_itemIndex)
            itemIndex = static_cast<Integer>(i);
    }
    m_selected = std::move(selected);
    m_itemIndex = itemIndex;
}

void TCustomListBox::Clear()
{
    m_items->Clear();
    std::fill(m_selected.begin(), m_selected.end(), false);
    m_itemIndex = -1;
    m_topIndex = 0;
}

bool TCustomListBox::Sorted() const
{
    return m_items->Sorted();
}

void TCustomListBox::SetSorted(bool value)
{
    m_items->SetSorted(value);
}

void TCustomListBox::SetItemIndex(Integer value)
{
    if (value < -1 || value >= Count())
        value = -1;
    if (m_itemIndex == value)
        return;
    m_itemIndex = value;
    if (!m_multiSelect) {
        std::fill(m_selected.begin(), m_selected.end(), false);
        if (value >= 0)
            m_selected[value] = true;
    }
    if (value >= 0)
        MakeVisible(value);
    Invalidate();
}

void TCustomListBox::SetItemHeight(Integer value)
{
    if (value <= 0 || m_itemHeight == value)
        return;
    m_itemHeight = value;
    Invalidate();
}

void TCustomListBox::SetStyle(TListBoxStyle value)
{
    if (m_style == value)
        return;
    m_style = value;
    Invalidate();
}

void TCustomListBox::SetMultiSelect(bool value)
{
    if (m_multiSelect == value)
        return;
    m_multiSelect = value;
    // Leaving multiple selection keeps the focused item alone selected.
    std::fill(m_selected.begin(), m_selected.end(), false);
    if (!value && m_itemIndex >= 0)
        m_selected[m_itemIndex] = true;
    Invalidate();
}

bool TCustomListBox::Selected(Integer index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return m_selected[index];
}

void TCustomListBox::SetSelected(Integer index, bool value)
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    if (!m_multiSelect) {
        SetItemIndex(value ? index : (m_itemIndex == index ? -1 : m_itemIndex));
        return;
    }
    if (m_selected[index] == value)
        return;
    m_selected[index] = value;
    Invalidate();
}

Integer TCustomListBox::SelCount() const
{
    if (!m_multiSelect)
        return -1;
    return static_cast<Integer>(std::count(m_selected.begin(), m_selected.end(), true));
}

void TCustomListBox::ClearSelection()
{
    std::fill(m_selected.begin(), m_selected.end(), false);
    if (!m_multiSelect)
        m_itemIndex = -1;
    Invalidate();
}

void TCustomListBox::SelectAll()
{
    if (!m_multiSelect)
        return;
    std::fill(m_selected.begin(), m_selected.end(), true);
    Invalidate();
}

void TCustomListBox::SetTopIndex(Integer value)
{
    value = std::clamp(value, 0, std::max(0, Count() - 1));
    if (m_topIndex == value)
        return;
    m_topIndex = value;
    Invalidate();
}

void TCustomListBox::SetBorderStyle(TBorderStyle value)
{
    if (m_borderStyle == value)
        return;
    m_borderStyle = value;
    Invalidate();
}

Integer TCustomListBox::ItemHeightOf(Integer index) const
{
    Integer height = m_itemHeight;
    if (m_style == lbOwnerDrawVariable && OnMeasureItem)
        OnMeasureItem(const_cast<TCustomListBox*>(this), index, height);
    return height;
}

TRect TCustomListBox::ItemRect(Integer index) const
{
    const Integer border = m_borderStyle == bsNone ? 0 : 2;
    const Integer width = ClientWidth() - border;
    if (index < 0 || index > Count())
        return {};
    Integer y = border;
    if (index >= m_topIndex) {
        for (Integer i = m_topIndex; i < index; ++i)
            y += ItemHeightOf(i);
    } else {
        for (Integer i = index; i < m_topIndex; ++i)
            y -= ItemHeightOf(i);
    }
    const Integer height = index < Count() ? ItemHeightOf(index) : m_itemHeight;
    return {border, y, width, y + height};
}

Integer TCustomListBox::ItemAtPos(TPoint pos, bool existing) const
{
    const TRect client = ClientRect();
    if (PtInRect(client, pos)) {
        Integer y = m_borderStyle == bsNone ? 0 : 2;
        for (Integer i = m_topIndex; i < Count(); ++i) {
            const Integer height = ItemHeightOf(i);
            if (pos.Y >= y && pos.Y < y + height)
                return i;
            y += height;
            if (y >= client.Bottom)
                break;
        }
    }
    return existing ? -1 : Count();
}

Integer TCustomListBox::VisibleCount() const
{
    const Integer border = m_borderStyle == bsNone ? 0 : 2;
    const Integer bottom = ClientHeight() - border;
    Integer y = border;
    Integer count = 0;
    for (Integer i = m_topIndex; i < Count() && y < bottom; ++i) {
        y += ItemHeightOf(i);
        ++count;
    }
    return count;
}

void TCustomListBox::MakeVisible(Integer index)
{
    if (index < m_topIndex) {
        m_topIndex = index;
        return;
    }
    while (m_topIndex < index && index >= m_topIndex + std::max(1, VisibleCount()))
        ++m_topIndex;
}

void TCustomListBox::UserSelect(Integer index, TShiftState shift)
{
    if (Count() == 0)
        return;
    index = std::clamp(index, 0, Count() - 1);
    if (m_multiSelect) {
        if (m_extendedSelect && shift.Contains(ssShift) && m_anchor >= 0) {
            if (!shift.Contains(ssCtrl))
                std::fill(m_selected.begin(), m_selected.end(), false);
            for (Integer i = std::min(m_anchor, index); i <= std::max(m_anchor, index); ++i)
                m_selected[i] = true;
        } else if (!m_extendedSelect || shift.Contains(ssCtrl)) {
            m_selected[index] = !m_selected[index];
            m_anchor = index;
        } else {
            std::fill(m_selected.begin(), m_selected.end(), false);
            m_selected[index] = true;
            m_anchor = index;
        }
        m_itemIndex = index;
        MakeVisible(index);
        Invalidate();
        Click();
        return;
    }
    if (index == m_itemIndex)
        return;
    SetItemIndex(index);
    Click();
}

void TCustomListBox::KeyDown(Word& key, TShiftState shift)
{
    TCustomControl::KeyDown(key, shift);
    const Integer page = std::max(1, VisibleCount() - 1);
    const Integer current = m_itemIndex < 0 ? -1 : m_itemIndex;
    switch (key) {
    case VK_UP: UserSelect(std::max(0, current - 1), shift); break;
    case VK_DOWN: UserSelect(current + 1, shift); break;
    case VK_HOME: UserSelect(0, shift); break;
    case VK_END: UserSelect(Count() - 1, shift); break;
    case VK_PRIOR: UserSelect(std::max(0, current - page), shift); break;
    case VK_NEXT: UserSelect(current + page, shift); break;
    case VK_SPACE:
        if (m_multiSelect && current >= 0)
            UserSelect(current, TShiftState{ssCtrl});
        break;
    default: break;
    }
}

void TCustomListBox::WndProc(TMessage& message)
{
    // Under automatic drag a list box still selects and double-clicks like any list box: its drag starts only
    // once the mouse moves past the threshold with the button held.
    const bool press = message.Msg == WM_LBUTTONDOWN || message.Msg == WM_LBUTTONDBLCLK;
    if (!press || DragMode() != dmAutomatic || Dragging()) {
        TCustomControl::WndProc(message);
        return;
    }
    ControlState.Include(csLButtonDown);
    Dispatch(message);
    const TShiftState shift = KeysToShiftState(message.WParam);
    if (message.Msg == WM_LBUTTONDOWN && !(m_multiSelect && (shift.Contains(ssCtrl) || shift.Contains(ssShift))))
        BeginDrag(false);
}

void TCustomListBox::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (button == mbLeft) {
        if (CanFocus() && !Focused())
            SetFocus();
        const Integer index = ItemAtPos({x, y}, true);
        if (index >= 0)
            UserSelect(index, shift);
        if (index >= 0 && shift.Contains(ssDouble))
            DblClick();
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomListBox::Dispatch(TMessage& message)
{
    if (message.Msg == WM_GETDLGCODE) {
        message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return;
    }
    TCustomControl::Dispatch(message);
}

void TCustomListBox::PaintWindow(HDC dc)
{
    // Without a device context (no display) there is nothing to draw on.
    if (dc == 0)
        return;
    m_painter.Paint(dc, this, false, [this] { Paint(); });
}

void TCustomListBox::Paint()
{
    TCanvas* canvas = Canvas();
    TRect client = ClientRect();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(client);
    if (m_borderStyle != bsNone)
        canvas->DrawEdge(client, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    for (Integer i = m_topIndex; i < Count(); ++i) {
        const TRect rect = ItemRect(i);
        if (rect.Top >= client.Bottom)
            break;
        TOwnerDrawState state;
        if (m_selected[i])
            state.Include(odSelected);
        if (!Enabled())
            state.Include(odDisabled);
        if (i == m_itemIndex && Focused())
            state.Include(odFocused);
        // Each item starts with the list's colours, highlighted when selected, as the owner draws on them.
        canvas->Font()->Assign(Font());
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(state.Contains(odSelected) ? clHighlight : Color());
        if (state.Contains(odSelected))
            canvas->Font()->SetColor(clHighlightText);
        DrawItem(i, rect, state);
        if (state.Contains(odFocused))
            canvas->DrawFocusRect(rect);
    }
}

void TCustomListBox::DrawItem(Integer index, TRect rect, TOwnerDrawState state)
{
    if (m_style != lbStandard && OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    Canvas()->FillRect(rect);
    Canvas()->TextOut(rect.Left + 2, rect.Top, m_items->Strings(index));
}

// ---- TCustomComboBox ----------------------------------------------------------------------------------------------

TCustomComboBox::TCustomComboBox(TComponent* owner) : TCustomControl(owner), m_items(new TStringList)
{
    ControlStyle = {csCaptureMouse, csSetCaption, csDoubleClicks, csFixedHeight};
    SetBounds(0, 0, 145, 21);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    m_items->OnChange = [this](TObject*) { ItemsChanged(); };
}

TCustomComboBox::~TCustomComboBox()
{
    m_items->OnChange = nullptr;
    if (m_list) {
        m_list->OnPick = nullptr;
        m_list->OnCancel = nullptr;
        m_list->DrawItem = nullptr;
        // A list still open goes with the box, not with the application's window.
        m_list->Close();
    }
}

TStrings* TCustomComboBox::Items() const
{
    return m_items.get();
}

void TCustomComboBox::SetItems(const TStrings* items)
{
    m_items->Assign(items);
}

bool TCustomComboBox::Sorted() const
{
    return m_items->Sorted();
}

void TCustomComboBox::SetSorted(bool value)
{
    m_items->SetSorted(value);
}

void TCustomComboBox::ItemsChanged()
{
    if (m_itemIndex >= m_items->Count())
        m_itemIndex = -1;
    if (!HasEdit() && m_itemIndex < 0 && !m_buffer.Text.empty()) {
        m_buffer.Text.clear();
        TCustomControl::SetText("");
    }
    Invalidate();
}

void TCustomComboBox::SetStyle(TComboBoxStyle value)
{
    if (m_style == value)
        return;
    m_style = value;
    if (m_style == csSimple)
        m_droppedDown = false;
    // A list-only style shows the selected item or nothing.
    if (!HasEdit()) {
        const AnsiString text = m_itemIndex >= 0 ? m_items->Strings(m_itemIndex) : AnsiString();
        m_buffer.Text = text;
        m_buffer.Clamp();
        TCustomControl::SetText(text);
    }
    Invalidate();
}

void TCustomComboBox::SetItemIndex(Integer value)
{
    if (value < -1 || value >= m_items->Count())
        value = -1;
    if (m_itemIndex == value)
        return;
    m_itemIndex = value;
    m_buffer.Text = value >= 0 ? m_items->Strings(value) : AnsiString();
    m_buffer.SelectAll();
    TCustomControl::SetText(m_buffer.Text);
    if (m_list)
        m_list->SetItemIndex(value);
    Invalidate();
}

void TCustomComboBox::SetText(const AnsiString& text)
{
    if (!HasEdit()) {
        // The text of a list-only box is an item's; other text selects nothing.
        SetItemIndex(m_items->IndexOf(text));
        return;
    }
    if (text == m_buffer.Text)
        return;
    m_buffer.Text = text;
    m_buffer.Select(0, 0);
    TCustomControl::SetText(text);
    m_itemIndex = m_items->IndexOf(text);
    Invalidate();
    Change();
}

void TCustomComboBox::SetItemHeight(Integer value)
{
    if (value <= 0 || value == m_itemHeight)
        return;
    m_itemHeight = value;
    Invalidate();
}

void TCustomComboBox::SetMaxLength(Integer value)
{
    m_buffer.MaxLength = std::max(0, value);
}

void TCustomComboBox::SetSelStart(Integer value)
{
    m_buffer.Select(value, 0);
    Invalidate();
}

void TCustomComboBox::SetSelLength(Integer value)
{
    m_buffer.Select(m_buffer.SelStart(), value);
    Invalidate();
}

void TCustomComboBox::SelectAll()
{
    m_buffer.SelectAll();
    Invalidate();
}

void TCustomComboBox::Clear()
{
    m_items->Clear();
    m_itemIndex = -1;
    m_buffer = TEditBuffer{{}, 0, 0, m_buffer.MaxLength};
    TCustomControl::SetText("");
    Invalidate();
}

void TCustomComboBox::SetDroppedDown(bool value)
{
    if (m_style == csSimple || m_droppedDown == value)
        return;
    if (value) {
        // OnDropDown comes first, so it can fill the list that is about to show.
        DropDown();
        m_indexBeforeDrop = m_itemIndex;
        m_droppedDown = true;
        OpenList();
    } else {
        m_droppedDown = false;
        if (m_list)
            m_list->Close();
        CloseUp();
    }
    Invalidate();
}

void TCustomComboBox::OpenList()
{
    if (!m_list) {
        m_list = TDropDownList::Create(this);
        m_list->ItemText = [this](Integer index) { return m_items->Strings(index); };
        m_list->OnPick = [this](Integer index) { PickItem(index); };
        m_list->OnCancel = [this] { CancelList(); };
        m_list->DrawItem = [this](TCanvas* canvas, Integer index, const TRect& rect, bool selected) {
            // OnDrawItem draws on Canvas(): the list's while it draws.
            struct TItemCanvas {
                TCanvas*& Slot;
                ~TItemCanvas() { Slot = nullptr; }
            } itemCanvas{m_itemCanvas = canvas};
            DrawItem(index, rect, selected ? TOwnerDrawState{odSelected, odFocused} : TOwnerDrawState{});
        };
    }
    m_list->Font()->Assign(Font());
    m_list->SetColor(Color());
    m_list->SetItemIndex(m_itemIndex);
    const TRect list = ListRect();
    m_list->Open(this, list.Width(), m_items->Count(), m_dropDownCount, m_itemHeight);
}

// Closed without a pick (a click outside, Escape): the item chosen before the list opened comes back.
void TCustomComboBox::CancelList()
{
    if (m_droppedDown && m_indexBeforeDrop != m_itemIndex)
        SetItemIndex(m_indexBeforeDrop);
    SetDroppedDown(false);
}

TRect TCustomComboBox::ListRect() const
{
    const Integer rows = std::clamp(m_items->Count(), 1, m_dropDownCount);
    if (m_style == csSimple)
        return {0, Height(), Width(), Height() + rows * m_itemHeight + 2};
    return {0, Height(), std::max(Width(), m_dropDownWidth), Height() + rows * m_itemHeight + 2};
}

void TCustomComboBox::SetDropDownWidth(Integer value)
{
    value = std::max(0, value);
    if (m_dropDownWidth == value)
        return;
    m_dropDownWidth = value;
    if (m_droppedDown)
        Invalidate();
}

void TCustomComboBox::PickItem(Integer index)
{
    if (index < 0 || index >= m_items->Count())
        return;
    UserChoose(index);
    SetDroppedDown(false);
}

void TCustomComboBox::UserChoose(Integer index)
{
    if (index < 0 || index >= m_items->Count() || index == m_itemIndex)
        return;
    SetItemIndex(index);
    Click();
    Select();
}

void TCustomComboBox::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomComboBox::Select()
{
    if (OnSelect)
        OnSelect(this);
    else
        Change();
}

void TCustomComboBox::DropDown()
{
    if (OnDropDown)
        OnDropDown(this);
}

void TCustomComboBox::CloseUp()
{
    if (OnCloseUp)
        OnCloseUp(this);
}

void TCustomComboBox::EditChanged()
{
    TCustomControl::SetText(m_buffer.Text);
    // The typed text selects the item it spells, if any.
    m_itemIndex = m_items->IndexOf(m_buffer.Text);
    Invalidate();
    Change();
}

void TCustomComboBox::KeyDown(Word& key, TShiftState shift)
{
    TCustomControl::KeyDown(key, shift);
    const bool alt = shift.Contains(ssAlt);
    if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
        SetDroppedDown(!m_droppedDown);
        return;
    }
    if (m_droppedDown && (key == VK_RETURN || key == VK_ESCAPE)) {
        if (key == VK_ESCAPE)
            CancelList();
        else
            SetDroppedDown(false);
        key = 0;
        return;
    }
    const Integer count = m_items->Count();
    switch (key) {
    case VK_UP: UserChoose(std::max(0, m_itemIndex - 1)); return;
    case VK_DOWN: UserChoose(std::min(count - 1, m_itemIndex + 1)); return;
    case VK_PRIOR: UserChoose(std::max(0, m_itemIndex - m_dropDownCount)); return;
    case VK_NEXT: UserChoose(std::min(count - 1, m_itemIndex + m_dropDownCount)); return;
    default: break;
    }
    if (!HasEdit()) {
        if (key == VK_HOME)
            UserChoose(0);
        else if (key == VK_END)
            UserChoose(count - 1);
        return;
    }
    const bool extend = shift.Contains(ssShift);
    switch (key) {
    case VK_HOME: m_buffer.MoveTo(0, extend); break;
    case VK_END: m_buffer.MoveTo(Length(m_buffer.Text), extend); break;
    case VK_LEFT: m_buffer.MoveTo(m_buffer.Caret - 1, extend); break;
    case VK_RIGHT: m_buffer.MoveTo(m_buffer.Caret + 1, extend); break;
    case VK_DELETE:
        if (m_buffer.SelLength() == 0)
            m_buffer.Caret = std::min(m_buffer.Caret + 1, Length(m_buffer.Text));
        if (m_buffer.Replace(""))
            EditChanged();
        break;
    default: return;
    }
    Invalidate();
}

void TCustomComboBox::KeyPress(char& key)
{
    TCustomControl::KeyPress(key);
    const auto code = static_cast<unsigned char>(key);
    if (key == 0 || key == '\r' || key == 0x1B)
        return;
    if (!HasEdit()) {
        // A letter chooses the next item starting with it.
        if (code < ' ')
            return;
        const Integer count = m_items->Count();
        for (Integer step = 1; step <= count; ++step) {
            const Integer i = (std::max(m_itemIndex, -1) + step) % count;
            const AnsiString& item = m_items->Strings(i);
            if (!item.empty() && UpperChar(item[0]) == UpperChar(key)) {
                UserChoose(i);
                return;
            }
        }
        return;
    }
    if (key == '\b') {
        if (m_buffer.SelLength() == 0)
            m_buffer.Anchor = std::max(0, m_buffer.Caret - 1);
        if (m_buffer.Replace(""))
            EditChanged();
        return;
    }
    if (key == kCtrlC) {
        if (m_buffer.SelLength() > 0)
            Clipboard()->SetAsText(m_buffer.SelText());
        return;
    }
    if (key == kCtrlX || key == kCtrlV) {
        if (key == kCtrlX && m_buffer.SelLength() > 0)
            Clipboard()->SetAsText(m_buffer.SelText());
        const AnsiString text = key == kCtrlV ? Clipboard()->AsText() : AnsiString();
        if (m_buffer.Replace(text))
            EditChanged();
        return;
    }
    if (key == kCtrlA) {
        SelectAll();
        return;
    }
    if (code < ' ')
        return;
    if (m_buffer.Replace(AnsiString(1, key)))
        EditChanged();
}

void TCustomComboBox::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (button == mbLeft) {
        if (CanFocus() && !Focused())
            SetFocus();
        // The list-only styles open on a click anywhere, the others on the button at the right.
        const bool onButton = x >= Width() - 17;
        if (m_style != csSimple && (!HasEdit() || onButton))
            SetDroppedDown(!m_droppedDown);
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomComboBox::DoEnter()
{
    m_buffer.SelectAll();
    TCustomControl::DoEnter();
}

void TCustomComboBox::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_GETDLGCODE:
        // While the list is open, Enter and Escape close it instead of reaching the form's buttons.
        message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (m_droppedDown ? DLGC_WANTALLKEYS : 0);
        return;
    case CM_EXIT:
        SetDroppedDown(false);
        break;
    case CM_CANCELMODE:
        SetDroppedDown(false);
        break;
    default: break;
    }
    TCustomControl::Dispatch(message);
}

void TCustomComboBox::PaintWindow(HDC dc)
{
    // Without a device context (no display) there is nothing to draw on.
    if (dc == 0)
        return;
    m_painter.Paint(dc, this, false, [this] { Paint(); });
}

void TCustomComboBox::Paint()
{
    TCanvas* canvas = Canvas();
    TRect rect(0, 0, Width(), Height());
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(rect);
    canvas->DrawEdge(rect, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (m_style != csSimple) {
        TRect button(rect.Right - 16, rect.Top, rect.Right, rect.Bottom);
        canvas->DrawFrameControl(button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (m_droppedDown ? DFCS_PUSHED : 0));
        rect.Right -= 16;
    }
    TOwnerDrawState state{odComboBoxEdit};
    if (Focused())
        state += TOwnerDrawState{odFocused, odSelected};
    if (!Enabled())
        state.Include(odDisabled);
    if ((m_style == csOwnerDrawFixed || m_style == csOwnerDrawVariable) && m_itemIndex >= 0) {
        DrawItem(m_itemIndex, rect, state);
    } else {
        canvas->Brush()->SetStyle(bsClear);
        canvas->TextRect(rect, rect.Left + 1, rect.Top + 1, m_buffer.Text);
    }
    if (m_style != csSimple)
        return;
    // The list of csSimple is part of the box, below its edit; the other styles open a window of their own.
    const TRect list = ListRect();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(list);
    canvas->FrameRect(list);
    Integer y = list.Top + 1;
    for (Integer i = 0; i < m_items->Count() && y < list.Bottom - 1; ++i) {
        Integer height = m_itemHeight;
        if (m_style == csOwnerDrawVariable && OnMeasureItem)
            OnMeasureItem(this, i, height);
        TOwnerDrawState itemState;
        if (i == m_itemIndex)
            itemState += TOwnerDrawState{odSelected, odFocused};
        DrawItem(i, TRect(list.Left + 1, y, list.Right - 1, y + height), itemState);
        y += height;
    }
}

void TCustomComboBox::DrawItem(Integer index, TRect rect, TOwnerDrawState state)
{
    TCanvas* canvas = Canvas();
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(state.Contains(odSelected) ? clHighlight : Color());
    if (state.Contains(odSelected))
        canvas->Font()->SetColor(clHighlightText);
    if ((m_style == csOwnerDrawFixed || m_style == csOwnerDrawVariable) && OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    canvas->FillRect(rect);
    canvas->TextOut(rect.Left + 2, rect.Top, m_items->Strings(index));
}

// ---- Published properties -----------------------------------------------------------------------------------------

// What every standard control publishes besides its own members.
#define YR_PUBLISH_CONTROL()                                                                                           \
    property("Align", &TControl::Align, &TControl::SetAlign).Default(alNone);                                        \
    property("Anchors", &TControl::Anchors, &TControl::SetAnchors);                                                  \
    property("Color", &TControl::Color, &TControl::SetColor);                                                        \
    property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);                                    \
    property("Font", &TControl::Font, &TControl::SetFont);                                                           \
    property("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);                                      \
    property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);                           \
    property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true);               \
    property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);                                               \
    property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);                                    \
    property("OnClick", &TControl::OnClick);                                                                         \
    property("OnDblClick", &TControl::OnDblClick);                                                                   \
    property("OnMouseDown", &TControl::OnMouseDown);                                                                 \
    property("OnMouseMove", &TControl::OnMouseMove);                                                                 \
    property("OnMouseUp", &TControl::OnMouseUp)

#define YR_PUBLISH_WINCONTROL()                                                                                        \
    YR_PUBLISH_CONTROL();                                                                                              \
    property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);                                        \
    property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);                                            \
    property("OnEnter", &TWinControl::OnEnter);                                                                      \
    property("OnExit", &TWinControl::OnExit);                                                                        \
    property("OnKeyDown", &TWinControl::OnKeyDown);                                                                  \
    property("OnKeyPress", &TWinControl::OnKeyPress);                                                                \
    property("OnKeyUp", &TWinControl::OnKeyUp)

PUBLISHED(TCustomLabel, TGraphicControl)
{
    YR_PUBLISH_CONTROL();
    property("Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment).Default(taLeftJustify);
    property("AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize).Default(true);
    property("Caption", &TControl::Caption, &TControl::SetCaption);
    property("FocusControl", &TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl);
    property("Layout", &TCustomLabel::Layout, &TCustomLabel::SetLayout).Default(tlTop);
    property("ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar).Default(true);
    property("Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent).Default(false);
    property("WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap).Default(false);
}

PUBLISHED(TLabel, TCustomLabel)
{
}

PUBLISHED(TCustomEdit, TWinControl)
{
    YR_PUBLISH_WINCONTROL();
    property("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
    property("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle).Default(bsSingle);
    property("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase).Default(ecNormal);
    property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
    property("PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar).Default(0);
    property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
    property("Text", &TControl::Text, &TControl::SetText);
    property("OnChange", &TCustomEdit::OnChange);
}

PUBLISHED(TEdit, TCustomEdit)
{
}

PUBLISHED(TCustomMemo, TCustomEdit)
{
    property("Lines", &TCustomMemo::Lines, &TCustomMemo::SetLines);
    property("ScrollBars", &TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars).Default(ssNone);
    property("WantReturns", &TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns).Default(true);
    property("WantTabs", &TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs).Default(false);
    property("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap).Default(true);
}

PUBLISHED(TMemo, TCustomMemo)
{
}

PUBLISHED(TButtonControl, TWinControl)
{
}

PUBLISHED(TButton, TButtonControl)
{
    property("Cancel", &TButton::Cancel).Default(false);
    property("Caption", &TControl::Caption, &TControl::SetCaption);
    property("Default", &TButton::Default, &TButton::SetDefault).Default(false);
    property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
    property("Font", &TControl::Font, &TControl::SetFont);
    property("ModalResult", &TButton::ModalResult).Default(mrNone);
    property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
    property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true);
    property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
    property("OnClick", &TControl::OnClick);
    property("OnEnter", &TWinControl::OnEnter);
    property("OnExit", &TWinControl::OnExit);
    property("OnKeyDown", &TWinControl::OnKeyDown);
    property("OnKeyPress", &TWinControl::OnKeyPress);
    property("OnKeyUp", &TWinControl::OnKeyUp);
    property("OnMouseDown", &TControl::OnMouseDown);
    property("OnMouseMove", &TControl::OnMouseMove);
    property("OnMouseUp", &TControl::OnMouseUp);
}

PUBLISHED(TCustomCheckBox, TButtonControl)
{
    YR_PUBLISH_WINCONTROL();
    property("Alignment", &TCustomCheckBox::Alignment, &TCustomCheckBox::SetAlignment).Default(taRightJustify);
    property("AllowGrayed", &TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed).Default(false);
    property("Caption", &TControl::Caption, &TControl::SetCaption);
    property("Checked", &TCustomCheckBox::Checked, &TCustomCheckBox::SetChecked).Default(false);
    property("State", &TCustomCheckBox::State, &TCustomCheckBox::SetState).Default(cbUnchecked);
}

PUBLISHED(TCheckBox, TCustomCheckBox)
{
}

PUBLISHED(TRadioButton, TButtonControl)
{
    YR_PUBLISH_WINCONTROL();
    property("Alignment", &TRadioButton::Alignment, &TRadioButton::SetAlignment).Default(taRightJustify);
    property("Caption", &TControl::Caption, &TControl::SetCaption);
    property("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked).Default(false);
}

PUBLISHED(TCustomGroupBox, TCustomControl)
{
    YR_PUBLISH_WINCONTROL();
    property("Caption", &TControl::Caption, &TControl::SetCaption);
}

PUBLISHED(TGroupBox, TCustomGroupBox)
{
}

PUBLISHED(TCustomListBox, TCustomControl)
{
    YR_PUBLISH_WINCONTROL();
    property("BorderStyle", &TCustomListBox::BorderStyle, &TCustomListBox::SetBorderStyle).Default(bsSingle);
    property("ExtendedSelect", &TCustomListBox::ExtendedSelect, &TCustomListBox::SetExtendedSelect).Default(true);
    property("ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight);
    property("ItemIndex", &TCustomListBox::ItemIndex, &TCustomListBox::SetItemIndex);
    property("Items", &TCustomListBox::Items, &TCustomListBox::SetItems);
    property("MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect).Default(false);
    property("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted).Default(false);
    property("Style", &TCustomListBox::Style, &TCustomListBox::SetStyle).Default(lbStandard);
    property("TopIndex", &TCustomListBox::TopIndex, &TCustomListBox::SetTopIndex);
    property("OnDrawItem", &TCustomListBox::OnDrawItem);
    property("OnMeasureItem", &TCustomListBox::OnMeasureItem);
}

PUBLISHED(TListBox, TCustomListBox)
{
}

PUBLISHED(TCustomComboBox, TCustomControl)
{
    YR_PUBLISH_WINCONTROL();
    property("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount).Default(8);
    property("DropDownWidth", &TCustomComboBox::DropDownWidth, &TCustomComboBox::SetDropDownWidth).Default(0);
    property("ItemHeight", &TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight);
    property("ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex);
    property("Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems);
    property("MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength).Default(0);
    property("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted).Default(false);
    property("Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle).Default(csDropDown);
    property("Text", &TControl::Text, &TControl::SetText);
    property("OnChange", &TCustomComboBox::OnChange);
    property("OnCloseUp", &TCustomComboBox::OnCloseUp);
    property("OnDrawItem", &TCustomComboBox::OnDrawItem);
    property("OnDropDown", &TCustomComboBox::OnDropDown);
    property("OnMeasureItem", &TCustomComboBox::OnMeasureItem);
    property("OnSelect", &TCustomComboBox::OnSelect);
}

PUBLISHED(TComboBox, TCustomComboBox)
{
}
