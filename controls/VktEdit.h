// Captioned editors: a data-aware edit, the same with a look-up button, the data-aware combo box and the
// plain combo box, each owning a caption label ("EditLabel") that it keeps beside itself on every move and
// that follows its parent, visibility and enabled state.
#pragma once

#include "controls/GSpdBtn.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/wwdbcomb.h"

PUBLISHED_ENUM(TLabelPosition, lpAbove, lpBelow, lpLeft, lpRight);

// The caption label one captioned editor owns; every operation does nothing once the label is gone.
class TEditCaption {
public:
    explicit TEditCaption(TWinControl* control);

    TLabel* Label() const { return m_label; }
    AnsiString Caption() const;
    void SetCaption(const AnsiString& value);
    TLabelPosition Position() const { return m_position; }
    void SetPosition(TLabelPosition value);
    Integer Spacing() const { return m_spacing; }
    // Negative values are ignored.
    void SetSpacing(Integer value);

    // Beside the control by Position and Spacing; the label keeps its own size.
    void Place();
    // The control's parent, visibility or enabled state changed.
    void Follow();
    // The control heard of a freed component.
    void Forget(const TComponent* component);

private:
    TWinControl* m_control;
    TLabel* m_label = nullptr;
    TLabelPosition m_position = lpLeft;
    Integer m_spacing = 4;
};

// Moves the controls with a caption left of them (their FocusControl labels) right, all of a container by the
// same amount, as far as the widest caption needs to start inside the container; the same in the containers
// inside it. A container whose captions fit stays as it is.
void MakeRoomForCaptions(TWinControl* container);

#define YR_CAPTIONED_EDITOR()                                                                                          \
public:                                                                                                                \
    TLabel* EditLabel() const { return m_caption.Label(); }                                                            \
    AnsiString Caption() const { return m_caption.Caption(); }                                                         \
    void SetCaption(const AnsiString& value) { m_caption.SetCaption(value); }                                          \
    TLabelPosition LabelPosition() const { return m_caption.Position(); }                                              \
    void SetLabelPosition(TLabelPosition value) { m_caption.SetPosition(value); }                                      \
    Integer LabelSpacing() const { return m_caption.Spacing(); }                                                       \
    void SetLabelSpacing(Integer value) { m_caption.SetSpacing(value); }                                               \
                                                                                                                       \
private:                                                                                                               \
    TEditCaption m_caption{this}

class TVkDBEdit : public TDBEdit {
    DECLARE_CLASS(TVkDBEdit, TDBEdit)
    YR_CAPTIONED_EDITOR();

public:
    explicit TVkDBEdit(TComponent* owner) : TDBEdit(owner) {}
    void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
    void SetParent(TWinControl* parent) override;
    void SetDataField(const AnsiString& name) override;
    void Dispatch(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // The companions' place and state; TVkBtnDBEdit adds its button.
    virtual void PlaceCompanions();
    virtual void FollowCompanions();
};

// The captioned edit with a glyph button ("F2Button") at its right that asks the form for the look-up.
class TVkBtnDBEdit : public TVkDBEdit {
    DECLARE_CLASS(TVkBtnDBEdit, TVkDBEdit)
public:
    explicit TVkBtnDBEdit(TComponent* owner);

    TGSpeedButton* Button() const { return m_button; }
    Integer ButtonSpacing() const { return m_buttonSpacing; }
    void SetButtonSpacing(Integer value);
    Integer GlyphIndex() const { return m_glyphIndex; }
    void SetGlyphIndex(Integer value);
    AnsiString ButtonHint() const;
    void SetButtonHint(const AnsiString& value);
    // When assigned, the button calls it (Sender: the edit) instead of sending the F2 request.
    TNotifyEvent OnDialog;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void PlaceCompanions() override;
    void FollowCompanions() override;

private:
    void ButtonClick(TObject* sender);

    TGSpeedButton* m_button = nullptr;
    Integer m_buttonSpacing = 2;
    Integer m_glyphIndex = 8;
};

class TVkDBComboBox : public TwwDBComboBox {
    DECLARE_CLASS(TVkDBComboBox, TwwDBComboBox)
    YR_CAPTIONED_EDITOR();

public:
    explicit TVkDBComboBox(TComponent* owner) : TwwDBComboBox(owner) {}
    void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
    void SetParent(TWinControl* parent) override;
    void SetDataField(const AnsiString& name) override;
    void Dispatch(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
};

class TVkComboBox : public TComboBox {
    DECLARE_CLASS(TVkComboBox, TComboBox)
    YR_CAPTIONED_EDITOR();

public:
    explicit TVkComboBox(TComponent* owner) : TComboBox(owner) {}
    void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
    void SetParent(TWinControl* parent) override;
    void Dispatch(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
};
