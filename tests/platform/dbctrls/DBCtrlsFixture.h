// A shown form over a client dataset of two rows (NAME, AMOUNT, FLAG, LEVEL) and a data source for it.
#pragma once

#include "../ui/UiFixture.h"

#include "platform/data/DBClient.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/Vklookupcombocommon.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/dbctrls/wwdbdlg.h"
#include "platform/dbctrls/wwdbedit.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Input.h"

class DataControlsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        form = ShownForm();
        cds = TClientDataSet::Create(form.get());
        cds->SetName("cdsMain");
        cds->FieldDefs()->Add("NAME", ftString, 20);
        cds->FieldDefs()->Add("AMOUNT", ftFloat);
        cds->FieldDefs()->Add("FLAG", ftString, 1);
        cds->FieldDefs()->Add("LEVEL", ftString, 2);
        cds->CreateDataSet();
        cds->AppendRecord({"alpha", 1.5, "N", "Y1"});
        cds->AppendRecord({"beta", 2.0, "Y", "Y2"});
        cds->MergeChangeLog();
        cds->First();
        source = TDataSource::Create(form.get());
        source->SetDataSet(cds);
    }

    TField* Name() const { return cds->FieldByName("NAME"); }

    Owned<TForm> form;
    TClientDataSet* cds = nullptr;
    TDataSource* source = nullptr;
};
