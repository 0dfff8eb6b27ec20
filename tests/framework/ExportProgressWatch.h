// What the export tests see of a form's progress window: its state each time a watched field's text is read, and
// that no window is left once the export is over.
#pragma once

#include "framework/forms/ShowStatusCF.h"
#include "platform/data/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Gauges.h"

#include <gtest/gtest.h>

#include <vector>

struct TProgressSeen {
    bool Visible = false;
    Integer Progress = -1;
    Integer Max = -1;
    bool operator==(const TProgressSeen&) const = default;
};

// Records Form's progress window each time Field's text is read into Seen; FailAt > 0 makes that read fail.
template <class TForm>
void WatchProgressAtField(TField* Field, const TForm& Form, std::vector<TProgressSeen>& Seen, Integer FailAt = 0)
{
    Field->OnGetText = [&Form, &Seen, FailAt](TField* field, AnsiString& text, bool) {
        const TfrmShowStatus* window = Form.ProgressWindow();
        Seen.push_back(window ? TProgressSeen{window->Visible(), window->StatusBar->Progress(),
                                              window->StatusBar->MaxValue()}
                              : TProgressSeen{});
        if (Integer(Seen.size()) == FailAt)
            throw Exception("remark unreadable");
        text = field->AsString();
    };
}

// No progress window is left, open or hidden.
template <class TForm>
void ExpectNoProgressWindow(const TForm& Form)
{
    EXPECT_EQ(Form.ProgressWindow(), nullptr);
    for (Integer i = 0; i < Screen->CustomFormCount(); ++i)
        EXPECT_EQ(dynamic_cast<TfrmShowStatus*>(Screen->CustomForms(i)), nullptr);
}
