#include "platform/rtl/Events.h"

#include "platform/rtl/SysUtils.h"

bool TMethodCode::operator==(const TMethodCode& other) const
{
    if (!Thunk || !other.Thunk)
        return !Thunk && !other.Thunk;
    if (!Class || !other.Class)
        return !Class && !other.Class && Callable == other.Callable;
    // Compare classes by type, not by address: a template's type_info may exist once per shared library.
    return *Class == *other.Class && Member == other.Member;
}

void RaiseMethodSignatureMismatch()
{
    throw EInvalidCast("Invalid property value: the method does not match the event's parameters");
}
