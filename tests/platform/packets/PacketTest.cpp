// Data packets: rows, nested rows and deltas travel whole; damaged or hostile packets are refused without harm.
#include "platform/data/DBClient.h"
#include "platform/data/DSPacket.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A header level with one of each kind of value, and a detail level nested in "qryBody".
std::unique_ptr<TDSLayout> SampleLayout()
{
    auto body = std::make_unique<TDSLayout>();
    body->Add({"ML001", ftString, 2, 0, dsaRequired | dsaInKey | dsaInWhere | dsaInUpdate});
    body->Add({"ML002", ftFloat, 0, 0, dsaRequired | dsaInKey});
    body->Add({"ML004", ftString, 255});
    auto head = std::make_unique<TDSLayout>();
    head->Add({"MK001", ftString, 2, 0, dsaRequired | dsaInKey | dsaInWhere | dsaInUpdate});
    head->Add({"MK002", ftString, 255});
    head->Add({"COUNT", ftInteger});
    head->Add({"BIG", ftLargeint});
    head->Add({"PRICE", ftBCD, 4, 18});
    head->Add({"WIDE", ftWideString, 20});
    head->Add({"PHOTO", ftBlob});
    head->Add({"OK", ftBoolean});
    head->Add({"qryBody", ftDataSet}, std::move(body));
    return head;
}

struct Head {
    const char* Code;
    const char* Remark;  // nullptr: null
    Int64 Count;
    std::vector<std::pair<double, const char*>> Lines;
};

std::shared_ptr<TDSStore> SampleStore(const std::vector<Head>& heads)
{
    auto store = std::make_shared<TDSStore>(SampleLayout());
    const TDSLayout& layout = store->Layout();
    const TDSLayout& body = layout.Nested(0);
    TDSRecordBuilder h(layout);
    TDSRecordBuilder l(body);
    for (const Head& head : heads) {
        h.Clear();
        h.SetBytes(0, head.Code);
        if (head.Remark)
            h.SetBytes(1, head.Remark);
        h.SetInteger(2, head.Count);
        h.SetInteger(3, -head.Count * 1'000'000'000'000LL);
        h.SetInteger(4, 123456789);
        h.SetBytes(5, std::string("\x41\x00\x2d\x4e", 4));
        h.SetBytes(6, std::string("\x00\xff\x10", 3));
        h.SetInteger(7, 1);
        TDSRow* row = store->AppendRow(nullptr, 0, h.Finish());
        for (const auto& [from, formula] : head.Lines) {
            l.Clear();
            l.SetBytes(0, head.Code);
            l.SetFloat(1, from);
            l.SetBytes(2, formula);
            store->AppendRow(row, 0, l.Finish());
        }
    }
    return store;
}

std::string Text(const TDSRecord& record, Integer slot)
{
    return record.IsNull(slot) ? "null" : std::string(record.Bytes(slot));
}

// Everything a store holds, one line per row.
Lines Describe(const TDSStore& store)
{
    Lines lines;
    const TDSLayout& layout = store.Layout();
    for (const auto& h : *store.FindRows(nullptr, 0)) {
        const TDSRecord& r = h->Data;
        lines.push_back(std::to_string(h->Status) + " " + Text(r, 0) + " " + Text(r, 1) + " " +
                        std::to_string(r.Integer64(2)) + " " + std::to_string(r.Integer64(3)) + " " +
                        std::to_string(r.Integer64(4)) + " " + std::to_string(Text(r, 5).size()) + " " +
                        std::to_string(Text(r, 6).size()) + " " + std::to_string(r.Integer64(7)) +
                        (h->Original ? " was " + Text(h->Original, 1) : "") + " #" +
                        std::to_string(store.SourceSerial(*h)));
        if (const TDSRowList* body = store.FindRows(h.get(), 0))
            for (const auto& l : *body)
                lines.push_back("  " + std::to_string(l->Status) + " " + Text(l->Data, 0) + " " +
                                FloatToStr(l->Data.Float(1)) + " " + Text(l->Data, 2));
    }
    (void)layout;
    return lines;
}

