// The in-memory engine: packed records, rows with details, and the change log.
#include "platform/data/DSBase.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// The store tests share this header-with-lines layout. The nested field qryBody is field 2 but
// takes no slot, so MK002 is field 3 in slot 2. The lines layout is built first because Add takes
// it over by move; tests reach it again as Nested(0).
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

// Goes through Field(n).Slot rather than plain numbers, since field and slot numbers part after a
// nested dataset. MK002 is left unset and so reads null.
TDSRecord Header(const TDSLayout& layout, const char* code, Int64 flag)
{
    TDSRecordBuilder b(layout);
    b.SetBytes(layout.Field(0).Slot, code);
    b.SetInteger(layout.Field(1).Slot, flag);
    return b.Finish();
}

// The layout must be the nested one of the lines, not the header's: slot 0 is written as a float
// and slot 1 as text.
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
    // Nothing has been set yet, so this record shows that a slot starts as null rather than as
    // zero or an empty text.
    const TDSRecord empty = b.Finish();
    for (Integer slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(empty.IsNull(slot));
    b.SetBytes(0, "Y1");
    b.SetInteger(1, -7);
    b.SetBytes(2, std::string(100, 'x'));
    const TDSRecord first = b.Finish();
    b.Assign(first);
    // If each rewrite left its old bytes behind, fifty times five bytes would be 250 and the
    // second record would outgrow the first, which carries a text of 100. The size check below
    // rests on that.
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
    // With case kept, bytes decide: 'a' is 97 and 'A' is 65, so "abc" comes after "ABD". Folded,
    // the first two letters tie and c before d turns the result round.
    EXPECT_GT(TDSRecord::Compare(lower, upper, 0, TDSKind::Text, false), 0);
    EXPECT_LT(TDSRecord::Compare(lower, upper, 0, TDSKind::Text, true), 0);
}

TEST(DSRecord, NumbersKeepEveryBitInTheirShortStoredForm)
{
    TDSLayout layout;
    layout.Add({"I", ftLargeint});
    layout.Add({"F", ftFloat});
    layout.Add({"T", ftString, 10});
    // The values sit on both sides of the signed widths: 127 fits one byte and 128 does not, -128
    // fits and -129 does not. 1 << 55 is the first positive value that seven bytes cannot hold.
    const Int64 integers[] = {0,         1,         -1,        127,       128,       -128,      -129,
                              32767,     -32769,    INT32_MAX, INT32_MIN, Int64(1) << 55,       INT64_MAX,
                              INT64_MIN};
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Whole numbers, fractions, the smallest denormal, both zeros, infinities and NaN are mixed,
    // because whole floats may be stored shorter than fractions. 36028797018963968 is 2^55, and
    // its negative neighbour is eight short of it, so the pair straddles the seven-byte limit.
    const double floats[] = {0.0,   -0.0,    1.0,     -1.0,  100.0,   0.5,
                             -1.5,  1e300,   -1e-300, 4.9e-324, 36028797018963968.0, -36028797018963960.0,
                             9007199254740993.0, 1e18, kInf,  -kInf, std::numeric_limits<double>::quiet_NaN()};
    TDSRecordBuilder b(layout);
    for (const Int64 integer : integers)
        for (const double number : floats) {
            b.Clear();
            b.SetInteger(0, integer);
            b.SetFloat(1, number);
            // The text behind the two numbers is a guard: if a number's stored width were
            // misjudged, this value would be read from the wrong place.
            b.SetBytes(2, "after");
            const TDSRecord record = b.Finish();
            EXPECT_EQ(record.Integer64(0), integer);
            // Bits are compared instead of values because NaN never equals itself and 0.0 == -0.0
            // would hide a lost sign.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(record.Float(1)), std::bit_cast<std::uint64_t>(number))
                << number;
            EXPECT_EQ(record.Bytes(2), "after");
        }
    // Equal values are stored alike; 0 and -0 are different values.
    const auto withFloat = [&](double number) {
        b.Clear();
        b.SetFloat(1, number);
        return b.Finish();
    };
    EXPECT_TRUE(TDSRecord::SameValue(withFloat(100), withFloat(100.0), 1, TDSKind::Float));
    // SameValue is stricter than == on doubles, which would call these two equal.
    EXPECT_FALSE(TDSRecord::SameValue(withFloat(0.0), withFloat(-0.0), 1, TDSKind::Float));
    EXPECT_FALSE(TDSRecord::SameValue(withFloat(0.0), withFloat(0.5), 1, TDSKind::Float));
}

