/*
 * Registers GetMessageTold under the name GetMessage on top of the base class's table, so callers
 * by name get the usual text while the scripted user, if attached, hears of it.
 */
#include "services/host/ScriptHostObject.h"

AnsiString TScriptHostObject::GetMessageTold(const Variant& Kind, const Variant& Code)
{
    const AnsiString text = GetMessage(Kind, Code);
    if (m_user)
        m_user->MessageGiven(UpperCase(Trim(VarToStr(Kind))), Trim(VarToStr(Code)), text);
    return text;
}

const TDispatchTable& TScriptHostObject::DispatchTable() const
{
    static const TDispatchTable table = TDispatchTableOf<TScriptHostObject>(&THostObject::DispatchTable())
                                            .Method("GetMessage", &TScriptHostObject::GetMessageTold);
    return table;
}
