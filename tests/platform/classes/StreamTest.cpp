#include "Widgets.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

PUBLISHED_ENUM(TRecordKind, rkPlain, rkHeader, rkTotal);
PUBLISHED_SET(TRecordOptions, TRecordKind);

// A component with one property of each common kind and the defined properties a grid uses.
class TRecordHolder : public TComponent {
    DECLARE_CLASS(TRecordHolder, TComponent)
public:
    using TComponent::TComponent;

    const AnsiString& Caption() const { return m_caption; }
    void SetCaption(const AnsiString& caption)
    {
        m_caption = caption;
        SetDuringRead = ComponentState().Contains(csReading);
    }

    AnsiString Note;
    Integer Count = 0;
    bool Active = false;
    TRecordKind Kind = rkPlain;
    TRecordOptions Options;

    // Defined properties: a list written when marked, one always written, a binary one, and an old one
    // that is read but never written.
    std::vector<std::pair<Integer, AnsiString>> Cells;
    bool CellsHaveData = false;
    std::vector<Integer> FixedRow;
    AnsiString Blob;
    AnsiString OldAlign;

    bool SetDuringRead = false;
    AnsiString CaptionWhenLoaded;
    AnsiString BlobWhenLoaded;
    int LoadedCalls = 0;

    void Loaded() override
    {
        TComponent::Loaded();
        CaptionWhenLoaded = m_caption;
        BlobWhenLoaded = Blob;
        ++LoadedCalls;
    }

protected:
    void DefineProperties(TFiler* filer) override
    {
        TComponent::DefineProperties(filer);
        filer->DefineProperty(
            "Cells",
            [this](TReader* reader) {
                reader->ReadListBegin();
                while (!reader->EndOfList()) {
                    const Integer col = reader->ReadInteger();
                    Cells.emplace_back(col, reader->ReadString());
                }
                reader->ReadListEnd();
                CellsHaveData = true;
            },
            [this](TWriter* writer) {
                writer->WriteListBegin();
                for (const auto& [col, text] : Cells) {
                    writer->WriteInteger(col);
                    writer->WriteString(text);
                }
                writer->WriteListEnd();
            },
            CellsHaveData);
        filer->DefineProperty(
            "PropFixedRow",
            [this](TReader* reader) {
                reader->ReadListBegin();
                while (!reader->EndOfList())
                    FixedRow.push_back(reader->ReadInteger());
                reader->ReadListEnd();
            },
            [this](TWriter* writer) {
                writer->WriteListBegin();
                for (Integer value : FixedRow)
                    writer->WriteInteger(value);
                writer->WriteListEnd();
            },
            true);
        filer->DefineBinaryProperty(
            "Blob", [this](TStream* stream) { Blob = ReadAll(stream); },
            [this](TStream* stream) { stream->WriteBuffer(Blob.data(), static_cast<Integer>(Blob.size())); },
            !Blob.empty());
        filer->DefineBinaryProperty(
            "AlignCol", [this](TStream* stream) { OldAlign = ReadAll(stream); }, nullptr, false);
    }

private:
    static AnsiString ReadAll(TStream* stream)
    {
        AnsiString bytes(static_cast<size_t>(stream->Size()), '\0');
        stream->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
        return bytes;
    }

    AnsiString m_caption;
};

PUBLISHED(TRecordHolder, TComponent)
{
    property("Active", &TRecordHolder::Active).Default(false);
    property("Caption", &TRecordHolder::Caption, &TRecordHolder::SetCaption);
    property("Count", &TRecordHolder::Count).Default(0);
    property("Kind", &TRecordHolder::Kind).Default(rkPlain);
    property("Note", &TRecordHolder::Note);
    property("Options", &TRecordHolder::Options);
}

AnsiString Bytes(std::initializer_list<int> bytes)
{
    AnsiString result;
    for (int b : bytes)
        result += static_cast<char>(b);
    return result;
}

// A raw short string as the stream holds names: length byte, then the bytes.
AnsiString Str(const AnsiString& s)
{
    return AnsiString(1, static_cast<char>(s.size())) + s;
}

AnsiString Written(const std::function<void(TWriter&)>& write)
{
    TStringStream stream;
    TWriter writer(&stream);
    write(writer);
    return stream.DataString();
}

} // namespace