TEST(DSRecord, TextsAndBlobsOfAnyLengthReadBackWithTheValuesAroundThem)
{
    TDSLayout layout;
    layout.Add({"BEFORE", ftInteger});
    layout.Add({"T", ftMemo});
    layout.Add({"B", ftBlob});
    layout.Add({"AFTER", ftString, 10});
    TDSRecordBuilder b(layout);
    // The lengths around the limits of one, two and four bytes for each value's end.
    for (const size_t length : {size_t(0), size_t(1), size_t(120), size_t(255), size_t(256), size_t(40000),
                                size_t(65535), size_t(70000)}) {
        std::string text;
        // Whole groups of four bytes are added until the length is reached or passed, then the
        // resize trims the excess. For length 1 the text grows to 4 and is cut to 1, so a
        // double-byte character may be split; the record must treat the text as plain bytes.
        while (text.size() < length)
            text += "\xBC\xEC\xD1\xE9";  // GB bytes
        text.resize(length);
        std::string blob(length, '\0');
        // Since 7 is odd, i * 7 runs through all 256 byte values once the blob is 256 long. The
        // zeros among them, the first at i = 0, show that a value ends at its stored length and
        // not at a zero byte.
        for (size_t i = 0; i < length; ++i)
            blob[i] = static_cast<char>(i * 7);
        b.Clear();
        b.SetInteger(0, -5);
        b.SetBytes(1, text);
        b.SetBytes(2, blob);
        b.SetBytes(3, "end");
        const TDSRecord record = b.Finish();
        EXPECT_EQ(record.Integer64(0), -5) << length;
        EXPECT_EQ(record.Bytes(1), text) << length;
        EXPECT_EQ(record.Bytes(2), blob) << length;
        EXPECT_EQ(record.Bytes(3), "end") << length;
        EXPECT_FALSE(record.IsNull(1)) << "an empty text is a value, not null";
        // A builder given the record carries every value on.
        TDSRecordBuilder copy(layout);
        // Only slot 0 is replaced after Assign, so the text and blob read back below must have
        // come across from the given record.
        copy.Assign(record);
        copy.SetInteger(0, 9);
        const TDSRecord again = copy.Finish();
        EXPECT_EQ(again.Bytes(1), text);
        EXPECT_EQ(again.Bytes(2), blob);
        EXPECT_EQ(again.Integer64(0), 9);
    }
}

TEST(DSRecord, EachOfManyFieldsIsFoundPastTheNullsBeforeIt)
{
    TDSLayout layout;
    // Odd slots are texts and even ones integers, so neighbouring values differ in width and a
    // value's place cannot be worked out from its slot number alone.
    for (int i = 0; i < 150; ++i)
        layout.Add({AnsiString("F") + std::to_string(i), i % 2 ? ftString : ftInteger, 20});
    TDSRecordBuilder b(layout);
    for (Integer slot = 0; slot < 150; ++slot) {
        // Every third slot stays null, among both kinds. Slot 4, for example, holds 3993 but is
        // only the third value in the record, after slots 1 and 2, because 0 and 3 are null.
        if (slot % 3 == 0)
            continue;
        if (slot % 2)
            b.SetBytes(slot, std::to_string(slot));
        else
            b.SetInteger(slot, slot * 1000 - 7);
    }
    const TDSRecord record = b.Finish();
    for (Integer slot = 0; slot < 150; ++slot) {
        EXPECT_EQ(record.IsNull(slot), slot % 3 == 0) << slot;
        if (slot % 3 == 0)
            continue;
        if (slot % 2)
            EXPECT_EQ(record.Bytes(slot), std::to_string(slot));
        else
            EXPECT_EQ(record.Integer64(slot), slot * 1000 - 7);
    }
    // The layout has slots 0 to 149, so 150 is the first one outside it; reading it must give null
    // rather than run past the record.
    EXPECT_TRUE(record.IsNull(150)) << "a slot past the record's reads null";
    // Nulls cost no room: the record of the values alone is far below eight bytes a field.
    EXPECT_LT(record.ByteSize(), size_t(150 * 8 / 2));
}

