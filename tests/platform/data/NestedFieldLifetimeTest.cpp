// A detail nested in a dataset field of its master, when the master's fields go (as default fields do when the
// master closes): the detail leaves the master, so that a detail freed first and the master freed later never
// meet again (the sanitizer build reports the master reaching a freed detail).
#include "DataTestKit.h"

#include <gtest/gtest.h>

using namespace datatest;

TEST(NestedDataSetField, DetailLeavesItsMasterWhenTheMastersFieldsAreCleared)
{
    OwnerPtr owner = MakeOwner();
    auto* master = new TClientDataSet(owner.get());
    AddField<TStringField>(master, owner.get(), "MK001", 2);
    auto* body = AddField<TDataSetField>(master, owner.get(), "qryBody");
    auto* detail = new TClientDataSet(owner.get());
    detail->SetDataSetField(body);
    AddField<TFloatField>(detail, owner.get(), "ML002");
    master->CreateDataSet();
    detail->Open();

    master->Close();
    master->Fields()->Clear();
    EXPECT_EQ(detail->DataSetField(), nullptr);
    EXPECT_FALSE(detail->Active());

    // Freed in the order an owner frees them, the detail (made later) before its master.
    detail->Free();
    master->Free();
}
