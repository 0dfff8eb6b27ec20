// Exceptions and the general run-time routines: strings, formatting, conversions.
#pragma once

#include "platform/rtl/System.h"

#include <exception>
#include <string>

// Base of every failure the system raises. Message is the text shown to the user.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString message = {}) : m_message(std::move(message)) {}

    const AnsiString& Message() const { return m_message; }
    void SetMessage(AnsiString message) { m_message = std::move(message); }
    virtual const char* ClassName() const { return "Exception"; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    AnsiString m_message;
};

// Declares an exception class deriving from Base whose ClassName is its own name.
#define YR_DECLARE_EXCEPTION(Name, Base)                                                                               \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        const char* ClassName() const override { return #Name; }                                                      \
    }

// The silent exception: the message loop shows every exception but this one.
YR_DECLARE_EXCEPTION(EAbort, Exception);
YR_DECLARE_EXCEPTION(EConvertError, Exception);
YR_DECLARE_EXCEPTION(EVariantError, Exception);
YR_DECLARE_EXCEPTION(EListError, Exception);
YR_DECLARE_EXCEPTION(EStringListError, Exception);
YR_DECLARE_EXCEPTION(EMathError, Exception);
YR_DECLARE_EXCEPTION(EZeroDivide, EMathError);
YR_DECLARE_EXCEPTION(EInvalidOp, EMathError);
YR_DECLARE_EXCEPTION(EOverflow, EMathError);
YR_DECLARE_EXCEPTION(EIntError, Exception);
YR_DECLARE_EXCEPTION(EDivByZero, EIntError);
YR_DECLARE_EXCEPTION(ERangeError, EIntError);
YR_DECLARE_EXCEPTION(EInvalidCast, Exception);
YR_DECLARE_EXCEPTION(EInvalidPointer, Exception);
YR_DECLARE_EXCEPTION(EAccessViolation, Exception);
YR_DECLARE_EXCEPTION(EOutOfMemory, Exception);
YR_DECLARE_EXCEPTION(EInvalidOperation, Exception);
YR_DECLARE_EXCEPTION(EStreamError, Exception);
YR_DECLARE_EXCEPTION(EFCreateError, EStreamError);
YR_DECLARE_EXCEPTION(EFOpenError, EStreamError);
YR_DECLARE_EXCEPTION(EReadError, EStreamError);
YR_DECLARE_EXCEPTION(EWriteError, EStreamError);
YR_DECLARE_EXCEPTION(EOleError, Exception);
YR_DECLARE_EXCEPTION(EDatabaseError, Exception);

// A failed file operation; ErrorCode is the system's error number.
class EInOutError : public Exception {
public:
    EInOutError(AnsiString message, Integer errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    const char* ClassName() const override { return "EInOutError"; }
    Integer ErrorCode = 0;
};

// A failed operating-system call.
class EOSError : public Exception {
public:
    EOSError(AnsiString message, Cardinal errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    const char* ClassName() const override { return "EOSError"; }
    Cardinal ErrorCode = 0;
};

// Locale values used by formatting and parsing; tests may change them through FormatSettings().
struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    AnsiString ShortDateFormat = "yyyy/M/d";
    AnsiString LongDateFormat = "yyyy'年'M'月'd'日'";
    AnsiString ShortTimeFormat = "H:mm";
    AnsiString LongTimeFormat = "H:mm:ss";
    AnsiString TimeAMString = "AM";
    AnsiString TimePMString = "PM";
    Byte CurrencyDecimals = 2;
    AnsiString CurrencyString = "￥";
    Byte CurrencyFormat = 0;
    Byte NegCurrFormat = 2;
    Word TwoDigitYearCenturyWindow = 50;
    AnsiString ShortMonthNames[12];
    AnsiString LongMonthNames[12];
    AnsiString ShortDayNames[7];
    AnsiString LongDayNames[7];
};

// The process's settings (one instance, as the class library keeps them).
TFormatSettings& FormatSettings();
// Restores the defaults above (Chinese locale of the original installation).
void ResetFormatSettings();

// Raises the silent exception.
[[noreturn]] void Abort();
