// Free helpers used throughout the system: tokens, replacing, padding, the system's date texts by date kind,
// "YYYYMMDD" texts, time spans, float rounding and comparison, small Variant helpers, code-page conversion of
// texts and Variant arrays, and the Chinese captions of message-dialog buttons.
// None of them raises: bad input gives a neutral result (empty text, "0", 0, false or the input unchanged).
#pragma once

#include "platform/rtl/System.h"
#include "platform/rtl/Variants.h"

#include <initializer_list>

// Tokens and replacing. Separator searches are case-sensitive and never split a double-byte character;
// an empty separator or Old text is never found.
AnsiString GetToken(const AnsiString& S, const AnsiString& Sep, Integer N);
Integer GetTokenCount(const AnsiString& S, const AnsiString& Sep);
AnsiString FetchToken(AnsiString& S, const AnsiString& Sep);
AnsiString ReplaceAllStr(const AnsiString& S, const AnsiString& Old, const AnsiString& New, Boolean DoTrim);

// Options: {width} or {width, fill character code}; the fill defaults to a blank.
AnsiString PadLeft(const AnsiString& S, std::initializer_list<Integer> Options);
AnsiString PadRight(const AnsiString& S, std::initializer_list<Integer> Options);
AnsiString IntToZeroStr(Integer Width, Int64 Value);

// Date kinds: 1 Y-M-D, 2 M-D-Y, 3 D-M-Y, 4 and 5 Republic-of-China years (two and three digits at least).
AnsiString FormatDateByKind(Integer Kind, const AnsiString& Sep, TDateTime Date);
AnsiString FormatDateTimeByKind(Integer Kind, const AnsiString& Sep, TDateTime DateTime);
TDateTime StrToDateByKind(const AnsiString& Text, Integer Kind, const AnsiString& Sep);
AnsiString DateStrToYYYYMMDD(const AnsiString& Text, Integer Kind, const AnsiString& Sep);
TDateTime YYYYMMDDToDate(const AnsiString& Text);
Boolean IsValidYYYYMMDD(const AnsiString& Text);
TDateTime StrToDateTimeStamp(const AnsiString& Text);

// Time spans as "hhhh:mm:ss" text.
AnsiString SecondsToTimeSpanStr(Int64 Seconds);
// [total seconds, its time-span text]; Sign 1 adds B to A, -1 subtracts it.
Variant AddTimeSpanStr(const AnsiString& A, const AnsiString& B, Integer Sign);

Extended RoundFloat(Integer Decimals, Extended X);
Integer CompareFloat(Extended X, Extended Y);
Variant VarIIF(Boolean Cond, const Variant& A, const Variant& B);
Boolean VarIsEmptyOrNull(const Variant& V);
Boolean IsLocalHost(const AnsiString& Host);

// Code pages: an unknown code page falls back to the system one.
AnsiString WideToAnsiCP(const WideString& W, Cardinal CodePage);
WideString AnsiToWideCP(const AnsiString& S, Cardinal CodePage);
Variant VariantToAnsiCP(const Variant& V, Cardinal CodePage);
Variant VariantToWideCP(const Variant& V, Cardinal CodePage);

AnsiString LocalizeButtonCaption(const AnsiString& Name);
