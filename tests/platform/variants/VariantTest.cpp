#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"
#include "platform/rtl/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <sstream>

namespace {

class Variants : public ::testing::Test {
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override
    {
        ResetFormatSettings();
        SetACP(936);
    }
};

// Runs action and returns the message of the exception of type E it raises ("" when none).
template <class E>
AnsiString MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const E& e) {
        return e.Message();
    }
    return {};
}

// An automation object that counts its references and records its destruction.
class CountedObject : public IDispatch {
public:
    explicit CountedObject(bool& destroyed) : m_destroyed(destroyed) {}
    ~CountedObject() override { m_destroyed = true; }
    Integer AddRef() override { return ++m_refs; }
    Integer Release() override
    {
        const Integer refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }
    Integer Refs() const { return m_refs; }

private:
    bool& m_destroyed;
    Integer m_refs = 0;
};

} // namespace

TEST_F(Variants, EachConstructorGivesItsKind)
{
    const struct {
        Variant value;
        TVarType type;
    } cases[] = {
        {Variant(), varEmpty},
        {Variant::Null(), varNull},
        {Variant(true), varBoolean},
        {Variant(SmallInt(3)), varSmallint},
        {Variant(5), varInteger},
        {Variant(Int64(5)), varInt64},
        {Variant(Byte(5)), varByte},
        {Variant(1.5f), varSingle},
        {Variant(1.5), varDouble},
        {Variant(Currency(1.5)), varCurrency},
        {Variant::FromDate(45356), varDate},
        {Variant("abc"), varString},
        {Variant(AnsiString("abc")), varString},
        {Variant(u"abc"), varOleStr},
        {Variant(WideString(u"abc")), varOleStr},
        {Variant(DispatchPtr()), varDispatch},
        {Variant::FromError(-2147352572), varError},
        {VarArrayOf({1, 2}), varArray | varVariant},
        {Variant::FromBytes(std::vector<Byte>{1, 2}), varArray | varByte},
        {VarArrayCreate({0, 1}, varInteger), varArray | varInteger},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VarType(c.value), c.type) << VarTypeAsText(c.type);
}

TEST_F(Variants, KindPredicates)
{
    EXPECT_TRUE(VarIsEmpty(Variant()));
    EXPECT_TRUE(VarIsClear(Variant()));
    EXPECT_TRUE(VarIsClear(Variant(DispatchPtr())));
    EXPECT_FALSE(VarIsClear(Variant::Null()));
    EXPECT_TRUE(VarIsNull(Null()));
    EXPECT_TRUE(VarIsStr(Variant("a")));
    EXPECT_TRUE(VarIsStr(Variant(u"a")));
    EXPECT_FALSE(VarIsStr(Variant(1)));
    EXPECT_TRUE(VarIsNumeric(Variant(true)));
    EXPECT_TRUE(VarIsNumeric(Variant(Currency(1))));
    EXPECT_FALSE(VarIsNumeric(Variant::FromDate(1)));
    EXPECT_FALSE(VarIsNumeric(Variant("1")));
    EXPECT_TRUE(VarIsArray(VarArrayOf({})));
    EXPECT_EQ(VarTypeAsText(varArray | varByte), "Array Byte");
    EXPECT_EQ(VarTypeAsText(varOleStr), "OleStr");
}

TEST_F(Variants, ValuesAsTextFollowTheClassLibrary)
{
    const struct {
        Variant value;
        const char* text;
    } cases[] = {
        {Variant(), ""},
        {Variant(42), "42"},
        {Variant(Int64(-9000000000LL)), "-9000000000"},
        {Variant(Byte(255)), "255"},
        {Variant(0.1 + 0.2), "0.3"},
        {Variant(100.0), "100"},
        {Variant(1e20), "1E20"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(Currency(12.5)), "12.5"},
        {Variant(Currency::FromScaled(-1)), "-0.0001"},
        {Variant(Currency(3)), "3"},
        {Variant::FromDate(EncodeDate(2024, 3, 5)), "2024/3/5"},
        {Variant::FromDate(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)), "2024/3/5 14:07:09"},
        {Variant(u"批量"), "批量"},
        {Variant("批量"), "批量"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.AsString(), c.text) << c.value;
    EXPECT_EQ(Variant(12.5).AsWideString(), u"12.5");
    FormatSettings().DecimalSeparator = ',';
    EXPECT_EQ(Variant(Currency(12.5)).AsString(), "12,5");
}

