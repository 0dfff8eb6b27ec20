// The grid library's data-aware combo box. With MapList each item reads "display<TAB>value": the combo shows
// the display part and stores the value part.
#pragma once

#include "platform/dbctrls/wwdbedit.h"

#include <memory>

class TDropDownList;
class TStringList;

class TwwDBCustomComboBox : public TwwDBCustomCombo {
    DECLARE_CLASS(TwwDBCustomComboBox, TwwDBCustomCombo)
public:
    explicit TwwDBCustomComboBox(TComponent* owner);
    ~TwwDBCustomComboBox() override;

    TStrings* Items() const;
    void SetItems(const TStrings* items);
    bool MapList() const { return m_mapList; }
    void SetMapList(bool value);
    // Typing completes the text to the first item that begins with it.
    bool ShowMatchText() const { return m_showMatchText; }
    void SetShowMatchText(bool value) { m_showMatchText = value; }
    // Delete and Backspace clear the value of a drop-down list.
    bool AllowClearKey() const { return m_allowClearKey; }
    void SetAllowClearKey(bool value) { m_allowClearKey = value; }
    Integer DropDownCount() const { return m_dropDownCount; }
    void SetDropDownCount(Integer value) { m_dropDownCount = std::max(1, value); }
    // csDropDown (typed text) or csDropDownList (items only); the owner-drawn styles act as csDropDownList.
    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle value);
    bool HasEdit() const { return m_style == csDropDown || m_style == csSimple; }

    // The item whose text is shown now, -1 when none. Setting it shows the item without touching the field.
    Integer ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(Integer value);
    // The stored value of the text shown: the value part of a mapped item, else the text itself.
    AnsiString Value() const;
    // Shows the item standing for a stored value (the value itself when no item does).
    void SetValue(const AnsiString& value);

    // The display part of item index, the value part, and the searches both ways.
    AnsiString ItemDisplay(Integer index) const;
    AnsiString ItemValue(Integer index) const;
    // The display text for a stored value; the value itself when no item maps it.
    AnsiString GetComboDisplay(const AnsiString& value) const;
    // The stored value for a display text; the text itself when no item shows it.
    AnsiString GetComboValue(const AnsiString& display) const;
    Integer IndexOfValue(const AnsiString& value) const;
    Integer IndexOfDisplay(const AnsiString& display) const;

    // The open list's window (null until the list first opens).
    TDropDownList* ListWindow() const { return m_list; }
    // The user picks an item from the list: asks for edit, shows it, writes the field and closes the list.
    void PickItem(Integer index);
    void DropDown() override;
    void CloseUp(bool accept) override;

protected:
    void Change() override;
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    bool UserReplace(const AnsiString& text) override;
    AnsiString FieldToText(TField* field) const override;
    void TextToField(TField* field) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;

private:
    void ItemsChanged();
    void ShowItem(Integer index);
    void MatchText();
    void ClearValue();
    // The item after (or before) the current one whose display begins with key.
    Integer FindByKey(char key) const;

    std::unique_ptr<TStringList, TObjectFree> m_items;
    bool m_mapList = false;
    bool m_showMatchText = false;
    bool m_allowClearKey = false;
    Integer m_dropDownCount = 8;
    TComboBoxStyle m_style = csDropDown;
    Integer m_itemIndex = -1;
    Integer m_indexBeforeDrop = -1;
    TDropDownList* m_list = nullptr; // owned as a component
};

class TwwDBComboBox : public TwwDBCustomComboBox {
    DECLARE_CLASS(TwwDBComboBox, TwwDBCustomComboBox)
public:
    explicit TwwDBComboBox(TComponent* owner) : TwwDBCustomComboBox(owner) {}
};
