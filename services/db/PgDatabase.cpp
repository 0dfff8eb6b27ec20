/*
 * Runs a database connection on PostgreSQL through libpq: sessions are opened, kept and closed,
 * statements prepared, transactions nested, schema scripts run and whole databases made or
 * dropped. A PgConnection shares one PgCore, the owner of the libpq connection, with the
 * statements it prepares, and may hand that core on for a later open when it is closed. Text given
 * to Prepare is translated to the server's dialect and then takes one of two paths: own text is
 * prepared directly, while outside text is checked token by token, planned under a confined role
 * and its plan held against a policy. Transactions are counted in Depth, and their statements may
 * wait in the core to travel with a later round trip. The set of open cores and the ending flag
 * are shared by the connections of the process, so that running work can be cancelled from
 * outside.
 */
#include "services/db/PgCore.h"
#include "services/db/PgIdle.h"

#include "services/db/SqlTokens.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

using namespace PgDetail;

// Roles belong to the whole server, not to one database, so databases on the same server share
// this pair. EnsureConfinementRoles makes them and ExecScript gives them their rights on a
// schema's tables.
const char* const PgReadRole = "yr_confined_read";
const char* const PgWriteRole = "yr_confined_write";
const char* const PgSystemSchema = "yr_system";

// The entry in g_open and the cancel handle go under the same lock that InterruptPgDatabaseWork
// holds, so it cannot use a handle while it is being freed. A core that was never entered, as in
// RunOnServer, is erased without effect.
PgCore::~PgCore()
{
    {
        std::lock_guard lock(g_openLock);
        g_open.erase(this);
        if (Cancel)
            PQfreeCancel(Cancel);
    }
    // Its prepared statements end with the session.
    PQfinish(Conn);
}

// Builds one script that looks the schema up, cleans a session used before when reset is set, and
// applies the settings, so a reused connection costs a single round trip. The row count of the
// look-up tells whether the schema exists.
bool PgCore::StartSession(bool reset)
{
    std::string sql = "SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = ";
    // libpq allocates the quoted literal, so it is copied into sql and given back with PQfreemem;
    // null means that the escaping failed.
    char* schema = PQescapeLiteral(Conn, Options.Schema.c_str(), Options.Schema.size());
    if (!schema)
        Fail(nullptr);
    sql += schema;
    PQfreemem(schema);
    // This is what DISCARD ALL would do, apart from dropping the prepared statements and cached
    // plans: the statements are to outlive the reset so that the next user can take them up again.
    if (reset) {
        sql += "; CLOSE ALL; SET SESSION AUTHORIZATION DEFAULT; RESET ROLE; RESET ALL; UNLISTEN *; "
               "SELECT pg_catalog.pg_advisory_unlock_all(); DISCARD TEMP; DISCARD SEQUENCES";
        if (SchemaSerial != g_schemaSerial) {
            // A schema script ran since: the statements prepared before may read columns that changed.
            sql += "; DEALLOCATE ALL";
            // The client's record of statements and tables goes together with the server's,
            // otherwise a later Prepare could run a name the server no longer knows.
            IdleList.clear();
            // Names waiting to be dropped have gone with DEALLOCATE ALL; left in the list, the
            // loop below would drop them a second time and the server would fail the script.
            Unused.clear();
            Tables.clear();
            ++Generation;
        }
    }
    // The list is emptied while it is read, so a name is sent for dropping once.
    for (const std::string& name : std::exchange(Unused, {}))
        sql += "; DEALLOCATE " + name;
    SchemaSerial = g_schemaSerial;
    // These settings must follow the RESET ALL above, which would undo them. With
    // standard_conforming_strings on, a backslash in a plain '..' literal is an ordinary
    // character.
    sql += "; SET search_path TO " + QuoteIdent(Options.Schema) + "; SET standard_conforming_strings = on";
    return PQntuples(ExecForRows(sql).get()) > 0;
}

// Puts /dev/null in the place of the connection's socket under the same descriptor number. What
// libpq writes afterwards, its farewell at PQfinish included, no longer reaches the server, and
// the descriptor stays valid for libpq to close.
void PgCore::Abandon()
{
    const int socket = PQsocket(Conn);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (socket >= 0 && null >= 0)
        dup2(null, socket);
    if (null >= 0)
        close(null);
}

