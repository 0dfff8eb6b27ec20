// The library block of the module YRUK27C: once the units' initializations have run, it names the program's
// main form, which the host's controller creates.
#include "framework/forms/RadicalCF.h"
#include "framework/host/DLLFunc.h"

namespace {

const bool g_mainFormClassSet = (frmRadicalClass = TfrmRadical::StaticClass(), true);

} // namespace
