// Dataset and field properties by name, and the grid library's client dataset.
#include "DataTestKit.h"

#include "platform/data/wwClient.h"
#include "platform/data/wwDatSrc.h"

#include <gtest/gtest.h>

using namespace datatest;

namespace {

class Handlers : public TComponent {
    DECLARE_CLASS(Handlers, TComponent)
public:
    using TComponent::TComponent;
    int Posts = 0;
    void cdsMainAfterPost(TDataSet*) { ++Posts; }
};

TEST(DataPublished, FieldPropertiesAreReachedByName)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "a", 1}});
    TField* name = cds->FieldByName("NAME");
    SetStrProp(name, "displaylabel", "名称");
    SetOrdProp(name, "Visible", 0);
    SetOrdProp(name, "DisplayWidth", 12);
    EXPECT_EQ(name->DisplayLabel(), "名称");
    EXPECT_FALSE(name->Visible());
    EXPECT_EQ(name->DisplayWidth(), 12);
    EXPECT_EQ(GetEnumProp(cds->FieldByName("AMOUNT"), "Alignment"), "taRightJustify");
    SetStrProp(cds->FieldByName("AMOUNT"), "DisplayFormat", "#,##0.00");
    EXPECT_EQ(static_cast<TFloatField*>(cds->FieldByName("AMOUNT"))->DisplayFormat(), "#,##0.00");
    EXPECT_EQ(GetSetProp(name, "ProviderFlags", true), "[pfInUpdate,pfInWhere]");
}

TEST(DataPublished, DatasetEventsAreSavedClearedAndRestoredByName)
{
    auto owner = MakeOwner();
    auto* handlers = new Handlers(owner.get());
    auto* cds = MakeItems(owner.get(), {{1, "a", 1}});
    cds->AfterPost = Method(handlers, &Handlers::cdsMainAfterPost);
    const TMethod saved = GetMethodProp(cds, "AfterPost");
    SetMethodProp(cds, "AfterPost", TMethod{});
    cds->Edit();
    cds->Post();
    EXPECT_EQ(handlers->Posts, 0);
    SetMethodProp(cds, "AfterPost", saved);
    cds->Edit();
    cds->Post();
    EXPECT_EQ(handlers->Posts, 1);
    EXPECT_TRUE(IsPublishedProp(cds, "IndexFieldNames"));
    SetStrProp(cds, "IndexFieldNames", "NAME");
    EXPECT_EQ(cds->IndexFieldNames(), "NAME");
}

TEST(GridLibraryClientDataSet, ControlTypeLinesNameTheEditorOfAField)
{
    auto owner = MakeOwner();
    auto* cds = new TwwClientDataSet(owner.get());
    cds->ControlType()->Add("MK001;CustomEdit;cboMK001G");
    cds->ControlType()->Add("MultiSelected;CheckBox;Y;N");
    AnsiString type, parameters;
    ASSERT_TRUE(cds->GetControlType("mk001", type, parameters));
    EXPECT_EQ(type, "CustomEdit");
    EXPECT_EQ(parameters, "cboMK001G");
    ASSERT_TRUE(cds->GetControlType("MultiSelected", type, parameters));
    EXPECT_EQ(type, "CheckBox");
    EXPECT_EQ(parameters, "Y;N");
    EXPECT_FALSE(cds->GetControlType("ML001", type, parameters));
    EXPECT_TRUE(cds->InheritsFrom(TClientDataSet::StaticClass()));
    auto* source = new TwwDataSource(owner.get());
    source->SetDataSet(cds);
    EXPECT_EQ(source->DataSet(), cds);
    EXPECT_EQ(GetObjectProp(cds, "ControlType"), cds->ControlType());
}

} // namespace