namespace {

// Reads the plan as text, without a JSON parser: each "Relation Name" key gives one pair of schema
// and table. A table scanned twice appears twice, so callers that need it once must drop the
// repeats.
std::vector<std::pair<std::string, std::string>> PlanRelations(const std::string& plan)
{
    std::vector<std::pair<std::string, std::string>> relations;
    const auto valueAt = [&](std::size_t at) {
        // From the key at "at" it goes to the colon and takes what stands between the next two
        // quotes: "Relation Name": "orders" gives orders. A missing quote gives an empty string.
        const std::size_t open = plan.find('"', plan.find(':', at) + 1);
        const std::size_t close = plan.find('"', open + 1);
        return open == std::string::npos || close == std::string::npos ? std::string()
                                                                       : plan.substr(open + 1, close - open - 1);
    };
    for (std::size_t at = plan.find("\"Relation Name\""); at != std::string::npos;
         at = plan.find("\"Relation Name\"", at + 1)) {
        // In the verbose plan the schema's key follows the relation's within the same node, so the
        // search starts at the relation and goes forward.
        const std::size_t schema = plan.find("\"Schema\"", at);
        relations.emplace_back(schema == std::string::npos ? std::string() : valueAt(schema), valueAt(at));
    }
    return relations;
}

// Words that stand before "(" without calling a function.
bool IsStructuralWord(const SqlToken& token)
{
    // A keyword missing from this list is taken for a function by CheckPgOutsideText and refused
    // unless it is permitted as one. A function's name added here would pass without that check,
    // so only syntax belongs in it.
    static const char* const words[] = {
        "ALL",   "AND",     "ANY",    "ARRAY",  "AS",      "BETWEEN", "BY",        "CASE",   "CAST",   "DISTINCT",
        "ELSE",  "END",     "EXCEPT", "EXISTS", "FILTER",  "FROM",    "GROUP",     "HAVING", "ILIKE",  "IN",
        "INTERSECT", "INTO", "IS",    "JOIN",   "LIKE",    "LIMIT",   "NOT",       "OFFSET", "ON",     "OR",
        "ORDER", "OVER",    "PARTITION", "RETURNING", "ROW", "SELECT", "SET",      "SOME",   "THEN",   "UNION",
        "USING", "VALUES",  "WHEN",   "WHERE",  "WITH",    "WITHIN",  "DELETE",    "INSERT", "UPDATE", "ESCAPE",
    };
    return std::any_of(std::begin(words), std::end(words), [&](const char* word) { return token.IsWord(word); });
}

// The server's own names of permitted functions, beside the framework's list.
bool IsPermittedPgFunction(std::string_view name)
{
    // left and right are listed as functions although they are also join words: LEFT( is a call,
    // while LEFT JOIN has no parenthesis behind the word and is not looked at.
    static const char* const names[] = {
        "coalesce", "nullif", "greatest", "least",   "char_length", "octet_length", "strpos", "stddev_samp",
        "stddev_pop", "var_samp", "var_pop", "position", "extract", "to_char", "concat", "left", "right",
        "atan2", "ln",  "power", "sqrt", "exp", "floor", "ceil", "ceiling", "round", "trunc", "abs", "sign",
        "regexp_replace",
    };
    return IsPermittedSqlFunction(name) ||
           std::any_of(std::begin(names), std::end(names), [&](const char* known) { return SameText(known, name); });
}

// The significant token before index i, or tokens.size() when there is none.
std::size_t PreviousSignificant(const std::vector<SqlToken>& tokens, std::size_t i)
{
    // The index is lowered before the token is read, so token i itself is not considered and i = 0
    // goes straight to the "none" answer.
    while (i > 0)
        if (!tokens[--i].IsTrivia())
            return i;
    return tokens.size();
}

// "INSERT INTO [schema.]table (columns)": the name before "(" is the table's, no function's.
bool NamesTableAfterInto(const std::vector<SqlToken>& tokens, std::size_t i)
{
    // For INSERT INTO stock.item (id) with i at item, the token before is ".", then comes stock,
    // then INTO, so the answer is true. Without a schema, INTO must stand directly before the
    // name, spaces and comments aside.
    std::size_t before = PreviousSignificant(tokens, i);
    if (before < tokens.size() && tokens[before].IsPunct(".")) {
        const std::size_t schema = PreviousSignificant(tokens, before);
        if (schema >= tokens.size() || (tokens[schema].Kind != SqlTokenKind::Word &&
                                        tokens[schema].Kind != SqlTokenKind::QuotedName))
            return false;
        before = PreviousSignificant(tokens, schema);
    }
    return before < tokens.size() && tokens[before].IsWord("INTO");
}

// Outside text must read the same to this layer as to the server: no dollar quote, no escape or Unicode
// string (E'..', U&'..'), and calls only of permitted functions, named plainly.
void CheckPgOutsideText(const std::string& sql)
{
    // The tokens keep their white space and comments, so "directly behind" can be told from
    // "behind after a space"; both tests are needed below.
    const auto tokens = TokenizeSql(sql, SqlEncoding::Utf8);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const SqlToken& t = tokens[i];
        if (t.Kind == SqlTokenKind::Punct && t.Text.find('$') != std::string_view::npos)
            throw EDatabaseError("A dollar-quoted text is not permitted here");
        if (t.Kind == SqlTokenKind::Unterminated)
            throw EDatabaseError("A literal, quoted name or comment is not closed");
        // Only the very next token counts: E'a' is refused, while SELECT 'a' has white space
        // between and passes. In an escape string a backslash can hide a quote, so the literal
        // could end elsewhere for the server than for the tokenizer. The "&" covers U&'..' and
        // also refuses a&b written without spaces.
        if (t.Kind == SqlTokenKind::Word && i + 1 < tokens.size() &&
            (tokens[i + 1].Kind == SqlTokenKind::String || tokens[i + 1].Kind == SqlTokenKind::Unterminated ||
             tokens[i + 1].IsPunct("&")))
            throw EDatabaseError("A prefixed string literal is not permitted here");
        if (t.Kind == SqlTokenKind::Punct && t.Text == "\\")
            throw EDatabaseError("A backslash is not permitted here");
        // A call may have spaces or a comment before its parenthesis, so the next significant
        // token decides. A token not followed by "(" calls nothing and needs no further check.
        std::size_t next = i + 1;
        while (next < tokens.size() && tokens[next].IsTrivia())
            ++next;
        if (next >= tokens.size() || !tokens[next].IsPunct("("))
            continue;
        if (t.Kind == SqlTokenKind::QuotedName)
            throw EDatabaseError("A function named in quotes is not permitted here");
        if (t.Kind != SqlTokenKind::Word || IsStructuralWord(t) || NamesTableAfterInto(tokens, i))
            continue;
        // round(x) passes but pg_catalog.round(x) does not, since the list of permitted functions
        // holds plain names without a schema.
        if (i > 0 && tokens[i - 1].IsPunct("."))
            throw EDatabaseError("A function of a schema is not permitted here: " + std::string(t.Text));
        if (!IsPermittedPgFunction(t.Text))
            throw EDatabaseError("The function " + std::string(t.Text) + " is not permitted here");
    }
}

// Only the first significant token is compared, so a leading comment does not matter, but a text
// that begins with "(" matches no word. Text without a significant token gives false.
bool FirstWordIs(const std::string& sql, std::initializer_list<const char*> words)
{
    for (const SqlToken& t : TokenizeSql(sql, SqlEncoding::Utf8)) {
        if (t.IsTrivia())
            continue;
        return std::any_of(words.begin(), words.end(), [&](const char* word) { return t.IsWord(word); });
    }
    return false;
}

// The word counts wherever it stands, even as the name of a column. Callers use it where a false
// alarm merely makes a statement count as a writing one or go without its checked form.
bool HasWord(const std::string& sql, std::initializer_list<const char*> words)
{
    for (const SqlToken& t : TokenizeSql(sql, SqlEncoding::Utf8))
        if (std::any_of(words.begin(), words.end(), [&](const char* word) { return t.IsWord(word); }))
            return true;
    return false;
}

