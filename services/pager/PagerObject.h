// "VKTPagerC.Class1": the pager, the outside component a module hands a document's message to. It has no
// window here: every message it is given goes to the pager log, one line each,
//   [yyyy-mm-dd hh:nn:ss] ShowSendParvik user=<user> to=[<company>,<program>] message=<message>
// (values as DescribeVariant writes them), in "Pager_<yyyymmdd>.log" in the client folder's Log folder under
// the data root, UTF-8.
#pragma once

#include "platform/com/AutoObject.h"

extern const char* const PagerProgID; // "VKTPagerC.Class1"

class TPagerObject : public TAutoObject {
public:
    // Takes the message for the user; true once it is logged. The user is passed by reference, as the
    // module sends it, and left unchanged.
    bool ShowSendParvik(Variant& User, const Variant& Target, const Variant& Message, const Variant& Reserved);

    // The Windows name of today's pager log.
    static AnsiString LogFileName();

protected:
    const TDispatchTable& DispatchTable() const override;
};