TEST(ComponentStreamValues, IntegersTakeTheSmallestForm)
{
    struct Case {
        Int64 value;
        AnsiString bytes;
    };
    const Case cases[] = {
        {0, Bytes({2, 0})},
        {127, Bytes({2, 0x7F})},
        {-128, Bytes({2, 0x80})},
        {128, Bytes({3, 0x80, 0})},
        {-129, Bytes({3, 0x7F, 0xFF})},
        {32767, Bytes({3, 0xFF, 0x7F})},
        {32768, Bytes({4, 0, 0x80, 0, 0})},
        {-2147483648LL, Bytes({4, 0, 0, 0, 0x80})},
    };
    for (const auto& c : cases) {
        const AnsiString bytes = Written([&](TWriter& w) { w.WriteInteger(c.value); });
        EXPECT_EQ(bytes, c.bytes) << c.value;
        TStringStream in(bytes);
        TReader reader(&in);
        EXPECT_EQ(reader.ReadInteger(), c.value);
    }
}

TEST(ComponentStreamValues, ARecordWithShortAndLongStringsMatchesTheFixture)
{
    const AnsiString longText(300, 'x');
    const AnsiString expected = Bytes({1, 2, 3, 6, 3}) + "AND" + Bytes({12, 0x2C, 0x01, 0, 0}) + longText +
                                Bytes({6, 4}) + "检验" + Bytes({9, 8, 0});
    const AnsiString bytes = Written([&](TWriter& w) {
        w.WriteListBegin();
        w.WriteInteger(3);
        w.WriteString("AND");
        w.WriteString(longText);
        w.WriteString("检验");
        w.WriteBoolean(true);
        w.WriteBoolean(false);
        w.WriteListEnd();
    });
    EXPECT_EQ(bytes, expected);

    TStringStream in(expected);
    TReader reader(&in);
    reader.ReadListBegin();
    EXPECT_EQ(reader.ReadInteger(), 3);
    EXPECT_EQ(reader.ReadString(), "AND");
    EXPECT_EQ(reader.ReadString(), longText);
    EXPECT_EQ(reader.ReadString(), "检验");
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_FALSE(reader.ReadBoolean());
    EXPECT_TRUE(reader.EndOfList());
    reader.ReadListEnd();
    EXPECT_EQ(in.Position(), in.Size());
}

TEST(ComponentStreamValues, AnEmptyListIsListAndEnd)
{
    EXPECT_EQ(Written([](TWriter& w) {
                  w.WriteListBegin();
                  w.WriteListEnd();
              }),
              Bytes({1, 0}));
}

TEST(ComponentStreamValues, RawShortStringsAreCutTo255Bytes)
{
    const AnsiString bytes = Written([](TWriter& w) { w.WriteStr(AnsiString(300, 'm')); });
    EXPECT_EQ(bytes, Bytes({255}) + AnsiString(255, 'm'));
    TStringStream in(bytes);
    TReader reader(&in);
    EXPECT_EQ(reader.ReadStr(), AnsiString(255, 'm'));
}

TEST(ComponentStreamValues, OtherKindsRoundTrip)
{
    const AnsiString bytes = Written([](TWriter& w) {
        w.WriteFloat(2.675);
        w.WriteFloat(-1e-300);
        w.WriteIdent("clRed");
        w.WriteIdent("True");
        w.WriteWideString(u"批量");
        w.WriteInteger(Int64{1} << 40);
        w.WriteVariant(Variant("text"));
        w.WriteVariant(Variant::Null());
        w.WriteCurrency(Currency(12.5));
    });
    EXPECT_EQ(bytes.substr(0, 1), Bytes({5}));
    EXPECT_EQ(bytes.substr(1, 10), Bytes({0x00, 0x30, 0x33, 0x33, 0x33, 0x33, 0x33, 0xAB, 0x00, 0x40}))
        << "2.675 as an 80-bit extended";
    TStringStream in(bytes);
    TReader reader(&in);
    EXPECT_DOUBLE_EQ(static_cast<double>(reader.ReadFloat()), 2.675);
    EXPECT_DOUBLE_EQ(static_cast<double>(reader.ReadFloat()), -1e-300);
    EXPECT_EQ(reader.ReadIdent(), "clRed");
    EXPECT_EQ(reader.ReadIdent(), "True");
    EXPECT_EQ(reader.ReadWideString(), u"批量");
    EXPECT_EQ(reader.ReadInt64(), Int64{1} << 40);
    EXPECT_EQ(reader.ReadVariant().AsString(), "text");
    EXPECT_TRUE(VarIsNull(reader.ReadVariant()));
    EXPECT_EQ(reader.ReadCurrency().Scaled(), 125000);
}