// The limits of one outside statement, names in the server's terms (schemas, lower-case table names).
void CheckAttachName(const AnsiString& name)
{
    // One to 60 bytes of letters, digits and underscores, not beginning with a digit. The casts
    // are needed because the character tests are undefined for negative char values.
    const bool valid = !name.empty() && name.size() <= 60 &&
                       (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_') &&
                       std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    if (!valid || SameText(name, "main") || SameText(name, "temp"))
        throw EDatabaseError("'" + name + "' cannot name a database");
}

// Outside text starts with the word of a statement its access permits, as on SQLite.
void CheckOutsideKind(const std::string& sql, DbAccess access)
{
    // WITH counts as reading here although it may hold a change, as in WITH x AS (DELETE ...)
    // SELECT. For read access that case is caught later, by the readOnly test in Prepare and by
    // the plan.
    const bool reads = FirstWordIs(sql, {"SELECT", "WITH", "VALUES"});
    const bool writes = FirstWordIs(sql, {"INSERT", "UPDATE", "DELETE"});
    if (!reads && !(writes && access == DbAccess::Write))
        throw EDatabaseError(access == DbAccess::Read ? "Only a SELECT statement is permitted here"
                                                      : "Only SELECT, INSERT, UPDATE and DELETE statements are permitted here");
    CheckPgOutsideText(sql);
}

// An empty text counts as trivia too, which lets Prepare refuse it with the same message as a lone
// comment.
bool OnlyTrivia(const std::string& sql)
{
    const auto tokens = TokenizeSql(sql, SqlEncoding::Utf8);
    return std::all_of(tokens.begin(), tokens.end(), [](const SqlToken& t) { return t.IsTrivia(); });
}

// The first column of the rows is put together with nothing between, so a plan that arrives in
// several pieces becomes one text again.
std::string JoinedRows(const PGresult* rows)
{
    std::string text;
    for (int r = 0; r < PQntuples(rows); ++r)
        text += PQgetvalue(rows, r, 0);
    return text;
}

// EXPLAIN without ANALYZE plans the statement and does not run it, so a change given here alters
// nothing. The parameters are bound as nulls because no values are known yet.
std::string PlanOf(PgCore& core, const std::string& text, std::size_t params)
{
    std::vector<const char*> nulls(params, nullptr);
    const Result plan = core.Check(PQexecParams(core.Conn, ("EXPLAIN (VERBOSE, FORMAT JSON) " + text).c_str(),
                                                int(nulls.size()), nullptr, nulls.data(), nullptr, nullptr, 0));
    return JoinedRows(plan.get());
}

// An empty list sets no limit: any name passes it. A policy that should permit nothing cannot be
// expressed by leaving its list empty.
bool Listed(const std::vector<std::string>& list, const std::string& name)
{
    return list.empty() || std::any_of(list.begin(), list.end(), [&](const std::string& item) { return SameText(item, name); });
}

// The tables outside text reads or writes, as the server planned it under the confined role, must be permitted
// ones; the engine's own catalogs never are.
void CheckPlan(const std::string& plan, const PgPolicy& policy)
{
    // The planner gives a ModifyTable node to a change, also to one inside a WITH, so this finds
    // writes that the first word of the text does not show.
    if (policy.Access == DbAccess::Read && plan.find("\"ModifyTable\"") != std::string::npos)
        throw EDatabaseError("Only a statement that reads is permitted here");
    for (const auto& [schema, table] : PlanRelations(plan)) {
        // The prefix test takes in pg_toast, pg_temp_3 and the like. Engine schemas are refused
        // even where both lists are empty. The planner replaces a view by its base tables, so it
        // is those that must be listed, not the view.
        const bool engine = schema == "pg_catalog" || schema == "information_schema" || schema.rfind("pg_", 0) == 0;
        if (engine || !Listed(policy.Schemas, schema) || !Listed(policy.Tables, table))
            throw EDbError("not authorized", kAuth);
    }
}

// White space and comments may follow the semicolon, but nothing else: "SELECT 1; -- done" is one
// statement, while "SELECT 1; SELECT 2" and even "SELECT 1;;" are refused.
bool OnlyOneStatement(const std::string& sql)
{
    bool ended = false;
    for (const SqlToken& t : TokenizeSql(sql, SqlEncoding::Utf8)) {
        if (t.IsTrivia())
            continue;
        if (ended)
            return false;
        if (t.IsPunct(";"))
            ended = true;
    }
    return true;
}

// "SELECT 1 ; " becomes "SELECT 1", so the text can be put inside another statement, as
// CheckedText does. A semicolon followed by a comment stays where it is, because the trimming
// stops at the comment's last character.
std::string WithoutFinalSemicolon(std::string sql)
{
    std::size_t end = sql.size();
    while (end > 0 && (std::isspace(static_cast<unsigned char>(sql[end - 1])) || sql[end - 1] == ';'))
        --end;
    sql.resize(end);
    return sql;
}

// Schema scripts split at their top-level ";".
std::vector<std::string> SplitScript(const std::string& script)
{
    // A semicolon inside a literal, a quoted name or a comment is part of that token and does not
    // split the script.
    std::vector<std::string> statements;
    std::string current;
    for (const SqlToken& t : TokenizeSql(script, SqlEncoding::Utf8)) {
        if (t.IsPunct(";")) {
            statements.push_back(std::move(current));
            // A string that was moved from holds an unspecified value, so it is cleared before the
            // next statement is gathered.
            current.clear();
            continue;
        }
        current += t.Text;
    }
    statements.push_back(std::move(current));
    // What follows the last semicolon, and pieces between two semicolons, may hold only white
    // space or comments. They are removed, so that no empty statement is executed.
    statements.erase(std::remove_if(statements.begin(), statements.end(),
                                    [](const std::string& s) {
                                        const auto tokens = TokenizeSql(s, SqlEncoding::Utf8);
                                        return std::all_of(tokens.begin(), tokens.end(),
                                                           [](const SqlToken& t) { return t.IsTrivia(); });
                                    }),
                     statements.end());
    return statements;
}

// Returns an open connection that the caller must finish, or throws. libpq keeps the last value of
// a repeated keyword, so the three parameters added here win over the same ones in options.Params.
// The key and value arrays point into params, which therefore has to live until the call returns.
PGconn* Connect(const PgOpenOptions& options)
{
    std::vector<std::pair<std::string, std::string>> params = options.Params;
    params.emplace_back("client_encoding", "UTF8");
    params.emplace_back("application_name", options.ApplicationName);
    params.emplace_back("connect_timeout", "10");
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : params) {
        // A parameter without a value is left out, and libpq then uses its own default for it.
        if (value.empty())
            continue;
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (conn && PQstatus(conn) == CONNECTION_OK)
        return conn;
    // The message belongs to the connection object and has to be copied before PQfinish frees it.
    // conn is null only when libpq could not allocate it.
    const std::string message = Trimmed(conn ? PQerrorMessage(conn) : "out of memory");
    std::string where;
    // Only these four parameters are quoted, giving for example "host=db port=5432", so a password
    // among the options is not written into the message.
    for (const auto& [key, value] : options.Params)
        if ((key == "host" || key == "port" || key == "dbname" || key == "service") && !value.empty())
            where += (where.empty() ? "" : " ") + key + "=" + value;
    PQfinish(conn);
    throw EDbError("Cannot connect to the PostgreSQL database (" + where + "): " + message, kError);
}

// Without a processor libpq prints notices to stderr, such as the one that CREATE SCHEMA IF NOT
// EXISTS gives for a schema already there.
void IgnoreNotice(void*, const char*) {}

// Runs a statement of the set-up that another set-up may run at the same time: the duplicate it then meets
// (a role or a membership made meanwhile) is no failure.
void ExecRacing(PgCore& core, const std::string& sql)
{
    // The two states are a unique violation and a duplicate object. A result without a state, as
    // after a lost connection, is no duplicate and is raised.
    Result done(PQexec(core.Conn, sql.c_str()));
    const char* state = PQresultErrorField(done.get(), PG_DIAG_SQLSTATE);
    const bool duplicate = state && (std::string(state) == "23505" || std::string(state) == "42710");
    if (PQresultStatus(done.get()) != PGRES_COMMAND_OK && !duplicate)
        core.Fail(done.get(), " (" + sql + ")");
}

// The roles confined statements run as, made once per server.
void EnsureConfinementRoles(PgCore& core)
{
    // Two set-ups may both find the role missing and both create it; the second then meets the
    // duplicate, which ExecRacing lets pass, and goes on to its grant.
    for (const char* role : {PgReadRole, PgWriteRole}) {
        const Result found = core.Query("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1", {role});
        if (PQntuples(found.get()) == 0)
            ExecRacing(core, "CREATE ROLE " + std::string(role) + " NOLOGIN");
        // The membership is what allows the session to switch to the role. It is granted at each
        // set-up, since the role may have been made by another user; granting it again is no
        // error.
        ExecRacing(core, "GRANT " + std::string(role) + " TO CURRENT_USER");
    }
}

} // namespace

