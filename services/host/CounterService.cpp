#include "services/host/CounterService.h"

#include "services/db/SqlConfine.h"
#include "services/host/UserDefineStore.h"
#include "services/orquin/OrquinAnswers.h"
#include "services/orquin/OrquinJobs.h"

#include "platform/rtl/DateUtils.h"

#include <cctype>
#include <limits>
#include <vector>

const char* const SqlErrorAnswer = "SQL ERROR!!";

namespace {

// The company database a service's parameters name, else the caller's from GETCOUNTER's third argument.
AnsiString DatabaseOf(const std::vector<Variant>& params, std::size_t index, const AnsiString& fallback)
{
    if (index < params.size()) {
        const AnsiString named = Trim(VarToStr(params[index]));
        if (!named.empty())
            return named;
    }
    return fallback;
}

// Element Index of GETCOUNTER's third argument [company id, company database].
AnsiString TargetElement(TDispParams& params, std::size_t Index)
{
    if (params.Count() < 3 || params.IsMissing(2))
        return AnsiString();
    const std::vector<Variant> target = VariantElements(params[2]);
    return target.size() > Index ? Trim(VarToStr(target[Index])) : AnsiString();
}

AnsiString TargetDatabase(TDispParams& params) { return TargetElement(params, 1); }

std::vector<Variant> ServiceParams(const Variant& params, std::size_t least, std::size_t most, const char* shape)
{
    std::vector<Variant> elements = VariantElements(params);
    if (elements.size() < least || elements.size() > most)
        throw EOleError(AnsiString("The counter service takes ") + shape);
    return elements;
}

// Result columns by the names of a column list; "T.NAME" names the column NAME.
std::vector<int> ListedColumns(const DbStatement& statement, const AnsiString& list)
{
    std::vector<int> columns;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == AnsiString::npos)
            end = list.size();
        AnsiString name = Trim(list.substr(start, end - start));
        start = end + 1;
        if (name.empty())
            continue;
        if (const std::size_t dot = name.rfind('.'); dot != AnsiString::npos)
            name = name.substr(dot + 1);
        const int index = statement.ColumnIndex(name);
        if (index < 0)
            throw EDatabaseError("The statement gives no column " + name);
        columns.push_back(index);
    }
    if (columns.empty())
        for (int i = 0; i < statement.ColumnCount(); ++i)
            columns.push_back(i);
    return columns;
}

Variant StatementRows(DbStatement& Statement, const std::vector<int>& Columns)
{
    std::vector<Variant> rows;
    while (Statement.Step()) {
        Variant row = VarArrayCreate({0, Integer(Columns.size()) - 1}, varVariant);
        for (std::size_t i = 0; i < Columns.size(); ++i)
            row.Put({Integer(i)}, DbValueToVariant(Statement.Value(Columns[i])));
        rows.push_back(std::move(row));
    }
    return VarArrayOf(rows);
}

Variant CountVariant(Int64 count)
{
    if (count <= std::numeric_limits<Integer>::max())
        return Variant(Integer(count));
    return Variant(static_cast<long long>(count));
}

} // namespace

TCounterService::TCounterService(std::shared_ptr<THostServices> Services) : m_services(std::move(Services)) {}

const TDispatchTable& TCounterService::DispatchTable() const
{
    static const TDispatchTable table = TDispatchTableOf<TCounterService>(&TAutoObject::DispatchTable())
                                            .Method("GETCOUNTER", &TCounterService::GetCounter)
                                            .Method("GetSysInfo", &TCounterService::GetSysInfo);
    return table;
}

Variant TCounterService::GetCounter(TDispParams& Params)
{
    if (Params.Count() < 2 || Params.Count() > 3)
        throw EOleSysError("GETCOUNTER takes a service name, its parameters and [company, database]",
                           DISP_E_BADPARAMCOUNT);
    const AnsiString service = Trim(VarToStr(Params[0]));
    const AnsiString database = TargetDatabase(Params);
    if (SameText(service, "SimpleSQL"))
        return SimpleSql(Params[1], database);
    if (SameText(service, "TransactionSQL"))
        return TransactionSql(Params[1], database);
    if (SameText(service, "GetUserDefine"))
        return GetUserDefine(Params[1]);
    if (SameText(service, "SetUserDefine"))
        return SetUserDefine(Params[1]);
    if (SameText(service, "INSERTOQJOB"))
        return InsertOQJob(Params[1], database);
    if (SameText(service, "QueryUDFData"))
        return QueryUDFData(Params[1], database);
    if (SameText(service, "GetOQApprove"))
        return GetOQApprove(Params[1], TargetElement(Params, 0));
    if (SameText(service, "CallWebService"))
        return CallWebService(Params[1]);
    throw EOleError("The counter service \"" + service + "\" is not provided");
}

