// The wire format of remote automation calls: length-prefixed frames, one message each.
//
// A frame is the body's length (32 bits) and the body: a message kind byte and the message's fields.
// Numbers are little-endian. A text is its length (32 bits) and its units: narrow texts as their ANSI bytes,
// wide texts as UTF-16 code units. A Variant is its type tag (16 bits) and its value; an array gives its
// dimension count (8 bits), each dimension's low bound and element count (32 bits each), then its elements in
// storage order (first index fastest): raw bytes for a byte array, else one tagged Variant each, of exactly the
// element type unless the array holds Variants. Automation objects do not travel: a call answering one fails.
//
// Decoding is bounded by TFrameLimits (frame size, nesting depth, elements per frame, memory per byte), so a hostile frame
// costs no more than the limits allow; anything malformed raises EFrameError and nothing else.
#pragma once

#include "platform/com/ComObj.h"

#include <cstddef>
#include <span>
#include <utility>
#include <variant>
#include <vector>

YR_DECLARE_EXCEPTION(EFrameError, Exception);

struct TFrameLimits {
    std::size_t MaxFrameSize = std::size_t(128) << 20; // bytes of one body
    Integer MaxDepth = 32;                             // arrays inside arrays
    std::size_t MaxElements = std::size_t(1) << 22;    // Variants of all arrays of one frame, bytes excluded
    // Decoded values take at most MaxExpansion times the body's bytes, plus ExpansionSlack for small frames.
    std::size_t MaxExpansion = 8;
    std::size_t ExpansionSlack = std::size_t(1) << 20;
};

constexpr std::size_t FrameHeaderSize = 4;
constexpr Cardinal WireProtocolMagic = 0x31415259; // "YRA1": wire format version 1

enum class TMessageKind : Byte { Open = 1, Opened = 2, Call = 3, Result = 4, Error = 5, Login = 6, Ticket = 7 };

// Client -> server, first: the class wanted, and the session ticket that says who calls (empty for none; a
// frame without it reads as empty). The server prefers ServerGUID when it is given.
struct TOpenMessage {
    AnsiString ServerName;
    AnsiString ServerGUID;
    AnsiString Ticket = {};
};
// Client -> server, first and only: a user's log-in; the server answers a TTicketMessage or an error, then
// closes the connection.
struct TLoginMessage {
    AnsiString User;
    AnsiString Password;
};
struct TTicketMessage {
    AnsiString Ticket;
};
// Server -> client: the object exists.
struct TOpenedMessage {};

struct TWireArg {
    Variant Value;
    bool ByRef = false;
};
struct TCallMessage {
    Word Flags = 0;
    AnsiString Name;
    std::vector<TWireArg> Args;
};
// A call's flag beside the DISPATCH_ ones: the client takes answers ahead. A server that does not know it
// ignores it.
constexpr Word CallTakesAnswersAhead = 0x8000;
// The answer and the final values of the arguments passed by reference (by their index); for a client that takes
// them, the object's answers ahead (IAutoDispatch::AnswersAhead), a section left out when there are none.
struct TResultMessage {
    Variant Result;
    std::vector<std::pair<Integer, Variant>> Outputs;
    std::vector<TAnswerAhead> Ahead = {};
};
// A failure: the automation error's class ("EOleSysError", "EOleException", ...), text and code.
struct TErrorMessage {
    AnsiString ClassName;
    AnsiString Message;
    Integer ErrorCode = 0;
    AnsiString Source;
};

using TWireMessage = std::variant<TOpenMessage, TOpenedMessage, TCallMessage, TResultMessage, TErrorMessage,
                                  TLoginMessage, TTicketMessage>;

// Whole frames, header included. An automation object among the values raises EOleError; a body too long
// for the header raises EFrameError.
std::vector<Byte> EncodeFrame(const TWireMessage& message);
std::vector<Byte> EncodeCallFrame(Word flags, std::string_view name, std::span<const OleArg> args);
// The answer with the current values of the by-reference arguments among args.
std::vector<Byte> EncodeResultFrame(const Variant& result, std::span<const OleArg> args,
                                    std::span<const TAnswerAhead> ahead = {});

// A whole frame in pieces: its own bytes, and the large byte arrays of its values left where they are (each at
// its place among the bytes), so that a large answer is sent without being copied. Holds those values.
struct TFrameParts {
    struct TPiece {
        std::size_t Where; // offset in Bytes before which the piece goes
        std::span<const Byte> Data;
    };
    std::vector<Byte> Bytes;
    std::vector<TPiece> Pieces; // in order of Where
    std::vector<Variant> Held;

    std::size_t Size() const;
};
TFrameParts EncodeResultParts(const Variant& result, std::span<const OleArg> args,
                              std::span<const TAnswerAhead> ahead = {});

// The body length a header announces; EFrameError for an empty body or one beyond the limit.
std::size_t DecodeFrameHeader(std::span<const Byte> header, const TFrameLimits& limits);
TWireMessage DecodeFrameBody(std::span<const Byte> body, const TFrameLimits& limits);
// The same, free to take the body apart: a byte array of most of its bytes keeps them without a copy. The body
// is left empty or as it was.
TWireMessage DecodeFrameBody(std::vector<Byte>&& body, const TFrameLimits& limits);
// A whole frame in one piece (header and exactly its body).
TWireMessage DecodeFrame(std::span<const Byte> frame, const TFrameLimits& limits);
