// The look-up combo of the run-time package and its parameter object. On its button (or F2) the combo asks
// its owner form for the look-up's parameters through the form's published GetBaseClassParam, runs the
// look-up, and hands the chosen value back through the form's published SetReturn; the form writes it into
// its fields as after a pick of its own. Both are found by name, so any form can answer them.
#pragma once

#include "platform/dbctrls/wwdbedit.h"

class TInteraParam;
class TVkBtnDBCombo;

// A conversion of a text between code pages, done in place (the form's ConvertForUIInPlace and
// ConvertForDBInPlace).
using TInteraConvertEvent = TEvent<void(Variant& value)>;

// The signature of the owner form's published GetBaseClassParam (Sender, Param) and SetReturn (Sender, Param).
using TInteraParamMethod = TEvent<void(TObject* Sender, TInteraParam* Param)>;
inline constexpr const char* kGetBaseClassParamName = "GetBaseClassParam";
inline constexpr const char* kSetReturnName = "SetReturn";

// Runs the look-up for a combo: shows the choices of Param's request and, when the user chooses one, puts it
// in Param->ReturnValue and answers true.
using TVkLookupEvent = TEvent<bool(TVkBtnDBCombo* Sender, TInteraParam* Param)>;

// What a look-up combo and its owner form exchange.
class TInteraParam : public TPersistent {
    DECLARE_CLASS(TInteraParam, TPersistent)
public:
    TInteraParam() = default;

    // The look-up request recorded by the form (its pick-window request as a Variant array).
    const Variant& FF2OpenParam() const { return m_ff2OpenParam; }
    void SetFF2OpenParam(const Variant& request) { m_ff2OpenParam = request; }
    bool HasRequest() const;

    Variant ReturnValue;           // the value chosen in the look-up, handed to SetReturn
    AnsiString DateSeparator;      // the form's date separator
    Integer DateFormatKind = 1;    // 1 Y-M-D, 2 M-D-Y, 3 D-M-Y, 4 and 5 Republic-of-China years
    bool RightsFlag1 = false;      // the first look-up right of the user (bit 32 or 34)
    bool RightsFlag2 = false;      // the second look-up right of the user (bit 33 or 35)
    bool FastInputEnabled = false; // the user's fast-input setting
    TInteraConvertEvent ConvertForUI; // to the user-interface code page
    TInteraConvertEvent ConvertForDB; // to the database code page
    AnsiString FormCaption;
    AnsiString UICodePage;         // "936", "950" or "437"

private:
    Variant m_ff2OpenParam;
};

// The look-up combo: a data-aware edit with a look-up button. The button, Alt+Down and F2 run the hand-over;
// F2 only when the form does not preview keys (a module form answers F2 with its own keyboard look-up).
class TVkBtnDBCombo : public TwwDBCustomCombo {
    DECLARE_CLASS(TVkBtnDBCombo, TwwDBCustomCombo)
public:
    explicit TVkBtnDBCombo(TComponent* owner);

    // The whole hand-over; false when the combo is read-only or disabled, or nothing was chosen.
    // Failures of the form's methods or of the look-up reach the caller.
    bool Lookup();
    void DropDown() override { Lookup(); }

    // Runs the look-up; without it the process-wide runner below is used, and without that nothing is chosen.
    TVkLookupEvent OnLookup;
    // The runner the host installs for every look-up combo (the package's own look-up window).
    static void SetDefaultLookup(const TVkLookupEvent& runner);

protected:
    void KeyDown(Word& key, TShiftState shift) override;

private:
    // The owner form's published method of that name bound to it; unassigned when it has none.
    TInteraParamMethod OwnerMethod(const char* name) const;
    bool RunLookup(TInteraParam* param);
};
