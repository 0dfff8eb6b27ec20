// Dataset routines of the data modules: the row versions made positive before a save, the save itself, neutral
// values for the nulls of a new record, the texts behind the special field kinds (percent, time "HHMM", day,
// month, year-month "YYYYMM") and the shell's file-properties dialog.
#pragma once

#include "platform/data/DBClient.h"

#include <vector>

class TBrokers;

// The datasets nested in the dataset fields of a dataset (its detail levels).
std::vector<TDataSet*> DetailDataSets(const TDataSet* DataSet);

// Makes every negative FLAG positive: of the current record of a master (or of a dataset with Nested false)
// and of all records of the datasets nested below it. Always true.
bool NormalizeFlags(TDataSet* DataSet, bool Nested);
// Normalises the row versions, posts a pending edit and sends the change log as one delta. An exception is
// logged ("Class knlRadical-311") and raised again; refused records are left to reconciling. True when the
// server refused nothing.
bool ApplyDataSetUpdates(TBrokers* Brokers, TCustomClientDataSet* DataSet);
// Null string fields become empty, Null small-integer, integer and float fields 0, without their OnValidate.
void FillNullDefaults(TDataSet* DataSet);
void ShowFileProperties(const AnsiString& FileName);

// The field handlers of the special kinds.
void FormatPercentText(TField* Field, AnsiString& Text);        // 0.125 -> "12.50%"
void ParsePercentText(TField* Field, const AnsiString& Text);   // "12.50%" -> 0.125; unreadable -> 0
bool IsValidTimeText(TField* Field);                           // "HHMM" while editing
void ParseTimeText(TField* Field, const AnsiString& Text);      // "9:5" -> "0905"; "  :  " -> Null
void FormatTimeText(TField* Field, AnsiString& Text);           // "0905" -> "09:05"
void ParseDayText(TField* Field, const AnsiString& Text);       // "7" -> "07"; blank -> Null
void ParseMonthText(TField* Field, const AnsiString& Text);
// "110/7" in date mode 4 with "/" -> "202107"; empty when blank or unreadable.
void ParseYearMonthText(const AnsiString& Text, Integer DateMode, const AnsiString& Separator, AnsiString& Result);
