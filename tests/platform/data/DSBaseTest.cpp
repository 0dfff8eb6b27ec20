// The in-memory engine: packed records, rows with details, and the change log.
#include "platform/data/DSBase.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TDSLayout> HeaderLayout()
{
    auto lines = std::make_unique<TDSLayout>();
    lines->Add({"ML002", ftFloat});
    lines->Add({"ML005", ftString, 255});
    auto head = std::make_unique<TDSLayout>();
    head->Add({"MK001", ftString, 2});
    head->Add({"FLAG", ftInteger});
    head->Add({"qryBody", ftDataSet}, std::move(lines));
    head->Add({"MK002", ftMemo});
    return head;
}

TDSRecord Header(const TDSLayout& layout, const char* code, Int64 flag)
{
    TDSRecordBuilder b(layout);
    b.SetBytes(layout.Field(0).Slot, code);
    b.SetInteger(layout.Field(1).Slot, flag);
    return b.Finish();
}

TDSRecord Line(const TDSLayout& layout, double from, const char* remark)
{
    TDSRecordBuilder b(layout);
    b.SetFloat(layout.Field(0).Slot, from);
    b.SetBytes(layout.Field(1).Slot, remark);
    return b.Finish();
}

TEST(DSRecord, ValuesRoundTripAndRewrittenTextsDoNotGrowTheRecord)
{
    auto layout = HeaderLayout();
    EXPECT_EQ(layout->SlotCount(), 3) << "a nested dataset field takes no slot";
    EXPECT_EQ(layout->Field(3).Slot, 2);
    TDSRecordBuilder b(*layout);
    const TDSRecord empty = b.Finish();
    for (Integer slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(empty.IsNull(slot));
    b.SetBytes(0, "Y1");
    b.SetInteger(1, -7);
    b.SetBytes(2, std::string(100, 'x'));
    const TDSRecord first = b.Finish();
    b.Assign(first);
    for (int i = 0; i < 50; ++i)
        b.SetBytes(2, "short");
    const TDSRecord second = b.Finish();
    EXPECT_EQ(second.Bytes(0), "Y1");
    EXPECT_EQ(second.Integer64(1), -7);
    EXPECT_EQ(second.Bytes(2), "short");
    EXPECT_LT(second.ByteSize(), first.ByteSize());
    EXPECT_EQ(first.Bytes(2), std::string(100, 'x')) << "records are immutable";
    b.SetNull(0);
    EXPECT_TRUE(b.Finish().IsNull(0));
    // An empty text is a value, not null.
    b.SetBytes(0, "");
    EXPECT_FALSE(b.Finish().IsNull(0));
}

TEST(DSRecord, CompareOrdersNullsFirstAndFoldsCaseOnRequest)
{
    TDSLayout layout;
    layout.Add({"T", ftString, 10});
    TDSRecordBuilder b(layout);
    const TDSRecord null = b.Finish();
    b.SetBytes(0, "abc");
    const TDSRecord lower = b.Finish();
    b.SetBytes(0, "ABD");
    const TDSRecord upper = b.Finish();
    EXPECT_LT(TDSRecord::Compare(null, lower, 0, TDSKind::Text, false), 0);
    EXPECT_GT(TDSRecord::Compare(lower, upper, 0, TDSKind::Text, false), 0);
    EXPECT_LT(TDSRecord::Compare(lower, upper, 0, TDSKind::Text, true), 0);
}

TEST(DSStore, UndoWalksBackInsertsEditsAndCascadedDeletes)
{
    TDSStore store(HeaderLayout());
    const TDSLayout& head = store.Layout();
    const TDSLayout& lines = head.Nested(0);
    TDSRow* saved = store.AppendRow(nullptr, 0, Header(head, "Y1", 1));
    store.AppendRow(saved, 0, Line(lines, 1, "a"));
    store.AppendRow(saved, 0, Line(lines, 2, "b"));
    EXPECT_EQ(store.ChangeCount(), 0);

    auto fresh = store.NewDetachedRow(Header(head, "Y2", -1), nullptr, 0);
    const size_t at = store.LogSize();
    store.AttachRow(store.NewDetachedRow(Line(lines, 5, "new"), fresh.get(), 0), fresh.get(), 0, store.LogSize());
    TDSRow* y2 = store.AttachRow(std::move(fresh), nullptr, 0, at);
    store.ModifyRow(*saved, Header(head, "Y1", -2));
    store.DeleteRow(*saved, head);
    EXPECT_EQ(store.ChangeCount(), 6) << "insert Y2, its line, edit, two cascaded line deletes, delete";
    EXPECT_EQ(store.ChangeCount(lines), 3);
    EXPECT_EQ(y2->Status, usInserted);
    EXPECT_TRUE((*store.FindRows(saved, 0))[0]->Deleted());

    store.CancelUpdates();
    EXPECT_EQ(store.Rows().size(), 1u);
    EXPECT_EQ(saved->Status, usUnmodified);
    EXPECT_EQ(saved->Data.Integer64(1), 1);
    EXPECT_FALSE(saved->Original);
    EXPECT_EQ(store.FindRows(saved, 0)->size(), 2u);
    EXPECT_FALSE((*store.FindRows(saved, 0))[0]->Deleted());
}

TEST(DSStore, MergeMakesChangesTheDataAndCommitRowDoesItForOneRow)
{
    TDSStore store(HeaderLayout());
    const TDSLayout& head = store.Layout();
    TDSRow* a = store.AppendRow(nullptr, 0, Header(head, "A", 1));
    TDSRow* b = store.AppendRow(nullptr, 0, Header(head, "B", 1));
    store.ModifyRow(*a, Header(head, "A", 2));
    store.DeleteRow(*b, head);
    const Cardinal bSerial = b->Serial;
    store.CommitRow(*a);
    EXPECT_EQ(a->Status, usUnmodified);
    EXPECT_EQ(store.ChangeCount(), 1);
    store.MergeChangeLog();
    EXPECT_EQ(store.ChangeCount(), 0);
    EXPECT_EQ(store.Rows().size(), 1u);
    EXPECT_EQ(store.FindSerial(bSerial), nullptr);
}

TEST(DSStore, DeltaRowsKnowTheirSourceRows)
{
    TDSStore store(HeaderLayout());
    const TDSLayout& head = store.Layout();
    TDSRow* a = store.AppendRow(nullptr, 0, Header(head, "A", 1));
    store.AppendRow(nullptr, 0, Header(head, "B", 1));
    store.ModifyRow(*a, Header(head, "A", 2));
    const auto delta = store.BuildDelta();
    ASSERT_EQ(delta->Rows().size(), 1u);
    const TDSRow& changed = *delta->Rows()[0];
    EXPECT_EQ(changed.Status, usModified);
    EXPECT_EQ(changed.Original.Integer64(1), 1);
    EXPECT_EQ(changed.Data.Integer64(1), 2);
    EXPECT_EQ(delta->SourceSerial(changed), a->Serial);
    EXPECT_TRUE(delta->IsDelta());
}

TEST(DSStore, RowsInsertedAndDeletedBeforeSavingLeaveNoTrace)
{
    TDSStore store(HeaderLayout());
    const TDSLayout& head = store.Layout();
    TDSRow* row = store.AttachRow(store.NewDetachedRow(Header(head, "A", -1), nullptr, 0), nullptr, 0, 0);
    store.DeleteRow(*row, head);
    EXPECT_TRUE(store.BuildDelta()->Rows().empty());
    store.MergeChangeLog();
    EXPECT_TRUE(store.Rows().empty());
}

} // namespace
