// How the provider sees its levels: the columns of each level's query, which of them it may write, and the values
// between the engine and packet records. Shared by the provider's reading half (Provider.cpp) and its writing
// half (ProviderApply.cpp); nothing else uses it.
#pragma once

#include "services/db/Provider.h"

#include <memory>
#include <vector>

struct TProviderColumn {
    AnsiString Name;    // the field's name in packets
    AnsiString Column;  // the table column it writes; empty when the level cannot write it
    TFieldType Type = ftUnknown;
    TDSKind Kind = TDSKind::None;
    Integer Size = 0;   // of texts, in code-page bytes
    Integer Slot = -1;
};

struct TLevelInfo {
    const TProviderLevel* Spec = nullptr;
    const TDSLayout* Layout = nullptr;
    AnsiString BaseSql;
    AnsiString OrderSql;
    std::vector<TProviderColumn> Columns;
    std::vector<Integer> Keys;
    Integer Version = -1;
    bool Writable = false;
    // A detail: its link columns, in the master's columns and its own, and its query with the link parameters
    // (then its fixed values' parameters).
    std::vector<Integer> MasterLinks;
    std::vector<Integer> DetailLinks;
    AnsiString DetailSql;
    std::vector<TLevelInfo> Details;
    std::unique_ptr<DbStatement> DetailStatement;
    std::unique_ptr<TDSRecordBuilder> Builder;

    bool IsLink(Integer column) const;
    // The column a fixed value names; EDatabaseError when the level cannot write it.
    Integer FixedColumn(const AnsiString& name) const;
};

// The table's own name, without the framework's "$$" or "DB.." prefixes.
AnsiString ProviderTableName(const AnsiString& table);
// The column of a field name (a "table." prefix dropped), by name without regard to case; -1 when none.
Integer FindProviderColumn(const std::vector<TProviderColumn>& columns, const AnsiString& name);
// The query with a further condition joined to its own WHERE (or as its WHERE).
AnsiString WithCondition(const AnsiString& base, const AnsiString& condition);
// "A = ? AND B = ?" for the fixed values of a level.
AnsiString FixedCondition(const TProviderLevel& spec);

// The layouts of a level and its details, from their queries. EDatabaseError for a level that cannot be set up.
std::unique_ptr<TDSLayout> DescribeLevel(DbConnection& db, const TProviderLevel& spec, TLevelInfo& level);
// The current row of a level's query as a record of its layout.
TDSRecord ReadLevelRecord(TLevelInfo& level, const DbStatement& statement);

// A value of a record: kind is that of the record's slot (a delta's slot may come from another column's kind).
DbValue ProviderValue(const TProviderColumn& column, const TDSRecord& record, Integer slot, TDSKind kind,
                      Cardinal codePage);
DbValue ProviderValue(const TProviderColumn& column, const TDSValue& value, TDSKind kind, Cardinal codePage);
// The same value bound straight to a statement's parameter.
void BindProviderValue(DbStatement& statement, int index, const TProviderColumn& column, const TDSRecord& record,
                       Integer slot, TDSKind kind, Cardinal codePage);
void BindProviderValue(DbStatement& statement, int index, const TProviderColumn& column, const TDSValue& value,
                       TDSKind kind, Cardinal codePage);

// Applies a delta's rows to the levels (ProviderApply.cpp).
Variant ApplyProviderDelta(DbConnection& db, TLevelInfo& root, TDeltaRows& delta, Integer maxErrors,
                           Integer& errorCount);
