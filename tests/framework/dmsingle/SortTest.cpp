// Sorting cdsMain by a click on a grid title: ascending, descending, ascending again, and back to the default
// order with no column; columns and states that do not sort.
#include "SingleWorld.h"

namespace {

// Three records are sorted through SortByField, and the tests read the result as one string of
// keys. The fixture starts in the default order by MK003, where the values 1, 2, 3 belong to C, B,
// A and give "CBA". Sorting by MK001 gives "ABC", and a second click reverses it. The current sort
// shows in three places that must agree: SortField, the dataset's index properties and the record
// order.
class TitleSort : public SingleModuleTest {
protected:
    void SetUp() override
    {
        SingleModuleTest::SetUp();
        AddSingleField<TStringField>(Main(), dm, "MK001", 6);
        AddSingleField<TFloatField>(Main(), dm, "MK003");
        AddSingleField<TMemoField>(Main(), dm, "MK005");
        Main()->CreateDataSet();
        for (const auto& [key, value] : {std::pair{"B", 2.0}, {"C", 1.0}, {"A", 3.0}}) {
            Main()->Append();
            Main()->FieldByName("MK001")->SetAsString(key);
            Main()->FieldByName("MK003")->SetAsFloat(value);
            Main()->Post();
        }
        Main()->SetIndexFieldNames("MK003");
        // The module needs the default order by name, since it goes back to it when the sort is
        // cleared.
        dm->DefaultIndexFields = "MK003";
    }

    // Walks the whole dataset to collect the keys, so the cursor ends up behind the last record.
    AnsiString Order() const
    {
        AnsiString keys;
        for (Main()->First(); !Main()->Eof(); Main()->Next())
            keys += Trim(Main()->FieldByName("MK001")->AsString());
        return keys;
    }
};

} // namespace

TEST_F(TitleSort, ClicksOnOneTitleGoAscendingDescendingAscendingThenBack)
{
    EXPECT_EQ(Order(), "CBA");
    dm->SortByField("MK001");
    EXPECT_EQ(Order(), "ABC");
    EXPECT_TRUE(TdmSingle::IsAscending(Main()));
    dm->SortByField("MK001");
    // Descending by MK001 reads the same as the default order by MK003, so the direction and index
    // name checks below tell the two apart.
    EXPECT_EQ(Order(), "CBA");
    EXPECT_FALSE(TdmSingle::IsAscending(Main()));
    EXPECT_EQ(Main()->IndexName(), "MK001");
    dm->SortByField("MK001");
    EXPECT_EQ(Order(), "ABC");
    EXPECT_EQ(dm->SortField, Main()->FieldByName("MK001"));

    // An empty name clears the sort: the named index is dropped and the default index fields come
    // back.
    dm->SortByField("");
    EXPECT_EQ(dm->SortField, nullptr);
    EXPECT_EQ(Main()->IndexName(), "");
    EXPECT_EQ(Main()->IndexFieldNames(), "MK003");
    EXPECT_EQ(Order(), "CBA");
}

TEST_F(TitleSort, ColumnsAndStatesThatDoNotSortChangeNothing)
{
    struct Case {
        const char* Name;
        TFormEditState State;
        bool Enabled;
        const char* Field;
    };
    // The cases each have one obstacle: a column that cannot be sorted or found, a form that is
    // not browsing, or the owner's switch.
    const Case cases[] = {
        {"memo column", esBrowse, true, "MK005"},
        {"unknown column", esBrowse, true, "NOSUCH"},
        {"form editing", esEdit, true, "MK001"},
        {"form inserting", esInsert, true, "MK001"},
        {"sorting switched off", esBrowse, false, "MK001"},
    };
    for (const Case& c : cases) {
        // State and switch are both set on each pass, so no case inherits them from the one
        // before.
        Owner().State = c.State;
        Owner().Sorting = c.Enabled;
        dm->SortByField(c.Field);
        EXPECT_EQ(dm->SortField, nullptr) << c.Name;
        EXPECT_EQ(Main()->IndexFieldNames(), "MK003") << c.Name;
        EXPECT_EQ(Order(), "CBA") << c.Name;
    }
}

TEST_F(TitleSort, TheSelectionColumnIsCreatedOnceFirstAndReadOnly)
{
    // The fixture has already opened the dataset once, so these two rounds would expose a column
    // that is added again at each opening.
    for (int i = 0; i < 2; ++i) {
        Main()->Close();
        Main()->CreateDataSet();
    }
    Integer count = 0;
    for (Integer i = 0; i < Main()->Fields()->Count(); ++i)
        count += Main()->Fields()->Fields(i)->FieldName() == "MultiSelected";
    EXPECT_EQ(count, 1);
    ASSERT_NE(dm->MultiSelectedField, nullptr);
    // The column takes position 0 although the fixture's own fields were added before the dataset
    // was opened.
    EXPECT_EQ(Main()->Fields()->Fields(0), dm->MultiSelectedField);
    EXPECT_TRUE(dm->MultiSelectedField->ReadOnly());
    EXPECT_FALSE(dm->MultiSelectedField->Visible());
    EXPECT_EQ(dm->MultiSelectedField->DisplayLabel(), "选定");
    EXPECT_EQ(dm->MultiSelectedField->DisplayText(), "N") << "no head grid selects anything";
    dm->SetMultiSelectVisible(true);
    EXPECT_TRUE(dm->MultiSelectedField->Visible());
}
