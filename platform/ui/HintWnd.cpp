#include "platform/ui/HintWnd.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>

namespace {

// Text is measured by a fixed advance, as the page control's tabs are, so sizes do not depend on fonts.
constexpr Integer CharAdvance = 6;
constexpr Integer LineHeight = 13;

std::vector<AnsiString> BreakLines(const AnsiString& text, Integer maxChars)
{
    std::vector<AnsiString> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        AnsiString line = text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        while (maxChars > 0 && static_cast<Integer>(line.size()) > maxChars) {
            size_t cut = line.rfind(' ', maxChars);
            if (cut == AnsiString::npos || cut == 0)
                cut = maxChars;
            lines.push_back(line.substr(0, cut));
            line.erase(0, line[cut] == ' ' ? cut + 1 : cut);
        }
        lines.push_back(line);
        if (end == AnsiString::npos)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace

TClass HintWindowClass = THintWindow::StaticClass();

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner)
{
    SetColor(clInfoBk);
    SetVisible(false);
}

void THintWindow::CreateParams(TCreateParams& params)
{
    TCustomControl::CreateParams(params);
    params.Style = WS_POPUP | WS_BORDER;
    params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
}

void THintWindow::ActivateHint(const TRect& rect, const AnsiString& hint)
{
    SetCaption(hint);
    SetBoundsRect(rect);
    m_active = true;
    SetVisible(true);
    Invalidate();
}

void THintWindow::ActivateHintData(const TRect& rect, const AnsiString& hint, void* data)
{
    m_data = data;
    ActivateHint(rect, hint);
}

TRect THintWindow::CalcHintRect(Integer maxWidth, const AnsiString& hint, void*) const
{
    const Integer maxChars = maxWidth > 0 ? std::max<Integer>(1, (maxWidth - 8) / CharAdvance) : 0;
    const auto lines = BreakLines(hint, maxChars);
    size_t widest = 0;
    for (const auto& line : lines)
        widest = std::max(widest, line.size());
    return Rect(0, 0, static_cast<Integer>(widest) * CharAdvance + 8,
                static_cast<Integer>(lines.size()) * LineHeight + 4);
}

bool THintWindow::IsHintMsg(const TRect& rect, const AnsiString& hint) const
{
    return !m_active || hint != Caption() || rect != BoundsRect();
}

void THintWindow::ReleaseHandle()
{
    m_active = false;
    m_data = nullptr;
    SetVisible(false);
}

void THintWindow::PaintWindow(HDC dc)
{
    m_paint.Paint(dc, Font(), [this] { Paint(); });
}

void THintWindow::PaintOn(TCanvas* canvas)
{
    m_paint.PaintOn(canvas, Font(), [this] { Paint(); });
}

void THintWindow::Paint()
{
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(Rect(0, 0, Width(), Height()));
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(clInfoText);
    const Integer maxChars = std::max<Integer>(1, (Width() - 8) / CharAdvance);
    Integer y = 2;
    for (const auto& line : BreakLines(Caption(), maxChars)) {
        canvas->TextOut(4, y, line);
        y += LineHeight;
    }
    canvas->Brush()->SetStyle(bsSolid);
}

PUBLISHED(THintWindow, TCustomControl)
{
    property("Caption", &THintWindow::Caption, &THintWindow::SetCaption);
    property("Color", &THintWindow::Color, &THintWindow::SetColor);
}
