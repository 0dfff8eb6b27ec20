#include "platform/ui/Mask.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

#include <cctype>

namespace {

bool IsLetter(char c)
{
    // Double-byte text counts as letters, as the class library treats lead bytes.
    return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The mask's fields split at unescaped ';'.
std::vector<AnsiString> SplitFields(const AnsiString& mask)
{
    std::vector<AnsiString> fields(1);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == '\\' && i + 1 < mask.size()) {
            fields.back() += mask.substr(i, 2);
            ++i;
        } else if (mask[i] == ';' && fields.size() < 3) {
            fields.emplace_back();
        } else {
            fields.back() += mask[i];
        }
    }
    return fields;
}

} // namespace

TEditMask::TEditMask(const AnsiString& mask)
{
    const std::vector<AnsiString> fields = SplitFields(mask);
    if (fields.size() > 1 && !fields[1].empty())
        m_saveLiterals = fields[1][0] != '0';
    if (fields.size() > 2 && !fields[2].empty())
        m_blank = fields[2][0];
    const AnsiString& body = fields[0];
    char caseMode = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        TPosition position;
        position.Case = caseMode;
        switch (c) {
        case '!': m_leadingBlanks = true; continue;
        case '>':
            if (i + 1 < body.size() && body[i + 1] == '<') {
                caseMode = 0;
                ++i;
            } else {
                caseMode = '>';
            }
            continue;
        case '<': caseMode = '<'; continue;
        case '\\':
            if (i + 1 >= body.size())
                continue;
            position.Literal = body[++i];
            break;
        case 'L': position = {TKind::Letter, 0, true, caseMode}; break;
        case 'l': position = {TKind::Letter, 0, false, caseMode}; break;
        case 'A': position = {TKind::AlphaNum, 0, true, caseMode}; break;
        case 'a': position = {TKind::AlphaNum, 0, false, caseMode}; break;
        case 'C': position = {TKind::AnyChar, 0, true, caseMode}; break;
        case 'c': position = {TKind::AnyChar, 0, false, caseMode}; break;
        case '0': position = {TKind::Digit, 0, true, caseMode}; break;
        case '9': position = {TKind::Digit, 0, false, caseMode}; break;
        case '#': position = {TKind::DigitOrSign, 0, false, caseMode}; break;
        case '/': position.Literal = FormatSettings().DateSeparator; break;
        case ':': position.Literal = FormatSettings().TimeSeparator; break;
        default: position.Literal = c; break;
        }
        m_positions.push_back(position);
    }
}

char TEditMask::Accept(Integer index, char c) const
{
    if (index < 0 || index >= Size())
        return 0;
    const TPosition& position = m_positions[index];
    bool fits = false;
    switch (position.Kind) {
    case TKind::Literal: return 0;
    case TKind::Letter: fits = IsLetter(c); break;
    case TKind::AlphaNum: fits = IsLetter(c) || IsDigit(c); break;
    case TKind::AnyChar: fits = static_cast<unsigned char>(c) >= ' '; break;
    case TKind::Digit: fits = IsDigit(c); break;
    case TKind::DigitOrSign: fits = IsDigit(c) || c == '+' || c == '-'; break;
    }
    if (!fits)
        return 0;
    if (position.Case == '>')
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (position.Case == '<')
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c;
}

AnsiString TEditMask::BlankText() const
{
    AnsiString text;
    for (const TPosition& position : m_positions)
        text += position.Kind == TKind::Literal ? position.Literal : m_blank;
    return text;
}

AnsiString TEditMask::Apply(const AnsiString& value) const
{
    AnsiString text = BlankText();
    std::size_t next = 0;
    for (Integer i = 0; i < Size() && next < value.size(); ++i) {
        if (IsLiteral(i)) {
            // A value with its literals has them here; one without goes on at the next input position.
            if (value[next] == m_positions[i].Literal)
                ++next;
            continue;
        }
        const char c = value[next++];
        if (c == ' ' || c == m_blank)
            continue;
        if (const char accepted = Accept(i, c))
            text[i] = accepted;
    }
    return text;
}

