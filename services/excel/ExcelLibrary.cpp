// The library libexcelapp.so: the entry the class registry names for "Excel.Application". Only the entry is
// exported.
#include "platform/com/ComServ.h"
#include "services/excel/ExcelApplication.h"

extern "C" __attribute__((visibility("default"))) IDispatch* DllGetAutoObject(const char* progID)
{
    if (!progID || !SameText(progID, ExcelProgID))
        return nullptr;
    return AddRefForCaller(NewExcelApplication());
}
