// Data sources and data links: notifications, state, buffers for grids and field links for controls.
#include "DataTestKit.h"

#include <gtest/gtest.h>

using namespace datatest;

namespace {

// A grid's link: remembers what it was told and can draw its rows.
class GridLink : public TDataLink {
public:
    std::vector<std::string> Told;

    // What a grid shows: each buffered row's RecNo and NAME, the cursor's row marked.
    std::vector<std::string> Draw()
    {
        std::vector<std::string> rows;
        const Integer saved = ActiveRecord();
        for (Integer i = 0; i < RecordCount(); ++i) {
            SetActiveRecord(i);
            TDataSet* ds = DataSet();
            rows.push_back((i == saved ? ">" : " ") + std::to_string(ds->RecNo()) + ":" +
                           ds->FieldByName("NAME")->AsString());
        }
        SetActiveRecord(saved);
        return rows;
    }

protected:
    void ActiveChanged() override { Told.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { Told.push_back("changed"); }
    void DataSetScrolled(Integer distance) override { Told.push_back("scrolled " + std::to_string(distance)); }
    void EditingChanged() override { Told.push_back(Editing() ? "editing" : "browsing"); }
    void RecordChanged(TField* field) override { Told.push_back(field ? "field " + field->FieldName() : "record"); }
};

class DataLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = MakeOwner();
        cds = MakeItems(owner.get(), {{1, "a", 1}, {2, "b", 2}, {3, "c", 3}, {4, "d", 4}, {5, "e", 5}});
        source = new TDataSource(owner.get());
        source->SetDataSet(cds);
    }

    OwnerPtr owner;
    TClientDataSet* cds = nullptr;
    TDataSource* source = nullptr;
};

TEST_F(DataLinks, AGridDrawsSeveralRowsWithRecNoAndValuesFollowingTheRowDrawn)
{
    GridLink link;
    link.SetBufferCount(3);
    link.SetDataSource(source);
    EXPECT_EQ(link.Draw(), (std::vector<std::string>{">1:a", " 2:b", " 3:c"}));
    cds->Next();
    cds->Next();
    EXPECT_EQ(link.Draw(), (std::vector<std::string>{" 1:a", " 2:b", ">3:c"}));
    cds->Next();
    EXPECT_EQ(link.Draw(), (std::vector<std::string>{" 2:b", " 3:c", ">4:d"}));
    cds->Last();
    EXPECT_EQ(link.Draw(), (std::vector<std::string>{" 3:c", " 4:d", ">5:e"}));
    // Drawing leaves the dataset where it was.
    EXPECT_EQ(cds->RecNo(), 5);
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "e");
    cds->First();
    EXPECT_EQ(link.Draw(), (std::vector<std::string>{">1:a", " 2:b", " 3:c"}));
}

TEST_F(DataLinks, AGridShowsTheRecordBeingInsertedInItsPlace)
{
    GridLink link;
    link.SetBufferCount(4);
    link.SetDataSource(source);
    cds->Next();
    cds->Insert();
    cds->FieldByName("NAME")->SetAsString("new");
    EXPECT_EQ(link.Draw(), (std::vector<std::string>{" 1:a", ">-1:new", " 2:b", " 3:c"}));
    cds->Cancel();
    EXPECT_EQ(link.Draw(), (std::vector<std::string>{" 1:a", ">2:b", " 3:c", " 4:d"}));
}

TEST_F(DataLinks, LinksHearOfScrollsChangesAndState)
{
    GridLink link;
    link.SetDataSource(source);
    EXPECT_EQ(link.Told, (std::vector<std::string>{"active"}));
    link.Told.clear();
    cds->Next();
    EXPECT_EQ(link.Told, (std::vector<std::string>{"scrolled 1"}));
    link.Told.clear();
    cds->Edit();
    EXPECT_EQ(link.Told, (std::vector<std::string>{"editing", "record"}));
    link.Told.clear();
    cds->FieldByName("NAME")->SetAsString("x");
    EXPECT_EQ(link.Told, (std::vector<std::string>{"field NAME"}));
    link.Told.clear();
    cds->Post();
    EXPECT_EQ(link.Told, (std::vector<std::string>{"browsing", "changed"}));
    link.Told.clear();
    cds->Close();
    EXPECT_EQ(link.Told, (std::vector<std::string>{"inactive"}));
}