TEST(DSRecord, AWalkInSlotOrderReadsEachValueAsTheSlotDoes)
{
    TDSLayout layout;
    const TFieldType types[] = {ftInteger, ftString, ftFloat, ftBCD};
    for (int i = 0; i < 90; ++i)
        layout.Add({AnsiString("F") + std::to_string(i), types[i % 4], 20});
    TDSRecordBuilder b(layout);
    // Where the slot is a multiple of 3 the value is as small as it gets: slot 9 gets an empty
    // text and slot 12 gets 0. The walk must still count these as values, or each later read would
    // be one off.
    for (Integer slot = 0; slot < 90; ++slot) {
        if (slot % 5 == 0 || slot == 89)
            continue;  // nulls between values, and at the end
        switch (slot % 4) {
        case 1: b.SetBytes(slot, slot % 3 ? std::to_string(slot) : std::string()); break;
        case 2: b.SetFloat(slot, slot % 3 ? slot + 0.25 : double(slot)); break;
        default: b.SetInteger(slot, slot % 3 ? -slot * 100000 : 0); break;
        }
    }
    const TDSRecord record = b.Finish();
    // The walk takes no slot number: each call hands out the next value that is present. The
    // caller must therefore skip null slots itself and pick the call that fits the slot's kind, as
    // the loop does.
    TDSRecord::TWalk walk(record);
    for (Integer slot = 0; slot < 90; ++slot) {
        if (record.IsNull(slot))
            continue;
        switch (layout.SlotKind(slot)) {
        case TDSKind::Text: EXPECT_EQ(walk.NextBytes(), record.Bytes(slot)) << slot; break;
        case TDSKind::Float: EXPECT_EQ(walk.NextFloat(), record.Float(slot)) << slot; break;
        default: EXPECT_EQ(walk.NextInteger(), record.Integer64(slot)) << slot; break;
        }
    }
}

