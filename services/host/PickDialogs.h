// The host's pick windows at a display: small modal dialogs built from the platform's controls that answer the
// pick-window object as a person chooses (PickAnswers.h gives the answer shapes). Every dialog has OK
// ("btnOK", the default button) and Cancel ("btnCancel"); Cancel, Esc or closing answers Unassigned.
//   look-up list  "grdRows" the rows, "edtFilter" narrows them (any cell holding the text, case ignored);
//                 answers the current row's values, or the filter text alone when no row is left to choose
//   date          "edtDate" masked "9999/99/99"; answers "YYYYMMDD", refusing to close on no real date
//   phrases       "lstPhrases"; answers the index of the chosen phrase
//   characters    "grdChars" a click adds its character to "edtChars"; answers that text (the current cell's
//                 character when it is empty)
//   calculator    "edtExpr" and "lblResult", the value as typed; OK is enabled for an arithmetic expression
//                 only, and answers it
// Double-click in a list or grid, or Enter, confirms as OK does.
#pragma once

#include "services/host/PickAnswers.h"

#include <functional>
#include <vector>

class THostObject;

// The rows the look-up list offers for a request as the module sent it (PickWindowRequest), each an array of
// values.
using TPickRowSource = std::function<std::vector<Variant>(const Variant& Request)>;

// The rows of the host's validator look-up named by the request's table and query code, with its key values
// and database. A look-up the validator cannot run offers no rows (the person may still type the value).
// The host object must outlive the source.
TPickRowSource ValidatorRows(THostObject& Host);

// The special characters offered.
const std::vector<AnsiString>& SpecialCharacters();

class TPickDialogAnswers : public IPickAnswerSource {
public:
    explicit TPickDialogAnswers(TPickRowSource Rows = {});

    // Shows the prompt's dialog modally and answers what was chosen.
    Variant Answer(const TPickPrompt& Prompt) override;

private:
    Variant AnswerRow(const TPickPrompt& Prompt) const;

    TPickRowSource m_rows;
};

// The host's log-in dialog ("frmLogIn"): shows the user, asks the password in "edtPassword" (shown as "*");
// false when the person cancels. The message, when given, says why it asks again.
bool AskLogInPassword(const AnsiString& User, const AnsiString& Message, AnsiString& Password);
