#include "framework/host/DLLFunc.h"

#include "framework/forms/RadicalCF.h"
#include "platform/rtl/Environment.h"

TClassOf<TfrmRadical> frmRadicalClass;

namespace {

constexpr std::size_t kMaxPath = 260;

// Operation-mask bit cleared by each clear rights bit 0..7.
constexpr Word kMaskOfRight[8] = {omAdd, omDelete, omQuery, omEdit, omPrint, omConfirm, omUnconfirm, omVoid};

} // namespace

AnsiString LibraryFileName()
{
    // Any address inside this library names its file.
    AnsiString name = GetModuleFileNameOf(reinterpret_cast<const void*>(&LibraryFileName));
    if (name.size() > kMaxPath)
        name.resize(kMaxPath);
    return name;
}

Word ApplyHostRights(Word OperationMask, Integer Rights)
{
    for (Integer bit = 0; bit < 8; ++bit) {
        if ((Rights & (1 << bit)) == 0)
            OperationMask &= static_cast<Word>(~kMaskOfRight[bit]);
    }
    return OperationMask;
}

Byte HostModeToOpenMode(Integer Mode)
{
    switch (static_cast<Cardinal>(Mode)) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 5;
    case 7: return 7;
    case 8: return 8;
    case 10: return 9;
    case 12: return 10;
    case 13: return 11;
    default: return 0;
    }
}

bool HostModeTakesValues(Integer Mode)
{
    return Mode == 7 || Mode == 8 || Mode == 10;
}