// The formula check and the framework's look-ups read a failed statement from the answer, so every failure of
// the statement itself, a refused one included, answers the error text rather than raising.
Variant TCounterService::SimpleSql(const Variant& Params, const AnsiString& Database)
{
    const std::vector<Variant> params = ServiceParams(Params, 2, 4, "[statement, column list, database, flag]");
    const AnsiString statement = VarToStr(params[0]);
    const AnsiString columns = VarToStr(params[1]);
    try {
        return RunSimpleSql(statement, columns, DatabaseOf(params, 2, Database));
    } catch (const Exception& e) {
        m_lastSqlError = e.Message();
        return Variant(SqlErrorAnswer);
    }
}

Variant TCounterService::RunSimpleSql(const AnsiString& Statement, const AnsiString& Columns,
                                      const AnsiString& Database)
{
    THostDatabase& host = m_services->Database();
    DbConnection& db = host.Use(Database);
    const auto statement = PrepareFreeSelect(db, Statement, host.Limits(Database, DbAccess::Read));
    return StatementRows(*statement, ListedColumns(*statement, Columns));
}

namespace {

constexpr std::size_t kMaxFormulaLength = 4000;

// A formula that is a whole statement starts with the word SELECT; any other is an expression.
bool IsSelectStatement(const AnsiString& Formula)
{
    constexpr std::string_view select = "SELECT";
    if (Formula.size() < select.size() || !SameText(Formula.substr(0, select.size()), AnsiString(select)))
        return false;
    const unsigned char next = static_cast<unsigned char>(Formula[select.size()]);
    return !std::isalnum(next) && next != '_';
}

} // namespace

// The formula is the customer's own text from the formula tables; it runs confined to one read-only statement,
// and the record's values only ever reach it as bound parameters.
Variant TCounterService::QueryUDFData(const Variant& Params, const AnsiString& Database)
{
    const std::vector<Variant> params = ServiceParams(Params, 1, 5, "[formula, text, database, flag, source values]");
    const AnsiString formula = Trim(VarToStr(params[0]));
    try {
        if (formula.empty())
            throw EDatabaseError("The formula is empty");
        if (formula.size() > kMaxFormulaLength)
            throw EDatabaseError("The formula is longer than " + IntToStr(Integer(kMaxFormulaLength)) + " characters");
        const std::vector<Variant> values = params.size() > 4 ? VariantElements(params[4]) : std::vector<Variant>();
        const AnsiString database = DatabaseOf(params, 2, Database);
        THostDatabase& host = m_services->Database();
        DbConnection& db = host.Use(database);
        const auto statement = PrepareFreeSelect(db, IsSelectStatement(formula) ? formula : "SELECT " + formula,
                                                 host.Limits(database, DbAccess::Read));
        if (std::size_t(statement->ParamCount()) > values.size())
            throw EDatabaseError("The formula reads " + IntToStr(statement->ParamCount()) + " value(s), " +
                                 IntToStr(Integer(values.size())) + " given");
        for (int i = 1; i <= statement->ParamCount(); ++i)
            statement->Bind(i, VarToStr(values[std::size_t(i - 1)]));
        std::vector<int> columns;
        for (int i = 0; i < statement->ColumnCount(); ++i)
            columns.push_back(i);
        return StatementRows(*statement, columns);
    } catch (const Exception& e) {
        m_lastSqlError = e.Message();
        throw EOleError("QueryUDFData: " + e.Message());
    }
}

Variant TCounterService::TransactionSql(const Variant& Params, const AnsiString& Database)
{
    const std::vector<Variant> params = ServiceParams(Params, 1, 2, "[statements, database]");
    std::vector<AnsiString> statements;
    for (const Variant& statement : VariantElements(params[0]))
        statements.push_back(VarToStr(statement));
    const AnsiString database = DatabaseOf(params, 1, Database);
    THostDatabase& host = m_services->Database();
    DbConnection& db = host.Use(database);
    return CountVariant(ExecuteStatementList(db, statements, host.Limits(database, DbAccess::Write)));
}

Variant TCounterService::GetUserDefine(const Variant& Params)
{
    const std::vector<Variant> p = ServiceParams(Params, 4, 4, "[company, user, program id, section]");
    TUserDefineStore store(m_services->Database().System());
    return store.Read(VarToStr(p[0]), VarToStr(p[1]), VarToStr(p[2]), VarToStr(p[3]));
}

Variant TCounterService::SetUserDefine(const Variant& Params)
{
    const std::vector<Variant> p = ServiceParams(Params, 5, 5, "[company, user, program key, path, value]");
    TUserDefineStore store(m_services->Database().System());
    store.Write(VarToStr(p[0]), VarToStr(p[1]), VarToStr(p[2]), VarToStr(p[3]), VarToStr(p[4]));
    return true;
}

