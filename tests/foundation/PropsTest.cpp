#include "foundation/libProps.h"

#include "controls/FDbChkBox.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/data/DBClient.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A data-bound control as the form's helpers see it: a published DataField beside the control's own properties.
class TFieldPanel : public TPanel {
    DECLARE_CLASS(TFieldPanel, TPanel)
public:
    explicit TFieldPanel(TComponent* owner) : TPanel(owner) {}
    AnsiString DataField;
};

// A stand-in bearing the grid library's name: its columns after the indicator show the fields of DataSource.
class TwwDBGrid : public TDrawGrid {
    DECLARE_CLASS(TwwDBGrid, TDrawGrid)
public:
    explicit TwwDBGrid(TComponent* owner) : TDrawGrid(owner) {}
    TDataSource* DataSource = nullptr;
};

// A data grid of another library.
class TOtherGrid : public TDrawGrid {
    DECLARE_CLASS(TOtherGrid, TDrawGrid)
public:
    explicit TOtherGrid(TComponent* owner) : TDrawGrid(owner) {}
    TDataSource* DataSource = nullptr;
};

} // namespace

PUBLISHED(TFieldPanel, TPanel)
{
    property("DataField", &TFieldPanel::DataField);
}
PUBLISHED(TwwDBGrid, TDrawGrid)
{
    property("DataSource", &TwwDBGrid::DataSource);
}
PUBLISHED(TOtherGrid, TDrawGrid)
{
    property("DataSource", &TOtherGrid::DataSource);
}

namespace {

using OwnerPtr = std::unique_ptr<TComponent, TObjectFree>;

class Props : public ::testing::Test {
protected:
    OwnerPtr owner{new TComponent(nullptr)};

    TClientDataSet* NewDataSet(const char* name = "cdsMain")
    {
        auto* ds = new TClientDataSet(owner.get());
        ds->SetName(name);
        ds->FieldDefs()->Add("MK001", ftString, 10);
        ds->FieldDefs()->Add("QTY", ftInteger);
        ds->CreateDataSet();
        return ds;
    }

