// Document numbers: the date text given, then a running number of digits, the next after the highest one
// already kept for the same values of the other key fields. The running number takes four digits, or what the
// numbered column leaves beside the date text when that is less.
#pragma once

#include "services/db/Database.h"

#include <vector>

// Table (in the company database "$$" stands for) and its comma-separated KeyFields, the numbered one last;
// Values: the other key fields' values in order (further values are passed over). Answers an empty text when
// every number of the date is used. EOleError for a table or field the company database lacks, too few
// values, or a date text of other than letters and digits.
AnsiString NextDocumentNumber(DbConnection& Db, const AnsiString& Table, const AnsiString& KeyFields,
                              const std::vector<AnsiString>& Values, const AnsiString& DateText);