TEST(ComponentStreamValues, ADamagedStreamRaisesAReadError)
{
    TStringStream truncated(Bytes({12, 10, 0, 0, 0}) + "abc");
    TReader reader(&truncated);
    EXPECT_THROW(reader.ReadString(), EReadError);

    TStringStream wrongKind(Bytes({6, 1}) + "a");
    TReader reader2(&wrongKind);
    try {
        reader2.ReadInteger();
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Invalid property value");
    }
}

TEST(ComponentProperties, WrittenBytesMatchTheHandWrittenFixture)
{
    TRecordHolder holder(nullptr);
    holder.SetCaption("short");
    holder.Note = AnsiString(256, 'n');
    holder.Count = -200;
    holder.Active = true;
    holder.Kind = rkTotal;
    holder.Options = TRecordOptions{rkHeader, rkTotal};
    holder.FixedRow = {0, 1, 2, 0};

    const AnsiString expected = Str("Active") + Bytes({9}) +                                   // True
                                Str("Caption") + Bytes({6, 5}) + "short" +                     // short string
                                Str("Count") + Bytes({3, 0x38, 0xFF}) +                        // -200 in 16 bits
                                Str("Kind") + Bytes({7}) + Str("rkTotal") +                    // identifier
                                Str("Note") + Bytes({12, 0, 1, 0, 0}) + AnsiString(256, 'n') + // long string
                                Str("Options") + Bytes({11}) + Str("rkHeader") + Str("rkTotal") + Bytes({0}) +
                                Str("PropFixedRow") + Bytes({1, 2, 0, 2, 1, 2, 2, 2, 0, 0}) + //
                                Bytes({0});                                                    // end of list
    EXPECT_EQ(WriteComponentProperties(&holder), expected);

    TRecordHolder copy(nullptr);
    ReadComponentProperties(&copy, expected);
    EXPECT_EQ(copy.Caption(), "short");
    EXPECT_EQ(copy.Note, holder.Note);
    EXPECT_EQ(copy.Count, -200);
    EXPECT_TRUE(copy.Active);
    EXPECT_EQ(copy.Kind, rkTotal);
    EXPECT_EQ(copy.Options, holder.Options);
    EXPECT_EQ(copy.FixedRow, holder.FixedRow);
    EXPECT_EQ(WriteComponentProperties(&copy), expected);
}

TEST(ComponentProperties, DefaultsAndUnmarkedDefinedPropertiesAreNotWritten)
{
    TRecordHolder holder(nullptr);
    EXPECT_EQ(WriteComponentProperties(&holder), Str("Options") + Bytes({11, 0}) + Str("PropFixedRow") + Bytes({1, 0, 0}));
}

TEST(ComponentProperties, DefinedPropertiesReadListsAndBinaryValuesBeforeLoaded)
{
    const AnsiString bytes = Str("Caption") + Bytes({6, 1}) + "c" +                                    //
                             Str("Cells") + Bytes({1, 2, 3, 6, 3}) + "AND" + Bytes({0}) +              //
                             Str("Blob") + Bytes({10, 3, 0, 0, 0, 0, 0xFF, 'z'}) +                     //
                             Str("AlignCol") + Bytes({10, 5, 0, 0, 0, 1, 0, 2, 0, 2}) + Bytes({0});
    TComponent owner(nullptr);
    auto* holder = new TRecordHolder(&owner);
    ReadComponentProperties(holder, bytes);
    EXPECT_TRUE(holder->CellsHaveData);
    ASSERT_EQ(holder->Cells.size(), 1u);
    EXPECT_EQ(holder->Cells[0], std::make_pair(Integer{3}, AnsiString("AND")));
    EXPECT_EQ(holder->Blob, Bytes({0, 0xFF, 'z'}));
    EXPECT_EQ(holder->OldAlign, Bytes({1, 0, 2, 0, 2}));
    EXPECT_TRUE(holder->SetDuringRead);
    EXPECT_EQ(holder->LoadedCalls, 1);
    EXPECT_EQ(holder->CaptionWhenLoaded, "c");
    EXPECT_EQ(holder->BlobWhenLoaded, holder->Blob);
    EXPECT_FALSE(holder->ComponentState().Contains(csLoading));
    EXPECT_FALSE(holder->ComponentState().Contains(csReading));

    // The old property is never written back; the others are, the cells now being marked.
    const AnsiString rewritten = WriteComponentProperties(holder);
    EXPECT_NE(rewritten.find(Str("Cells")), AnsiString::npos);
    EXPECT_NE(rewritten.find(Str("Blob") + Bytes({10, 3, 0, 0, 0})), AnsiString::npos);
    EXPECT_EQ(rewritten.find(Str("AlignCol")), AnsiString::npos);
}