    template <class T>
    T* NewControl(const char* name, const char* field, TWinControl* parent = nullptr)
    {
        auto* control = new T(owner.get());
        control->SetName(name);
        if constexpr (std::is_base_of_v<TFieldPanel, T>)
            control->DataField = field;
        else if constexpr (requires { control->SetDataField(field); })
            control->SetDataField(field);
        if (parent)
            control->SetParent(parent);
        return control;
    }
};

TEST_F(Props, PropertiesByNameIgnoreCaseAndTreatMissingOnesAsEmpty)
{
    auto* panel = NewControl<TPanel>("pnl", nullptr);
    SetStrPropByName(panel, "caption", "标题");
    EXPECT_EQ(GetStrPropByName(panel, "CAPTION"), "标题");
    SetOrdPropByName(panel, "color", clRed);
    EXPECT_EQ(GetOrdPropByName(panel, "Color"), clRed);
    EXPECT_EQ(reinterpret_cast<TObject*>(GetOrdPropByName(panel, "Font")), panel->Font());
    EXPECT_EQ(GetObjectPropByName(panel, "font"), panel->Font());
    EXPECT_EQ(GetComponentPropKind(panel, "Caption"), GetComponentPropKind(panel, "Name"));
    EXPECT_TRUE(ComponentHasProp(panel, "ENABLED"));

    // Absent, empty or nil: nothing happens and nothing is raised.
    for (const char* name : {"NoSuchProp", ""}) {
        EXPECT_FALSE(HasProperty(panel, name)) << name;
        EXPECT_EQ(GetStrPropByName(panel, name), "") << name;
        EXPECT_EQ(GetOrdPropByName(panel, name), 0) << name;
        EXPECT_EQ(GetComponentPropKind(panel, name), tkUnknown) << name;
        EXPECT_EQ(GetObjectPropByName(panel, name), nullptr) << name;
        EXPECT_FALSE(GetMethodPropByName(panel, name).Assigned()) << name;
        EXPECT_NO_THROW(SetStrPropByName(panel, name, "x"));
        EXPECT_NO_THROW(SetOrdPropByName(panel, name, 1));
    }
    EXPECT_EQ(GetStrPropByName(nullptr, "Caption"), "");
    EXPECT_NO_THROW(SetOrdPropByName(nullptr, "Color", 1));
    // A property of another kind is not read as a text.
    EXPECT_EQ(GetStrPropByName(panel, "Font"), "");
}

TEST_F(Props, PathsDescendThroughObjectsAndTakeIdentifiersAndSetTexts)
{
    auto* panel = NewControl<TPanel>("pnl", nullptr);
    SetPropertyByPath(panel, "Font.Color", "clRed");
    EXPECT_EQ(panel->Font()->Color(), clRed);
    SetPropertyByPath(panel, "font.color", Integer(clBlue));
    EXPECT_EQ(panel->Font()->Color(), clBlue);
    SetPropertyByPath(panel, "Font.Style", " [fsBold,fsItalic] ");
    EXPECT_EQ(panel->Font()->Style(), (TFontStyles{fsBold, fsItalic}));
    SetPropertyByPath(panel, "Caption", "新");
    EXPECT_EQ(panel->Caption(), "新");

    EXPECT_NO_THROW(SetPropertyByPath(panel, "Font.NoSuchProp", 1)) << "a missing last property is skipped";
    EXPECT_THROW(SetPropertyByPath(panel, "NoSuchObject.Color", 1), Exception);
    EXPECT_FALSE(TrySetPropertyByPath(panel, "NoSuchObject.Color", 1));
    EXPECT_FALSE(TrySetPropertyByPath(panel, "Font.Style", "[fsNoSuchStyle]"));
    EXPECT_TRUE(TrySetPropertyByPath(panel, "Font.Color", "clGreen"));
    EXPECT_EQ(panel->Font()->Color(), clGreen);
}

TEST_F(Props, EventsByNameSaveOnlyPublishedNamesInTheirPlaces)
{
    TClientDataSet* ds = NewDataSet();
    int posts = 0;
    int edits = 0;
    ds->AfterPost = [&](TDataSet*) { ++posts; };
    ds->AfterEdit = [&](TDataSet*) { ++edits; };
    const TMethod afterPost = ds->AfterPost.ToMethod();

    TSavedEvents saved;
    DisableEventsByName(ds, {"AfterPost", "", "OnNoSuchEvent"}, saved);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].Name, "AfterPost");
    EXPECT_EQ(saved[0].Method, afterPost);
    EXPECT_EQ(saved[1].Name, "");
    EXPECT_EQ(saved[2].Name, "");
    EXPECT_FALSE(ds->AfterPost);
    EXPECT_TRUE(ds->AfterEdit) << "an event not named stays";

    ds->AppendRecord({"A", 1});
    EXPECT_EQ(posts, 0);
    RestoreEventsByName(ds, saved);
    EXPECT_EQ(ds->AfterPost.ToMethod(), afterPost);
    ds->AppendRecord({"B", 2});
    EXPECT_EQ(posts, 1);
}

TEST_F(Props, DataSetAndDataSourceEventsAreClearedAndRestored)
{
    TClientDataSet* ds = NewDataSet();
    auto* source = new TDataSource(owner.get());
    source->SetDataSet(ds);
    std::vector<std::string> heard;
    ds->BeforePost = [&](TDataSet*) { heard.push_back("BeforePost"); };
    ds->AfterScroll = [&](TDataSet*) { heard.push_back("AfterScroll"); };
    source->OnStateChange = [&](TObject*) { heard.push_back("StateChange"); };
    source->OnDataChange = [&](TObject*, TField*) { heard.push_back("DataChange"); };

    TDataSourceEvents saved;
    DisableDataSourceEvents(source, saved);
    ds->AppendRecord({"A", 1});
    EXPECT_TRUE(heard.empty());
    RestoreDataSourceEvents(source, saved);
    ds->AppendRecord({"B", 2});
    for (const char* event : {"BeforePost", "StateChange", "DataChange"})
        EXPECT_NE(std::find(heard.begin(), heard.end(), event), heard.end()) << event;

    TDataSetEvents dataSetSaved;
    DisableDataSetEvents(ds, dataSetSaved);
    EXPECT_FALSE(ds->BeforePost);
    EXPECT_FALSE(ds->AfterScroll);
    RestoreDataSetEvents(ds, dataSetSaved);
    EXPECT_TRUE(ds->BeforePost);
    EXPECT_TRUE(ds->AfterScroll);
}

