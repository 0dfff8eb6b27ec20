// Edits with an edit mask, in the class library's syntax "mask;save-literals;blank":
//   L/l letter, A/a letter or digit, C/c any character, 0/9 digit, # digit or sign (upper case: required);
//   > upper case from here, < lower case, <> no conversion; \ takes the next character literally;
//   / and : the date and time separators; "!" keeps blanks leading; any other character is a literal.
// The second field "0" leaves literals out of Text; the third is the character shown for a blank position.
#pragma once

#include "platform/ui/StdCtrls.h"

#include <vector>

YR_DECLARE_EXCEPTION(EDBEditError, Exception);

// A parsed mask: one entry per position of the edit text.
class TEditMask {
public:
    enum class TKind { Literal, Letter, AlphaNum, AnyChar, Digit, DigitOrSign };
    struct TPosition {
        TKind Kind = TKind::Literal;
        char Literal = 0;
        bool Required = false;
        char Case = 0; // '>' upper, '<' lower, 0 as typed
    };

    TEditMask() = default;
    explicit TEditMask(const AnsiString& mask);

    bool Empty() const { return m_positions.empty(); }
    Integer Size() const { return static_cast<Integer>(m_positions.size()); }
    const TPosition& At(Integer index) const { return m_positions[index]; }
    bool IsLiteral(Integer index) const { return m_positions[index].Kind == TKind::Literal; }
    bool SaveLiterals() const { return m_saveLiterals; }
    char Blank() const { return m_blank; }
    bool LeadingBlanks() const { return m_leadingBlanks; }

    // The character as it would stand at position (case applied), or 0 when it does not fit.
    char Accept(Integer index, char c) const;
    // The edit text of a blank mask.
    AnsiString BlankText() const;
    // Places a value (with or without its literals) on the mask: the edit text.
    AnsiString Apply(const AnsiString& value) const;
    // The text of an edit text: blanks become spaces, literals stay when the mask saves them.
    AnsiString TextOf(const AnsiString& editText) const;
    // The first required position left blank or holding a character that does not fit; -1 when valid.
    Integer FirstInvalid(const AnsiString& editText) const;
    // The input position at or after index (Size() when none), and before index (-1 when none).
    Integer NextInput(Integer index) const;
    Integer PrevInput(Integer index) const;

private:
    std::vector<TPosition> m_positions;
    bool m_saveLiterals = true;
    char m_blank = '_';
    bool m_leadingBlanks = false;
};

// The value formatted by the mask as an edit shows it, blanks as spaces.
AnsiString FormatMaskText(const AnsiString& editMask, const AnsiString& value);

// An edit whose text follows an edit mask. Without a mask it is a plain edit. Typing writes over positions
// and refuses characters that do not fit; leaving the edit after a change validates the required positions.
class TCustomMaskEdit : public TCustomEdit {
    DECLARE_CLASS(TCustomMaskEdit, TCustomEdit)
public:
    explicit TCustomMaskEdit(TComponent* owner);

    const AnsiString& EditMask() const { return m_maskText; }
    void SetEditMask(const AnsiString& mask);
    bool IsMasked() const { return !m_mask.Empty(); }
    // The text as shown, with literals and blank characters.
    AnsiString EditText() const { return Buffer().Text; }
    void SetEditText(const AnsiString& text);
    // Text() is the masked value (see TEditMask::TextOf); setting it places the value on the mask.
    void SetText(const AnsiString& text) override;
    // Raises through ValidateError when a required position is blank (only after a change).
    virtual void ValidateEdit();
    // Puts back the text the edit had when it got the focus.
    void Reset();
    virtual bool EditCanModify() { return !ReadOnly(); }

protected:
    virtual void ValidateError();
    bool UserReplace(const AnsiString& text) override;
    void UserDelete(bool backward) override;
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoEnter() override;
    void DoExit() override;
    AnsiString TextOfEditText(const AnsiString& editText) const override;
    const TEditMask& Mask() const { return m_mask; }

private:
    // Blanks the input positions in [start, end).
    AnsiString Blanked(Integer start, Integer end) const;
    void CommitEdit(const AnsiString& text, Integer caret);

    AnsiString m_maskText;
    TEditMask m_mask;
    AnsiString m_textOnEnter;
    bool m_refocusing = false;
};

class TMaskEdit : public TCustomMaskEdit {
    DECLARE_CLASS(TMaskEdit, TCustomMaskEdit)
public:
    explicit TMaskEdit(TComponent* owner) : TCustomMaskEdit(owner) {}
};