TEST(ComponentProperties, UnknownPropertiesRaiseUnlessTheErrorIsHandled)
{
    const AnsiString bytes = Str("Colour") + Bytes({2, 5}) + Str("Count") + Bytes({2, 7, 0});
    TRecordHolder holder(nullptr);
    try {
        ReadComponentProperties(&holder, bytes);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Property Colour does not exist");
    }
    EXPECT_FALSE(holder.ComponentState().Contains(csLoading));

    TStringStream stream(bytes);
    TReader reader(&stream);
    AnsiString reported;
    reader.OnError = [&](TReader*, const AnsiString& message, bool& handled) {
        reported = message;
        handled = true;
    };
    reader.ReadProperties(&holder);
    EXPECT_EQ(reported, "Property Colour does not exist");
    EXPECT_EQ(holder.Count, 7) << "reading goes on after the skipped value";
}

TEST(ComponentStreams, AFormWithChildrenHandlersAndReferencesRoundTrips)
{
    RegisterClasses({TTestForm::StaticClass(), TWidget::StaticClass(), TRecordHolder::StaticClass()});

    TTestForm form(nullptr);
    form.SetName("frmTest");
    form.Tag = 3;
    auto* w1 = new TWidget(&form);
    w1->SetName("W1");
    w1->SetCaption("检验水平");
    w1->SetWidth(100);
    w1->SetColor(clRed);
    w1->Font()->SetName("宋体");
    w1->Font()->SetHeight(-13);
    w1->Font()->SetCharset(GB2312_CHARSET);
    w1->Font()->SetStyle(TFontStyles{fsBold});
    w1->Align = taClient;
    w1->Enabled = false;
    w1->Items()->SetText("one\r\ntwo\r\n");
    w1->OnClick = Method(&form, &TTestForm::ButtonClick);
    w1->OnKeyDown = Method(&form, &TTestForm::WidgetKeyDown);
    w1->Data = Variant(12);
    auto* w2 = new TWidget(&form);
    w2->SetName("W2");
    w2->SetBuddy(w1);
    w1->SetBuddy(&form);

    TMemoryStream stream;
    WriteComponentToStream(&stream, &form);
    const AnsiString bytes = stream.Bytes();
    EXPECT_EQ(bytes.substr(0, 4), "TPF0");
    EXPECT_NE(bytes.find(Str("Font.Charset") + Bytes({7}) + Str("GB2312_CHARSET")), AnsiString::npos);
    EXPECT_NE(bytes.find(Str("Font.Style") + Bytes({11}) + Str("fsBold") + Bytes({0})), AnsiString::npos);
    EXPECT_NE(bytes.find(Str("Items.Strings") + Bytes({1, 6, 3}) + "one"), AnsiString::npos);
    EXPECT_NE(bytes.find(Str("OnClick") + Bytes({7}) + Str("ButtonClick")), AnsiString::npos);
    EXPECT_NE(bytes.find(Str("Color") + Bytes({7}) + Str("clRed")), AnsiString::npos);

    // Read into a new form that builds nothing in code: the children come from the class registry.
    stream.SetPosition(0);
    TTestForm copy(nullptr);
    ReadComponentFromStream(&stream, &copy);
    EXPECT_EQ(copy.Name(), "frmTest");
    EXPECT_EQ(copy.Tag, 3);
    ASSERT_EQ(copy.ComponentCount(), 2);
    auto* c1 = As<TWidget>(copy.FindComponent("W1"));
    auto* c2 = As<TWidget>(copy.FindComponent("W2"));
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c1->Caption(), "检验水平");
    EXPECT_EQ(c1->Width(), 100);
    EXPECT_EQ(c1->Color(), clRed);
    EXPECT_TRUE(c1->Font()->Equals(*w1->Font()));
    EXPECT_EQ(c1->Align, taClient);
    EXPECT_FALSE(c1->Enabled);
    EXPECT_EQ(c1->Items()->Text(), "one\r\ntwo\r\n");
    EXPECT_TRUE(c1->OnClick == Method(&copy, &TTestForm::ButtonClick));
    EXPECT_EQ(c1->Data.AsInteger(), 12);
    EXPECT_EQ(c2->Buddy(), c1) << "references resolve once the whole stream is read";
    EXPECT_EQ(c1->Buddy(), &copy);

    TMemoryStream again;
    WriteComponentToStream(&again, &copy);
    EXPECT_EQ(again.Bytes(), bytes);

    UnRegisterClasses({TTestForm::StaticClass(), TWidget::StaticClass(), TRecordHolder::StaticClass()});
}