TEST_F(Props, DataSourceWithoutDataSetSavesItsOwnHandlersOnly)
{
    auto* source = new TDataSource(owner.get());
    int changes = 0;
    source->OnStateChange = [&](TObject*) { ++changes; };
    TDataSourceEvents saved;
    ASSERT_NO_THROW(DisableDataSourceEvents(source, saved));
    EXPECT_FALSE(source->OnStateChange);
    EXPECT_FALSE(saved.DataSet.AfterPost);
    ASSERT_NO_THROW(RestoreDataSourceEvents(source, saved));
    EXPECT_TRUE(source->OnStateChange);
    EXPECT_NO_THROW(DisableDataSourceEvents(nullptr, saved));
}

TEST_F(Props, FieldTextKeepsWholeCharactersAndLiftsReadOnly)
{
    TClientDataSet* ds = NewDataSet();
    TField* code = ds->FieldByName("MK001");
    TField* qty = ds->FieldByName("QTY");
    code->SetReadOnly(true);
    ds->Append();
    // Nine ASCII bytes and one two-byte character: its lead byte falls on the tenth place of a ten-byte field.
    EXPECT_TRUE(SetFieldText(code, "123456789中", false));
    EXPECT_EQ(code->AsString(), "123456789");
    EXPECT_TRUE(SetFieldText(code, "12345678中", false));
    EXPECT_EQ(code->AsString(), "12345678中");
    // The tenth byte is the trail byte of 中 (a byte that could also lead): the whole character stays.
    EXPECT_TRUE(SetFieldText(code, "12345678中文", false));
    EXPECT_EQ(code->AsString(), "12345678中");
    EXPECT_TRUE(SetFieldText(code, "1234567中文", false));
    EXPECT_EQ(code->AsString(), "1234567中");
    EXPECT_TRUE(code->ReadOnly()) << "the read-only flag comes back";
    EXPECT_TRUE(SetFieldText(qty, "42", true));
    EXPECT_EQ(qty->AsInteger(), 42);
    EXPECT_FALSE(SetFieldText(nullptr, "x", false));

    qty->SetReadOnly(true);
    EXPECT_THROW(SetFieldText(qty, "abc", true), Exception);
    EXPECT_TRUE(qty->ReadOnly()) << "also after a failure";
}

TEST_F(Props, BrowsingMeansActiveBrowseStateAndNotEmpty)
{
    TClientDataSet* ds = NewDataSet();
    EXPECT_FALSE(IsDataSetBrowsing(nullptr));
    EXPECT_FALSE(IsDataSetBrowsing(ds)) << "empty";
    ds->AppendRecord({"A", 1});
    EXPECT_TRUE(IsDataSetBrowsing(ds));
    ds->Edit();
    EXPECT_FALSE(IsDataSetBrowsing(ds));
    ds->Cancel();
    ds->Close();
    EXPECT_FALSE(IsDataSetBrowsing(ds));
}

TEST_F(Props, FieldControlsAreColouredAndEnabledByTheirField)
{
    auto* form = NewControl<TPanel>("frm", nullptr);
    auto* edit = NewControl<TDBEdit>("edMK001", "MK001", form);
    auto* combo = NewControl<TwwDBComboBox>("cboMK002", "mk002", form);
    auto* check = NewControl<TFDbCheckBox>("chkMK003", "MK003", form);
    auto* radio = NewControl<TDBRadioGroup>("rgMK004", "MK004", form);
    auto* other = NewControl<TFieldPanel>("edML001", "ML001", form);
    const TColor otherColour = other->Color();

    SetFieldControlsColor(owner.get(), " MK001 ,MK002,MK003,MK004", ",", TColor(RGB(255, 255, 0)));
    EXPECT_EQ(edit->Color(), TColor(RGB(255, 255, 0)));
    EXPECT_NE(combo->Color(), TColor(RGB(255, 255, 0))) << "combo boxes keep their colour";
    EXPECT_NE(check->Color(), TColor(RGB(255, 255, 0))) << "so do data-aware check boxes";
    EXPECT_NE(radio->Color(), TColor(RGB(255, 255, 0))) << "and radio groups";
    EXPECT_EQ(other->Color(), otherColour);

    SetFieldControlsColor(owner.get(), "MK002,,MK001", ",", TColor(RGB(0, 200, 200)));
    EXPECT_EQ(combo->Color(), TColor(RGB(0, 200, 200))) << "the required-field colour reaches them";
    EXPECT_NE(edit->Color(), TColor(RGB(0, 200, 200))) << "an empty name ends the walk";

    SetFieldControlsEnabled(owner.get(), "MK001 desc;;ML001", ";", false);
    EXPECT_FALSE(edit->Enabled());
    EXPECT_FALSE(other->Enabled());
    EXPECT_TRUE(combo->Enabled());
}