namespace {

// The columns of OQJOBQUE from a job record of 12 elements (14 with the form images): [company, program, key
// values, user, document array (17 elements), ..., sign-off kind last]. Empty when the record has another shape.
std::vector<DbValue> JobRow(const Variant& Record)
{
    const std::vector<Variant> job = VariantElements(Record);
    if (job.size() != 12 && job.size() != 14)
        return {};
    const bool images = job.size() == 14;
    const std::vector<Variant> document = VariantElements(job[4]);
    if (document.size() != 17)
        return {};
    const AnsiString company = Trim(VarToStr(job[0]));
    const AnsiString program = Trim(VarToStr(job[1]));
    const AnsiString keys = VarToStr(job[2]);
    if (company.empty() || program.empty() || keys.empty())
        return {};
    DbValue pictures;
    if (images && VarIsArray(job[11]))
        pictures = DbBlob(job[11].Bytes().begin(), job[11].Bytes().end());
    return {company,
            program,
            keys,
            VarToStr(job[3]),
            VarToStr(document[5]),
            VarToStr(document[6]),
            VarToStr(job[images ? 13 : 11]),
            VarToStr(document[3]),
            VarToStr(document[4]),
            VarToStr(document[7]),
            VarToStr(document[12]),
            VarToStr(document[13]),
            VarToStr(document[14]),
            VarToStr(document[15]),
            VarToStr(document[16]),
            pictures,
            images ? VarToStr(job[12]) : AnsiString(),
            FormatDateTime("yyyymmddhhnnss", Now())};
}

} // namespace

// The sign-off hand-off shows a message for each answer, so a job that cannot be written answers 2, never raises.
Variant TCounterService::InsertOQJob(const Variant& Params, const AnsiString& Database)
{
    try {
        const std::vector<Variant> params = VariantElements(Params);
        const std::vector<DbValue> row = params.size() == 1 ? JobRow(params[0]) : std::vector<DbValue>();
        if (row.empty())
            return OQJobNotWritten;
        DbConnection& db = m_services->Database().Use(Database);
        DbTransaction transaction(db);
        const DbValue queued = db.QueryValue(
            "SELECT COUNT(*) FROM $$OQJOBQUE WHERE OQ001 = ? AND OQ002 = ? AND OQ003 = ?", {row[0], row[1], row[2]});
        if (queued.AsInt64() > 0 || HasOpenOrquinJob(db, row[0].AsText(), row[1].AsText(), row[2].AsText()))
            return OQJobAlreadyQueued;
        db.Execute("INSERT INTO $$OQJOBQUE (OQ001, OQ002, OQ003, OQ004, OQ005, OQ006, OQ007, OQ008, OQ009, OQ010, "
                   "OQ011, OQ012, OQ013, OQ014, OQ015, OQ016, OQ017, OQ018) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   row);
        // The approval system takes the job with the queue row, or neither is written.
        RecordOrquinJob(db, row);
        transaction.Commit();
        return OQJobQueued;
    } catch (const Exception& e) {
        m_lastSqlError = e.Message();
        return OQJobNotWritten;
    }
}

// [user, sign-off form identifier, key condition, code page]: the history of the document's sign-off jobs in the
// caller's company.
Variant TCounterService::GetOQApprove(const Variant& Params, const AnsiString& Company)
{
    const std::vector<Variant> p = ServiceParams(Params, 3, 4, "[user, form identifier, key condition, code page]");
    return ApproveHistoryAnswer(m_services->Database().System(), Company, VarToStr(p[1]), VarToStr(p[2]));
}

// [address part 1, address part 2, request, flag]: the web sign-off service's answer.
Variant TCounterService::CallWebService(const Variant& Params)
{
    const std::vector<Variant> p = ServiceParams(Params, 3, 4, "[address, address, request, flag]");
    return WebServiceAnswer(VarToStr(p[0]), VarToStr(p[1]), VarToStr(p[2]));
}

Variant TCounterService::GetSysInfo(Variant& Company)
{
    auto query = m_services->Database().System().Prepare(
        "SELECT MF002, MF003 FROM VKTMF WHERE MF001 = ? ORDER BY MF002");
    query->BindAll({VarToStr(Company)});
    std::vector<std::pair<AnsiString, AnsiString>> parameters;
    while (query->Step())
        parameters.emplace_back(query->AsText(0), query->AsText(1));
    if (parameters.empty())
        return Variant();
    Variant answer = VarArrayCreate({0, 1, 0, Integer(parameters.size()) - 1}, varVariant);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        answer.Put({0, Integer(i)}, parameters[i].first);
        answer.Put({1, Integer(i)}, parameters[i].second);
    }
    return answer;
}