TEST(ComponentStreams, ComponentsBuiltInCodeAreReadIntoNotRecreated)
{
    RegisterClass(TRecordHolder::StaticClass());
    TDataModule source(nullptr);
    source.SetName("dmSource");
    auto* record = new TRecordHolder(&source);
    record->SetName("Record1");
    record->SetCaption("from stream");
    TMemoryStream stream;
    WriteComponentToStream(&stream, &source);

    TDataModule target(nullptr);
    auto* built = new TRecordHolder(&target);
    built->SetName("record1");
    stream.SetPosition(0);
    ReadComponentFromStream(&stream, &target);
    EXPECT_EQ(target.ComponentCount(), 1);
    EXPECT_EQ(built->Caption(), "from stream");
    EXPECT_EQ(built->LoadedCalls, 1);
    UnRegisterClass(TRecordHolder::StaticClass());
}

TEST(ComponentStreams, AStreamWithoutTheSignatureIsRefused)
{
    TStringStream stream("XXXX");
    TComponent root(nullptr);
    try {
        ReadComponentFromStream(&stream, &root);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Invalid stream format");
    }
}

TEST(Streams, MemoryAndStringStreamsReadWriteSeekAndCopy)
{
    TMemoryStream memory;
    memory.WriteBuffer("abcdef", 6);
    EXPECT_EQ(memory.Size(), 6);
    memory.SetPosition(2);
    char two[2];
    memory.ReadBuffer(two, 2);
    EXPECT_EQ(std::string(two, 2), "cd");
    char rest[10];
    EXPECT_EQ(memory.Read(rest, 10), 2);
    EXPECT_THROW(memory.ReadBuffer(rest, 1), EReadError);
    memory.Seek(-1, soEnd);
    memory.WriteBuffer("XY", 2);
    EXPECT_EQ(memory.Bytes(), "abcdeXY");

    TStringStream copy;
    EXPECT_EQ(copy.CopyFrom(&memory, 0), 7);
    EXPECT_EQ(copy.DataString(), "abcdeXY");
    copy.SetPosition(1);
    EXPECT_EQ(copy.ReadString(3), "bcd");
    copy.SetSize(2);
    EXPECT_EQ(copy.DataString(), "ab");
}

TEST(Streams, FileStreamsCreateOpenAndReportFailures)
{
    const auto path = (std::filesystem::temp_directory_path() / "yr_classes_stream.bin").string();
    {
        TFileStream out(path, fmCreate);
        out.WriteBuffer("12345", 5);
    }
    {
        TFileStream in(path, fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(in.Size(), 5);
        in.Seek(3, soBeginning);
        char two[2];
        in.ReadBuffer(two, 2);
        EXPECT_EQ(std::string(two, 2), "45");
    }
    TStringList list;
    list.LoadFromFile(path);
    EXPECT_EQ(list.Text(), "12345\r\n");
    std::filesystem::remove(path);
    try {
        TFileStream missing(path, fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + path);
    }
    EXPECT_THROW(TFileStream("/nonexistent-folder/x/y.bin", fmCreate), EFCreateError);
}
