#include "Widgets.h"

#include "platform/rtl/Contnrs.h"

#include <gtest/gtest.h>

namespace {

int g_alive = 0;

class TCounted : public TObject {
    DECLARE_CLASS(TCounted, TObject)
public:
    TCounted() { ++g_alive; }
    ~TCounted() override { --g_alive; }
};

class TColumn : public TCollectionItem {
    DECLARE_CLASS(TColumn, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;

    void Assign(const TPersistent* source) override
    {
        if (const auto* column = dynamic_cast<const TColumn*>(source)) {
            Title = column->Title;
            Width = column->Width;
            return;
        }
        TCollectionItem::Assign(source);
    }
    AnsiString DisplayName() const override { return Title; }

    AnsiString Title;
    Integer Width = 64;
};

// A collection that reports its updates, as a grid repaints on column changes.
class TColumns : public TOwnedCollection {
    DECLARE_CLASS(TColumns, TOwnedCollection)
public:
    explicit TColumns(TPersistent* owner) : TOwnedCollection(owner, TColumn::StaticClass()) {}
    TColumn* Column(Integer index) const { return As<TColumn>(Items(index)); }
    int Updates = 0;

protected:
    void Update(TCollectionItem*) override { ++Updates; }
};

class TGridHost : public TComponent {
    DECLARE_CLASS(TGridHost, TComponent)
public:
    explicit TGridHost(TComponent* owner) : TComponent(owner), m_columns(std::make_unique<TColumns>(this)) {}
    TColumns* Columns() const { return m_columns.get(); }
    void SetColumns(TColumns* columns) { m_columns->Assign(columns); }

private:
    std::unique_ptr<TColumns> m_columns;
};

} // namespace

PUBLISHED(TColumn, TCollectionItem)
{
    property("Title", &TColumn::Title);
    property("Width", &TColumn::Width).Default(64);
}

PUBLISHED(TGridHost, TComponent)
{
    property("Columns", &TGridHost::Columns, &TGridHost::SetColumns);
}

TEST(PointerList, GrowingCountPadsWithNullsAndBadIndexesRaise)
{
    TList list;
    int a = 1;
    list.Add(&a);
    list.SetCount(3);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(1), nullptr);
    EXPECT_EQ(list.Items(2), nullptr);
    try {
        list.Items(3);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    EXPECT_THROW(list.Delete(-1), EListError);
    list.Pack();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Remove(&a), 0);
    EXPECT_EQ(list.Remove(&a), -1);
}

TEST(PointerList, SortsWithTheGivenComparison)
{
    int values[] = {5, 1, 4, 2, 3};
    TList list;
    for (int& v : values)
        list.Add(&v);
    list.Sort([](void* x, void* y) -> Integer { return *static_cast<int*>(x) - *static_cast<int*>(y); });
    for (Integer i = 0; i < list.Count(); ++i)
        EXPECT_EQ(*static_cast<int*>(list[i]), i + 1);
}

TEST(ObjectList, AnOwningListFreesWhatItDeletesButNotWhatItExtracts)
{
    g_alive = 0;
    {
        TObjectList owning;
        owning.Add(new TCounted);
        auto* kept = new TCounted;
        owning.Add(kept);
        owning.Add(new TCounted);
        EXPECT_EQ(g_alive, 3);
        owning.Delete(0);
        EXPECT_EQ(g_alive, 2);
        EXPECT_EQ(owning.Extract(kept), kept);
        EXPECT_EQ(g_alive, 2);
        kept->Free();
        EXPECT_EQ(owning.FindInstanceOf(TCounted::StaticClass()), 0);
    }
    EXPECT_EQ(g_alive, 0);

    TCounted outside;
    {
        TObjectList borrowing(false);
        borrowing.Add(&outside);
    }
    EXPECT_EQ(g_alive, 1);
}

TEST(Collection, AddsItemsOfItsClassAssignsAndReportsChanges)
{
    TGridHost host(nullptr);
    host.SetName("gdBody1");
    TColumns* columns = host.Columns();
    auto* first = As<TColumn>(columns->Add());
    first->Title = "ML002";
    auto* second = As<TColumn>(columns->Add());
    second->Title = "ML003";
    EXPECT_EQ(columns->Count(), 2);
    EXPECT_EQ(second->Index(), 1);
    EXPECT_EQ(second->Collection(), columns);
    EXPECT_EQ(columns->Owner(), &host);
    EXPECT_EQ(second->GetNamePath(), "gdBody1.Columns[1]");
    EXPECT_EQ(columns->FindItemID(second->ID()), second);

    second->SetIndex(0);
    EXPECT_EQ(columns->Column(0)->Title, "ML003");

    TGridHost copy(nullptr);
    copy.Columns()->Assign(columns);
    ASSERT_EQ(copy.Columns()->Count(), 2);
    EXPECT_EQ(copy.Columns()->Column(1)->Title, "ML002");

    const int before = columns->Updates;
    columns->BeginUpdate();
    columns->Add();
    columns->Delete(0);
    EXPECT_EQ(columns->Updates, before);
    columns->EndUpdate();
    EXPECT_EQ(columns->Updates, before + 1);

    first->Free();
    EXPECT_EQ(columns->Count(), 1);
    EXPECT_THROW(columns->Items(5), EListError);
}

TEST(Collection, StreamsItsItemsAsACollectionValue)
{
    TGridHost host(nullptr);
    auto* column = As<TColumn>(host.Columns()->Add());
    column->Title = "A";
    column->Width = 80;
    host.Columns()->Add();
    const AnsiString bytes = WriteComponentProperties(&host);
    const AnsiString expected = AnsiString("\x07") + "Columns" + "\x0E" +                      //
                                "\x01" + "\x05" + "Title" + "\x06\x01" + "A" +                 //
                                "\x05" + "Width" + "\x02\x50" + AnsiString(1, '\0') +          //
                                "\x01" + AnsiString(1, '\0') + AnsiString(2, '\0');            //
    EXPECT_EQ(bytes, expected);

    TGridHost copy(nullptr);
    copy.Columns()->Add();
    copy.Columns()->Add();
    copy.Columns()->Add();
    ReadComponentProperties(&copy, bytes);
    ASSERT_EQ(copy.Columns()->Count(), 2);
    EXPECT_EQ(copy.Columns()->Column(0)->Title, "A");
    EXPECT_EQ(copy.Columns()->Column(0)->Width, 80);
    EXPECT_EQ(copy.Columns()->Column(1)->Width, 64);
}
