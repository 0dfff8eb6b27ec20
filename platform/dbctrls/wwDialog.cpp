// The grid library's dialog component base.
#include "platform/dbctrls/wwDialog.h"

#include "platform/rtl/TypInfo.h"

PUBLISHED(TwwCustomDialog, TComponent)
{
}
