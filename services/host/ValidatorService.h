// The host's validator object ("Com_Validator"): canned look-ups by table and query code, and document
// numbers.
//
// CheckValue(table, code, database, values, var result) answers whether the look-up finds a row, result being
// that row's values (Unassigned when none); QueryData answers whether the look-up ran, result being all rows,
// an empty array when none. Values are the look-up's keys in order, compared as texts; more values than the
// look-up needs are passed over. An unknown table and code, too few values or a database failure raise.
// QueryMaxSeq(table, key fields, values, date, program, database, var number) issues the next number
// (DocumentNumbers.h).
#pragma once

#include "platform/com/AutoObject.h"
#include "services/host/HostServices.h"

#include <memory>
#include <span>
#include <vector>

// One canned look-up. Its statement takes Keys parameters and reads the system database, or the company
// database through "$$".
struct TLookup {
    const char* Table;
    const char* Code;
    Integer Keys;
    const char* Sql;
};

std::span<const TLookup> ValidatorLookups();
const TLookup* FindLookup(const AnsiString& Table, const AnsiString& Code);

class TValidatorService : public TAutoObject {
public:
    explicit TValidatorService(std::shared_ptr<THostServices> Services);

    // Kept as the module sets it; no look-up here depends on it.
    Variant BaseLimited() const { return m_baseLimited; }
    void SetBaseLimited(const Variant& Value) { m_baseLimited = Value; }

    bool CheckValue(const Variant& Table, const Variant& Code, Variant& Database, Variant& Values, Variant& Result);
    bool QueryData(const Variant& Table, const Variant& Code, Variant& Database, Variant& Values, Variant& Result);
    bool QueryMaxSeq(Variant& Table, Variant& KeyFields, Variant& Values, Variant& DateText, Variant& ProgramID,
                     Variant& Database, Variant& Number);

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    std::vector<Variant> Lookup(const Variant& Table, const Variant& Code, const Variant& Database,
                                const Variant& Values, bool FirstOnly);

    std::shared_ptr<THostServices> m_services;
    Variant m_baseLimited;
};
