#include "platform/graphics/TextLayout.h"

#include "platform/graphics/WinGDI.h"
#include "platform/rtl/Windows.h"

#include <algorithm>

namespace {

struct TLine {
    AnsiString Text;
    Integer Underline = -1;
};

class TLayouter {
public:
    TLayouter(const TRect& rect, Cardinal format, const TTextMeasure& measure);
    TTextLayout Run(std::string_view text);

private:
    bool Has(Cardinal flag) const { return (m_format & flag) != 0; }
    Integer LineWidth(std::string_view line) const;
    Integer NextTabStop(Integer x) const;
    TLine StripPrefixes(std::string_view text) const;
    std::vector<TLine> HardLines(const TLine& text) const;
    std::vector<TLine> Wrap(const TLine& line) const;
    TLine Cut(const TLine& line, bool dots) const;
    void Place(const TLine& line, Integer y, TTextLayout& layout) const;

    TRect m_rect;
    Cardinal m_format;
    Integer m_tabWidth;
    const TTextMeasure& m_measure;
};

TLayouter::TLayouter(const TRect& rect, Cardinal format, const TTextMeasure& measure)
    : m_rect(rect), m_format(format), m_measure(measure)
{
    Integer tabChars = 8;
    if (format & DT_TABSTOP) {
        const Integer n = static_cast<Integer>((format >> 8) & 0xFF);
        tabChars = n > 0 ? n : 8;
        m_format = format & ~0xFF00u;
    }
    m_tabWidth = tabChars * measure.AveCharWidth;
}

Integer TLayouter::NextTabStop(Integer x) const
{
    return m_tabWidth > 0 ? (x / m_tabWidth + 1) * m_tabWidth : x;
}

Integer TLayouter::LineWidth(std::string_view line) const
{
    if (!Has(DT_EXPANDTABS))
        return m_measure.Width(line);
    Integer x = 0;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        x += m_measure.Width(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos)
            return x;
        x = NextTabStop(x);
        start = tab + 1;
    }
}

TLine TLayouter::StripPrefixes(std::string_view text) const
{
    if (Has(DT_NOPREFIX))
        return TLine{AnsiString(text), -1};
    const bool underline = !Has(DT_HIDEPREFIX) && !Has(DT_PREFIXONLY);
    TLine line;
    for (size_t i = 0; i < text.size();) {
        const size_t n = CharLengthAt(text, i);
        if (n == 1 && text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                line.Text += '&';
                i += 2;
                continue;
            }
            if (underline && line.Underline < 0 && i + 1 < text.size())
                line.Underline = static_cast<Integer>(line.Text.size());
            ++i;
            continue;
        }
        line.Text.append(text.substr(i, n));
        i += n;
    }
    return line;
}