AnsiString TEditMask::TextOf(const AnsiString& editText) const
{
    AnsiString text;
    for (Integer i = 0; i < Size() && i < static_cast<Integer>(editText.size()); ++i) {
        if (IsLiteral(i)) {
            if (m_saveLiterals)
                text += editText[i];
            continue;
        }
        text += editText[i] == m_blank ? ' ' : editText[i];
    }
    return text;
}

Integer TEditMask::FirstInvalid(const AnsiString& editText) const
{
    for (Integer i = 0; i < Size(); ++i) {
        if (IsLiteral(i))
            continue;
        const char c = i < static_cast<Integer>(editText.size()) ? editText[i] : m_blank;
        const bool blank = c == m_blank || c == ' ';
        if (blank ? m_positions[i].Required : Accept(i, c) == 0)
            return i;
    }
    return -1;
}

Integer TEditMask::NextInput(Integer index) const
{
    while (index < Size() && IsLiteral(index))
        ++index;
    return index;
}

Integer TEditMask::PrevInput(Integer index) const
{
    --index;
    while (index >= 0 && IsLiteral(index))
        --index;
    return index;
}

AnsiString FormatMaskText(const AnsiString& editMask, const AnsiString& value)
{
    const TEditMask mask(editMask);
    if (mask.Empty())
        return value;
    AnsiString text = mask.Apply(value);
    for (Integer i = 0; i < mask.Size(); ++i) {
        if (!mask.IsLiteral(i) && text[i] == mask.Blank())
            text[i] = ' ';
    }
    return text;
}

// ---- TCustomMaskEdit ----------------------------------------------------------------------------------------------

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner)
{
}

void TCustomMaskEdit::SetEditMask(const AnsiString& mask)
{
    if (mask == m_maskText)
        return;
    // The value keeps what fits the new mask.
    const AnsiString value = Text();
    m_maskText = mask;
    m_mask = TEditMask(mask);
    SetMaxLength(m_mask.Empty() ? 0 : m_mask.Size());
    SetText(value);
}

AnsiString TCustomMaskEdit::TextOfEditText(const AnsiString& editText) const
{
    return m_mask.Empty() ? editText : m_mask.TextOf(editText);
}

void TCustomMaskEdit::SetText(const AnsiString& text)
{
    if (m_mask.Empty()) {
        TCustomEdit::SetText(text);
        return;
    }
    SetEditText(m_mask.Apply(text));
}

void TCustomMaskEdit::SetEditText(const AnsiString& text)
{
    if (m_mask.Empty()) {
        TCustomEdit::SetText(text);
        return;
    }
    // Whatever is given is laid over the mask position by position.
    AnsiString edit = m_mask.BlankText();
    for (Integer i = 0; i < m_mask.Size() && i < static_cast<Integer>(text.size()); ++i) {
        if (!m_mask.IsLiteral(i) && text[i] != m_mask.Blank())
            if (const char accepted = m_mask.Accept(i, text[i]))
                edit[i] = accepted;
    }
    Buffer().Anchor = Buffer().Caret = 0;
    StoreText(edit);
    SetModified(false);
}

AnsiString TCustomMaskEdit::Blanked(Integer start, Integer end) const
{
    AnsiString text = Buffer().Text;
    for (Integer i = std::max(0, start); i < end && i < m_mask.Size(); ++i) {
        if (!m_mask.IsLiteral(i))
            text[i] = m_mask.Blank();
    }
    return text;
}

void TCustomMaskEdit::CommitEdit(const AnsiString& text, Integer caret)
{
    const bool changed = text != Buffer().Text;
    StoreText(text);
    Buffer().Anchor = Buffer().Caret = std::clamp(caret, 0, m_mask.Size());
    if (changed)
        SetModified(true);
    Invalidate();
}