TEST(DSRecord, WriteInPlaceChangesOnlyARecordNoOneElseHoldsAndOnlyAtTheSameSize)
{
    TDSLayout layout;
    layout.Add({"T", ftString, 20});
    layout.Add({"N", ftInteger});
    layout.Add({"F", ftFloat});
    layout.Add({"E", ftString, 20});
    layout.Add({"Z", ftString, 20});
    // Slot 3 gets an empty text while slot 4 is never set, so the cases can tell an empty value
    // from a null one.
    TDSRecordBuilder b(layout);
    b.SetBytes(0, "abc");
    b.SetInteger(1, 5);
    b.SetFloat(2, 1.5);
    b.SetBytes(3, "");
    TDSRecord record = b.Finish();
    struct Case {
        const char* What;
        Integer Slot;
        TDSValue Value;
        bool InPlace;
    };
    // The cases run in turn on one record, so an accepted write is what the next case starts from:
    // "xyz" is in slot 0 when the longer text is refused. A whole float is refused over a fraction
    // because the two are stored in different sizes, although both are doubles.
    const Case cases[] = {
        {"a text of the same length", 0, TDSValue::OfBytes("xyz"), true},
        {"a longer text", 0, TDSValue::OfBytes("longer"), false},
        {"a shorter text", 0, TDSValue::OfBytes("x"), false},
        {"an integer of as many bytes", 1, TDSValue::OfInteger(-9), true},
        {"an integer of more bytes", 1, TDSValue::OfInteger(100000), false},
        {"a float of eight bytes over another", 2, TDSValue::OfFloat(2.25), true},
        {"a whole float over a fraction", 2, TDSValue::OfFloat(2.0), false},
        {"an empty text over an empty one", 3, TDSValue::OfBytes(""), true},
        {"a value over null", 4, TDSValue::OfBytes(""), false},
        {"null over a value", 0, TDSValue::Null(), false},
    };
    for (const Case& c : cases) {
        // The copy is made through a builder on purpose. A plain copy of the record would be a
        // second holder of the same data, and WriteInPlace would then refuse every case.
        const TDSRecord before = [&] {
            TDSRecordBuilder copy(layout);
            copy.Assign(record);
            return copy.Finish();
        }();
        EXPECT_EQ(record.WriteInPlace(c.Slot, c.Value), c.InPlace) << c.What;
        for (Integer slot = 0; slot < layout.SlotCount(); ++slot) {
            // The written slot is left out only when the write was accepted; after a refusal that
            // slot too must be unchanged.
            if (slot != c.Slot || !c.InPlace) {
                EXPECT_TRUE(TDSRecord::SameValue(record, before, slot, layout.SlotKind(slot))) << c.What;
            }
        }
    }
    // These are the sums of the accepted writes alone; the refused ones have left nothing behind.
    EXPECT_EQ(record.Bytes(0), "xyz");
    EXPECT_EQ(record.Integer64(1), -9);
    EXPECT_EQ(record.Float(2), 2.25);
    EXPECT_TRUE(record.Bytes(3).empty());
    EXPECT_FALSE(record.IsNull(3));
    EXPECT_TRUE(record.IsNull(4));
    // A record held twice (the change log keeps earlier versions so) is never written over.
    const TDSRecord held = record;
    // "abc" is as long as "xyz" and would be accepted on length, so the second holder is the only
    // reason for the refusal.
    EXPECT_FALSE(record.WriteInPlace(0, TDSValue::OfBytes("abc")));
    EXPECT_EQ(held.Bytes(0), "xyz");
}

