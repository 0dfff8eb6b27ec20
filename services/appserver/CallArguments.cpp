#include "services/appserver/CallArguments.h"

#include "platform/rtl/Windows.h"

AnsiString GbText(const Variant& value)
{
    if (value.Type() == varOleStr)
        return WideToMultiByte(936, value.AsWideString());
    if (value.IsArray())
        return {};
    return VarToStr(value);
}

Variant ArgElement(const Variant& array, Integer index)
{
    if (!array.IsArray() || VarArrayDimCount(array) != 1 || index < 0)
        return {};
    const Integer at = VarArrayLowBound(array) + index;
    return at <= VarArrayHighBound(array) ? array[at] : Variant();
}

bool ArgIsYes(const Variant& value)
{
    if (VarIsOrdinal(value) || VarIsFloat(value))
        return value.AsDouble() != 0;
    const AnsiString text = UpperCase(Trim(GbText(value)));
    return text == "Y" || text == "1" || text == "TRUE" || text == "YES";
}
