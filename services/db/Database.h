// The database layer's interface: connections and prepared statements, kept free of any one engine so that
// another engine can stand behind it. Texts travel as code-page bytes; statements use the framework's dialect.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "services/db/DbValue.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// A failure reported by the engine: its message, and its error code for those who tell failures apart.
class EDbError : public EDatabaseError {
public:
    EDbError(AnsiString message, Integer errorCode) : EDatabaseError(std::move(message)), ErrorCode(errorCode) {}

    Integer ErrorCode;
};

// A row was refused for a key another row has (its primary key or a unique index), on either engine.
inline bool IsDuplicateKeyError(Integer errorCode) { return errorCode == 1555 || errorCode == 2067; }

enum class DbFieldKind { Unknown, Integer, Float, Decimal, Text, FixedText, Blob, DateTime, Boolean };

// What a result column is: its name, its declared type and where it comes from.
struct DbColumn {
    AnsiString Name;
    AnsiString DeclaredType; // as declared: "VARCHAR(20)", "NUMERIC(10,2)"; empty for an expression
    AnsiString TypeName;     // the declared type's name, upper case: "VARCHAR"
    DbFieldKind Kind = DbFieldKind::Unknown;
    Integer Size = 0;        // declared length of text and binary types, in code-page bytes
    Integer Precision = 0;   // NUMERIC(p,s)
    Integer Scale = 0;
    AnsiString Database;     // origin of a plain column; empty for an expression
    AnsiString Table;
    AnsiString Origin;
    bool Required = false;   // NOT NULL
    bool Key = false;        // part of the primary key
};

// Fills TypeName, Kind, Size, Precision and Scale from column.DeclaredType.
void DescribeDeclaredType(DbColumn& column);

// How much a statement may do. Full: our own SQL. Read: outside text, one read-only statement. Write: one
// statement of an outside statement list (reads and row changes, no schema, pragma, attach or transaction control).
enum class DbAccess { Full, Read, Write };

// The limits for outside text. Empty lists permit every database (attached name or "main") and every table;
// the engine's own tables are never permitted.
struct DbConfinement {
    DbAccess Access = DbAccess::Full;
    std::vector<AnsiString> Databases;
    std::vector<AnsiString> Tables;
    // A read run as soon as it is prepared: an engine may check it together with its first run, which then
    // raises what Prepare would have (and nothing the run read comes back when the checks refuse it).
    bool CheckedWithRun = false;
};

enum class DbTxKind { Read, Write };

// A value of a statement's current row as the engine holds it: an integer, a float, or the bytes of a text (in the
// code page) or a blob.
struct DbRawValue {
    DbValueType Type = DbValueType::Null;
    Int64 Integer = 0;
    double Float = 0;
    std::string_view Bytes;
};

// A prepared statement. Parameters count from 1, columns from 0. Belongs to one thread at a time.
class DbStatement {
public:
    virtual ~DbStatement() = default;

    virtual const AnsiString& Sql() const = 0;
    virtual int ParamCount() const = 0;
    // 0 when the statement has no such parameter; the name may omit its ":", "@" or "$".
    virtual int ParamIndex(std::string_view name) const = 0;
    virtual void BindNull(int index) = 0;
    virtual void BindInt64(int index, Int64 value) = 0;
    virtual void BindFloat(int index, double value) = 0;
    virtual void BindText(int index, std::string_view text) = 0;
    virtual void BindBlob(int index, const DbBlob& bytes) = 0;
    virtual void ClearBindings() = 0;
    void Bind(int index, const DbValue& value);
    void Bind(std::string_view name, const DbValue& value);
    void BindAll(const std::vector<DbValue>& values);

    // True while a row is there; false at the end. Errors raise EDatabaseError and reset the statement.
    virtual bool Step() = 0;
    virtual void Reset() = 0;
    // The rows are wanted a few at a time with other statements run between (a provider's packets): an engine
    // that would read the whole result at the first step reads it from a server cursor instead, that many rows at
    // a time (-1: all that remain at once). Takes effect at the next step.
    virtual void SetFetchRows(int rows) = 0;
    // Runs to the end and resets; answers the rows changed.
    virtual Int64 Execute() = 0;
    // While the connection defers (DbConnection::BeginDeferring): queues the run with the values bound, to change
    // that many rows (-1: any number), and answers true. Else answers false and does nothing: run Execute.
    virtual bool ExecuteDeferred(Int64 rows)
    {
        (void)rows;
        return false;
    }
    virtual bool ReadOnly() const = 0;
    // The runs about to follow, one for each row master has read beyond its current one (at most `most`): the
    // first parameters bound from those columns of the row, the others as now. An engine whose runs are round
    // trips may send them with this one and answer each from what came back, while no other statement of the
    // connection ran meanwhile and its values are bound; others do nothing.
    virtual void RunAhead(const DbStatement& master, const std::vector<Integer>& columns, int most)
    {
        (void)master;
        (void)columns;
        (void)most;
    }