TEST(DSRecord, WithValueMakesTheRecordABuilderWouldMake)
{
    TDSLayout layout;
    layout.Add({"T", ftString, 70000});
    layout.Add({"N", ftInteger});
    layout.Add({"F", ftFloat});
    layout.Add({"E", ftString, 20});
    layout.Add({"Z", ftString, 70000});
    // One text is longer than 255 bytes and the other longer than 65535, so setting or removing
    // them moves a record across the limits where value ends need wider numbers.
    const std::string wide(300, 'w'), wider(70000, 'v');
    const auto make = [&](const std::vector<std::pair<Integer, TDSValue>>& values) {
        TDSRecordBuilder b(layout);
        for (const auto& [slot, value] : values)
            b.Set(slot, value);
        return b.Finish();
    };
    // This record was never built and has no data at all, unlike the next one, which a builder
    // made with every slot null. WithValue must start from either.
    const TDSRecord empty;
    const TDSRecord nulls = make({});
    const TDSRecord some =
        make({{0, TDSValue::OfBytes("abc")}, {2, TDSValue::OfFloat(1.5)}, {3, TDSValue::OfBytes("")}});
    const TDSRecord large =
        make({{0, TDSValue::OfBytes(wide)}, {1, TDSValue::OfInteger(7)}, {4, TDSValue::OfBytes("z")}});
    // Setting slot 4 to null takes away the 70000 bytes and leaves only the integer, so the ends
    // must shrink back to their narrow form.
    const TDSRecord largest = make({{1, TDSValue::OfInteger(-1)}, {4, TDSValue::OfBytes(wider)}});
    TDSLayout shorter;
    shorter.Add({"T", ftString, 20});
    TDSRecordBuilder other(shorter);
    other.SetBytes(0, "other");
    // It was built with a layout of one slot. Setting slot 2 of the five-slot layout must keep its
    // text in slot 0 and read the slots it never had as null.
    const TDSRecord ofOtherLayout = other.Finish();
    const struct {
        const char* what;
        const TDSRecord& record;
        Integer slot;
        TDSValue value;
    } cases[] = {
        {"a value into a record without values", empty, 1, TDSValue::OfInteger(5)},
        {"the first value of all-null one", nulls, 0, TDSValue::OfBytes("first")},
        {"the last slot", nulls, 4, TDSValue::OfBytes("last")},
        {"a value between others", some, 1, TDSValue::OfInteger(100000)},
        {"a longer text over one", some, 0, TDSValue::OfBytes("longer")},
        {"a shorter text over one", some, 0, TDSValue::OfBytes("")},
        {"null over the first value", some, 0, TDSValue::Null()},
        {"null over the last value", some, 3, TDSValue::Null()},
        {"null over null", some, 4, TDSValue::Null()},
        {"past 255 bytes of values", some, 4, TDSValue::OfBytes(wide)},
        {"back below 256 bytes", large, 0, TDSValue::OfBytes("short")},
        {"past 65535 bytes of values", large, 3, TDSValue::OfBytes(wider)},
        {"back below 65536 bytes", largest, 4, TDSValue::Null()},
        {"a float after a wide text", largest, 2, TDSValue::OfFloat(0.1)},
        {"a record of another layout", ofOtherLayout, 2, TDSValue::OfFloat(3)},
    };
    for (const auto& c : cases) {
        // The builder is the yardstick: the same record assigned, the same slot set. Equal byte
        // sizes also show that WithValue picks the same compact form and not merely the same
        // values.
        TDSRecordBuilder builder(layout);
        builder.Assign(c.record);
        builder.Set(c.slot, c.value);
        const TDSRecord expected = builder.Finish();
        const TDSRecord made = c.record.WithValue(layout, c.slot, c.value);
        EXPECT_EQ(made.ByteSize(), expected.ByteSize()) << c.what;
        ASSERT_EQ(made.ValueCount(), expected.ValueCount()) << c.what;
        for (Integer slot = 0; slot < layout.SlotCount(); ++slot)
            EXPECT_TRUE(TDSRecord::SameValue(made, expected, slot, layout.SlotKind(slot))) << c.what << " " << slot;
        // Both walks read each value as raw bytes, whatever its kind, so this compares the stored
        // form itself, where SameValue compares by kind.
        TDSRecord::TWalk a(made), b(expected);
        for (Integer i = 0; i < made.ValueCount(); ++i)
            EXPECT_EQ(a.NextBytes(), b.NextBytes()) << c.what;
    }
    EXPECT_EQ(some.Bytes(0), "abc") << "the record it was made from stays as it was";
}

TEST(DSLayout, AFieldLookedForWhereExpectedIsTheOneIndexOfFinds)
{
    TDSLayout unique;
    for (const char* name : {"A", "B", "C"})
        unique.Add({name, ftInteger});
    unique.SetNamesUnique();
    TDSLayout repeating;
    for (const char* name : {"A", "B", "a"})
        repeating.Add({name, ftInteger});
    // "A" and "a" are the same name to a lookup, which ignores case, so this layout must not pass
    // as unique even though the call is made on it.
    repeating.SetNamesUnique();
    repeating.Add({"D", ftInteger}); // a field added later: the names are no longer known not to repeat
    // The expected position is only a hint. In the layout with repeats, "a" is looked for at 2,
    // where it does stand, yet 0 must come back because IndexOf finds the first match. Hints of -1
    // and 99 lie outside the layout and must fall back to the search.
    const struct {
        const TDSLayout& layout;
        const char* name;
        Integer expected, found;
    } cases[] = {
        {unique, "b", 1, 1},  {unique, "C", 0, 2},    {unique, "x", 0, -1},  {unique, "A", -1, 0},
        {unique, "C", 99, 2}, {repeating, "a", 2, 0}, {repeating, "D", 3, 3}, {repeating, "d", 0, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.layout.IndexOf(c.name, c.expected), c.found) << c.name << " at " << c.expected;
        EXPECT_EQ(c.layout.IndexOf(c.name), c.found) << c.name;
    }
}

