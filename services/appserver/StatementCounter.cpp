/*
 * Wraps a database connection so that a watcher is called with a running number after each
 * statement that is not read-only. The connection hands out wrapped statements that share one
 * counter with it; apart from the counting, calls are passed on to the inner objects. The count
 * returns to zero when an outermost transaction begins, so the first change in it is number 1.
 * Scripts run through ExecScript go straight to the inner connection and are not counted.
 */
#include "services/appserver/StatementCounter.h"

namespace {

// Held through shared_ptr by the connection and its statements, so it lives as long as the last of
// them. It has no lock, so statements of one connection must not run on two threads at once.
struct TCount {
    Int64 Statements = 0;
    TStatementWatcher Watcher;

    // Called after the inner statement has run, on the same thread, so an exception from the
    // watcher reaches the caller of Step or Execute. INSERT, SELECT, UPDATE gives the numbers 1
    // and 2: the SELECT uses none.
    void Ran(bool readOnly)
    {
        if (readOnly)
            return;
        ++Statements;
        if (Watcher)
            Watcher(Statements);
    }
};

class TCountedStatement final : public DbStatement {
public:
    TCountedStatement(std::unique_ptr<DbStatement> inner, std::shared_ptr<TCount> count)
        : m_inner(std::move(inner)), m_count(std::move(count)) {}

    const AnsiString& Sql() const override { return m_inner->Sql(); }
    int ParamCount() const override { return m_inner->ParamCount(); }
    int ParamIndex(std::string_view name) const override { return m_inner->ParamIndex(name); }
    void BindNull(int index) override { m_inner->BindNull(index); }
    void BindInt64(int index, Int64 value) override { m_inner->BindInt64(index, value); }
    void BindFloat(int index, double value) override { m_inner->BindFloat(index, value); }
    void BindText(int index, std::string_view text) override { m_inner->BindText(index, text); }
    void BindBlob(int index, const DbBlob& bytes) override { m_inner->BindBlob(index, bytes); }
    void ClearBindings() override { m_inner->ClearBindings(); }

    // Counts a run at its first step only. A changing statement that returns three rows is stepped
    // four times: the first call counts, the next two find m_stepping true, and the fourth returns
    // false and clears it. A further Step would then count as a new run. If the inner step raises,
    // neither the flag nor the count changes.
    bool Step() override
    {
        const bool first = !m_stepping;
        const bool row = m_inner->Step();
        m_stepping = row;
        if (first)
            m_count->Ran(m_inner->ReadOnly());
        return row;
    }
    void Reset() override
    {
        // Makes the next Step count as a new run even when rows of the last one were left unread.
        m_stepping = false;
        m_inner->Reset();
    }
    // One call is one count, whatever number of rows changed, even zero. A call that raises is not
    // counted.
    Int64 Execute() override
    {
        const Int64 changed = m_inner->Execute();
        m_stepping = false;
        m_count->Ran(m_inner->ReadOnly());
        return changed;
    }
    void SetFetchRows(int rows) override { m_inner->SetFetchRows(rows); }
    bool ReadOnly() const override { return m_inner->ReadOnly(); }

    int ColumnCount() const override { return m_inner->ColumnCount(); }
    const DbColumn& Column(int index) const override { return m_inner->Column(index); }
    DbValueType ValueType(int index) const override { return m_inner->ValueType(index); }
    bool IsNull(int index) const override { return m_inner->IsNull(index); }
    Int64 AsInt64(int index) const override { return m_inner->AsInt64(index); }
    double AsFloat(int index) const override { return m_inner->AsFloat(index); }
    AnsiString AsText(int index) const override { return m_inner->AsText(index); }
    DbBlob AsBlob(int index) const override { return m_inner->AsBlob(index); }

private:
    std::unique_ptr<DbStatement> m_inner;
    std::shared_ptr<TCount> m_count;
    // True while the last Step returned a row, which means the current run has already been
    // counted.
    bool m_stepping = false;
};

class TCountedConnection final : public DbConnection {
public:
    TCountedConnection(std::unique_ptr<DbConnection> inner, TStatementWatcher watcher)
        : m_inner(std::move(inner)), m_count(std::make_shared<TCount>())
    {
        // Set before any statement can be prepared, so no change is counted without reaching the
        // watcher.
        m_count->Watcher = std::move(watcher);
    }

    std::unique_ptr<DbStatement> Prepare(std::string_view sql, const DbConfinement& confinement) override
    {
        // The statements get the same counter, so the numbers follow the order in which they run,
        // not the order in which they were prepared.
        return std::make_unique<TCountedStatement>(m_inner->Prepare(sql, confinement), m_count);
    }
    std::vector<std::pair<AnsiString, AnsiString>> TablesRead(std::string_view sql) override
    {
        return m_inner->TablesRead(sql);
    }
    AnsiString TranslateSql(std::string_view sql) const override { return m_inner->TranslateSql(sql); }
    void ExecScript(std::string_view script) override { m_inner->ExecScript(script); }

    void Attach(const AnsiString& name, const AnsiString& file, bool create) override
    {
        m_inner->Attach(name, file, create);
    }
    void Detach(const AnsiString& name) override { m_inner->Detach(name); }
    bool IsAttached(std::string_view name) const override { return m_inner->IsAttached(name); }
    const AnsiString& CompanyDatabase() const override { return m_inner->CompanyDatabase(); }
    void SetCompanyDatabase(const AnsiString& name) override { m_inner->SetCompanyDatabase(name); }

    void BeginTransaction(DbTxKind kind) override
    {
        // The depth must be asked before the inner call raises it. A nested begin keeps the count:
        // after two changes and a nested begin, the next change is number 3.
        if (m_inner->TransactionDepth() == 0)
            m_count->Statements = 0;
        m_inner->BeginTransaction(kind);
    }
    // Commit and rollback leave the count as it is; changes made outside a transaction go on from
    // the last number until an outermost begin.
    void CommitTransaction() override { m_inner->CommitTransaction(); }
    void RollbackTransaction() override { m_inner->RollbackTransaction(); }
    int TransactionDepth() const override { return m_inner->TransactionDepth(); }

    Int64 LastInsertId() const override { return m_inner->LastInsertId(); }
    Int64 Changes() const override { return m_inner->Changes(); }
    Cardinal CodePage() const override { return m_inner->CodePage(); }

    bool TableExists(std::string_view table, std::string_view database) override
    {
        return m_inner->TableExists(table, database);
    }
    std::vector<DbColumn> TableColumns(std::string_view table, std::string_view database) override
    {
        return m_inner->TableColumns(table, database);
    }

private:
    std::unique_ptr<DbConnection> m_inner;
    std::shared_ptr<TCount> m_count;
};

} // namespace

// Takes over the connection, and the caller must use the returned one from then on. An empty
// watcher is accepted: statements are still counted, but nothing is called.
std::unique_ptr<DbConnection> WatchStatements(std::unique_ptr<DbConnection> connection, TStatementWatcher watcher)
{
    return std::make_unique<TCountedConnection>(std::move(connection), std::move(watcher));
}
