// The library block of the module YRUK27C: once the units' initializations have run, it names the program's
// main form, which the host's controller creates.
#include "framework/host/DLLFunc.h"
#include "program/Yruk27CF.h"

namespace {

const bool g_mainFormClassSet = (frmRadicalClass = TfrmYruk27::StaticClass(), true);

} // namespace
