// Dataset scans of the master-detail level, run on a second cursor so that the visible detail cursor stays
// where the user left it: the next line sequence number, the duplicate-key test and cloning a cursor.
#pragma once

#include "platform/data/DBClient.h"

// No := the largest integer value of FieldName over DataSet's rows (texts that are no integer count as 0)
// plus one, with leading zeros to the field's width (a text field's size). Empty when DataSet has no such
// field. The dataset is left at its end. A number wider than the field raises EDatabaseError instead of
// being cut into a number that exists already.
void GetNextSeqNo(TDataSet* DataSet, const AnsiString& FieldName, AnsiString& No);

// True when another row of Clone carries the key of the record being edited in Field's dataset. KeyFields
// names the key fields joined by "+" (empty: Field alone); the edited record itself (same RecNo) does not
// count. Clone is left on the duplicate, or at its end.
bool IsDuplicateKey(TDataSet* Clone, TField* Field, const AnsiString& KeyFields);

// Clone takes a clone of Source's cursor (reset and keep-settings off); false, never raising, on failure.
bool TryCloneCursor(TCustomClientDataSet* Source, TCustomClientDataSet* Clone);