TEST_F(Props, LastControlsOfPagesLeaveOutTheUserFieldAndBrowsePages)
{
    auto* pages = NewControl<TPageControl>("pgc", nullptr);
    const char* names[] = {"TbsHead", "TbsEmpty", "TbsMore", "tbsudf", "TbsBrowse"};
    std::vector<TTabSheet*> sheets;
    for (const char* name : names) {
        auto* sheet = NewControl<TTabSheet>(name, nullptr);
        sheet->SetPageControl(pages);
        sheets.push_back(sheet);
    }
    auto* first = NewControl<TFieldPanel>("edA", "", sheets[0]);
    auto* second = NewControl<TFieldPanel>("edB", "", sheets[0]);
    auto* hidden = NewControl<TFieldPanel>("edHidden", "", sheets[0]);
    auto* more = NewControl<TFieldPanel>("edMore", "", sheets[2]);
    NewControl<TFieldPanel>("edUdf", "", sheets[3]);
    NewControl<TFieldPanel>("edBrowse", "", sheets[4]);
    first->SetTabOrder(1);
    second->SetTabOrder(0);
    hidden->SetTabOrder(2);
    hidden->SetVisible(false);
    (void)more;

    TStringList list;
    TComponent* last = nullptr;
    GetPagesLastControls(pages, &list, last);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "edA");
    EXPECT_EQ(list[1], "edMore");
    EXPECT_EQ(last, more);
}

TEST_F(Props, SelectedItemsAreCopiedOnceEach)
{
    auto* source = NewControl<TListBox>("lstFrom", nullptr);
    auto* dest = NewControl<TListBox>("lstTo", nullptr);
    source->SetMultiSelect(true);
    for (const char* item : {"MK001", "MK002", "ML001", "ML002"})
        source->Items()->Add(item);
    dest->Items()->Add("mk002");
    source->SetSelected(1, true);
    source->SetSelected(2, true);
    source->SetSelected(3, true);
    CopySelectedItems(source, dest);
    ASSERT_EQ(dest->Items()->Count(), 3);
    EXPECT_EQ(dest->Items()->Strings(1), "ML001");
    EXPECT_EQ(dest->Items()->Strings(2), "ML002");
}

TEST_F(Props, GridColumnsShareSpareWidthOrWidenTheParent)
{
    TClientDataSet* ds = NewDataSet();
    auto* source = new TDataSource(owner.get());
    source->SetDataSet(ds);
    auto* host = NewControl<TPanel>("pnlHost", nullptr);
    host->SetBounds(0, 0, 600, 300);
    auto* grid = NewControl<TwwDBGrid>("gdHead", nullptr, host);
    grid->DataSource = source;
    grid->SetColCount(3);
    grid->SetBounds(0, 0, 400, 200);
    const Integer client = grid->ClientWidth();
    for (Integer col = 0; col < 3; ++col)
        grid->SetColWidths(col, 50);
    const Integer used = 3 * 51 + GetSystemMetrics(SM_CYHSCROLL) + 2;
    FitGridColumns(grid);
    EXPECT_EQ(grid->ColWidths(0), 50) << "the indicator keeps its width";
    EXPECT_EQ(grid->ColWidths(1), 50 + (client - used) / 2);
    EXPECT_EQ(grid->ColWidths(2), 50 + (client - used) / 2);
    EXPECT_TRUE(grid->Enabled());

    for (Integer col = 0; col < 3; ++col)
        grid->SetColWidths(col, 300);
    FitGridColumns(grid);
    EXPECT_EQ(grid->ColWidths(1), 300);
    EXPECT_EQ(host->ClientWidth(), 3 * 301 + GetSystemMetrics(SM_CYHSCROLL) + 2);

    auto* other = NewControl<TOtherGrid>("gdOther", nullptr, host);
    other->DataSource = source;
    other->SetColCount(3);
    other->SetBounds(0, 0, 400, 200);
    other->SetColWidths(1, 10);
    FitGridColumns(other);
    EXPECT_EQ(other->ColWidths(1), 10) << "only the grid library's grids are fitted";

    ds->Close();
    grid->SetColWidths(1, 10);
    FitGridColumns(grid);
    EXPECT_EQ(grid->ColWidths(1), 10) << "nothing without an active dataset";
}

} // namespace