// The packet's bytes, and a packet made of bytes with its checksum made to fit.
std::vector<Byte> BytesOf(const Variant& packet)
{
    const auto bytes = packet.Bytes();
    return {bytes.begin(), bytes.end()};
}

Variant Resealed(std::vector<Byte> bytes)
{
    if (bytes.size() >= 8) {
        const std::uint64_t sum = PacketChecksum(std::span<const Byte>(bytes.data(), bytes.size() - 8));
        for (int i = 0; i < 8; ++i)
            bytes[bytes.size() - 8 + size_t(i)] = static_cast<Byte>(sum >> (8 * i));
    }
    return Variant::FromBytes(std::move(bytes));
}

const std::vector<Head> kHeads = {
    {"Y1", "化学及一般药", 3, {{1, "[N]"}, {4, "SQRT([N] )+1"}, {301, "SQRT([N] )/2+1"}}},
    {"Y2", nullptr, 0, {}},
    {"X1", "", -7, {{1, ""}}},
};

} // namespace

TEST(DataPacket, RowsAndNestedRowsTravelWhole)
{
    const auto store = SampleStore(kHeads);
    const auto copy = PacketToStore(StoreToPacket(*store));
    EXPECT_EQ(Describe(*copy), Describe(*store));
    EXPECT_FALSE(copy->IsDelta());
    EXPECT_EQ(copy->ChangeCount(), 0);
}

// Each value of a record, given to the writer one by one.
void WriteValues(TPacketWriter& writer, const TDSLayout& layout, const TDSRecord& record)
{
    writer.BeginValues();
    for (Integer slot = 0; slot < layout.SlotCount(); ++slot) {
        if (record.IsNull(slot))
            continue;
        switch (layout.SlotKind(slot)) {
        case TDSKind::Integer:
        case TDSKind::Bcd: writer.SetInteger(slot, record.Integer64(slot)); break;
        case TDSKind::Float: writer.SetFloat(slot, record.Float(slot)); break;
        default: writer.SetBytes(slot, record.Bytes(slot)); break;
        }
    }
}

TEST(DataPacket, RowsWrittenValueByValueMatchRowsWrittenFromRecords)
{
    const auto store = SampleStore(kHeads);
    const TDSLayout& layout = store->Layout();
    // Headers from records with their lines value by value, then headers value by value alone.
    TPacketWriter mixed(layout);
    TPacketWriter byValues(layout);
    for (const auto& h : *store->FindRows(nullptr, 0)) {
        mixed.BeginRow(h->Data);
        if (const TDSRowList* body = store->FindRows(h.get(), 0); body && !body->empty()) {
            mixed.BeginDetails(0);
            for (const auto& l : *body) {
                WriteValues(mixed, layout.Nested(0), l->Data);
                mixed.EndRow();
            }
            mixed.EndDetails();
        }
        mixed.EndRow();
        WriteValues(byValues, layout, h->Data);
        byValues.EndRow();
    }
    EXPECT_EQ(BytesOf(mixed.Finish()), BytesOf(StoreToPacket(*store)));
    const auto headers = PacketToStore(byValues.Finish());
    Lines expected;
    for (const std::string& line : Describe(*store))
        if (line[0] != ' ')
            expected.push_back(line);
    EXPECT_EQ(Describe(*headers), expected);
}