TEST_F(Variants, TextsBecomeNumbersOrRaiseWithTheClassLibraryMessage)
{
    EXPECT_EQ(Variant("42").AsInteger(), 42);
    EXPECT_EQ(Variant(" 42 ").AsInteger(), 42);
    EXPECT_EQ(Variant(u"3.25").AsDouble(), 3.25);
    EXPECT_EQ(Variant("1.5").AsDouble(), 1.5);
    EXPECT_EQ(Variant("2.5").AsInteger(), 2); // halves go to even
    EXPECT_EQ(Variant("3.5").AsInteger(), 4);
    EXPECT_EQ(Variant("True").AsInteger(), -1);
    EXPECT_EQ(Variant("9000000000").AsInt64(), 9000000000LL);
    EXPECT_EQ(Variant("0.1").AsCurrency().Scaled(), 1000);
    EXPECT_TRUE(Variant("true").AsBoolean());
    EXPECT_FALSE(Variant("0").AsBoolean());
    EXPECT_EQ(Variant("2024/3/5").AsDate(), EncodeDate(2024, 3, 5));

    const struct {
        std::function<void()> action;
        const char* message;
    } failures[] = {
        {[] { Variant("abc").AsDouble(); }, "Could not convert variant of type (String) into type (Double)"},
        {[] { Variant("abc").AsInteger(); }, "Could not convert variant of type (String) into type (Integer)"},
        {[] { Variant("").AsInteger(); }, "Could not convert variant of type (String) into type (Integer)"},
        {[] { Variant(u"1x").AsDouble(); }, "Could not convert variant of type (OleStr) into type (Double)"},
        {[] { Variant("maybe").AsBoolean(); }, "Could not convert variant of type (String) into type (Boolean)"},
        {[] { Variant("2024/2/30").AsDate(); }, "Could not convert variant of type (String) into type (Date)"},
        {[] { Variant("1").AsDispatch(); }, "Could not convert variant of type (String) into type (Dispatch)"},
        {[] { VarArrayOf({1}).AsString(); }, "Could not convert variant of type (Array Variant) into type (String)"},
    };
    for (const auto& f : failures)
        EXPECT_EQ(MessageOf<EVariantTypeCastError>(f.action), f.message);
}

TEST_F(Variants, NullRaisesOnImplicitConversionButVarToStrGivesEmptyText)
{
    const Variant null = Variant::Null();
    EXPECT_EQ(VarToStr(null), "");
    EXPECT_EQ(VarToWideStr(null), u"");
    EXPECT_EQ(VarToStrDef(null, "n/a"), "n/a");
    EXPECT_EQ(VarToStrDef(Variant(1), "n/a"), "1");
    const struct {
        std::function<void()> action;
        const char* target;
    } cases[] = {
        {[&] { null.AsString(); }, "String"},   {[&] { null.AsWideString(); }, "OleStr"},
        {[&] { null.AsInteger(); }, "Integer"}, {[&] { null.AsInt64(); }, "Int64"},
        {[&] { null.AsDouble(); }, "Double"},   {[&] { null.AsBoolean(); }, "Boolean"},
        {[&] { null.AsCurrency(); }, "Currency"}, {[&] { null.AsDate(); }, "Date"},
        {[&] { VarAsType(null, varString); }, "String"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageOf<EVariantError>(c.action),
                  "Could not convert variant of type (Null) into type (" + AnsiString(c.target) + ")");
}

TEST_F(Variants, UnassignedIsZeroEmptyTextAndFalse)
{
    const Variant empty;
    EXPECT_EQ(empty.AsInteger(), 0);
    EXPECT_EQ(empty.AsDouble(), 0);
    EXPECT_EQ(empty.AsString(), "");
    EXPECT_EQ(empty.AsWideString(), u"");
    EXPECT_FALSE(empty.AsBoolean());
    EXPECT_EQ(empty.AsCurrency(), Currency());
    EXPECT_FALSE(empty.AsDispatch());
    EXPECT_EQ(VarToStr(empty), "");
}

TEST_F(Variants, NumbersConvertWithRangeChecks)
{
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);
    EXPECT_EQ(Variant(-2.5).AsInteger(), -2);
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(Currency(2.5)).AsInteger(), 2);
    EXPECT_EQ(Variant(Currency(-3.5)).AsInteger(), -4);
    EXPECT_EQ(Variant(3e9).AsInt64(), 3000000000LL);
    EXPECT_EQ(Variant(Currency(2.675)).AsCurrency().Scaled(), 26750);
    EXPECT_EQ(Variant(1.23455).AsCurrency().Scaled(), 12346);
    EXPECT_EQ(Variant(255).AsByte(), 255);
    EXPECT_FLOAT_EQ(Variant(0.1).AsSingle(), 0.1f);

    const struct {
        std::function<void()> action;
        const char* message;
    } overflows[] = {
        {[] { Variant(3e9).AsInteger(); }, "Overflow while converting variant of type (Double) into type (Integer)"},
        {[] { Variant(Int64(1) << 40).AsInteger(); },
         "Overflow while converting variant of type (Int64) into type (Integer)"},
        {[] { Variant(300).AsByte(); }, "Overflow while converting variant of type (Integer) into type (Byte)"},
        {[] { Variant(-1).AsByte(); }, "Overflow while converting variant of type (Integer) into type (Byte)"},
        {[] { Variant(40000).AsSmallint(); },
         "Overflow while converting variant of type (Integer) into type (Smallint)"},
        {[] { Variant(1e300).AsCurrency(); },
         "Overflow while converting variant of type (Double) into type (Currency)"},
        {[] { Variant(1e300).AsInt64(); }, "Overflow while converting variant of type (Double) into type (Int64)"},
        {[] { Variant(1e300).AsSingle(); }, "Overflow while converting variant of type (Double) into type (Single)"},
        {[] { Variant(1e300).AsDate(); }, "Overflow while converting variant of type (Double) into type (Date)"},
    };
    for (const auto& o : overflows)
        EXPECT_EQ(MessageOf<EVariantOverflowError>(o.action), o.message);
}

