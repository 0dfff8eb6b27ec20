// Dataset routines of the base level: deleting a record with its nested detail records, opening with a where
// and an order text sent to the provider, fetching record packets, finding an empty required field, and grid
// layouts (field order, widths, number formats) kept in per-user layout files.
#pragma once

#include "platform/data/DBClient.h"

// Deletes the current record with all its nested records; a nested dataset with WholeNested loses all its
// records. SuspendEvents keeps the delete and scroll handlers quiet meanwhile. Failures of Delete pass on.
bool DeleteAllRecords(TDataSet* DataSet, bool WholeNested, bool SuspendEvents);
// The request OpenWithCondition hands the provider: [condition as a wide text from GB, order]; "All" is none.
Variant ConditionRequest(const AnsiString& Condition, const AnsiString& Order);
// Closes, sends the condition and opens. A failure is written to the "knlBase-103" log and answered false,
// the dataset left closed; true when the dataset opened.
bool OpenWithCondition(TCustomClientDataSet* DataSet, const AnsiString& Condition, const AnsiString& Order);
// At the end of the fetched records fetches one more packet; elsewhere goes to the last record fetched.
void FetchNextOrLast(TCustomClientDataSet* DataSet);
// The next packet while browsing at the end, with controls and the source's state-change handler quiet.
void FetchNextPacketQuiet(TCustomClientDataSet* DataSet, TDataSource* DataSource);
// Spec: "cdsMain:MK001,MK002;cdsBody1:ML002". The first listed, editable, visible data field of this dataset
// whose text is blank.
bool FindEmptyRequiredField(TDataSet* DataSet, const AnsiString& Spec, TField*& Field);

// Grid layouts: one ini section per dataset (with "_<Index>" for body datasets when Index >= 0), one line
// "FIELD=index;width[;display format]" per field.
void LoadGridLayoutFile(const AnsiString& FileName, TDataSet* DataSet, Integer Index);
void SaveGridLayoutFile(const AnsiString& FileName, TDataSet* DataSet, Integer Index);
// The grid view folder of the client settings ("GridViewDataPath"), with a trailing backslash.
AnsiString GridViewFolder();
// FileBase + ".ugs" in the user's folder under the grid view folder, else the shared one in the folder itself.
void LoadGridLayout(const AnsiString& UserID, const AnsiString& FileBase, TDataSet* DataSet, Integer Index);
// Always into the user's folder, created when missing.
void SaveGridLayout(const AnsiString& UserID, const AnsiString& FileBase, TDataSet* DataSet, Integer Index);