std::vector<TLine> TLayouter::HardLines(const TLine& text) const
{
    if (Has(DT_SINGLELINE))
        return {text};
    std::vector<TLine> lines;
    const std::string_view s = text.Text;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t end = s.find_first_of("\r\n", start);
        const size_t stop = end == std::string_view::npos ? s.size() : end;
        TLine line{AnsiString(s.substr(start, stop - start)), -1};
        if (text.Underline >= static_cast<Integer>(start) && text.Underline < static_cast<Integer>(stop))
            line.Underline = text.Underline - static_cast<Integer>(start);
        lines.push_back(std::move(line));
        if (end == std::string_view::npos)
            break;
        start = end + ((s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n') ? 2 : 1);
        if (start == s.size())
            break;  // a break at the very end adds no line
    }
    return lines;
}

std::vector<TLine> TLayouter::Wrap(const TLine& line) const
{
    struct TToken {
        size_t Begin;
        size_t End;
        bool Blank;
        bool Alone;  // a double-byte character: lines may break before and after it
    };
    const std::string_view s = line.Text;
    const bool wideBreaks = !Has(DT_NOFULLWIDTHCHARBREAK);
    std::vector<TToken> tokens;
    for (size_t i = 0; i < s.size();) {
        const size_t n = CharLengthAt(s, i);
        const bool blank = n == 1 && (s[i] == ' ' || s[i] == '\t');
        const bool alone = n == 2 && wideBreaks;
        if (!alone && !tokens.empty() && tokens.back().Blank == blank && !tokens.back().Alone)
            tokens.back().End = i + n;
        else
            tokens.push_back(TToken{i, i + n, blank, alone});
        i += n;
    }

    const Integer limit = m_rect.Width();
    std::vector<TLine> lines;
    size_t j = 0;
    bool first = true;
    while (j < tokens.size() || first) {
        if (!first)
            while (j < tokens.size() && tokens[j].Blank)
                ++j;
        if (j >= tokens.size() && !first)
            break;
        const size_t lineBegin = j < tokens.size() ? tokens[j].Begin : s.size();
        size_t lineEnd = lineBegin;
        while (j < tokens.size()) {
            if (tokens[j].Blank) {
                ++j;
                continue;
            }
            if (LineWidth(s.substr(lineBegin, tokens[j].End - lineBegin)) <= limit) {
                lineEnd = tokens[j].End;
                ++j;
                continue;
            }
            if (lineEnd != lineBegin)
                break;
            if (Has(DT_EDITCONTROL)) {
                // Break the word: as many characters as fit, at least one.
                size_t cut = tokens[j].Begin + CharLengthAt(s, tokens[j].Begin);
                for (size_t next = cut; next < tokens[j].End; next += CharLengthAt(s, next)) {
                    const size_t after = next + CharLengthAt(s, next);
                    if (LineWidth(s.substr(lineBegin, after - lineBegin)) > limit)
                        break;
                    cut = after;
                }
                lineEnd = cut;
                if (cut < tokens[j].End)
                    tokens[j].Begin = cut;
                else
                    ++j;
            } else {
                lineEnd = tokens[j].End;
                ++j;
            }
            break;
        }
        TLine piece{AnsiString(s.substr(lineBegin, lineEnd - lineBegin)), -1};
        if (line.Underline >= static_cast<Integer>(lineBegin) && line.Underline < static_cast<Integer>(lineEnd))
            piece.Underline = line.Underline - static_cast<Integer>(lineBegin);
        lines.push_back(std::move(piece));
        first = false;
    }
    return lines;
}

TLine TLayouter::Cut(const TLine& line, bool dots) const
{
    const std::string_view s = line.Text;
    const AnsiString tail = dots ? "..." : "";
    size_t fit = 0;
    for (size_t next = 0; next < s.size();) {
        const size_t after = next + CharLengthAt(s, next);
        if (LineWidth(AnsiString(s.substr(0, after)) + tail) > m_rect.Width())
            break;
        fit = after;
        next = after;
    }
    TLine cut{AnsiString(s.substr(0, fit)) + tail, -1};
    if (line.Underline >= 0 && line.Underline < static_cast<Integer>(fit))
        cut.Underline = line.Underline;
    return cut;
}

void TLayouter::Place(const TLine& line, Integer y, TTextLayout& layout) const
{
    const Integer width = LineWidth(line.Text);
    Integer x = m_rect.Left;
    if (Has(DT_RIGHT))
        x = m_rect.Right - width;
    else if (Has(DT_CENTER))
        x = m_rect.Left + (m_rect.Width() - width) / 2;
    layout.Bounds.Right = std::max(layout.Bounds.Right, m_rect.Left + width);

    const std::string_view s = line.Text;
    const char separator = Has(DT_EXPANDTABS) ? '\t' : '\0';
    Integer offset = 0;
    size_t start = 0;
    for (;;) {
        const size_t tab = separator ? s.find(separator, start) : std::string_view::npos;
        const size_t stop = tab == std::string_view::npos ? s.size() : tab;
        if (stop > start) {
            TTextRun run{Point(x + offset, y), AnsiString(s.substr(start, stop - start)), -1};
            if (line.Underline >= static_cast<Integer>(start) && line.Underline < static_cast<Integer>(stop))
                run.Underline = line.Underline - static_cast<Integer>(start);
            layout.Runs.push_back(std::move(run));
        }
        if (tab == std::string_view::npos)
            return;
        offset = NextTabStop(offset + m_measure.Width(s.substr(start, stop - start)));
        start = tab + 1;
    }
}

TTextLayout TLayouter::Run(std::string_view text)
{
    TTextLayout layout;
    layout.Bounds = Rect(m_rect.Left, m_rect.Top, m_rect.Left, m_rect.Top);
    const Integer lineHeight = m_measure.LineHeight;
    if (text.empty()) {
        layout.Height = lineHeight;
        if (Has(DT_SINGLELINE))
            layout.Bounds.Bottom = m_rect.Top + lineHeight;
        return layout;
    }

    std::vector<TLine> lines;
    const bool wordBreak = Has(DT_WORDBREAK) && !Has(DT_SINGLELINE);
    for (const TLine& hard : HardLines(StripPrefixes(text))) {
        if (!wordBreak) {
            lines.push_back(hard);
            continue;
        }
        for (TLine& soft : Wrap(hard))
            lines.push_back(std::move(soft));
    }

    if (Has(DT_END_ELLIPSIS) || Has(DT_WORD_ELLIPSIS) || Has(DT_PATH_ELLIPSIS)) {
        for (size_t k = 0; k < lines.size(); ++k) {
            if (LineWidth(lines[k].Text) <= m_rect.Width())
                continue;
            lines[k] = Cut(lines[k], !wordBreak || k + 1 == lines.size());
        }
    }

    const Integer total = lineHeight * static_cast<Integer>(lines.size());
    Integer top = m_rect.Top;
    if (Has(DT_SINGLELINE) && Has(DT_BOTTOM))
        top = m_rect.Bottom - lineHeight;
    else if (Has(DT_SINGLELINE) && Has(DT_VCENTER))
        top = m_rect.Top + (m_rect.Height() - lineHeight) / 2;
    for (size_t k = 0; k < lines.size(); ++k)
        Place(lines[k], top + lineHeight * static_cast<Integer>(k), layout);

    layout.Bounds.Bottom = m_rect.Top + total;
    layout.Height = Has(DT_SINGLELINE) && (Has(DT_BOTTOM) || Has(DT_VCENTER)) ? top - m_rect.Top + lineHeight : total;
    return layout;
}

} // namespace

size_t CharLengthAt(std::string_view text, size_t pos)
{
    if (pos + 1 < text.size() && IsDBCSLeadByte(static_cast<Byte>(text[pos])))
        return 2;
    return 1;
}

TTextLayout LayoutText(std::string_view text, const TRect& rect, Cardinal format, const TTextMeasure& measure)
{
    TLayouter layouter(rect, format, measure);
    return layouter.Run(text);
}