TEST_F(Variants, NarrowAndWideTextConvertThroughTheAnsiCodePage)
{
    EXPECT_EQ(Variant("批量").AsWideString(), u"批量");
    EXPECT_EQ(Variant(u"批量").AsString(), "批量");
    SetACP(950);
    const AnsiString big5 = WideToMultiByte(950, u"批量");
    EXPECT_EQ(Variant(u"批量").AsString(), big5);
    EXPECT_EQ(Variant(big5).AsWideString(), u"批量");
}

TEST_F(Variants, VarAsTypeConvertsToTheNamedKind)
{
    const struct {
        Variant value;
        TVarType type;
        Variant expected;
    } cases[] = {
        {Variant("12"), varInteger, Variant(12)},
        {Variant(12), varOleStr, Variant(u"12")},
        {Variant(12), varString, Variant("12")},
        {Variant(1.5), varCurrency, Variant(Currency(1.5))},
        {Variant(), varOleStr, Variant(u"")},
        {Variant(), varInteger, Variant(0)},
        {Variant(1), varBoolean, Variant(true)},
        {Variant(45356.5), varDate, Variant::FromDate(45356.5)},
        {Variant("7"), varVariant, Variant("7")},
        {Variant(7), varSmallint, Variant(SmallInt(7))},
        {Variant(7), varByte, Variant(Byte(7))},
        {Variant(7), varSingle, Variant(7.0f)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(VarIdentical(VarAsType(c.value, c.type), c.expected))
            << c.value << " as " << VarTypeAsText(c.type) << " gave " << VarAsType(c.value, c.type);
    EXPECT_THROW(VarAsType(Variant(1), 0x77), EVariantBadVarTypeError);
    EXPECT_THROW(VarAsType(VarArrayOf({1}), varInteger), EVariantTypeCastError);
}

TEST_F(Variants, EqualityFollowsTheMixedKindRules)
{
    const struct {
        Variant a, b;
        bool equal;
    } cases[] = {
        {Variant(1), Variant(1.0), true},
        {Variant(1), Variant("1"), true},
        {Variant("1.50"), Variant(1.5), true},
        {Variant("abc"), Variant("abc"), true},
        {Variant("abc"), Variant(u"abc"), true},
        {Variant("批量"), Variant(u"批量"), true},
        {Variant("abc"), Variant("ABC"), false},
        {Variant("abc"), Variant("abc "), false},
        {Variant::Null(), Variant::Null(), true},
        {Variant::Null(), Variant(0), false},
        {Variant::Null(), Variant(), false},
        {Variant::Null(), Variant(""), false},
        {Variant(), Variant(), true},
        {Variant(), Variant(0), true},
        {Variant(), Variant(""), true},
        {Variant(), Variant("x"), false},
        {Variant(true), Variant(-1), true},
        {Variant(true), Variant(1), false},
        {Variant(true), Variant("True"), true},
        {Variant(Currency(1.5)), Variant(1.5), true},
        {Variant(Currency(2)), Variant(2), true},
        {Variant(Int64(9007199254740993LL)), Variant(Int64(9007199254740992LL)), false},
        {Variant::FromDate(45356), Variant(45356), true},
        {Variant::FromDate(EncodeDate(2024, 3, 5)), Variant("2024/3/5"), true},
        {Variant(Byte(7)), Variant(SmallInt(7)), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a << " == " << c.b;
        EXPECT_EQ(c.b == c.a, c.equal) << c.b << " == " << c.a;
    }
    EXPECT_TRUE(Variant(5) == 5);
    EXPECT_TRUE(5 == Variant(5));
    EXPECT_TRUE(Variant("x") != "y");
    EXPECT_THROW((void)(Variant("abc") == Variant(1)), EVariantTypeCastError);
    EXPECT_THROW((void)(VarArrayOf({1}) == VarArrayOf({1})), EVariantInvalidOpError);
}

TEST_F(Variants, CompareValueOrdersAndKeepsNullApart)
{
    EXPECT_EQ(VarCompareValue(Variant(1), Variant(2.5)), vrLessThan);
    EXPECT_EQ(VarCompareValue(Variant("b"), Variant("a")), vrGreaterThan);
    EXPECT_EQ(VarCompareValue(Variant(3), Variant("3")), vrEqual);
    EXPECT_EQ(VarCompareValue(Variant::Null(), Variant::Null()), vrEqual);
    EXPECT_EQ(VarCompareValue(Variant::Null(), Variant(0)), vrNotEqual);
    EXPECT_EQ(VarCompareValue(Variant(), Variant(0)), vrNotEqual);
    EXPECT_EQ(VarCompareValue(Variant(), Variant()), vrEqual);
}

TEST_F(Variants, OneDimensionalArrayKeepsItsBounds)
{
    Variant v = VarArrayCreate({5, 7}, varVariant);
    EXPECT_EQ(VarArrayDimCount(v), 1);
    EXPECT_EQ(VarArrayLowBound(v, 1), 5);
    EXPECT_EQ(VarArrayHighBound(v, 1), 7);
    EXPECT_TRUE(VarIsEmpty(v[6]));
    v[5] = "x";
    v[7] = 3;
    EXPECT_EQ(VarToStr(v[5]), "x");
    EXPECT_EQ(v[7], 3);
    EXPECT_EQ(VarArrayGet(v, {7}), 3);
    VarArrayPut(v, 9, {6});
    EXPECT_EQ(v[6].AsInteger(), 9);
    for (const Integer bad : {4, 8, INT_MIN, INT_MAX}) {
        EXPECT_THROW(v[bad] = 1, EVariantBadIndexError) << bad;
        EXPECT_THROW(std::as_const(v)[bad], EVariantBadIndexError) << bad;
    }
    EXPECT_THROW(VarArrayLowBound(v, 2), EVariantBadIndexError);
    EXPECT_THROW(VarArrayHighBound(v, 0), EVariantBadIndexError);
    EXPECT_THROW(VarArrayGet(v, {5, 5}), EVariantBadIndexError);

    const Variant plain(1);
    EXPECT_EQ(VarArrayDimCount(plain), 0);
    EXPECT_EQ(MessageOf<EVariantNotAnArrayError>([&] { VarArrayHighBound(plain, 1); }), "Variant is not an array");
    EXPECT_THROW(plain[0], EVariantNotAnArrayError);

    const Variant empty = VarArrayCreate({0, -1}, varVariant);
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
    EXPECT_THROW(VarArrayCreate({0, -2}, varVariant), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate({0}, varVariant), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate({0, 1}, varString), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate({0, INT_MAX, 0, INT_MAX}, varVariant), EVariantArrayCreateError);
}

TEST_F(Variants, TwoDimensionalArrayAsTheServerListUsesIt)
{
    // [0, i] address, [1, i] port.
    Variant servers = VarArrayCreate({0, 1, 0, 2}, varVariant);
    EXPECT_EQ(VarArrayDimCount(servers), 2);
    EXPECT_EQ(VarArrayHighBound(servers, 1), 1);
    EXPECT_EQ(VarArrayHighBound(servers, 2), 2);
    for (Integer i = 0; i <= 2; ++i) {
        servers.Put({0, i}, "10.0.0." + IntToStr(i));
        servers.Put({1, i}, 5000);
    }
    EXPECT_EQ(servers.Get({0, 2}).AsString(), "10.0.0.2");
    EXPECT_EQ(servers.Get({1, 1}), 5000);
    EXPECT_THROW(servers.Get({2, 0}), EVariantBadIndexError);
    EXPECT_THROW(servers.Get({0}), EVariantBadIndexError);

    Variant cube = VarArrayCreate({1, 2, -1, 1, 10, 11}, varInteger);
    EXPECT_EQ(VarArrayDimCount(cube), 3);
    cube.Put({2, -1, 11}, 8);
    EXPECT_EQ(cube.Get({2, -1, 11}), 8);
    EXPECT_EQ(cube.Get({1, 1, 10}), 0);
}

TEST_F(Variants, RedimChangesTheLastDimensionAndKeepsTheRest)
{
    Variant v = VarArrayOf({1, 2, 3});
    VarArrayRedim(v, 4);
    EXPECT_EQ(VarArrayHighBound(v, 1), 4);
    EXPECT_EQ(v[2], 3);
    EXPECT_TRUE(VarIsEmpty(v[4]));
    VarArrayRedim(v, 0);
    EXPECT_EQ(VarArrayHighBound(v, 1), 0);
    EXPECT_EQ(v[0], 1);
    VarArrayRedim(v, -1);
    EXPECT_EQ(VarArrayHighBound(v, 1), -1);
    EXPECT_THROW(VarArrayRedim(v, -5), EVariantArrayCreateError);

    Variant grid = VarArrayCreate({0, 1, 0, 0}, varVariant);
    grid.Put({1, 0}, "kept");
    VarArrayRedim(grid, 3);
    EXPECT_EQ(VarArrayHighBound(grid, 2), 3);
    EXPECT_EQ(VarToStr(grid.Get({1, 0})), "kept");
    grid.Put({1, 3}, "new");
    EXPECT_EQ(VarToStr(grid.Get({1, 3})), "new");

    Variant notArray(1);
    EXPECT_THROW(VarArrayRedim(notArray, 3), EVariantNotAnArrayError);
}

TEST_F(Variants, NestedArraysReadAndWriteThroughTheOuterArray)
{
    Variant v = VarArrayOf({"edA", VarArrayOf({"gdB", "Caption", "Hint"})});
    const Variant before = v;
    EXPECT_TRUE(VarIsArray(v[1]));
    EXPECT_EQ(VarToStr(v[1][2]), "Hint");
    EXPECT_EQ(VarArrayHighBound(v[1], 1), 2);
    v[1][2] = "Text";
    EXPECT_EQ(VarToStr(v[1][2]), "Text");
    EXPECT_EQ(VarToStr(before[1][2]), "Hint"); // a copy taken earlier is not affected
    EXPECT_THROW(v[0][0] = 1, EVariantNotAnArrayError);
}

TEST_F(Variants, TextsStoredInVariantArraysAreHeldWide)
{
    Variant v = VarArrayOf({"批量", 1});
    EXPECT_EQ(VarType(v[0]), varOleStr);
    EXPECT_EQ(VarToStr(v[0]), "批量");
    v[1] = AnsiString("abc");
    EXPECT_EQ(VarType(v[1]), varOleStr);
}

TEST_F(Variants, TypedArraysConvertWhatIsStored)
{
    Variant v = VarArrayCreate({0, 2}, varInteger);
    EXPECT_EQ(VarType(v[0]), varInteger);
    v[1] = "12";
    EXPECT_TRUE(VarIdentical(v[1], Variant(12)));
    EXPECT_THROW(v[1] = "abc", EVariantTypeCastError);
    EXPECT_EQ(v[1], 12); // a failed store leaves the element as it was

    Variant texts = VarArrayCreate({1, 2}, varOleStr);
    EXPECT_EQ(VarType(texts[1]), varOleStr);
    texts[2] = 3.5;
    EXPECT_EQ(texts[2].AsString(), "3.5");
}

TEST_F(Variants, ByteArraysExposeTheirContiguousBytes)
{
    const Byte raw[] = {0, 1, 2, 0xFF, 0x80};
    Variant packet = Variant::FromBytes(raw, sizeof raw);
    EXPECT_EQ(VarType(packet), varArray | varByte);
    EXPECT_EQ(VarArrayLowBound(packet, 1), 0);
    EXPECT_EQ(VarArrayHighBound(packet, 1), 4);
    ASSERT_EQ(packet.Bytes().size(), sizeof raw);
    EXPECT_EQ(std::memcmp(packet.Bytes().data(), raw, sizeof raw), 0);
    EXPECT_TRUE(VarIdentical(packet[3], Variant(Byte(0xFF))));

    packet[0] = 7;
    EXPECT_EQ(packet.Bytes()[0], 7);
    EXPECT_THROW(packet[0] = 300, EVariantOverflowError);
    EXPECT_EQ(packet.Bytes()[0], 7);

    auto* locked = static_cast<Byte*>(VarArrayLock(packet));
    locked[4] = 0x42;
    VarArrayUnlock(packet);
    EXPECT_EQ(packet.Bytes()[4], 0x42);

    Variant zeros = VarArrayCreate({0, 3}, varByte);
    EXPECT_EQ(zeros.Bytes().size(), 4u);
    VarArrayRedim(zeros, 7);
    EXPECT_EQ(zeros.Bytes().size(), 8u);
    EXPECT_EQ(zeros.Bytes()[7], 0);

    EXPECT_TRUE(Variant::FromBytes(nullptr, 0).Bytes().empty());
    EXPECT_THROW(VarArrayOf({1}).Bytes(), EVariantInvalidOpError);
    EXPECT_THROW(packet.Items(), EVariantInvalidOpError);
}

TEST_F(Variants, AByteBufferKeepsItsBytesAsItGrowsAndPassesThemOnWithoutACopy)
{
    // Past a megabyte the buffer leaves the heap for a mapping of its own, and grows by remapping it.
    constexpr size_t kPushed = 3'000'000;
    TByteBuffer buffer;
    for (size_t i = 0; i < kPushed; ++i)
        buffer.Push(static_cast<Byte>(i * 7));
    buffer.Append("abc", 3);
    std::memset(buffer.Extend(2), 0xEE, 2);
    buffer.Resize(buffer.Size() + 3, 0x11);
    ASSERT_EQ(buffer.Size(), kPushed + 8);
    for (size_t i = 0; i < kPushed; i += 997)
        ASSERT_EQ(buffer[i], static_cast<Byte>(i * 7)) << i;
    EXPECT_EQ(std::memcmp(buffer.Data() + kPushed, "abc\xEE\xEE\x11\x11\x11", 8), 0);

    const TByteBuffer copy = buffer;
    buffer.Resize(10);
    EXPECT_EQ(copy.Size(), kPushed + 8);
    EXPECT_EQ(copy[kPushed + 2], 'c');
    EXPECT_EQ(buffer[9], static_cast<Byte>(63));

    const Byte* storage = copy.Data();
    const Variant packet = Variant::FromBytes(TByteBuffer(copy));
    EXPECT_TRUE(std::ranges::equal(packet.Bytes(), copy.Span()));
    TByteBuffer moved = copy;
    const Byte* movedStorage = moved.Data();
    EXPECT_NE(movedStorage, storage);
    EXPECT_EQ(Variant::FromBytes(std::move(moved)).Bytes().data(), movedStorage);

    // A vector taken over keeps its bytes where they are until they must grow, on the heap or past it.
    std::vector<Byte> vector{1, 2, 3};
    const Byte* vectorStorage = vector.data();
    TByteBuffer adopted(std::move(vector));
    EXPECT_EQ(adopted.Data(), vectorStorage);
    adopted.Resize(1000, 9);
    EXPECT_EQ(adopted[2], 3);
    EXPECT_EQ(adopted[999], 9);
    adopted.Resize(2 << 20, 8);
    EXPECT_EQ(adopted[2], 3);
    EXPECT_EQ(adopted[999], 9);
    EXPECT_EQ(adopted[(2 << 20) - 1], 8);
    std::vector<Byte> large(3 << 20, 6);
    TByteBuffer adoptedLarge(std::move(large));
    adoptedLarge.Push(5);
    EXPECT_EQ(adoptedLarge[0], 6);
    EXPECT_EQ(adoptedLarge[3 << 20], 5);
}

TEST_F(Variants, AFreedLargeBufferLendsItsPagesToTheNextOneWhichKeepsItsOwnBytes)
{
    // A mapped buffer's pages are kept when it is freed and taken by the next large buffer that fits in them.
    constexpr size_t kFirst = 16 << 20;
    const Byte* firstStorage = nullptr;
    {
        TByteBuffer first;
        first.Reserve(kFirst);
        std::memset(first.Extend(kFirst), 0xAB, kFirst);
        firstStorage = first.Data();
    }
    TByteBuffer second;
    second.Append("head", 4);
    second.Reserve(kFirst - 1000);
    EXPECT_EQ(second.Data(), firstStorage);
    EXPECT_EQ(second.Data()[kFirst - 1], 0xAB); // the freed buffer's pages, not fresh (zeroed) ones
    EXPECT_EQ(std::memcmp(second.Data(), "head", 4), 0);
    EXPECT_EQ(second.Size(), 4u);
    // Grown past the pages it took, it keeps its bytes.
    for (size_t i = 4; i < kFirst + 5; ++i)
        second.Push(static_cast<Byte>(i % 251));
    EXPECT_EQ(std::memcmp(second.Data(), "head", 4), 0);
    for (size_t i = 4; i < second.Size(); i += 4093)
        ASSERT_EQ(second[i], static_cast<Byte>(i % 251)) << i;
    EXPECT_EQ(second[kFirst + 4], static_cast<Byte>((kFirst + 4) % 251));
}

TEST_F(Variants, CopiesShareLargeArraysUntilOneIsWritten)
{
    std::vector<Byte> big(8 << 20, 0x5A);
    const Byte* storage = big.data();
    Variant packet = Variant::FromBytes(std::move(big));
    EXPECT_EQ(packet.Bytes().data(), storage); // moved in, not copied

    Variant copy = packet;
    EXPECT_EQ(copy.Bytes().data(), packet.Bytes().data());
    copy.MutableBytes()[0] = 1;
    EXPECT_NE(copy.Bytes().data(), packet.Bytes().data());
    EXPECT_EQ(packet.Bytes()[0], 0x5A);
    EXPECT_EQ(copy.Bytes()[0], 1);

    // An outer array holding the packet copies only its own slots.
    const Variant outer = VarArrayOf({packet, 1});
    Variant outerCopy = outer;
    EXPECT_EQ(std::as_const(outerCopy)[0].Bytes().data(), packet.Bytes().data());
    outerCopy[1] = 2;
    EXPECT_EQ(outer[1], 1);
    EXPECT_EQ(std::as_const(outerCopy)[0].Bytes().data(), packet.Bytes().data());
}

TEST_F(Variants, IdenticalComparesKindsBoundsAndElements)
{
    EXPECT_TRUE(VarIdentical(VarArrayOf({1, "a", VarArrayOf({2.5})}), VarArrayOf({1, "a", VarArrayOf({2.5})})));
    EXPECT_FALSE(VarIdentical(VarArrayOf({1}), VarArrayOf({1.0})));
    EXPECT_FALSE(VarIdentical(VarArrayOf({1}), VarArrayCreate({1, 1}, varVariant)));
    EXPECT_FALSE(VarIdentical(Variant(1), Variant(Int64(1))));
    EXPECT_TRUE(VarIdentical(Variant::Null(), Variant::Null()));
    EXPECT_TRUE(VarIdentical(Variant::FromBytes(std::vector<Byte>{1, 2}), Variant::FromBytes(std::vector<Byte>{1, 2})));
}

TEST_F(Variants, AutomationObjectsAreReferenceCounted)
{
    bool destroyed = false;
    auto* object = new CountedObject(destroyed);
    {
        Variant v{DispatchPtr(object)};
        EXPECT_EQ(object->Refs(), 1);
        {
            const Variant copy = v;
            EXPECT_EQ(object->Refs(), 2);
            EXPECT_TRUE(copy == v);
            EXPECT_EQ(copy.AsDispatch().Get(), object);
        }
        EXPECT_EQ(object->Refs(), 1);
        EXPECT_FALSE(VarIsClear(v));
        EXPECT_THROW(v.AsString(), EVariantTypeCastError);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

TEST_F(Variants, ArithmeticOnNumbersTextsAndDates)
{
    EXPECT_TRUE(VarIdentical(Variant(1) + Variant(2), Variant(3)));
    EXPECT_TRUE(VarIdentical(Variant(1) + Variant(2.5), Variant(3.5)));
    EXPECT_TRUE(VarIdentical(Variant(INT_MAX) + Variant(1), Variant(Int64(INT_MAX) + 1)));
    EXPECT_TRUE(VarIdentical(Variant("a") + Variant("b"), Variant("ab")));
    EXPECT_TRUE(VarIdentical(Variant("a") + Variant(u"b"), Variant(u"ab")));
    EXPECT_TRUE(VarIdentical(Variant("1") + Variant(2), Variant(3)));
    EXPECT_TRUE(VarIdentical(Variant(7) / Variant(2), Variant(3.5)));
    EXPECT_TRUE(VarIdentical(Variant(6) * Variant(7), Variant(42)));
    EXPECT_TRUE(VarIdentical(Variant(6) - Variant(7), Variant(-1)));
    EXPECT_TRUE(VarIdentical(-Variant(5), Variant(-5)));
    EXPECT_TRUE(VarIsNull(Variant::Null() + Variant(1)));
    EXPECT_TRUE(VarIsNull(Variant(1) * Variant::Null()));
    EXPECT_TRUE(VarIdentical(Variant(Currency(0.1)) + Variant(Currency(0.2)), Variant(Currency(0.3))));
    EXPECT_TRUE(VarIdentical(Variant(Currency(1.5)) * Variant(2), Variant(Currency(3))));
    EXPECT_TRUE(VarIdentical(Variant::FromDate(45356) + Variant(1), Variant::FromDate(45357)));
    EXPECT_TRUE(VarIdentical(Variant::FromDate(45357) - Variant::FromDate(45356), Variant(1.0)));
    EXPECT_THROW(Variant(1) / Variant(0), EZeroDivide);
    EXPECT_THROW(Variant(0) / Variant(0), EInvalidOp);
    EXPECT_THROW(Variant(Int64(LLONG_MAX)) + Variant(1), EVariantOverflowError);
    EXPECT_THROW(Variant("x") + Variant(1), EVariantTypeCastError);
    EXPECT_THROW(VarArrayOf({1}) + Variant(1), EVariantInvalidOpError);

    Variant total = 0;
    for (int i = 1; i <= 4; ++i)
        total += i;
    EXPECT_EQ(total, 10);
}

TEST_F(Variants, MessageArgumentsFeedFormat)
{
    const Variant args = VarArrayOf({"批量", 5, 2.5, true, Variant::Null()});
    EXPECT_EQ(Format("%s/%d/%s/%s/[%s]", VarArrayToFormatArgs(args)), "批量/5/2.5/True/[]");
    EXPECT_EQ(Format("%s=%.2f", {Variant("x"), Variant(1.5)}), "x=1.50");
    EXPECT_EQ(Format("%s", {Variant(7)}), "7");
}

TEST_F(Variants, DebugTextShowsKindAndValue)
{
    std::ostringstream out;
    out << VarArrayOf({1, Variant::Null(), "批"});
    EXPECT_EQ(out.str(), "[(Integer)1, (Null), (OleStr)\xE6\x89\xB9]");
}

TEST_F(Variants, OrderPutsNullFirstAndComparesMixedKindsByValue)
{
    EXPECT_TRUE(Variant::Null() < Variant(-1000));
    EXPECT_TRUE(Variant::Null() < Variant(""));
    EXPECT_TRUE(Variant::Null() <= Variant::Null());
    EXPECT_FALSE(Variant::Null() < Variant::Null());
    EXPECT_TRUE(Variant(2) > Variant(1.5));
    EXPECT_TRUE(Variant("10") > Variant(9));
    EXPECT_TRUE(Variant("a") < Variant(u"b"));
    EXPECT_TRUE(Variant(Currency(1.25)) < Variant(1.26));
    Variant v = VarArrayOf({3});
    EXPECT_TRUE(v[0] > 2);
    EXPECT_THROW((void)(Variant(DispatchPtr()) < Variant(1)), EVariantInvalidOpError);
}
