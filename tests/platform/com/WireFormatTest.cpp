#include "TestServers.h"

#include "platform/com/WireFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#ifndef COM_MUTATION_ROUNDS // a longer run: build with -DCOM_MUTATION_ROUNDS=... and -DCOM_MUTATION_SEED=...
#define COM_MUTATION_ROUNDS 40000
#define COM_MUTATION_SEED 20240611
#endif

namespace {

struct Sample {
    const char* label;
    Variant value;
};

Variant TypedArray(std::initializer_list<Integer> bounds, TVarType type, std::initializer_list<Variant> items)
{
    Variant array = VarArrayCreate(bounds, type);
    auto* slots = static_cast<Variant*>(VarArrayLock(array));
    for (const Variant& item : items)
        *slots++ = VarAsType(item, type);
    return array;
}

std::vector<Sample> Samples()
{
    Variant bytes2d = VarArrayCreate({1, 3, -1, 0}, varByte);
    auto* raw = static_cast<Byte*>(VarArrayLock(bytes2d));
    for (Byte i = 0; i < 6; ++i)
        raw[i] = Byte(0xF0 + i);
    std::vector<Byte> all(256);
    for (int i = 0; i < 256; ++i)
        all[std::size_t(i)] = Byte(i);
    Variant grid = VarArrayCreate({1, 2, 0, 2}, varVariant);
    grid.Put({1, 0}, "SYS001");
    grid.Put({2, 0}, 1);
    grid.Put({1, 2}, Variant::Null());
    grid.Put({2, 2}, VarArrayOf({2.5, u"w"}));
    return {
        {"unassigned", Variant()},
        {"null", Variant::Null()},
        {"smallint", Variant(SmallInt(-32768))},
        {"integer", Variant(INT_MIN)},
        {"single", Variant(1.5f)},
        {"double", Variant(-0.1)},
        {"infinity", Variant(std::numeric_limits<double>::infinity())},
        {"currency", Variant(Currency::FromScaled(-9223372036854775807LL))},
        {"date", Variant::FromDate(45000.25)},
        {"true", Variant(true)},
        {"false", Variant(false)},
        {"byte", Variant(Byte(255))},
        {"int64", Variant(static_cast<long long>(LLONG_MIN))},
        {"error", Variant::FromError(DISP_E_PARAMNOTFOUND)},
        {"narrow GB text", Variant("检验水准")},
        {"narrow text with NUL", Variant(AnsiString("a\0b", 3))},
        {"empty narrow", Variant("")},
        {"wide text with surrogates", Variant(WideString(u"\u68c0\U0001F600"))},
        {"empty wide", Variant(WideString())},
        {"byte array", Variant::FromBytes(all)},
        {"empty byte array", Variant::FromBytes(std::vector<Byte>())},
        {"2-D byte array with bounds", bytes2d},
        {"nested arrays", VarArrayOf({1, VarArrayOf({"a", Variant::Null(), VarArrayOf({})}), Variant()})},
        {"2-D Variant array", grid},
        {"empty array", VarArrayCreate({0, -1}, varVariant)},
        {"integer array", TypedArray({0, 3}, varInteger, {1, -2, 3, INT_MAX})},
        {"wide text array", TypedArray({1, 2}, varOleStr, {u"a", u"\u4e2d"})},
        {"double array", TypedArray({-2, -1}, varDouble, {0.5, -1e300})},
        {"boolean array", TypedArray({0, 1}, varBoolean, {true, false})},
        {"currency array", TypedArray({0, 0}, varCurrency, {Currency(12.5)})},
        {"date array", TypedArray({0, 0}, varDate, {Variant::FromDate(1.5)})},
    };
}

Variant RoundTrip(const Variant& value)
{
    const std::vector<Byte> frame = EncodeFrame(TResultMessage{value, {}});
    const TWireMessage decoded = DecodeFrame(frame, TFrameLimits());
    return std::get<TResultMessage>(decoded).Result;
}

// Builds frames by hand for the malformed cases.
class Bytes {
public:
    Bytes& U8(Byte v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    Bytes& U16(Word v) { return U8(Byte(v)).U8(Byte(v >> 8)); }
    Bytes& U32(Cardinal v) { return U16(Word(v)).U16(Word(v >> 16)); }
    Bytes& Tag(TVarType t) { return U16(t); }
    // An array header: tag, one dimension from 0 with count elements.
    Bytes& Array1(TVarType type, Cardinal count) { return Tag(type).U8(1).U32(0).U32(count); }
    std::vector<Byte> Frame() const
    {
        std::vector<Byte> frame;
        const Cardinal size = Cardinal(m_bytes.size());
        for (int i = 0; i < 4; ++i)
            frame.push_back(Byte(size >> (8 * i)));
        frame.insert(frame.end(), m_bytes.begin(), m_bytes.end());
        return frame;
    }

private:
    std::vector<Byte> m_bytes;
};

Bytes Result() { return Bytes().U8(Byte(TMessageKind::Result)); }

// Decodes and answers the failure message; "" when the frame was accepted.
AnsiString Rejection(const std::vector<Byte>& frame, const TFrameLimits& limits = TFrameLimits())
{
    try {
        DecodeFrame(frame, limits);
    } catch (const EFrameError& e) {
        return e.Message();
    }
    return {};
}

TEST(WireFormat, EveryVariantKindRoundTrips)
{
    for (const Sample& s : Samples()) {
        const Variant back = RoundTrip(s.value);
        EXPECT_EQ(back.Type(), s.value.Type()) << s.label;
        EXPECT_TRUE(VarIdentical(back, s.value)) << s.label << ": " << back << " vs " << s.value;
    }
}

TEST(WireFormat, NullAndUnassignedStayApart)
{
    EXPECT_TRUE(RoundTrip(Variant::Null()).IsNull());
    EXPECT_TRUE(RoundTrip(Variant()).IsEmpty());
    const Variant pair = RoundTrip(VarArrayOf({Variant(), Variant::Null()}));
    EXPECT_TRUE(pair[0].IsEmpty());
    EXPECT_TRUE(pair[1].IsNull());
}

TEST(WireFormat, MessagesRoundTrip)
{
    const TWireMessage messages[] = {
        TOpenMessage{"WiqIS01S.Class1", "{BB19C8CE-93C6-11D2-B924-0080C8938389}"},
        TOpenedMessage{},
        TCallMessage{DISPATCH_METHOD | DISPATCH_PROPERTYGET, "CheckValue",
                     {{"YRUMK", false}, {VarArrayOf({"a"}), false}, {Variant(), true}}},
        TResultMessage{true, {{4, VarArrayOf({1, "x"})}}},
        TResultMessage{Variant(), {}, {{"GetRecCount", {}, 12}, {"WhatIs", {Variant("SEQNO"), Variant(3)}, "A0012"}}},
        TErrorMessage{"EOleException", "失败", DISP_E_EXCEPTION, "EDatabaseError"},
        TOpenMessage{"WiqIS01S.Class1", "", "5643.1700000000.ab.cd"},
        TLoginMessage{"VK", "pass word"},
        TTicketMessage{"5643.1700000000.ab.cd"},
    };
    for (const TWireMessage& message : messages) {
        const std::vector<Byte> frame = EncodeFrame(message);
        const TWireMessage back = DecodeFrame(frame, TFrameLimits());
        ASSERT_EQ(back.index(), message.index());
        EXPECT_EQ(EncodeFrame(back), frame) << "message kind " << message.index();
    }
    const auto ahead = std::get<TResultMessage>(DecodeFrame(EncodeFrame(messages[4]), TFrameLimits())).Ahead;
    ASSERT_EQ(ahead.size(), 2u);
    EXPECT_EQ(ahead[0].Member, "GetRecCount");
    EXPECT_EQ(ahead[0].Value.AsInteger(), 12);
    ASSERT_EQ(ahead[1].Args.size(), 2u);
    EXPECT_EQ(ahead[1].Args[1].AsInteger(), 3);
    EXPECT_EQ(ahead[1].Value.AsString(), "A0012");
    // Without answers ahead a result is the same bytes as before they were known.
    EXPECT_EQ(EncodeFrame(TResultMessage{true, {}, {}}), EncodeResultFrame(true, {}));
    const auto call = std::get<TCallMessage>(DecodeFrame(EncodeFrame(messages[2]), TFrameLimits()));
    EXPECT_EQ(call.Name, "CheckValue");
    EXPECT_FALSE(call.Args[0].ByRef);
    EXPECT_TRUE(call.Args[2].ByRef);
}

TEST(WireFormat, CallAndResultFramesCarryTheByReferenceArguments)
{
    Variant out = 1;
    const OleArg args[] = {OleArg("t"), OleArg(ByRef(out)), OleArg(3)};
    const auto call = std::get<TCallMessage>(DecodeFrame(EncodeCallFrame(DISPATCH_METHOD, "X", args), TFrameLimits()));
    ASSERT_EQ(call.Args.size(), 3u);
    EXPECT_TRUE(call.Args[1].ByRef);
    EXPECT_FALSE(call.Args[2].ByRef);

    out = "written";
    const auto result = std::get<TResultMessage>(DecodeFrame(EncodeResultFrame(5, args), TFrameLimits()));
    EXPECT_EQ(result.Result.AsInteger(), 5);
    ASSERT_EQ(result.Outputs.size(), 1u);
    EXPECT_EQ(result.Outputs[0].first, 1);
    EXPECT_EQ(result.Outputs[0].second.AsString(), "written");
}

TEST(WireFormat, AutomationObjectsDoNotTravel)
{
    RegisterTestServers();
    const Variant object = CreateOleObject(TestServerProgID);
    for (const Variant& value : {object, VarArrayOf({1, object})}) {
        try {
            EncodeFrame(TResultMessage{value, {}});
            ADD_FAILURE() << "encoded";
        } catch (const EOleError& e) {
            EXPECT_EQ(e.Message(), "Automation objects cannot be passed over the connection");
        }
    }
}

TEST(WireFormat, TruncatedFramesAreRejected)
{
    for (const Sample& s : Samples()) {
        const std::vector<Byte> frame = EncodeFrame(TResultMessage{s.value, {{0, s.value}}});
        const std::span<const Byte> body = std::span(frame).subspan(FrameHeaderSize);
        for (std::size_t size = 0; size < body.size(); ++size)
            EXPECT_THROW(DecodeFrameBody(body.first(size), TFrameLimits()), EFrameError) << s.label << " at " << size;
        EXPECT_NE(Rejection(std::vector<Byte>(frame.begin(), frame.end() - 1)), "") << s.label;
    }
}

TEST(WireFormat, HeadersBeyondTheLimitAreRejectedBeforeReadingTheBody)
{
    const Byte huge[] = {0xFF, 0xFF, 0xFF, 0x7F};
    try {
        DecodeFrameHeader(huge, TFrameLimits());
        FAIL() << "accepted";
    } catch (const EFrameError& e) {
        EXPECT_EQ(e.Message(), "Frame of 2147483647 bytes exceeds the limit of 134217728 bytes");
    }
    const Byte empty[] = {0, 0, 0, 0};
    EXPECT_THROW(DecodeFrameHeader(empty, TFrameLimits()), EFrameError);
    TFrameLimits small;
    small.MaxFrameSize = 16;
    EXPECT_NE(Rejection(EncodeFrame(TResultMessage{AnsiString(100, 'x'), {}}), small), "");
}

TEST(WireFormat, MalformedBodiesAreRejected)
{
    TFrameLimits fewElements;
    fewElements.MaxElements = 10;
    struct Case {
        const char* label;
        std::vector<Byte> frame;
        TFrameLimits limits;
    };
    const Case cases[] = {
        {"unknown message kind", Bytes().U8(99).Frame(), {}},
        {"unknown type tag", Result().Tag(0x00FF).U32(0).Frame(), {}},
        {"automation object tag", Result().Tag(varDispatch).U32(0).Frame(), {}},
        {"array of narrow texts", Result().Array1(varArray | varString, 0).U32(0).Frame(), {}},
        {"array of objects", Result().Array1(varArray | varDispatch, 0).U32(0).Frame(), {}},
        {"Boolean that is 2", Result().Tag(varBoolean).U8(2).U32(0).Frame(), {}},
        {"element of another type", Result().Array1(varArray | varInteger, 1).Tag(varString).U32(0).U32(0).Frame(), {}},
        {"no dimensions", Result().Tag(varArray | varVariant).U8(0).U32(0).Frame(), {}},
        {"65 dimensions", Result().Tag(varArray | varVariant).U8(65).U32(0).Frame(), {}},
        {"bounds past the integer range",
         Result().Tag(varArray | varByte).U8(1).U32(INT_MAX).U32(2).U16(0).U32(0).Frame(), {}},
        {"a billion elements in a few bytes", Result().Array1(varArray | varVariant, 1000000000).U32(0).Frame(), {}},
        {"a billion bytes in a few bytes", Result().Array1(varArray | varByte, 1000000000).U32(0).Frame(), {}},
        {"more elements than allowed", [] {
             Bytes b = Result().Array1(varArray | varVariant, 11);
             for (int i = 0; i < 11; ++i)
                 b.Tag(varEmpty);
             return b.U32(0).Frame();
         }(), fewElements},
        {"bytes after the message", Result().Tag(varEmpty).U32(0).U8(0).Frame(), {}},
        {"text longer than the frame", Result().Tag(varString).U32(1000).U32(0).Frame(), {}},
        {"wide text longer than the frame", Result().Tag(varOleStr).U32(0x80000000u).U32(0).Frame(), {}},
        {"output index below zero", Result().Tag(varEmpty).U32(1).U32(0xFFFFFFFFu).Tag(varEmpty).Frame(), {}},
        {"other protocol", Bytes().U8(Byte(TMessageKind::Open)).U32(0x12345678).U32(0).U32(0).Frame(), {}},
        {"call without a name", Bytes().U8(Byte(TMessageKind::Call)).U16(1).U32(0).U32(0).Frame(), {}},
        {"argument flag that is 2",
         Bytes().U8(Byte(TMessageKind::Call)).U16(1).U32(1).U8('X').U32(1).U8(2).Tag(varEmpty).Frame(), {}},
    };
    for (const Case& c : cases)
        EXPECT_NE(Rejection(c.frame, c.limits), "") << c.label;
}

TEST(WireFormat, AFrameDecodesToNoMoreThanABoundedMultipleOfItsSize)
{
    // Two bytes on the wire make a whole Variant in memory: a million of them would take many times the frame.
    const Variant empties = VarArrayCreate({0, (1 << 20) - 1}, varVariant);
    const std::vector<Byte> frame = EncodeFrame(TCallMessage{DISPATCH_METHOD, "Echo", {{empties, false}}});
    TFrameLimits limits;
    limits.MaxExpansion = 4;
    limits.ExpansionSlack = 0;
    try {
        DecodeFrame(frame, limits);
        FAIL() << "the frame was decoded";
    } catch (const EFrameError& e) {
        EXPECT_NE(e.Message().find("too much memory"), std::string::npos) << e.Message();
    }
    // Bytes cost what they take on the wire.
    const Variant bytes = VarArrayCreate({0, (1 << 20) - 1}, varByte);
    EXPECT_NO_THROW(DecodeFrame(EncodeFrame(TCallMessage{DISPATCH_METHOD, "Echo", {{bytes, false}}}), limits));
}

TEST(WireFormat, NestingDepthIsBounded)
{
    auto nested = [](int depth) {
        Bytes b = Result();
        for (int i = 0; i < depth; ++i)
            b.Array1(varArray | varVariant, 1);
        return b.Tag(varEmpty).U32(0).Frame();
    };
    EXPECT_EQ(Rejection(nested(32)), "");
    EXPECT_EQ(Rejection(nested(33)), "Malformed frame: arrays nested too deep");
    EXPECT_NE(Rejection(nested(100000)), "");
}

// A small deterministic generator, so a failure reproduces.
class XorShift {
public:
    explicit XorShift(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : std::size_t(Next() % n); }

private:
    std::uint64_t m_state;
};

std::vector<Byte> Mutate(std::vector<Byte> frame, XorShift& random)
{
    const int steps = 1 + int(random.Below(4));
    for (int step = 0; step < steps && !frame.empty(); ++step) {
        const std::size_t at = random.Below(frame.size());
        switch (random.Below(6)) {
        case 0: frame[at] ^= Byte(1u << random.Below(8)); break;
        case 1: frame[at] = Byte(random.Next()); break;
        case 2: frame.resize(at); break;
        case 3: frame.insert(frame.begin() + std::ptrdiff_t(at), Byte(random.Next())); break;
        case 4: {
            const std::size_t length = random.Below(frame.size() - at) + 1;
            const std::vector<Byte> slice(frame.begin() + std::ptrdiff_t(at),
                                          frame.begin() + std::ptrdiff_t(at + length));
            frame.insert(frame.begin() + std::ptrdiff_t(random.Below(frame.size())), slice.begin(), slice.end());
            break;
        }
        default: {
            // A plausible but lying 32-bit length or count.
            const Cardinal lie = Cardinal(random.Next() >> (random.Below(32) + 32));
            for (std::size_t i = 0; i < 4 && at + i < frame.size(); ++i)
                frame[at + i] = Byte(lie >> (8 * i));
        }
        }
    }
    // Mostly keep the header honest, so the body decoder sees the damage.
    if (frame.size() >= FrameHeaderSize && random.Below(4) != 0) {
        const Cardinal size = Cardinal(frame.size() - FrameHeaderSize);
        for (std::size_t i = 0; i < FrameHeaderSize; ++i)
            frame[i] = Byte(size >> (8 * i));
    }
    return frame;
}

// A body the decoder may take apart gives what a borrowed one gives, whether a byte array keeps the body's
// bytes (most of the frame, bounds from 0) or is copied.
TEST(WireFormat, ABodyTakenApartDecodesAsABorrowedOne)
{
    const Variant big = Variant::FromBytes(std::vector<Byte>(100000, Byte(0x5A)));
    const Variant small = Variant::FromBytes(std::vector<Byte>{1, 2, 3});
    Variant shifted = VarArrayCreate({5, 7}, varByte);
    static_cast<Byte*>(VarArrayLock(shifted))[1] = 7;
    const struct {
        const char* label;
        TWireMessage message;
    } cases[] = {
        {"large answer", TResultMessage{big, {}}},
        {"large answer, outputs after it", TResultMessage{big, {{0, "after"}, {2, small}}}},
        {"large array inside an array", TResultMessage{VarArrayOf({small, big, Variant("tail")}), {}}},
        {"large output", TResultMessage{Variant(1), {{1, big}}}},
        {"small arrays", TResultMessage{VarArrayOf({small, shifted}), {{0, small}}}},
        {"large argument", TCallMessage{DISPATCH_METHOD, "Put", {{big, false}, {small, true}}}},
    };
    for (const auto& c : cases) {
        const std::vector<Byte> frame = EncodeFrame(c.message);
        const std::span<const Byte> body = std::span<const Byte>(frame).subspan(FrameHeaderSize);
        const std::vector<Byte> borrowed = EncodeFrame(DecodeFrameBody(body, TFrameLimits()));
        const std::vector<Byte> taken =
            EncodeFrame(DecodeFrameBody(std::vector<Byte>(body.begin(), body.end()), TFrameLimits()));
        EXPECT_EQ(borrowed, frame) << c.label;
        EXPECT_EQ(taken, frame) << c.label;
    }
}

// An answer written in pieces, its large byte arrays left in place, is the frame written whole, piece by piece.
TEST(WireFormat, AnAnswerInPiecesJoinsToTheWholeFrame)
{
    const Variant big = Variant::FromBytes(std::vector<Byte>(70000, Byte(0x33)));
    const Variant other = Variant::FromBytes(std::vector<Byte>(90000, Byte(0x44)));
    const Variant small = Variant::FromBytes(std::vector<Byte>{9, 8});
    Variant output = other;
    Variant none;
    const std::vector<OleArg> args = {OleArg(Variant(1)), ByRef(output), ByRef(none)};
    const Variant results[] = {big, small, VarArrayOf({small, big, Variant("x"), other}), Variant("text")};
    for (const Variant& result : results) {
        const TAnswerAhead ahead[] = {{"Count", {Variant("a")}, result}};
        const TFrameParts parts = EncodeResultParts(result, args, ahead);
        std::vector<Byte> joined;
        std::size_t at = 0;
        for (const TFrameParts::TPiece& piece : parts.Pieces) {
            joined.insert(joined.end(), parts.Bytes.begin() + std::ptrdiff_t(at), parts.Bytes.begin() + std::ptrdiff_t(piece.Where));
            joined.insert(joined.end(), piece.Data.begin(), piece.Data.end());
            at = piece.Where;
        }
        joined.insert(joined.end(), parts.Bytes.begin() + std::ptrdiff_t(at), parts.Bytes.end());
        EXPECT_EQ(joined, EncodeResultFrame(result, args, ahead));
        EXPECT_EQ(parts.Size(), joined.size());
    }
    EXPECT_EQ(EncodeResultParts(big, args).Pieces.size(), 2u); // the answer and the output, neither copied
}

TEST(WireFormat, MutatedFramesDecodeOrRaiseFrameErrorsOnly)
{
    std::vector<std::vector<Byte>> corpus;
    for (const Sample& s : Samples()) {
        corpus.push_back(EncodeFrame(TResultMessage{s.value, {{1, s.value}}}));
        corpus.push_back(EncodeFrame(TCallMessage{DISPATCH_METHOD, "Echo", {{s.value, true}, {s.value, false}}}));
    }
    corpus.push_back(EncodeFrame(TOpenMessage{"WiqIS01S.Class1", "{X}"}));
    corpus.push_back(EncodeFrame(TErrorMessage{"EOleException", "m", 5, "s"}));

    TFrameLimits limits;
    limits.MaxFrameSize = 1 << 20;
    limits.MaxElements = 1 << 16;
    XorShift random(COM_MUTATION_SEED);
    int accepted = 0, rejected = 0;
    for (int round = 0; round < COM_MUTATION_ROUNDS; ++round) {
        const std::vector<Byte> frame = Mutate(corpus[random.Below(corpus.size())], random);
        try {
            const TWireMessage message = DecodeFrame(frame, limits);
            const std::vector<Byte> again = EncodeFrame(message);
            EXPECT_EQ(EncodeFrame(DecodeFrame(again, TFrameLimits())), again) << "round " << round;
            std::vector<Byte> body(frame.begin() + FrameHeaderSize, frame.end());
            EXPECT_EQ(EncodeFrame(DecodeFrameBody(std::move(body), limits)), again) << "round " << round;
            ++accepted;
        } catch (const EFrameError&) {
            ++rejected;
        } catch (const std::exception& e) {
            FAIL() << "round " << round << " raised " << e.what();
        }
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(rejected, 0);
}

} // namespace
