#include "services/host/VariantText.h"

namespace {

// Line breaks and quotes inside a text would break the one-line form.
AnsiString QuoteText(const AnsiString& text)
{
    AnsiString quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '\r')
            quoted += "\\r";
        else if (c == '\n')
            quoted += "\\n";
        else
            quoted += c;
    }
    return quoted + "\"";
}

AnsiString DescribeArray(const Variant& value)
{
    if (VarArrayDimCount(value) != 1)
        return "Array(" + IntToStr(VarArrayDimCount(value)) + " dimensions)";
    if ((VarType(value) & varTypeMask) == varByte)
        return "Bytes(" + IntToStr(VarArrayHighBound(value) - VarArrayLowBound(value) + 1) + ")";
    AnsiString text = "[";
    for (Integer i = VarArrayLowBound(value); i <= VarArrayHighBound(value); ++i) {
        if (i > VarArrayLowBound(value))
            text += ",";
        text += DescribeVariant(value[i]);
    }
    return text + "]";
}

} // namespace

AnsiString DescribeVariant(const Variant& Value)
{
    if (Value.IsEmpty())
        return "Unassigned";
    if (Value.IsNull())
        return "Null";
    if (Value.IsArray())
        return DescribeArray(Value);
    if (VarType(Value) == varDispatch)
        return "Object";
    if (VarType(Value) == varBoolean)
        return Value.AsBoolean() ? "True" : "False";
    if (VarIsStr(Value))
        return QuoteText(Value.AsString());
    return Value.AsString();
}