TEST(DataPacket, ValuesOutOfTurnOrOfAnotherKindAreRefused)
{
    const auto layout = SampleLayout();
    const std::vector<std::pair<const char*, std::function<void(TPacketWriter&)>>> cases = {
        {"a slot twice", [](TPacketWriter& w) { w.SetBytes(0, "Y1"), w.SetBytes(0, "Y2"); }},
        {"a slot before the last one", [](TPacketWriter& w) { w.SetBytes(1, "a"), w.SetBytes(0, "Y2"); }},
        {"text into an integer", [](TPacketWriter& w) { w.SetBytes(2, "7"); }},
        {"a float into a text", [](TPacketWriter& w) { w.SetFloat(0, 1); }},
        {"an integer into a text", [](TPacketWriter& w) { w.SetInteger(1, 1); }},
        {"a wide text of odd length", [](TPacketWriter& w) { w.SetBytes(5, "abc"); }},
        {"beyond the slots", [](TPacketWriter& w) { w.SetInteger(99, 1); }},
        {"before the first slot", [](TPacketWriter& w) { w.SetInteger(-1, 1); }},
        {"after the details began", [](TPacketWriter& w) { w.BeginDetails(0), w.SetBytes(0, "Y1"); }},
    };
    for (const auto& [name, write] : cases) {
        TPacketWriter writer(*layout);
        writer.BeginValues();
        EXPECT_THROW(write(writer), EDatabaseError) << name;
    }
    TPacketWriter fromRecord(*layout);
    fromRecord.BeginRow(SampleStore(kHeads)->Rows()[0]->Data);
    EXPECT_THROW(fromRecord.SetBytes(0, "Y1"), EDatabaseError);
}

