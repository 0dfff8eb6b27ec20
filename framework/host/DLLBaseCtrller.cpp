#include "framework/host/DLLBaseCtrller.h"

#include "platform/rtl/SysUtils.h"

TClassOf<TDLLBaseController> DLLControllerClass;

extern "C" TDLLBaseController* GetController()
{
    if (!DLLControllerClass)
        throw Exception("VKT DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    return DLLControllerClass.Create();
}
