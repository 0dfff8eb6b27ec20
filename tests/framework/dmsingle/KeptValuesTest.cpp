// New records of the single-table data module: kept values from the last saved record, the host's default
// values, the automatic number switch, the key values and the key condition of the current record.
#include "SingleWorld.h"

namespace {

// The tests post records into a four-column dataset and check what the data module carries from
// them: values for the next new record, the automatic number switch and the SQL condition that
// names the current record. The fixture adds the fields and opens the dataset, and the tests then
// drive it through Main() and read the results from dm. Order matters in them, because appending a
// record fills fields and also switches the automatic number off, so defaults are set before an
// append and the number switch after it.
class KeptValues : public SingleModuleTest {
protected:
    void SetUp() override
    {
        SingleModuleTest::SetUp();
        MK001 = AddSingleField<TStringField>(Main(), dm, "MK001", 6);
        AddSingleField<TStringField>(Main(), dm, "MK002", 20);
        AddSingleField<TFloatField>(Main(), dm, "MK003");
        AddSingleField<TStringField>(Main(), dm, "MK004", 10);
        // The fields have to be attached first, because the dataset takes its columns from them
        // when it is created.
        Main()->CreateDataSet();
    }

    // A two-row array: names in row 0, values in row 1.
    static Variant Defaults(std::initializer_list<std::pair<const char*, Variant>> pairs)
    {
        // Bounds come as low and high for one dimension after the other: two pairs give 0..1 by
        // 0..1.
        const Integer bounds[] = {0, 1, 0, Integer(pairs.size()) - 1};
        Variant values = VarArrayCreate(bounds, varVariant);
        Integer i = 0;
        for (const auto& [name, value] : pairs) {
            values.Put({0, i}, Variant(AnsiString(name)));
            values.Put({1, i}, value);
            ++i;
        }
        return values;
    }

    TStringField* MK001 = nullptr;
};

} // namespace

TEST_F(KeptValues, ANewRecordTakesKeptAndDefaultValues)
{
    // An entry with an empty value only names a field to keep; KeepValues later fills in the value
    // from the posted record.
    dm->KeptValues()->Add("MK002=");
    dm->KeptValues()->Add("MK004=");
    Main()->Append();
    Main()->FieldByName("MK001")->SetAsString("A1");
    Main()->FieldByName("MK002")->SetAsString("甲类");
    Main()->FieldByName("MK004")->Clear();
    Main()->Post();
    dm->KeepValues();
    // The kept text carries one trailing space. Text() trims, so the check after the next append
    // compares without it.
    EXPECT_EQ(dm->KeptValues()->Values("MK002"), "甲类 ");
    EXPECT_EQ(dm->KeptValues()->IndexOfName("MK004"), -1) << "a null value is not kept";

    // NOSUCH matches no field, and the append has to pass over it and still set MK003.
    dm->DefaultValues = Defaults({{"MK003", Variant(12.5)}, {"NOSUCH", Variant("x")}});
    dm->AutoNumber = true;
    Main()->Append();
    EXPECT_EQ(Text("MK002"), "甲类");
    EXPECT_DOUBLE_EQ(Main()->FieldByName("MK003")->AsFloat(), 12.5);
    EXPECT_FALSE(dm->AutoNumber) << "every new record switches the automatic number off";
    Main()->Cancel();

    dm->ClearKeptValues();
    // Clearing leaves the name in the list with a single space as its value, so MK002 stays marked
    // as a field to keep.
    EXPECT_EQ(dm->KeptValues()->Strings(0), "MK002= ");
    dm->DefaultValues = Variant();
    Main()->Append();
    EXPECT_EQ(Text("MK002"), "");
    Main()->Cancel();
}

TEST_F(KeptValues, AutoNumberTakesTheLastKeyField)
{
    MK001->SetRequired(true);
    Main()->FieldByName("MK004")->SetRequired(true);
    // The blank after the comma must not become part of the name: two keys are counted and the
    // last one is found as MK004.
    dm->SetKeyFields("MK001, MK004");
    EXPECT_EQ(dm->KeyCount, 2);
    EXPECT_TRUE(dm->AutoNumberField.empty());
    dm->SetAutoNumber(true);
    EXPECT_EQ(dm->AutoNumberField, "MK004");
    // Switching on lifts the required flag from the number field alone; the other key field still
    // has to be filled in.
    EXPECT_FALSE(Main()->FieldByName("MK004")->Required());
    EXPECT_TRUE(MK001->Required());
    AnsiString name;
    dm->GetAutoNumberField(name);
    EXPECT_EQ(name, "MK004");
    dm->SetAutoNumber(false);
    EXPECT_TRUE(dm->AutoNumberField.empty());
}

TEST_F(KeptValues, KeyConditionQuotesTextsAndDoublesQuotes)
{
    dm->SetKeyFields("MK001,MK003");
    dm->MainTable = "YRUMK";
    Main()->Append();
    MK001->SetAsString("O'K");
    Main()->FieldByName("MK003")->SetAsFloat(2);
    Main()->Post();

    AnsiString condition;
    EXPECT_TRUE(dm->GetKeyCondition(condition));
    // Texts are quoted with inner quotes doubled, so O'K becomes 'O''K', while the number 2 stays
    // bare. The table name prefixes both fields.
    EXPECT_EQ(condition, "YRUMK.MK001 = 'O''K' and YRUMK.MK003 = 2");

    dm->MainTable.clear();
    condition.clear();
    EXPECT_TRUE(dm->GetKeyCondition(condition));
    EXPECT_EQ(condition, "MK001 = 'O''K' and MK003 = 2");

    Main()->Edit();
    condition.clear();
    EXPECT_FALSE(dm->GetKeyCondition(condition)) << "only a browsing dataset has a key condition";
    Main()->Cancel();
}

TEST_F(KeptValues, AnInsertedAutoNumberUsesThePendingNumber)
{
    dm->SetKeyFields("MK001,MK004");
    Owner().State = esInsert;
    // MK004 stays empty in the record, so its part of the condition can come only from this
    // pending number, whose quote is doubled too.
    Owner().Pending = "0000'1";
    Main()->Append();
    MK001->SetAsString("A1");
    Main()->Post();
    dm->SetAutoNumber(true); // a new record switched it off; the document level switches it on before saving
    AnsiString condition;
    EXPECT_TRUE(dm->GetKeyCondition(condition));
    EXPECT_EQ(condition, "MK001 = 'A1' and MK004 = '0000''1'");
}

TEST_F(KeptValues, SaveKeyValuesStaysWithinItsTenSlots)
{
    AnsiString keys = "MK001";
    for (int i = 0; i < 11; ++i)
        keys += ",MK001";
    dm->SetKeyFields(keys);
    // One name plus eleven repeats gives twelve keys, two more than the slots that SaveKeyValues
    // may fill.
    EXPECT_EQ(dm->KeyCount, 12);
    Main()->Append();
    MK001->SetAsString("K9");
    Main()->Post();
    dm->SaveKeyValues();
    for (const Variant& value : dm->KeyValues)
        EXPECT_EQ(Trim(VarToStr(value)), "K9");
}