TEST(DataPacket, ValuesAtTheLimitsOfTheirStoredFormTravelWhole)
{
    auto layout = std::make_unique<TDSLayout>();
    layout->Add({"F", ftFloat});
    layout->Add({"T", ftMemo});
    layout->Add({"B", ftBlob});
    layout->Add({"I", ftLargeint});
    auto store = std::make_shared<TDSStore>(std::move(layout));
    const double floats[] = {-0.0, 0.0, 0.1, 36028797018963968.0, -1e308, std::nan("")};
    const size_t lengths[] = {0, 255, 256, 70000};
    TDSRecordBuilder b(store->Layout());
    for (const double number : floats)
        for (const size_t length : lengths) {
            b.Clear();
            b.SetFloat(0, number);
            b.SetBytes(1, std::string(length, '\xB0'));
            b.SetBytes(2, std::string(length / 2, '\0'));
            b.SetInteger(3, INT64_MIN + Int64(length));
            store->AppendRow(nullptr, 0, b.Finish());
        }
    b.Clear();
    store->AppendRow(nullptr, 0, b.Finish());  // every value null
    const auto copy = PacketToStore(StoreToPacket(*store));
    const TDSRowList& sent = *store->FindRows(nullptr, 0);
    const TDSRowList& came = *copy->FindRows(nullptr, 0);
    ASSERT_EQ(came.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        for (Integer slot = 0; slot < 4; ++slot)
            EXPECT_TRUE(TDSRecord::SameValue(came[i]->Data, sent[i]->Data, slot, store->Layout().SlotKind(slot)))
                << "row " << i << " slot " << slot;
    EXPECT_TRUE(std::signbit(came[0]->Data.Float(0)));
    EXPECT_TRUE(std::isnan(came[sent.size() - 2]->Data.Float(0)));
    EXPECT_TRUE(came.back()->Data.IsNull(1));
    EXPECT_FALSE(came[0]->Data.IsNull(1)) << "an empty text arrives as a value";
}

TEST(DataPacket, TheLayoutTravelsWithNamesTypesSizesAndAttributes)
{
    const auto store = SampleStore({});
    const auto copy = PacketToStore(StoreToPacket(*store));
    const TDSLayout& a = store->Layout();
    const TDSLayout& b = copy->Layout();
    ASSERT_EQ(b.Count(), a.Count());
    for (Integer i = 0; i < a.Count(); ++i) {
        EXPECT_EQ(b.Field(i).Name, a.Field(i).Name);
        EXPECT_EQ(b.Field(i).DataType, a.Field(i).DataType);
        EXPECT_EQ(b.Field(i).Size, a.Field(i).Size);
        EXPECT_EQ(b.Field(i).Precision, a.Field(i).Precision);
        EXPECT_EQ(b.Field(i).Attributes, a.Field(i).Attributes);
    }
    ASSERT_EQ(b.NestedCount(), 1);
    EXPECT_EQ(b.Nested(0).Field(0).Attributes, dsaRequired | dsaInKey | dsaInWhere | dsaInUpdate);
    EXPECT_EQ(b.Nested(0).Field(2).Size, 255);
}

TEST(DataPacket, ADeltaKeepsStatesEarlierValuesAndRowIds)
{
    auto store = SampleStore(kHeads);
    TDSRow* y1 = (*store->FindRows(nullptr, 0))[0].get();
    TDSRecordBuilder b(store->Layout());
    b.Assign(y1->Data);
    b.SetBytes(1, "changed");
    store->ModifyRow(*y1, b.Finish());
    TDSRow* x1 = (*store->FindRows(nullptr, 0))[2].get();
    store->DeleteRow(*x1, store->Layout());
    const auto delta = store->BuildDelta();

    const auto copy = PacketToStore(StoreToPacket(*delta));
    EXPECT_TRUE(copy->IsDelta());
    EXPECT_EQ(Describe(*copy), Describe(*delta));
    const auto& rows = *copy->FindRows(nullptr, 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(copy->SourceSerial(*rows[0]), y1->Serial);
    EXPECT_EQ(rows[0]->Status, usModified);
    EXPECT_EQ(Text(rows[0]->Original, 1), "化学及一般药");
    EXPECT_EQ(rows[1]->Status, usDeleted);
    ASSERT_NE(copy->FindRows(rows[1].get(), 0), nullptr);
    EXPECT_EQ((*copy->FindRows(rows[1].get(), 0))[0]->Status, usDeleted);
}

TEST(DataPacket, ADeltaWrittenStraightFromTheStoreMatchesTheDeltaStore)
{
    auto store = SampleStore(kHeads);
    const auto& heads = *store->FindRows(nullptr, 0);
    TDSRecordBuilder b(store->Layout().Nested(0));
    b.Assign((*store->FindRows(heads[0].get(), 0))[1]->Data);
    b.SetBytes(2, "[N] * 3");
    store->ModifyRow(*(*store->FindRows(heads[0].get(), 0))[1], b.Finish());
    store->DeleteRow(*heads[2], store->Layout());
    std::vector<Cardinal> sent;
    const auto straight = PacketToStore(DeltaPacket(*store, &sent));
    EXPECT_EQ(Describe(*straight), Describe(*store->BuildDelta()));
    // Details before their header.
    const Cardinal line = (*store->FindRows(heads[0].get(), 0))[1]->Serial;
    const Cardinal x1line = (*store->FindRows(heads[2].get(), 0))[0]->Serial;
    EXPECT_EQ(sent, (std::vector<Cardinal>{line, heads[0]->Serial, x1line, heads[2]->Serial}));
}

TEST(DataPacket, TheDataOfAClientDatasetCarriesItsChangeLog)
{
    std::unique_ptr<TClientDataSet, TObjectFree> cds(new TClientDataSet(nullptr));
    cds->FieldDefs()->Add("ID", ftInteger);
    cds->FieldDefs()->Add("NAME", ftString, 10);
    cds->CreateDataSet();
    cds->AppendRecord({1, "one"});
    cds->AppendRecord({2, "two"});
    cds->MergeChangeLog();
    cds->First();
    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("uno");
    cds->Post();
    cds->Last();
    cds->Delete();
    cds->AppendRecord({3, "three"});

    std::unique_ptr<TClientDataSet, TObjectFree> copy(new TClientDataSet(nullptr));
    copy->SetData(cds->Data());
    EXPECT_EQ(copy->ChangeCount(), cds->ChangeCount());
    EXPECT_EQ(copy->RecordCount(), 2);
    copy->CancelUpdates();
    Lines names;
    for (copy->First(); !copy->Eof(); copy->Next())
        names.push_back(copy->FieldByName("NAME")->AsString());
    EXPECT_EQ(names, (Lines{"one", "two"}));
}

TEST(DataPacket, AFurtherPacketAppendsItsRows)
{
    auto store = SampleStore({kHeads[0]});
    const Integer added = AppendPacket(*store, StoreToPacket(*SampleStore({kHeads[1], kHeads[2]})));
    EXPECT_EQ(added, 2);
    EXPECT_EQ(Describe(*store), Describe(*SampleStore(kHeads)));
    // The rows came under serials of the store they joined.
    for (const auto& row : *store->FindRows(nullptr, 0))
        EXPECT_EQ(store->FindSerial(row->Serial), row.get());
}

TEST(DataPacket, APacketOfOtherFieldsIsNotAppended)
{
    auto store = SampleStore({kHeads[0]});
    auto other = std::make_unique<TDSLayout>();
    other->Add({"MK001", ftInteger});
    const TDSStore foreign(std::move(other));
    EXPECT_THROW(AppendPacket(*store, StoreToPacket(foreign)), EDatabaseError);
    EXPECT_EQ(store->FindRows(nullptr, 0)->size(), 1u);
}

TEST(DataPacket, DamagedPacketsAreRefused)
{
    const std::vector<Byte> good = BytesOf(StoreToPacket(*SampleStore(kHeads)));
    std::vector<Byte> flipped = good;
    flipped[good.size() / 2] ^= 0x20;
    std::vector<Byte> version = good;
    version[4] = 9;
    const struct {
        const char* what;
        Variant packet;
    } cases[] = {
        {"text", Variant("YRDP")},
        {"empty", Variant::FromBytes(std::vector<Byte>{})},
        {"other magic", Resealed(std::vector<Byte>{'X', 'R', 'D', 'P', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"cut short", Variant::FromBytes(std::vector<Byte>(good.begin(), good.end() - 20))},
        {"cut short, resealed", Resealed(std::vector<Byte>(good.begin(), good.end() - 20))},
        {"byte flipped", Variant::FromBytes(flipped)},
        {"unknown version", Resealed(version)},
        {"trailing bytes", [&] {
             std::vector<Byte> longer(good.begin(), good.end() - 8);
             longer.push_back(0);
             longer.insert(longer.end(), 8, 0);
             return Resealed(longer);
         }()},
    };
    for (const auto& c : cases)
        EXPECT_THROW(PacketToStore(c.packet), EDatabaseError) << c.what;
}

TEST(DataPacket, HostileCountsAndLengthsAreRefusedBeforeAnythingIsReserved)
{
    // A layout claiming a huge field count, a name running past the end, a row tag out of range.
    const std::vector<std::vector<Byte>> bodies = {
        {'Y', 'R', 'D', 'P', 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
        {'Y', 'R', 'D', 'P', 1, 0, 1, 0xF0, 0xFF, 0xFF, 0xFF, 0x0F, 'A'},
        {'Y', 'R', 'D', 'P', 1, 0, 1, 1, 'A', ftInteger, 0, 0, 0, 0x7F, 0},
        {'Y', 'R', 'D', 'P', 1, 0, 1, 1, 'A', 200, 0, 0, 0, 0},
        {'Y', 'R', 'D', 'P', 1, 0, 1, 1, 'A', ftInteger, 0, 0, 0, 2, 0, 0},  // a change in a packet without log
    };
    for (const auto& body : bodies) {
        std::vector<Byte> bytes = body;
        bytes.insert(bytes.end(), 8, 0);
        EXPECT_THROW(PacketToStore(Resealed(bytes)), EDatabaseError);
    }
}

TEST(DataPacket, ALayoutWhoseFieldNamesRepeatIsRefused)
{
    // Names compare as field names do: single-byte letters in any case, a double-byte character's bytes as
    // they stand; a name ending in half a double-byte character is the same as no other.
    const struct {
        std::string first, second;
        bool repeats;
    } cases[] = {
        {"ML001", "ML002", false},     {"ML001", "ml001", true},    {"Ab_1", "aB_1", true},
        {"\xB1\xE0", "\xB1\xE0", true}, {"\xB1" "a", "\xB1" "A", false}, {"x\xB1", "x\xB1", false},
        {"A", "AA", false},
    };
    for (const auto& c : cases) {
        std::vector<Byte> bytes = {'Y', 'R', 'D', 'P', 1, 0, 2};
        for (const std::string& name : {c.first, c.second}) {
            bytes.push_back(Byte(name.size()));
            bytes.insert(bytes.end(), name.begin(), name.end());
            bytes.insert(bytes.end(), {Byte(ftInteger), 0, 0, 0});
        }
        bytes.push_back(0);
        bytes.insert(bytes.end(), 8, 0);
        if (c.repeats)
            EXPECT_THROW(PacketToStore(Resealed(bytes)), EDatabaseError) << c.first << " " << c.second;
        else
            EXPECT_EQ(PacketToStore(Resealed(bytes))->Layout().Count(), 2) << c.first << " " << c.second;
    }
}

TEST(DataPacket, MutatedPacketsNeverReadOutOfBounds)
{
    // Mutations with the checksum made to fit, so the decoder itself meets every damage; each either reads as a
    // sound store or is refused, and a sound one writes again.
    auto source = SampleStore(kHeads);
    TDSRow* y1 = (*source->FindRows(nullptr, 0))[0].get();
    source->DeleteRow(*y1, source->Layout());
    const std::vector<std::vector<Byte>> seeds = {BytesOf(StoreToPacket(*SampleStore(kHeads))),
                                                  BytesOf(StoreToPacket(*source->BuildDelta()))};
    std::mt19937 random(20240611);
    int refused = 0;
    int read = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<Byte> bytes = seeds[size_t(round) % seeds.size()];
        bytes.resize(bytes.size() - 8);
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = 6 + random() % (bytes.size() - 6);
            switch (random() % 4) {
            case 0: bytes[at] ^= static_cast<Byte>(1u << (random() % 8)); break;
            case 1: bytes[at] = static_cast<Byte>(random()); break;
            case 2: bytes.erase(bytes.begin() + std::ptrdiff_t(at)); break;
            default: bytes.insert(bytes.begin() + std::ptrdiff_t(at), static_cast<Byte>(random())); break;
            }
        }
        bytes.insert(bytes.end(), 8, 0);
        try {
            const auto store = PacketToStore(Resealed(bytes));
            StoreToPacket(*store);
            ++read;
        } catch (const EDatabaseError&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(read + refused, 20000);
}

TEST(ApplyResult, TravelsWholeAndRefusesDamage)
{
    TApplyResult result;
    result.Committed = true;
    result.Errors.push_back({7, ukDelete, 1001, "Record not found or changed by another user", "YRUMK: MK001=Y1"});
    result.Errors.push_back({9, ukInsert, -19, "约束失败", ""});
    result.Skipped = {10, 11};
    const Variant packed = ApplyResultToVariant(result);
    const TApplyResult copy = ApplyResultFromVariant(packed);
    EXPECT_TRUE(copy.Committed);
    ASSERT_EQ(copy.Errors.size(), 2u);
    EXPECT_EQ(copy.Errors[0].RowId, 7u);
    EXPECT_EQ(copy.Errors[0].UpdateKind, ukDelete);
    EXPECT_EQ(copy.Errors[0].Context, "YRUMK: MK001=Y1");
    EXPECT_EQ(copy.Errors[1].ErrorCode, -19);
    EXPECT_EQ(copy.Errors[1].Message, "约束失败");
    EXPECT_EQ(copy.Skipped, (std::vector<Cardinal>{10, 11}));

    EXPECT_TRUE(ApplyResultFromVariant(Variant()).Committed);
    std::vector<Byte> bytes = BytesOf(packed);
    bytes[7] ^= 1;
    EXPECT_THROW(ApplyResultFromVariant(Variant::FromBytes(bytes)), EDatabaseError);
    EXPECT_THROW(ApplyResultFromVariant(StoreToPacket(*SampleStore({}))), EDatabaseError);
}