bool TCustomMaskEdit::UserReplace(const AnsiString& text)
{
    if (m_mask.Empty())
        return TCustomEdit::UserReplace(text);
    if (!EditCanModify())
        return false;
    const Integer start = SelStart();
    AnsiString edit = Blanked(start, start + SelLength());
    Integer position = start;
    for (char c : text) {
        position = m_mask.NextInput(position);
        if (position >= m_mask.Size())
            break;
        const char accepted = m_mask.Accept(position, c);
        if (accepted == 0) {
            // A literal typed where it stands is stepped over; anything else is refused whole.
            if (text.size() == 1)
                return false;
            continue;
        }
        edit[position++] = accepted;
    }
    CommitEdit(edit, m_mask.NextInput(position));
    return true;
}

void TCustomMaskEdit::UserDelete(bool backward)
{
    if (m_mask.Empty()) {
        TCustomEdit::UserDelete(backward);
        return;
    }
    if (!EditCanModify())
        return;
    if (SelLength() > 0) {
        CommitEdit(Blanked(SelStart(), SelStart() + SelLength()), SelStart());
        return;
    }
    const Integer position = backward ? m_mask.PrevInput(Buffer().Caret) : m_mask.NextInput(Buffer().Caret);
    if (position < 0 || position >= m_mask.Size())
        return;
    CommitEdit(Blanked(position, position + 1), backward ? position : Buffer().Caret);
}

void TCustomMaskEdit::KeyDown(Word& key, TShiftState shift)
{
    TCustomEdit::KeyDown(key, shift);
    if (m_mask.Empty() || key != VK_ESCAPE)
        return;
    // Escape abandons the changes made since the edit got the focus.
    if (Modified()) {
        Reset();
        key = 0;
    }
}

void TCustomMaskEdit::KeyPress(char& key)
{
    if (m_mask.Empty()) {
        TCustomEdit::KeyPress(key);
        return;
    }
    TWinControl::KeyPress(key);
    if (key == 0)
        return;
    const auto code = static_cast<unsigned char>(key);
    if (code >= ' ' || key == '\b' || key == 0x01 || key == 0x03 || key == 0x16 || key == 0x18) {
        if (code >= ' ') {
            // A typed literal at a literal position steps over it.
            const Integer caret = Buffer().SelStart();
            if (caret < m_mask.Size() && m_mask.IsLiteral(caret) && m_mask.At(caret).Literal == key &&
                SelLength() == 0) {
                Buffer().Anchor = Buffer().Caret = m_mask.NextInput(caret);
                Invalidate();
                return;
            }
            if (!UserReplace(AnsiString(1, key)))
                MessageBeep(0);
            return;
        }
    }
    char passOn = key;
    TCustomEdit::KeyPress(passOn);
}

void TCustomMaskEdit::DoEnter()
{
    // Coming back after a failed validation keeps the text Escape returns to.
    if (!m_refocusing)
        m_textOnEnter = Buffer().Text;
    TCustomEdit::DoEnter();
}

void TCustomMaskEdit::DoExit()
{
    try {
        ValidateEdit();
    } catch (...) {
        // An invalid value keeps the focus here, with the caret on the first bad position; the error goes on
        // to be shown.
        const Integer caret = SelStart();
        m_refocusing = true;
        try {
            if (CanFocus())
                SetFocus();
        } catch (...) {
            m_refocusing = false;
            throw;
        }
        m_refocusing = false;
        SetSelStart(caret);
        // Still modified, so leaving again validates again.
        SetModified(true);
        throw;
    }
    TCustomEdit::DoExit();
}

void TCustomMaskEdit::Reset()
{
    if (m_mask.Empty() || m_textOnEnter.empty())
        return;
    StoreText(m_textOnEnter);
    SetModified(false);
}

void TCustomMaskEdit::ValidateEdit()
{
    if (m_mask.Empty() || !Modified())
        return;
    const Integer bad = m_mask.FirstInvalid(Buffer().Text);
    if (bad < 0)
        return;
    Buffer().Anchor = Buffer().Caret = bad;
    ValidateError();
}

void TCustomMaskEdit::ValidateError()
{
    MessageBeep(0);
    throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
}

PUBLISHED(TCustomMaskEdit, TCustomEdit)
{
    property("EditMask", &TCustomMaskEdit::EditMask, &TCustomMaskEdit::SetEditMask);
}

PUBLISHED(TMaskEdit, TCustomMaskEdit)
{
}