    virtual int ColumnCount() const = 0;
    virtual const DbColumn& Column(int index) const = 0;
    // -1 when absent; names match without regard to case.
    int ColumnIndex(std::string_view name) const;
    virtual DbValueType ValueType(int index) const = 0;
    virtual bool IsNull(int index) const = 0;
    virtual Int64 AsInt64(int index) const = 0;
    virtual double AsFloat(int index) const = 0;
    virtual AnsiString AsText(int index) const = 0;
    virtual DbBlob AsBlob(int index) const = 0;
    // The value at a column in one call, for reading every value of many rows; its bytes stay valid until the next
    // step or read of the column (or are kept in scratch).
    virtual DbRawValue RawValue(int index, std::string& scratch) const;
    DbValue Value(int index) const;
    std::vector<DbValue> Row() const;
};

// A connection to one database, with company databases attached under their names. One thread at a time.
class DbConnection {
public:
    virtual ~DbConnection() = default;

    // One statement, no tail. The framework's dialect is translated first; outside text is confined.
    virtual std::unique_ptr<DbStatement> Prepare(std::string_view sql, const DbConfinement& confinement = {}) = 0;
    // The tables (database, table) a statement of ours reads, views and sub-queries included, without running it.
    virtual std::vector<std::pair<AnsiString, AnsiString>> TablesRead(std::string_view sql) = 0;
    // What Prepare runs for a text, in the engine's own SQL (code-page bytes).
    virtual AnsiString TranslateSql(std::string_view sql) const = 0;
    // Our own schema scripts: several statements, run as written.
    virtual void ExecScript(std::string_view script) = 0;

    // "NAME..TABLE" reaches an attached company database by its name.
    virtual void Attach(const AnsiString& name, const AnsiString& file, bool create = false) = 0;
    virtual void Detach(const AnsiString& name) = 0;
    virtual bool IsAttached(std::string_view name) const = 0;
    // The database "$$TABLE" stands for.
    virtual const AnsiString& CompanyDatabase() const = 0;
    virtual void SetCompanyDatabase(const AnsiString& name) = 0;

    // Nested calls become savepoints.
    virtual void BeginTransaction(DbTxKind kind = DbTxKind::Write) = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;
    virtual int TransactionDepth() const = 0;
    // Row changes (DbStatement::ExecuteDeferred) and savepoints of transactions begun from now on may wait and go
    // to the server together, with the next statement that must be answered, where each round trip costs. The
    // outermost such transaction is committed only when all of them did as answered; else it is rolled back and
    // its commit fails. Answers whether the engine defers.
    virtual bool BeginDeferring() { return false; }
    // Sends what still waits; answers whether everything deferred did as answered. Where not, the work must be
    // rolled back (if it was not) and run again without deferring to learn its real outcome.
    virtual bool EndDeferring() { return true; }
    // A caller began deferring and has not ended it: work done meanwhile may defer its changes as well and leave
    // its outcome to that caller, which runs all of its work again where it did not go as answered.
    virtual bool Deferring() const { return false; }

    virtual Int64 LastInsertId() const = 0;
    virtual Int64 Changes() const = 0;
    virtual Cardinal CodePage() const = 0;

    // The schema: database is "main" or an attached name.
    virtual bool TableExists(std::string_view table, std::string_view database = "main") = 0;
    virtual std::vector<DbColumn> TableColumns(std::string_view table, std::string_view database = "main") = 0;

    // Conveniences over Prepare, for our own SQL.
    Int64 Execute(std::string_view sql, const std::vector<DbValue>& params = {});
    DbValue QueryValue(std::string_view sql, const std::vector<DbValue>& params = {});
};

// A transaction for one scope: rolled back unless committed. Inside another one it is a savepoint.
class DbTransaction {
public:
    explicit DbTransaction(DbConnection& connection, DbTxKind kind = DbTxKind::Write);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    void Commit();
    void Rollback();
    bool Active() const { return m_active; }

private:
    void CheckInnermost() const;

    DbConnection& m_connection;
    int m_depth;
    bool m_active = true;
};