TEST(DSStore, UndoWalksBackInsertsEditsAndCascadedDeletes)
{
    TDSStore store(HeaderLayout());
    const TDSLayout& head = store.Layout();
    const TDSLayout& lines = head.Nested(0);
    // AppendRow adds rows as loaded data and not as changes, which is why the change count is
    // still 0 after three of them.
    TDSRow* saved = store.AppendRow(nullptr, 0, Header(head, "Y1", 1));
    store.AppendRow(saved, 0, Line(lines, 1, "a"));
    store.AppendRow(saved, 0, Line(lines, 2, "b"));
    EXPECT_EQ(store.ChangeCount(), 0);

    auto fresh = store.NewDetachedRow(Header(head, "Y2", -1), nullptr, 0);
    // The log position is taken before the line is attached. The line is then logged at the end
    // and the header is put in at this earlier place, so the log reads header first, line second,
    // although the header joins the store last. Walking back then meets the line before its
    // header.
    const size_t at = store.LogSize();
    store.AttachRow(store.NewDetachedRow(Line(lines, 5, "new"), fresh.get(), 0), fresh.get(), 0, store.LogSize());
    TDSRow* y2 = store.AttachRow(std::move(fresh), nullptr, 0, at);
    store.ModifyRow(*saved, Header(head, "Y1", -2));
    store.DeleteRow(*saved, head);
    EXPECT_EQ(store.ChangeCount(), 6) << "insert Y2, its line, edit, two cascaded line deletes, delete";
    // The nested layout counts only changes to lines: the one inserted under Y2 and the two
    // deleted along with their header.
    EXPECT_EQ(store.ChangeCount(lines), 3);
    EXPECT_EQ(y2->Status, usInserted);
    // A deleted row stays in its list, marked as such, until the changes are merged; that is what
    // lets the undo bring it back.
    EXPECT_TRUE((*store.FindRows(saved, 0))[0]->Deleted());

    // Undoing the insert takes Y2 out of the store, so y2 must not be used from here on. The row
    // behind saved stays the same object, and its earlier record returns to Data, leaving Original
    // empty.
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
    // The serial is copied now because the merge removes the deleted row, after which b no longer
    // points at anything.
    const Cardinal bSerial = b->Serial;
    // Only the edit of A is settled here; the deletion of B stays in the log, which leaves a count
    // of 1.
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
    // The delta takes only changed rows, so B is absent. The changed row carries both versions, 1
    // in Original and 2 in Data, and SourceSerial leads back to the row it came from.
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
    // The row was never part of the loaded data, so deleting it cancels its insert: there is
    // nothing to send in a delta and nothing left after a merge.
    store.DeleteRow(*row, head);
    EXPECT_TRUE(store.BuildDelta()->Rows().empty());
    store.MergeChangeLog();
    EXPECT_TRUE(store.Rows().empty());
}

