// String helpers of the class library's StrUtils unit. "Ansi" routines count a double-byte character as one.
#pragma once

#include "platform/rtl/System.h"

#include <initializer_list>
#include <vector>

// Byte counts, clamped to the text.
AnsiString LeftStr(const AnsiString& text, Integer count);
AnsiString RightStr(const AnsiString& text, Integer count);
AnsiString MidStr(const AnsiString& text, Integer start, Integer count);
// Character counts: a lead byte and its trail are one character and are never split.
AnsiString AnsiLeftStr(const AnsiString& text, Integer count);
AnsiString AnsiRightStr(const AnsiString& text, Integer count);
AnsiString AnsiMidStr(const AnsiString& text, Integer start, Integer count);

AnsiString DupeString(const AnsiString& text, Integer count);
AnsiString ReverseString(const AnsiString& text);
// Keeps each double-byte character's bytes in order.
AnsiString AnsiReverseString(const AnsiString& text);
// Replaces length bytes at start (1-based) with subText.
AnsiString StuffString(const AnsiString& text, Integer start, Integer length, const AnsiString& subText);

// Every occurrence; an empty fromText replaces nothing.
AnsiString AnsiReplaceStr(const AnsiString& text, const AnsiString& fromText, const AnsiString& toText);
AnsiString AnsiReplaceText(const AnsiString& text, const AnsiString& fromText, const AnsiString& toText);

// An empty subText starts and ends every text; it is contained in none.
bool AnsiStartsStr(const AnsiString& subText, const AnsiString& text);
bool AnsiEndsStr(const AnsiString& subText, const AnsiString& text);
bool AnsiStartsText(const AnsiString& subText, const AnsiString& text);
bool AnsiEndsText(const AnsiString& subText, const AnsiString& text);
bool AnsiContainsStr(const AnsiString& text, const AnsiString& subText);
bool AnsiContainsText(const AnsiString& text, const AnsiString& subText);

// Index of text among values (0-based), or -1.
Integer AnsiIndexStr(const AnsiString& text, std::initializer_list<AnsiString> values);
Integer AnsiIndexText(const AnsiString& text, std::initializer_list<AnsiString> values);
bool AnsiMatchStr(const AnsiString& text, std::initializer_list<AnsiString> values);
bool AnsiMatchText(const AnsiString& text, std::initializer_list<AnsiString> values);

// Pos from offset (1-based) on; 0 when not found, offset is outside the text or substr is empty.
Integer PosEx(const AnsiString& substr, const AnsiString& s, Integer offset = 1);

AnsiString IfThen(bool condition, const AnsiString& ifTrue, const AnsiString& ifFalse = "");

// The items between separators, each trimmed: "a; b;" gives "a", "b" and "" (an empty text gives one empty item).
std::vector<AnsiString> SplitTrimmed(const AnsiString& text, char separator);