namespace {

// A new connection for the options, its session set up; exists receives whether the schema is there.
std::shared_ptr<PgCore> Connected(const PgOpenOptions& options, bool& exists)
{
    // Connect and StartSession may throw; the core is then freed by its shared pointer before it
    // was entered in g_open.
    auto core = std::make_shared<PgCore>();
    core->Options = options;
    core->Dialect.Engine = SqlEngine::PostgreSql;
    core->Dialect.MainSchema = options.Schema;
    core->Dialect.MainName = options.Name;
    core->Dialect.CompanyDatabase = options.CompanyDatabase;
    core->Conn = Connect(options);
    PQsetNoticeProcessor(core->Conn, IgnoreNotice, nullptr);
    exists = core->StartSession(false);
    // The core becomes visible to InterruptPgDatabaseWork only now, with its session set up and
    // its cancel handle stored, both under the lock.
    std::lock_guard lock(g_openLock);
    core->Cancel = PQgetCancel(core->Conn);
    g_open.insert(core.get());
    return core;
}

// A kept connection when there is one, else a new one.
std::shared_ptr<PgCore> Opened(const PgOpenOptions& options, bool& exists)
{
    // An empty pointer from Take means that no kept connection fits, and a new one is made. Either
    // way exists is filled in for the caller.
    if (TIdlePgConnections::Keepable(options))
        if (std::shared_ptr<PgCore> core = TIdlePgConnections::Instance().Take(options, exists))
            return core;
    return Connected(options, exists);
}

} // namespace

// Where this constructor throws, the destructor does not run, so the core is closed with its
// member and not kept for another open.
PgConnection::PgConnection(const PgOpenOptions& options)
{
    bool exists = false;
    m_core = Opened(options, exists);
    PgCore& core = *m_core;
    if (!exists && !options.Create)
        throw EDbError("The PostgreSQL database " + AnsiString(PQdb(core.Conn)) + " has no schema " + options.Schema +
                           ": run yrsetup first",
                       kError);
    // An open with Create may be repeated: existing roles and an existing schema are left as they
    // are. ExecScript relies on the roles made here when it hands out rights.
    if (options.Create) {
        EnsureConfinementRoles(core);
        core.Exec("CREATE SCHEMA IF NOT EXISTS " + QuoteIdent(options.Schema));
    }
}

// A connection whose statements have all ended is kept for the next open with the same options (PgIdle.h).
PgConnection::~PgConnection()
{
    // Statements hold a share of the core, so a count of one means that none is left. Where some
    // still live, the core stays open for them and closes with the last one.
    if (m_core && m_core.use_count() == 1 && TIdlePgConnections::Keepable(m_core->Options))
        TIdlePgConnections::Instance().Keep(std::move(m_core));
}

// Statements with Full access are the program's own and go without the outside checks. Other
// access gets a policy, which has to hold against the text here and against the server's plan in
// PrepareOnServer or at the first run.
std::unique_ptr<DbStatement> PgConnection::Prepare(std::string_view sql, const DbConfinement& confinement)
{
    PgCore& core = *m_core;
    core.CheckEnding();
    const bool own = confinement.Access == DbAccess::Full;
    // Our own statement prepared before: as the server described it then, without a round trip.
    if (own) {
        // An empty name means that no idle statement has this text. A hit skips the translation
        // and the checks below, because the text passed them when it was first prepared.
        if (PgCore::Idle idle = core.TakeIdle(std::string(sql)); !idle.Name.empty())
            return MakePgStatement(m_core, std::move(idle.Name), std::move(idle.Key), sql, std::move(idle.Text),
                                   std::move(idle.ParamNames), std::move(idle.Description), nullptr, idle.ReadOnly,
                                   idle.Checked);
    }
    const SqlTranslation translation = ::TranslateSql(DbTextToUtf8(sql, core.CodePage()), core.Dialect);
    const std::string text = WithoutFinalSemicolon(translation.Sql);
    if (!OnlyOneStatement(translation.Sql))
        throw EDatabaseError("Only one statement may be given");
    if (OnlyTrivia(text))
        throw EDatabaseError("The statement is empty");

    std::shared_ptr<PgPolicy> policy;
    // The checks read the translated text, the one the server will get. Names in the policy are
    // turned into schemas and lower-case tables so that they compare with those in the plan.
    if (!own) {
        CheckOutsideKind(text, confinement.Access);
        policy = std::make_shared<PgPolicy>();
        policy->Access = confinement.Access;
        for (const AnsiString& name : confinement.Databases)
            policy->Schemas.push_back(core.SchemaOf(DbTextToUtf8(name, core.CodePage())));
        for (const AnsiString& name : confinement.Tables)
            policy->Tables.push_back(Lower(DbTextToUtf8(name, core.CodePage())));
    }
    // A WITH is read-only when no word of a change stands anywhere in it. A column named update is
    // enough to make it count as writing, which errs on the strict side.
    const bool readOnly = FirstWordIs(text, {"SELECT", "VALUES"}) ||
                          (FirstWordIs(text, {"WITH"}) && !HasWord(text, {"INSERT", "UPDATE", "DELETE"}));
    if (confinement.Access == DbAccess::Read && !readOnly)
        throw EDatabaseError("Only a statement that reads is permitted here");

    // The key is the text before its translation, the same that TakeIdle looks up. Whatever
    // changes how text is translated must therefore clear the idle statements, as Attach, Detach
    // and SetCompanyDatabase do.
    const std::string key = own ? std::string(sql) : std::string();
    const std::string name = core.NewName();
    // A read run at once is prepared with its first run.
    if (policy && policy->Access == DbAccess::Read && confinement.CheckedWithRun)
        return MakePgStatement(m_core, name, key, sql, text, translation.ParamNames, nullptr, std::move(policy),
                               readOnly);
    // A null policy selects the preparation of an own statement. The policy is moved into the
    // statement only after this call, which still reads it.
    PgPrepared prepared = PrepareOnServer(core, name, text, translation.ParamNames.size(), policy.get());
    return MakePgStatement(m_core, name, key, sql, text, translation.ParamNames, std::move(prepared.Description),
                           std::move(policy), readOnly, prepared.Checked);
}