// Loaded rows and their records live in the pool's chunks: a chunk is given back once none of its blocks is held,
// wherever the last one is held.
TEST(DSPool, ChunksGoBackOnceTheirLastLoadedRowOrRecordIsGone)
{
    constexpr size_t kChunk = size_t(2) << 20;
    // Other tests in the same process may have left a chunk in the pool, so all checks are made
    // against this starting figure rather than zero.
    const size_t before = DSPoolBytes();
    // Declared outside the block so that it outlives the store.
    TDSRecord kept;
    {
        TDSStore store(HeaderLayout());
        const TDSLayout& head = store.Layout();
        const TDSLayout& lines = head.Nested(0);
        TDSRecordBuilder h(head);
        TDSRecordBuilder l(lines);
        // The number of rows is chosen to fill several chunks: 60000 lines of 40 characters are
        // 2.4 million bytes of text alone, more than one chunk of 2 MiB, before rows and headers
        // are added.
        for (int i = 0; i < 20000; ++i) {
            h.Clear();
            h.SetBytes(0, "H" + std::to_string(i));
            h.SetInteger(1, i);
            // Finish(true) asks for the record to be placed in the pool, which the other tests'
            // plain Finish() does not.
            TDSRow* row = store.AppendRow(nullptr, 0, h.Finish(true));
            EXPECT_TRUE(row->Pooled);
            for (int n = 0; n < 3; ++n) {
                l.Clear();
                l.SetFloat(0, n);
                l.SetBytes(1, std::string(40, char('a' + n)));
                store.AppendRow(row, 0, l.Finish(true));
            }
        }
        EXPECT_GE(DSPoolBytes(), before + 3 * kChunk);
        // This shares the first row's record, so the block stays held after the row itself has
        // gone.
        kept = store.Rows()[0]->Data;
        // A loaded row edited, undone and deleted gives back its blocks like any other.
        TDSRow& second = *store.Rows()[1];
        store.ModifyRow(second, Header(head, "X", 5));
        EXPECT_EQ(store.Rows()[1]->Data.Bytes(0), "X");
        store.UndoLastChange();
        EXPECT_EQ(store.Rows()[1]->Data.Bytes(0), "H1");
        store.DeleteRow(second, head);
        // The merge drops the deleted row for good, so the reference second is not used after it.
        store.MergeChangeLog();
        EXPECT_EQ(store.Rows().size(), 19999u);
    }
    EXPECT_EQ(kept.Bytes(0), "H0") << "a record held beyond its store keeps its chunk";
    EXPECT_EQ(kept.Integer64(1), 0);
    // Two chunks may remain: the one holding the kept record and the one still being filled.
    EXPECT_LE(DSPoolBytes(), before + 2 * kChunk);
    kept = {};
    EXPECT_LE(DSPoolBytes(), before + kChunk) << "only the chunk being filled stays";
}

TEST(DSPool, RecordsTooLargeForThePoolComeFromTheHeap)
{
    auto layout = HeaderLayout();
    TDSRecordBuilder b(*layout);
    b.SetBytes(2, std::string(100000, 'm'));
    // Taken after the builder is filled and before Finish, so only the record's own memory could
    // change the figure.
    const size_t before = DSPoolBytes();
    const TDSRecord large = b.Finish(true);
    EXPECT_EQ(large.Bytes(2).size(), 100000u);
    EXPECT_EQ(DSPoolBytes(), before);
    TDSRecord copy = large;
    EXPECT_EQ(copy.Bytes(2).back(), 'm');
}

#if defined(__SANITIZE_ADDRESS__)
// Built only with the address sanitizer, which must end the process at the last read. The pointer
// is volatile so that the compiler cannot drop a read whose result is unused. Either report is
// accepted, since a freed row may lie in a chunk the pool still keeps or in memory already given
// back.
TEST(DSPoolDeathTest, AReadOfAFreedLoadedRowIsReported)
{
    EXPECT_DEATH(
        {
            TDSStore store(HeaderLayout());
            TDSRow* row = store.AppendRow(nullptr, 0, Header(store.Layout(), "A", 1));
            store.AppendRow(nullptr, 0, Header(store.Layout(), "B", 2));
            volatile const Cardinal* serial = &row->Serial;
            store.DeleteRow(*row, store.Layout());
            store.MergeChangeLog();
            [[maybe_unused]] const Cardinal gone = *serial;
        },
        "use-after-poison|use-after-free");
}
#endif

} // namespace
