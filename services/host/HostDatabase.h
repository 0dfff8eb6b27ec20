// The host's way into the data root's databases: the system database, with the company database a call names
// attached beside it and standing for "$$TABLE". One connection serves all of the host's service objects; like
// them it is used from one thread at a time.
#pragma once

#include "platform/rtl/Variants.h"
#include "services/db/Database.h"

#include <memory>
#include <vector>

class THostDatabase {
public:
    THostDatabase();
    ~THostDatabase();
    THostDatabase(const THostDatabase&) = delete;
    THostDatabase& operator=(const THostDatabase&) = delete;

    // The system database of the current data root, opened on first use (EDbError when it is missing).
    DbConnection& System();
    // The system database with CompanyDatabase attached and standing for "$$"; an empty name leaves "$$TABLE"
    // plain. A name that is not a company database of the system database raises EDatabaseError.
    DbConnection& Use(const AnsiString& CompanyDatabase);
    // Where outside text may read or write: the system database and that company database only.
    DbConfinement Limits(const AnsiString& CompanyDatabase, DbAccess Access) const;
    // Drops the connection; the next call opens it again (another data root, a test's clean-up).
    void Close();

private:
    void CheckCompanyDatabase(const AnsiString& CompanyDatabase);

    std::unique_ptr<DbConnection> m_connection;
};

// A column value as automation carries it: Null, an Integer (Int64 when it does not fit), a Double, a text or
// a byte array.
Variant DbValueToVariant(const DbValue& Value);
// The elements of a one-dimensional array, or a lone value as one element; none for Unassigned.
std::vector<Variant> VariantElements(const Variant& Value);