namespace {

// The change is one that may be run in the checked form: a plain UPDATE or DELETE without a RETURNING of its own.
bool Checkable(const std::string& text)
{
    // A RETURNING in the text would collide with the one CheckedText appends, so such a change
    // goes unchecked. An UPDATE behind a WITH is left out as well, because only the first word is
    // looked at.
    return FirstWordIs(text, {"UPDATE", "DELETE"}) && !HasWord(text, {"RETURNING", "CURRENT"});
}

// The checked form of a change: it takes the rows it must change as one parameter more, and fails (division by
// zero) where it changed another number of rows, so the server aborts the transaction.
std::string CheckedText(const std::string& text, std::size_t params)
{
    // For DELETE FROM item WHERE id = $1 with one parameter, the expected count becomes $2. One
    // row deleted where 1 is expected gives 1 / 1; two rows give 1 / 0 and the server raises the
    // error. The line break before RETURNING keeps a comment at the end of the text from
    // swallowing it.
    return "WITH yr_changed AS (" + text + "\nRETURNING 1) SELECT 1 / (CASE WHEN count(*) = $" +
           std::to_string(params + 1) + " THEN 1 ELSE 0 END) FROM yr_changed";
}

// Our own statement: its preparation and description, for a change its checked form too, in one round trip. The
// checked form is a help only: where the server refuses it, the change goes without it (inside a savepoint where
// a transaction is open, so the refusal ends nothing).
PgPrepared PrepareOwn(PgCore& core, const std::string& name, const std::string& text, std::size_t params)
{
    // Steps 0 and 1 prepare and describe the statement itself, so checkedAt is 2. A failure below
    // 2 is the statement's own; one from 2 on concerns the checked form alone.
    const std::vector<const char*> nulls(params, nullptr);
    std::vector<PgCore::Step> steps = {{PgCore::Step::Prepare, text, name, nulls}, {PgCore::Step::Describe, {}, name, {}}};
    const std::size_t checkedAt = steps.size();
    const bool checkable = Checkable(text);
    // A savepoint is possible only in a transaction that has not failed. Outside a transaction it
    // is not needed, as there is no earlier work a refusal could undo.
    const bool nested = checkable && core.InTransaction() && PQtransactionStatus(core.Conn) != PQTRANS_INERROR;
    if (checkable) {
        if (nested)
            steps.push_back(PgCore::QueryStep("SAVEPOINT yr_checked"));
        std::vector<const char*> values = nulls;
        // The additional value stands for the expected row count, which CheckedText numbers one
        // above the statement's own parameters.
        values.push_back(nullptr);
        steps.push_back({PgCore::Step::Prepare, CheckedText(text, params), PgCore::CheckedName(name), values});
        if (nested)
            steps.push_back(PgCore::QueryStep("RELEASE SAVEPOINT yr_checked"));
    }
    PgCore::Piped piped = core.Pipeline(steps);
    // When step 1 fails, step 0 has already made the statement on the server, so its name is
    // dropped before the error is raised.
    if (!piped.Ok() && piped.Failed < checkedAt) {
        if (piped.Failed > 0)
            core.Deallocate(name);
        core.Fail(piped.Error.get());
    }
    PgPrepared prepared;
    prepared.Description = std::move(piped.Results[checkedAt - 1]);
    prepared.Checked = checkable && piped.Ok();
    // Going back to the savepoint makes the open transaction usable again. The statement prepared
    // in step 0 stays, since prepared statements are not undone by a rollback. On a lost
    // connection there is nothing to go back to.
    if (!piped.Ok() && nested && PQstatus(core.Conn) == CONNECTION_OK)
        core.Check(PQexec(core.Conn, "ROLLBACK TO SAVEPOINT yr_checked; RELEASE SAVEPOINT yr_checked"));
    return prepared;
}

} // namespace

