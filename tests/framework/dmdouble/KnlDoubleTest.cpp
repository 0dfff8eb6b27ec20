// The scans of the master-detail level on plain client datasets: next sequence number, duplicate keys and
// cursor clones.
#include "../FrameworkFixture.h"

#include "framework/data/KnlDouble.h"
#include "platform/data/DBClient.h"

#include <memory>

namespace {

// Lines builds a small in-memory table and an unattached second dataset, and the tests run the
// scans over them. Row posts records in call order, so the first call gives record 1. A test for
// duplicates must first attach Clone through TryCloneCursor, because the scan moves Clone while
// Data stays on the row being edited. Both datasets and the fields belong to one owner component
// and go with it.
class Lines {
public:
    Lines() : m_owner(new TComponent(nullptr))
    {
        Data = TClientDataSet::Create(m_owner.get());
        Add<TStringField>("SEQ", 4);
        Add<TStringField>("KIND", 2);
        Add<TFloatField>("QTY");
        // The table is created from the fields added above, so they must all exist by now. The
        // width of 4 given to SEQ is also what the expected numbers are padded to.
        Data->CreateDataSet();
        Clone = TClientDataSet::Create(m_owner.get());
    }

    void Row(const char* seq, const char* kind = "A", double qty = 0)
    {
        Data->Append();
        Data->FieldByName("SEQ")->SetAsString(seq);
        Data->FieldByName("KIND")->SetAsString(kind);
        Data->FieldByName("QTY")->SetAsFloat(qty);
        Data->Post();
    }

    TClientDataSet* Data = nullptr;
    TClientDataSet* Clone = nullptr;

private:
    template <class T>
    void Add(const char* name, Integer size = 0)
    {
        auto* field = new T(m_owner.get());
        field->SetFieldName(name);
        if (size > 0)
            field->SetSize(size);
        field->SetDataSet(Data);
    }

    std::unique_ptr<TComponent, TObjectFree> m_owner;
};

} // namespace

// The highest number counts, not the last row: 0001 and 0007 give 0008 in either order. Text that
// is not a number is passed over, so "abc" alone starts at 0001. Leading blanks are accepted: "
// 12" is 12, which loses to 0999, and the result is 1000.
TEST(NextSeqNo, IsTheLargestNumberPlusOneToTheFieldWidth)
{
    const struct {
        std::vector<const char*> Rows;
        const char* Expected;
    } cases[] = {
        {{"0001", "0007"}, "0008"},
        {{"0007", "0001"}, "0008"},
        {{"0001", "abc"}, "0002"},
        {{"abc"}, "0001"},
        {{}, "0001"},
        {{"0999", "  12"}, "1000"},
    };
    for (const auto& c : cases) {
        Lines lines;
        for (const char* row : c.Rows)
            lines.Row(row);
        AnsiString no = "stale";
        GetNextSeqNo(lines.Data, "SEQ", no);
        EXPECT_EQ(no, c.Expected) << c.Expected;
        // The scan uses the dataset's own cursor and leaves it at the end, so a caller has to
        // return to its row itself.
        EXPECT_TRUE(lines.Data->Eof());
    }
}

// An unknown field name clears the result instead of raising an error or leaving the old text in
// place.
TEST(NextSeqNo, IsEmptyForAFieldThatDoesNotExist)
{
    Lines lines;
    lines.Row("0001");
    AnsiString no = "stale";
    GetNextSeqNo(lines.Data, "NOPE", no);
    EXPECT_EQ(no, "");
}

// 9999 plus 1 needs five digits in a field of four. Cutting it would give a number that may
// already exist, so the call raises an error that names 10000 and leaves the result empty.
TEST(NextSeqNo, ANumberWiderThanTheFieldIsRefusedNotCutIntoADuplicate)
{
    Lines lines;
    lines.Row("9999");
    AnsiString no = "stale";
    try {
        GetNextSeqNo(lines.Data, "SEQ", no);
        FAIL() << "no error for 10000 in a field of 4";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("10000"), AnsiString::npos) << e.Message();
    }
    EXPECT_EQ(no, "");
}

TEST(DuplicateKey, FindsAnotherRowWithTheSameKeyButNotTheEditedRowItself)
{
    Lines lines;
    lines.Row("0001", "A");
    lines.Row("0002", "A");
    lines.Row("0003", "B");
    ASSERT_TRUE(TryCloneCursor(lines.Data, lines.Clone));
    TField* seq = lines.Data->FieldByName("SEQ");
    // Row 3 is 0003/B. With SEQ changed to 0002 it equals row 2 on SEQ alone, but 0002/B differs
    // from 0002/A under SEQ+KIND until KIND also becomes A.
    const struct {
        const char* Case;
        Integer RecNo;      // the row edited
        const char* NewSeq; // its new SEQ, or null to leave it
        const char* NewKind;
        const char* KeyFields;
        bool Expected;
    } cases[] = {
        {"unchanged row is not its own duplicate", 2, nullptr, nullptr, "", false},
        {"same key as another row", 2, "0001", nullptr, "", true},
        {"empty list compares the field alone", 3, "0002", nullptr, "", true},
        {"composite key differs in the second part", 3, "0002", nullptr, "SEQ+KIND", false},
        {"composite key equal", 3, "0002", "A", "SEQ+KIND", true},
        {"comparison is case-sensitive", 3, "0002", "a", "SEQ+KIND", false},
    };
    for (const auto& c : cases) {
        lines.Data->SetRecNo(c.RecNo);
        // The new values stay unposted during the check: the edited row supplies the key, and the
        // clone supplies the stored rows to compare with.
        lines.Data->Edit();
        if (c.NewSeq)
            seq->SetAsString(c.NewSeq);
        if (c.NewKind)
            lines.Data->FieldByName("KIND")->SetAsString(c.NewKind);
        EXPECT_EQ(IsDuplicateKey(lines.Clone, seq, c.KeyFields), c.Expected) << c.Case;
        // Dropping the edit restores the row, so each case starts from the same three records.
        lines.Data->Cancel();
    }
}

TEST(DuplicateKey, TheCloneStopsOnTheDuplicate)
{
    Lines lines;
    lines.Row("0001");
    lines.Row("0002");
    lines.Row("0003");
    ASSERT_TRUE(TryCloneCursor(lines.Data, lines.Clone));
    lines.Data->Last();
    lines.Data->Edit();
    lines.Data->FieldByName("SEQ")->SetAsString("0002");
    ASSERT_TRUE(IsDuplicateKey(lines.Clone, lines.Data->FieldByName("SEQ"), ""));
    // The clone rests on the row that holds the key, so a caller can tell which line is in
    // conflict.
    EXPECT_EQ(lines.Clone->RecNo(), 2);
    EXPECT_EQ(lines.Data->RecNo(), 3); // the edited cursor does not move
}

TEST(CloneCursor, ShareTheRowsWithAPositionOfItsOwnAndNeverRaises)
{
    Lines lines;
    lines.Row("0001");
    lines.Row("0002");
    lines.Data->First();
    ASSERT_TRUE(TryCloneCursor(lines.Data, lines.Clone));
    lines.Clone->Last();
    EXPECT_EQ(lines.Clone->RecordCount(), 2);
    EXPECT_EQ(lines.Clone->RecNo(), 2);
    EXPECT_EQ(lines.Data->RecNo(), 1);
    // Closing the source takes away the rows to share; the second attempt must report this as
    // false, not as an exception.
    lines.Data->Close();
    EXPECT_FALSE(TryCloneCursor(lines.Data, lines.Clone));
}
