// The library's side of the host protocol: the main-form class reference the program sets when the library
// loads, the library's own file name, and the rules that turn the host's start mode and rights into the
// form's open mode and operation mask.
#pragma once

#include "platform/rtl/Objects.h"

class TfrmRadical;

// The module's main-form class; set by the library block.
extern TClassOf<TfrmRadical> frmRadicalClass;

// The full path of the module library itself (not of the program that loaded it), at most 260 characters.
AnsiString LibraryFileName();

// Operation-mask bits: bit 0 add, 1 edit, 2 query, 3 delete, 4 print, 5 confirm, 6 unconfirm, 7 void.
constexpr Word omAdd = 1 << 0;
constexpr Word omEdit = 1 << 1;
constexpr Word omQuery = 1 << 2;
constexpr Word omDelete = 1 << 3;
constexpr Word omPrint = 1 << 4;
constexpr Word omConfirm = 1 << 5;
constexpr Word omUnconfirm = 1 << 6;
constexpr Word omVoid = 1 << 7;
constexpr Word omInitial = 511;

// Clears the operation-mask bit of every clear bit 0..7 of the host's rights; set bits add nothing.
// The host's rights have delete at bit 1 and edit at bit 3.
Word ApplyHostRights(Word OperationMask, Integer Rights);
// The form's open mode for the host's start mode (0 for every mode without a meaning).
Byte HostModeToOpenMode(Integer Mode);
// Host modes 7, 8 and 10 hand the form values with the mode.
bool HostModeTakesValues(Integer Mode);