// Without a policy this is PrepareOwn. With one, the statement is prepared, described and
// explained in one round trip, and with runValues it is run in the same trip as well. A failure of
// that run is not thrown but returned in RunFailed and RunError; other failures and a refused plan
// are thrown.
PgPrepared PgDetail::PrepareOnServer(PgCore& core, const std::string& name, const std::string& text,
                                     std::size_t params, const PgPolicy* policy,
                                     const std::vector<const char*>* runValues)
{
    if (!policy)
        return PrepareOwn(core, name, text, params);
    const std::vector<const char*> nulls(params, nullptr);
    const std::vector<PgCore::Step> preparation = {{PgCore::Step::Prepare, text, name, nulls},
                                                   {PgCore::Step::Describe, {}, name, {}}};
    const std::size_t describedAt = preparation.size() - 1;
    std::size_t plannedAt = 0;
    std::vector<PgCore::Step> body = {PgCore::QueryStep("EXPLAIN (VERBOSE, FORMAT JSON) " + text, nulls)};
    if (runValues)
        body.push_back({PgCore::Step::Run, {}, name, *runValues});
    PgCore::Piped piped = RunConfined(core, policy->Access, preparation, std::move(body), plannedAt);
    // With run values, a failure behind the plan belongs to the run: the plan has arrived and must
    // still be checked before the failure is told.
    const bool planned = piped.Ok() || (runValues && piped.Failed > plannedAt);
    if (!planned) {
        // Step 0 is the preparation, so a later failure leaves the named statement on the server,
        // and it is dropped here.
        if (piped.Failed > 0)
            core.Deallocate(name);
        // Planning a statement is part of its work, under the same bounds.
        const char* state = piped.Error ? PQresultErrorField(piped.Error.get(), PG_DIAG_SQLSTATE) : nullptr;
        // The state is that of a cancelled query. Past the description, and while the program is
        // not ending, the cancellation is reported as a limit reached; when g_ending is set, the
        // server's own error is raised instead.
        if (piped.Failed > describedAt && state && std::string(state) == "57014" && !g_ending)
            throw EDbError(core.StopMessage(), kInterrupt);
        core.Fail(piped.Error.get());
    }
    // The plan is checked before anything of the run is looked at: a refusal is all that is told.
    try {
        CheckPlan(JoinedRows(piped.Results[plannedAt].get()), *policy);
    } catch (...) {
        // A refused statement must not stay prepared under its name. Any rows of its run are still
        // in piped and are freed with it as the exception leaves.
        core.Deallocate(name);
        throw;
    }
    PgPrepared prepared;
    prepared.Description = std::move(piped.Results[describedAt]);
    // The run was put directly behind the EXPLAIN in body, so its result is the one after the
    // plan's.
    if (runValues) {
        prepared.RunFailed = !piped.Ok();
        if (prepared.RunFailed)
            prepared.RunError = std::move(piped.Error);
        else
            prepared.Ran = std::move(piped.Results[plannedAt + 1]);
    }
    return prepared;
}

// Has the server plan the text without running it and takes the tables from that plan, with a view
// showing as its base tables. No policy is applied. Names are given back as database and
// upper-case table, in the connection's code page.
std::vector<std::pair<AnsiString, AnsiString>> PgConnection::TablesRead(std::string_view sql)
{
    PgCore& core = *m_core;
    const SqlTranslation translation = ::TranslateSql(DbTextToUtf8(sql, core.CodePage()), core.Dialect);
    const std::string json = PlanOf(core, WithoutFinalSemicolon(translation.Sql), translation.ParamNames.size());
    std::vector<std::pair<AnsiString, AnsiString>> tables;
    for (const auto& [schema, table] : PlanRelations(json)) {
        std::pair<AnsiString, AnsiString> entry{DbTextFromUtf8(core.DatabaseOf(schema), core.CodePage()),
                                                DbTextFromUtf8(Upper(table), core.CodePage())};
        // A table joined with itself is in the plan twice and is listed once, at its first place.
        if (std::find(tables.begin(), tables.end(), entry) == tables.end())
            tables.push_back(std::move(entry));
    }
    return tables;
}

AnsiString PgConnection::TranslateSql(std::string_view sql) const
{
    const Cardinal codePage = m_core->CodePage();
    return DbTextFromUtf8(::TranslateSql(DbTextToUtf8(sql, codePage), m_core->Dialect).Sql, codePage);
}

