#include "services/host/HostDatabase.h"

#include "services/setup/DataRootLayout.h"

#include <limits>

THostDatabase::THostDatabase() = default;

THostDatabase::~THostDatabase() = default;

DbConnection& THostDatabase::System()
{
    if (!m_connection)
        m_connection = OpenSystemDatabase();
    return *m_connection;
}

// Only the databases the system database lists as a company's may be attached: a call names a database, not
// a file, and cannot reach a database file that merely lies in the data folder.
void THostDatabase::CheckCompanyDatabase(const AnsiString& CompanyDatabase)
{
    if (!IsValidDatabaseName(CompanyDatabase))
        throw EDatabaseError("\"" + CompanyDatabase + "\" is no company database name");
    const DbValue known =
        System().QueryValue("SELECT COUNT(*) FROM VKTMB WHERE UPPER(MB003) = UPPER(?)", {CompanyDatabase});
    if (known.AsInt64() == 0)
        throw EDatabaseError("\"" + CompanyDatabase + "\" is the database of no company");
}

DbConnection& THostDatabase::Use(const AnsiString& CompanyDatabase)
{
    DbConnection& db = System();
    if (!CompanyDatabase.empty() && !db.IsAttached(CompanyDatabase)) {
        CheckCompanyDatabase(CompanyDatabase);
        AttachCompanyDatabase(db, CompanyDatabase);
    }
    db.SetCompanyDatabase(CompanyDatabase);
    return db;
}

DbConfinement THostDatabase::Limits(const AnsiString& CompanyDatabase, DbAccess Access) const
{
    DbConfinement limits;
    limits.Access = Access;
    limits.Databases.push_back("main");
    if (!CompanyDatabase.empty())
        limits.Databases.push_back(CompanyDatabase);
    return limits;
}

void THostDatabase::Close() { m_connection.reset(); }

Variant DbValueToVariant(const DbValue& Value)
{
    switch (Value.Type()) {
    case DbValueType::Null: return Variant::Null();
    case DbValueType::Integer: {
        const Int64 number = Value.AsInt64();
        if (number >= std::numeric_limits<Integer>::min() && number <= std::numeric_limits<Integer>::max())
            return Variant(Integer(number));
        return Variant(static_cast<long long>(number));
    }
    case DbValueType::Float: return Variant(Value.AsFloat());
    case DbValueType::Text: return Variant(Value.AsText());
    case DbValueType::Blob: return Variant::FromBytes(Value.AsBlob());
    }
    return Variant::Null();
}

std::vector<Variant> VariantElements(const Variant& Value)
{
    if (Value.IsEmpty())
        return {};
    if (!Value.IsArray())
        return {Value};
    if (VarArrayDimCount(Value) != 1)
        throw EOleError("A list of values must be a one-dimensional array");
    std::vector<Variant> elements;
    for (Integer i = VarArrayLowBound(Value); i <= VarArrayHighBound(Value); ++i)
        elements.push_back(Value[i]);
    return elements;
}