TEST_F(DataLinks, TheDataSourceReportsDataAndStateChanges)
{
    std::vector<std::string> seen;
    source->OnDataChange = [&](TObject* sender, TField* field) {
        EXPECT_EQ(sender, source);
        seen.push_back(field ? "data " + field->FieldName() : "data");
    };
    source->OnStateChange = [&](TObject*) { seen.push_back("state " + std::to_string(source->State())); };
    cds->Edit();
    cds->FieldByName("ID")->SetAsInteger(10);
    cds->Post();
    EXPECT_EQ(seen, (std::vector<std::string>{"state 2", "data", "data ID", "state 1", "data"}));
    EXPECT_TRUE(source->IsLinkedTo(cds));
    source->SetEnabled(false);
    EXPECT_EQ(source->State(), dsInactive);
}

TEST_F(DataLinks, AutoEditPutsTheDatasetIntoEdit)
{
    TFieldDataLink link;
    link.SetDataSource(source);
    link.SetFieldName("NAME");
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(cds->State(), dsEdit);
    cds->Cancel();
    source->AutoEdit = false;
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(cds->State(), dsBrowse);
}

TEST_F(DataLinks, AFieldLinkShowsItsFieldAndHandsBackTheControlsValue)
{
    TFieldDataLink link;
    std::string shown;
    AnsiString typed;
    int dataChanges = 0;
    link.OnDataChange = [&](TObject*) {
        ++dataChanges;
        shown = link.Field() ? link.Field()->DisplayText() : "";
    };
    link.OnUpdateData = [&](TObject*) { link.Field()->SetText(typed); };
    link.SetDataSource(source);
    link.SetFieldName("NAME");
    EXPECT_EQ(shown, "a");
    cds->Next();
    EXPECT_EQ(shown, "b");
    // The control edits: the dataset goes into edit, the typed text reaches the field on post.
    ASSERT_TRUE(link.Edit());
    typed = "typed";
    link.Modified();
    cds->Post();
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "typed");
    EXPECT_FALSE(link.IsModified());
    // A change of another field does not disturb the control.
    const int before = dataChanges;
    cds->Edit();
    cds->FieldByName("ID")->SetAsInteger(22);
    EXPECT_EQ(dataChanges, before + 1) << "only the record change of Edit";
    cds->Cancel();
}

TEST_F(DataLinks, AFieldLinkRefusedByOnValidateKeepsTheOldValue)
{
    TFieldDataLink link;
    AnsiString typed;
    link.OnUpdateData = [&](TObject*) { link.Field()->SetText(typed); };
    link.SetDataSource(source);
    link.SetFieldName("NAME");
    cds->FieldByName("NAME")->OnValidate = [](TField* f) {
        if (f->AsString() == "bad")
            throw EDatabaseError("refused");
    };
    link.Edit();
    typed = "bad";
    link.Modified();
    EXPECT_THROW(cds->Post(), EDatabaseError);
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "a");
    EXPECT_EQ(cds->State(), dsEdit);
}

TEST_F(DataLinks, AFieldLinkOfAMissingFieldFails)
{
    TFieldDataLink link;
    link.SetDataSource(source);
    EXPECT_THROW(link.SetFieldName("NOPE"), EDatabaseError);
    EXPECT_EQ(link.Field(), nullptr);
}

TEST_F(DataLinks, FocusControlReachesTheLinkOfTheField)
{
    static TComponent* focused = nullptr;
    TFieldDataLink::SetFocusHandler([](TComponent* control) {
        focused = control;
        return true;
    });
    TComponent control(nullptr);
    TFieldDataLink link;
    link.Control = &control;
    link.SetDataSource(source);
    link.SetFieldName("NAME");
    cds->FieldByName("ID")->FocusControl();
    EXPECT_EQ(focused, nullptr);
    cds->FieldByName("NAME")->FocusControl();
    EXPECT_EQ(focused, &control);
    TFieldDataLink::SetFocusHandler(nullptr);
}

TEST_F(DataLinks, FreeingTheDatasetLeavesTheSourceEmpty)
{
    GridLink link;
    link.SetDataSource(source);
    cds->Free();
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
}

} // namespace