// The statements run one by one, and no transaction is opened here. A failing one ends the script
// with the earlier ones already run, and the grants and the new serial below are then not reached.
void PgConnection::ExecScript(std::string_view script)
{
    PgCore& core = *m_core;
    core.ReleaseCursors();
    for (const std::string& statement : SplitScript(DbTextToUtf8(script, core.CodePage())))
        core.Exec(::TranslateSql(statement, core.Dialect).Sql);
    // The confined roles' rights cover the tables the script made.
    const std::string schema = QuoteIdent(core.Options.Schema);
    // ON ALL TABLES covers the tables that exist at this moment, not later ones, so the grants
    // come after the statements and are repeated with each script.
    core.Exec("GRANT USAGE ON SCHEMA " + schema + " TO " + PgReadRole + ", " + PgWriteRole +
              "; GRANT SELECT ON ALL TABLES IN SCHEMA " + schema + " TO " + PgReadRole +
              "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + schema + " TO " + PgWriteRole);
    core.ClearIdle();
    core.Tables.clear();
    // The higher serial tells other kept connections to drop their prepared statements at their
    // next reset. This connection has just cleared its own and takes the new number, so it does
    // not do that again.
    core.SchemaSerial = ++g_schemaSerial;
}

// Attaching changes nothing in the session: a database is a schema here, and its name is added to
// the dialect so that later translations know it. The schema has to exist unless create is set.
void PgConnection::Attach(const AnsiString& name, const AnsiString&, bool create)
{
    CheckAttachName(name);
    if (IsAttached(name))
        throw EDatabaseError("A database is already attached as '" + name + "'");
    PgCore& core = *m_core;
    const std::string schema = PgSchemaName(DbTextToUtf8(name, core.CodePage()));
    if (create) {
        core.ReleaseCursors();
        core.Exec("CREATE SCHEMA IF NOT EXISTS " + QuoteIdent(schema));
    }
    else if (PQntuples(core.Query("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1", {schema}).get()) == 0)
        throw EDatabaseError("The database '" + name + "' does not exist (no schema " + schema + ")");
    // The same text may now translate differently, so statements prepared under the earlier list
    // are not to be found again by their text.
    core.Dialect.Attached.push_back(name);
    core.ClearIdle();
}

// Only the name is forgotten; the schema and its tables stay on the server.
void PgConnection::Detach(const AnsiString& name)
{
    CheckAttachName(name);
    auto& attached = m_core->Dialect.Attached;
    const auto found =
        std::find_if(attached.begin(), attached.end(), [&](const AnsiString& item) { return SameText(item, name); });
    if (found == attached.end())
        throw EDatabaseError("No database is attached as '" + name + "'");
    m_core->ClearIdle();
    attached.erase(found);
}

bool PgConnection::IsAttached(std::string_view name) const
{
    const auto& attached = m_core->Dialect.Attached;
    return std::any_of(attached.begin(), attached.end(), [&](const AnsiString& item) { return SameText(item, name); });
}

const AnsiString& PgConnection::CompanyDatabase() const { return m_core->Dialect.CompanyDatabase; }

// The early return keeps the idle statements when nothing changes. A new name can alter the
// translation, so they are cleared then.
void PgConnection::SetCompanyDatabase(const AnsiString& name)
{
    if (m_core->Dialect.CompanyDatabase == name)
        return;
    m_core->Dialect.CompanyDatabase = name;
    m_core->ClearIdle();
}

// The kind of transaction makes no difference here. Depth is raised at once, even where the
// statement only waits, so later calls see the level as open before the server has heard of it.
void PgConnection::BeginTransaction(DbTxKind)
{
    PgCore& core = *m_core;
    core.SyncDepth();
    // The session writes: open cursors let go of their snapshot first.
    if (core.Depth == 0)
        core.ReleaseCursors();
    // The savepoint carries the depth before it is counted: the outermost level is BEGIN, the
    // second yr_sp1, the third yr_sp2. Commit and rollback work the same name out again.
    const std::string sql = core.Depth == 0 ? std::string("BEGIN") : "SAVEPOINT yr_sp" + std::to_string(core.Depth);
    // The BEGIN, a savepoint while deferring (the outermost deferred one too) and one behind something waiting go
    // with the next round trip.
    const bool deferring = core.DeferFrom >= 0 && !core.DeferFailed && !core.Broken;
    // Anything already waiting must reach the server first, so a savepoint joins the queue instead
    // of overtaking it.
    if (core.Depth == 0 || deferring || !core.Waits.empty())
        core.Defer({sql, {}, {}, -1});
    else
        core.Exec(sql);
    ++core.Depth;
}

void PgConnection::CommitTransaction()
{
    PgCore& core = *m_core;
    core.SyncDepth();
    if (core.Depth == 0)
        throw EDatabaseError("No transaction is open: the database may have rolled it back after an error");
    // At Depth 3 this is yr_sp2, the name BeginTransaction gave that level. At Depth 1 it is not
    // used, because COMMIT ends the transaction. With DeferFrom 1, the level at Depth 3 is
    // released in the queue, while Depth 2 is the outermost deferred one and waits for its
    // outcome.
    const std::string savepoint = "yr_sp" + std::to_string(core.Depth - 1);
    const std::string end = core.Depth == 1 ? std::string("COMMIT") : "RELEASE SAVEPOINT " + savepoint;
    // An inner savepoint of deferred work is released with it; the outermost waits for its outcome first.
    if (core.Defers() && core.Depth > core.DeferFrom + 1) {
        core.Defer({end, {}, {}, -1});
        --core.Depth;
        return;
    }
    // A transaction the server has not seen yet ends without a round trip.
    if (core.Depth == 1 && core.NothingSent()) {
        core.Waits.clear();
        --core.Depth;
        return;
    }
    if (core.DeferFrom >= 0 && core.Depth == core.DeferFrom + 1) {
        // Where no row count is to be checked, the end goes with the changes: one that fails skips it.
        std::optional<PgCore::Piped> together;
        // Row counts have to be compared before the end is sent, so it can share a trip with the
        // changes only where none is to be checked. Otherwise the changes go alone and the end
        // follows further down.
        if (!core.DeferFailed && !core.RowsChecked() && PQtransactionStatus(core.Conn) != PQTRANS_INERROR)
            together = core.Pipeline({PgCore::QueryStep(end)});
        else
            core.SendWaiting();
        // RollbackTransaction lowers Depth itself, so this path must not lower it again.
        if (core.DeferFailed) {
            RollbackTransaction();
            throw EDbError("Changes sent together did not all go as expected: the transaction was rolled back",
                           kError);
        }
        // The end has already gone with the changes; returning here keeps it from being sent
        // twice.
        if (together) {
            if (!together->Ok())
                core.Fail(together->Error.get());
            --core.Depth;
            return;
        }
    }
    // The server answers COMMIT in a failed transaction with a plain rollback and no error, so
    // without this test the caller would take lost work for committed.
    if (PQtransactionStatus(core.Conn) == PQTRANS_INERROR)
        throw EDbError("The transaction failed before and cannot be committed", kError);
    // What waits now needs no check of its row count: a failure of it skips the end, rolls the transaction back
    // (as a failed commit leaves it) and is raised.
    const bool waited = !core.Waits.empty();
    try {
        core.ExecAfterWaiting(end);
    } catch (const EDbError&) {
        // waited was read before the call, because sending empties the queue. Where nothing
        // waited, the failure is that of the end alone and is passed on as it is.
        if (waited)
            RollBackAfterFailure();
        throw;
    }
    --core.Depth;
}

void PgConnection::RollBackAfterFailure()
{
    try {
        RollbackTransaction();
    } catch (const EDbError&) {
        // The failure that led here is the one reported; the connection is then not kept.
        m_core->Broken = true;
    }
}

// Without an open transaction this does nothing, where CommitTransaction throws, so it can be
// called to clean up after the server has already rolled back.
void PgConnection::RollbackTransaction()
{
    PgCore& core = *m_core;
    core.SyncDepth();
    if (core.Depth == 0)
        return;
    // Lowering Depth first gives the savepoint its number: from Depth 2 it becomes 1, hence
    // yr_sp1. The comparison with DeferFrom below uses the lowered value, which is why it lacks
    // the "+ 1" of CommitTransaction.
    --core.Depth;
    const std::string savepoint = "yr_sp" + std::to_string(core.Depth);
    if (core.Defers() && core.Depth > core.DeferFrom) {
        // ROLLBACK TO undoes the work but keeps the savepoint, so a RELEASE must follow to remove
        // the level.
        core.Defer({"ROLLBACK TO SAVEPOINT " + savepoint, {}, {}, -1});
        core.Defer({"RELEASE SAVEPOINT " + savepoint, {}, {}, -1});
        return;
    }
    // Nothing of this transaction has reached the server, so dropping the queue is the whole
    // rollback.
    if (core.Depth == 0 && core.NothingSent()) {
        core.Waits.clear();
        return;
    }
    // What waits is sent all the same: whether it went as answered tells whether the work deferred stands.
    core.SendWaiting();
    if (core.Depth == 0) {
        core.Exec("ROLLBACK");
        return;
    }
    core.Exec("ROLLBACK TO SAVEPOINT " + savepoint + "; RELEASE SAVEPOINT " + savepoint);
}

// DeferFrom holds the depth at which deferring began, and -1 when there is none. False means that
// deferring was already on, so the caller did not begin it and leaves the ending to the one that
// did.
bool PgConnection::BeginDeferring()
{
    PgCore& core = *m_core;
    if (core.DeferFrom >= 0)
        return false;
    core.SyncDepth();
    core.DeferFrom = core.Depth;
    core.DeferFailed = false;
    return true;
}

// Sends what still waits and tells whether the deferred work went as expected; the failure mark is
// cleared with the answer. Without deferring there is nothing to report, and the answer is true.
bool PgConnection::EndDeferring()
{
    PgCore& core = *m_core;
    if (core.DeferFrom < 0)
        return true;
    try {
        core.SendWaiting();
    } catch (...) {
        // Deferring ends on a failure too; otherwise the connection would go on queueing work, and
        // the next BeginDeferring would return false.
        core.DeferFrom = -1;
        throw;
    }
    core.DeferFrom = -1;
    return !std::exchange(core.DeferFailed, false);
}

bool PgConnection::Deferring() const { return m_core->DeferFrom >= 0; }

int PgConnection::TransactionDepth() const
{
    m_core->SyncDepth();
    return m_core->Depth;
}

// Table names are lower case on the server, so the given one is folded before it is compared. The
// kinds are tables, views, materialized views, partitioned and foreign tables; indexes and
// sequences of that name do not count.
bool PgConnection::TableExists(std::string_view table, std::string_view database)
{
    PgCore& core = *m_core;
    const Result found = core.Query("SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                                    "n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = $2 AND "
                                    "c.relkind IN ('r', 'v', 'm', 'p', 'f')",
                                    {core.SchemaOf(database), Lower(DbTextToUtf8(table, core.CodePage()))});
    return PQntuples(found.get()) > 0;
}

// The statement is only prepared: its description from the server already holds the columns, so no
// row is read. A table that does not exist makes Prepare throw.
std::vector<DbColumn> PgConnection::TableColumns(std::string_view table, std::string_view database)
{
    const std::string schema = m_core->SchemaOf(database);
    auto statement = Prepare("SELECT * FROM " + QuoteIdent(schema) + "." +
                             QuoteIdent(Lower(DbTextToUtf8(table, m_core->CodePage()))) + " LIMIT 0");
    std::vector<DbColumn> columns;
    for (int i = 0; i < statement->ColumnCount(); ++i)
        columns.push_back(statement->Column(i));
    return columns;
}

Int64 PgConnection::LastInsertId() const
{
    // The server keeps no row id; the last value a sequence gave this session stands for it.
    PgCore& core = *m_core;
    // An insert that still waits has not drawn its number yet, so the queue is sent first.
    core.SendWaiting();
    // lastval() fails in a session that has not used a sequence, and a failure would spoil an open
    // transaction. The savepoint confines it there; outside one, a short transaction of its own
    // does. The query goes to libpq directly, so its failure gives 0 instead of an exception.
    const bool nested = core.InTransaction();
    core.Exec(nested ? "SAVEPOINT yr_lastval" : "BEGIN");
    Result value(PQexec(core.Conn, "SELECT lastval()"));
    const bool ok = PQresultStatus(value.get()) == PGRES_TUPLES_OK;
    core.Exec(nested ? "ROLLBACK TO SAVEPOINT yr_lastval; RELEASE SAVEPOINT yr_lastval" : "ROLLBACK");
    return ok ? std::strtoll(PQgetvalue(value.get(), 0, 0), nullptr, 10) : 0;
}

Int64 PgConnection::Changes() const { return m_core->LastChanges; }

Cardinal PgConnection::CodePage() const { return m_core->CodePage(); }

std::unique_ptr<DbConnection> OpenPgDatabase(const PgOpenOptions& options)
{
    return std::make_unique<PgConnection>(options);
}

// A missing schema is an answer here, not an error, and nothing is created; a server that cannot
// be reached still throws. The connection is kept where possible, so an open that follows can take
// it.
bool PgSchemaExists(const PgOpenOptions& options)
{
    bool exists = false;
    std::shared_ptr<PgCore> core = Opened(options, exists);
    if (TIdlePgConnections::Keepable(options))
        TIdlePgConnections::Instance().Keep(std::move(core));
    return exists;
}

// The flag is set before the cancelling, so work that is stopped can tell the ending from a limit
// reached. The lock keeps the cores and their handles alive during the loop. PQcancel sends its
// request over a connection of its own and so does not disturb the one at work; its outcome is
// ignored.
void InterruptPgDatabaseWork()
{
    g_ending = true;
    std::lock_guard lock(g_openLock);
    char error[256];
    for (PgCore* core : g_open)
        if (core->Cancel)
            PQcancel(core->Cancel, error, sizeof error);
}

std::vector<std::pair<std::string, std::string>> ParsePgAddress(const std::string& address)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(address.c_str(), &error);
    if (!options) {
        // The text is copied before it is freed. libpq leaves it null when it ran out of memory.
        const std::string why = Trimmed(error ? error : "out of memory");
        PQfreemem(error);
        throw EDbError("The PostgreSQL address cannot be read: " + why, kError);
    }
    std::vector<std::pair<std::string, std::string>> params;
    // libpq returns its whole table of known options; only those that were given a value are kept.
    for (const PQconninfoOption* option = options; option->keyword; ++option)
        if (option->val && *option->val)
            params.emplace_back(option->keyword, option->val);
    PQconninfoFree(options);
    return params;
}

namespace {

// A server command needs a session on some other database, since a database cannot be dropped from
// within itself. "postgres" is added last and so replaces a dbname in server. The core lives for
// this one command and is not in g_open, so InterruptPgDatabaseWork does not reach it.
void RunOnServer(const std::vector<std::pair<std::string, std::string>>& server, const std::string& sql)
{
    PgCore core;
    core.Options.Params = server;
    core.Options.Params.emplace_back("dbname", "postgres");
    core.Conn = Connect(core.Options);
    core.Exec(sql);
}

} // namespace

// template0 is the template that permits an encoding different from its own. The command fails
// where the database already exists.
void PgCreateDatabase(const std::vector<std::pair<std::string, std::string>>& server, const std::string& name)
{
    RunOnServer(server, "CREATE DATABASE " + QuoteIdent(name) + " ENCODING 'UTF8' TEMPLATE template0");
}

// A database that is not there is no error. FORCE ends the sessions still connected to it, which
// would otherwise make the drop fail; a connection kept idle counts as one of them.
void PgDropDatabase(const std::vector<std::pair<std::string, std::string>>& server, const std::string& name)
{
    RunOnServer(server, "DROP DATABASE IF EXISTS " + QuoteIdent(name) + " WITH (FORCE)");
}
