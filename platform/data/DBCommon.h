// Types shared by the dataset classes and the in-memory data engine beneath the client datasets.
#pragma once

#include "platform/rtl/System.h"

#include <string>
#include <string_view>


// Field data types, in the class library's ordinal order (data packets store the ordinal).
enum TFieldType : Byte {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, ftTime,
    ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
    ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference, ftDataSet,
    ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd
};

// The state of a row in the change log.
enum TUpdateStatus : Byte { usUnmodified, usModified, usInserted, usDeleted };

using TUpdateStatusSet = TSet<TUpdateStatus>;

// How the engine keeps a field's value.
enum class TDSKind : Byte {
    None,     // no value of its own (object fields, unknown types)
    Integer,  // 64-bit integer: small, integer, word, auto-increment, large integer, Boolean
    Float,    // double: float, currency, date, time, date-time
    Bcd,      // 64-bit integer of ten-thousandths (exact decimals)
    Text,     // bytes in the ANSI code page: strings, fixed strings, memos
    Wide,     // UTF-16 code units, stored as bytes
    Bytes,    // raw bytes: binary fields and blobs
    Variant,  // a serialised simple Variant
    Nested    // a nested dataset: detail rows hang below the row, nothing in the record
};

TDSKind KindOfFieldType(TFieldType type);

// Field and index names compare without regard to the case of single-byte letters (a double-byte character's
// bytes compare as they stand).
bool SameFieldName(std::string_view a, std::string_view b);
// The name as SameFieldName compares it (single-byte letters in upper case): two names are the same field name
// exactly when their keys are equal. Empty for a name ending in half a double-byte character, which is the same
// as no name.
std::string FieldNameKey(std::string_view name);
// True for types whose values are held as a length-prefixed byte string in the record.
bool IsVariableKind(TDSKind kind);
