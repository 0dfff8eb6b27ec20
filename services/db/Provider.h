// The provider behind a client dataset: it serves the rows of its query as data packets, with each level's detail
// rows nested under their header, and applies a client's delta to the tables.
//
// Reading: the client's condition request (a where and an order text) is confined to one read-only SELECT. An open
// in packets keeps its query between calls and steps it only as far as each packet asks, so a packet costs the same
// at any table size and the packets that follow see the rows as they were at the open. The engine keeps that view
// in a read transaction (a reader that does not block writers); before its connection writes, ReleaseCursor lets
// go of it, and the next packet runs the query again and goes on after the last row sent (found by its key). The
// detail rows are read for each packet's headers.
//
// Writing: one transaction for the delta, and a savepoint for each document (a top row with its detail rows), so a
// document is written whole or not at all. Updates and deletes find their row by its key and, where the level has
// one, its row version as it was read, so a row another user changed since is refused instead of overwritten.
// Refused rows are answered as errors; with MaxErrors 0 the first one rolls the whole delta back, with n the
// (n+1)-th does, with -1 none does.
//
// Texts travel in the connection's code page (GB) and are checked against the columns' sizes in its bytes.
#pragma once

#include "platform/data/DSPacket.h"
#include "services/db/Database.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct TProviderDetail;

// One level of rows: its table, key and query.
struct TProviderLevel {
    AnsiString Table;                  // where the level's changes go; the framework's "$$TABLE" may be used
    std::vector<AnsiString> KeyFields; // the columns that find one row
    AnsiString Select;                 // the level's query, without ORDER BY; empty: every column of Table
    AnsiString Order;                  // its order; empty: the key fields
    AnsiString VersionField = "FLAG";  // compared as read in updates and deletes; ignored when the query lacks it
    // Columns held to given values (one user's rows, say): reads see only rows holding them, inserts write them,
    // updates and deletes reach only rows holding them and cannot change them.
    std::vector<std::pair<AnsiString, DbValue>> FixedValues;
    std::vector<TProviderDetail> Details;
    // Runs inside the apply's transaction once a row of this level is deleted, with the row's key values in the
    // order of KeyFields, to remove what belongs to the row with it; raising refuses the row as a failed write.
    std::function<void(const std::vector<DbValue>&)> OnRowDeleted;
};

// A detail level, nested under each row of its master in a dataset field.
struct TProviderDetail {
    AnsiString FieldName;                 // the master's dataset field ("qryBody")
    std::vector<AnsiString> MasterFields; // the master's fields, matched in order with
    std::vector<AnsiString> DetailFields; // the detail's fields that hold them
    TProviderLevel Level;
};

// A header table with one detail table, as the programs' server settings describe it: tables, comma-separated
// key lists (the detail's leading keys hold the header's keys) and selects (empty for every column).
TProviderLevel MasterDetailLevel(const AnsiString& masterTable, const AnsiString& masterKeys,
                                 const AnsiString& masterSelect, const AnsiString& detailField,
                                 const AnsiString& detailTable, const AnsiString& detailKeys,
                                 const AnsiString& detailSelect);

// Codes of the provider's own refusals; the engine's failures carry the engine's codes.
constexpr Integer peFailed = 1000;        // a failure without a code of its own
constexpr Integer peRecordChanged = 1001; // no row has the key and version read: changed or deleted since
constexpr Integer peValueTooLong = 1002;  // a text exceeds its column's size
constexpr Integer peDetailsRemain = 1003; // a deleted header still has detail rows the client did not know
constexpr Integer peNotUnique = 1004;     // the key found more than one row
constexpr Integer peReadOnly = 1005;      // the level's query names no column of its table

class TDbProvider {
public:
    // The connection must outlive the provider.
    TDbProvider(DbConnection& db, TProviderLevel level);
    ~TDbProvider();
    TDbProvider(const TDbProvider&) = delete;
    TDbProvider& operator=(const TDbProvider&) = delete;

    // The next rows as a packet: count -1 all that remain, 0 none (the layout alone), n at most n top rows.
    // grReset, or the first call, opens the query again with the condition last requested.
    Variant GetRecords(Integer count, Integer options, Integer& recsOut);
    // Applies a delta packet; answers the result for the client's reconciling (DSPacket.h) and the error count.
    // A packet that is not a sound delta of this provider's fields raises EDatabaseError, changing nothing.
    Variant ApplyUpdates(const Variant& delta, Integer maxErrors, Integer& errorCount);
    // The same for a delta packet already read (PacketToStore), for a server that looked at it first.
    Variant ApplyDelta(const TDSStore& delta, Integer maxErrors, Integer& errorCount);
    // The same for a delta's rows read for applying.
    Variant ApplyRows(TDeltaRows& delta, Integer maxErrors, Integer& errorCount);
    // OnDataRequest when assigned; otherwise a condition request: an array [where, order] (either may be left
    // out; a wide text is read in the connection's code page) kept for the next open and answered Unassigned.
    // A where or order that is not one expression or one list of sort keys is refused (EDatabaseError) and the
    // condition kept before stays.
    Variant DataRequest(const Variant& data);

    void SetCondition(const AnsiString& where, const AnsiString& order);
    const AnsiString& Where() const;
    const AnsiString& OrderBy() const;
    // The top level's fixed values (TProviderLevel::FixedValues), from the next open and apply on.
    void SetFixedValues(std::vector<std::pair<AnsiString, DbValue>> values);
    // Every open returns at most this many top rows; 0 lifts the limit.
    void SetRowLimit(Integer rows);
    Integer RowLimit() const;
    // The top rows the last open finds: counted when asked for while its query has not run to the end.
    Integer RecordCount();
    // RecordCount when it needs no query: none while the open's query has not run to the end and was not counted.
    std::optional<Integer> KnownRecordCount() const;
    // Lets go of the open's query and what the engine holds for it; the open goes on at the next packet. Called
    // before the provider's connection writes, and when the open is over.
    void ReleaseCursor();
    const TProviderLevel& Level() const;

    // What a client's condition may read: databases and tables (empty lists permit all but the engine's own).
    DbConfinement Limits;
    std::function<Variant(const Variant&)> OnDataRequest;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
