#include "services/orquin/OrquinJobs.h"

#include "services/orquin/OrquinAnswers.h"
#include "services/setup/DataRootLayout.h"

#include "platform/rtl/DateUtils.h"

#include <cctype>

namespace {

const char* const kJobColumns = "JB001, JB002, JB003, JB004, JB005, JB006, JB007, JB009, JB010, JB012, JB013, "
                                "JB019, JB020, CASE WHEN COALESCE(JB018, '') = '' THEN 0 "
                                "ELSE LENGTH(JB018) - LENGTH(REPLACE(JB018, ';', '')) + 1 END";

AnsiString Stamp() { return FormatDateTime("yyyymmddhhnnss", Now()); }

std::vector<AnsiString> SplitText(const AnsiString& Text, const AnsiString& Separator)
{
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = Text.find(Separator, start);
        parts.push_back(Text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start));
        if (end == AnsiString::npos)
            return parts;
        start = end + Separator.size();
    }
}

TOrquinJob JobOf(const DbStatement& Row)
{
    TOrquinJob job;
    job.Id = Row.AsInt64(0);
    job.Company = Row.AsText(1);
    job.Program = Row.AsText(2);
    job.Keys = Row.AsText(3);
    job.Sender = Row.AsText(4);
    job.FormID = Row.AsText(5);
    job.Operation = Row.AsText(6);
    job.KeyCondition = Row.AsText(7);
    job.Values = Row.AsText(8);
    job.Urgency = Row.AsText(9);
    job.Contact = Row.AsText(10);
    job.SentAt = Row.AsText(11);
    job.State = Row.AsText(12);
    job.Pages = Row.IsNull(13) ? 0 : Integer(Row.AsInt64(13));
    return job;
}

std::vector<TOrquinJob> Jobs(DbConnection& System, const AnsiString& Where, const std::vector<DbValue>& Params)
{
    auto query = System.Prepare(AnsiString("SELECT ") + kJobColumns + " FROM OQJOB " + Where + " ORDER BY JB001");
    query->BindAll(Params);
    std::vector<TOrquinJob> jobs;
    while (query->Step())
        jobs.push_back(JobOf(*query));
    return jobs;
}

void AddStep(DbConnection& Db, Int64 Id, const AnsiString& State, const AnsiString& Who, const AnsiString& Note)
{
    const Int64 step = Db.QueryValue("SELECT COALESCE(MAX(LG002), 0) + 1 FROM OQJOBLOG WHERE LG001 = ?", {Id}).AsInt64();
    Db.Execute("INSERT INTO OQJOBLOG (LG001, LG002, LG003, LG004, LG005, LG006) VALUES (?, ?, ?, ?, ?, ?)",
               {Id, step, Stamp(), State, Who, Note});
}

// The document's web sign-off sheet: its first four key values, the fifth with any further ones.
void RecordSheet(DbConnection& Db, const AnsiString& Program, const AnsiString& Keys, const AnsiString& FormID,
                 Int64 Id)
{
    std::vector<AnsiString> parts = SplitText(Keys, "||");
    std::vector<DbValue> keys;
    for (std::size_t i = 0; i < 5; ++i)
        keys.emplace_back(i < parts.size() ? parts[i] : AnsiString());
    for (std::size_t i = 5; i < parts.size(); ++i)
        keys[4] = keys[4].AsText() + "||" + parts[i];
    std::vector<DbValue> row = {Program};
    row.insert(row.end(), keys.begin(), keys.end());
    Db.Execute("DELETE FROM $$OQSME WHERE ME001 = ? AND ME002 = ? AND ME003 = ? AND ME004 = ? AND ME005 = ? "
               "AND ME006 = ?",
               row);
    row.emplace_back("<Response><ResponseContent><ContentText><Form><TargetFormID>" + XmlEscaped(FormID) +
                     "</TargetFormID><TargetSheetNo>" + IntToStr(Int64(Id)) +
                     "</TargetSheetNo></Form></ContentText></ResponseContent></Response>");
    Db.Execute("INSERT INTO $$OQSME (ME001, ME002, ME003, ME004, ME005, ME006, ME007) VALUES (?, ?, ?, ?, ?, ?, ?)",
               row);
}

bool IsIdentifier(const AnsiString& Name)
{
    if (Name.empty() || std::isdigit(static_cast<unsigned char>(Name[0])))
        return false;
    for (const char c : Name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

AnsiString ProgramSetting(DbConnection& System, const AnsiString& Program, const char* Name)
{
    return Trim(System.QueryValue("SELECT MS003 FROM ZEBMS WHERE MS001 = ? AND MS002 = ?", {Program, Name}).AsText());
}

// The document's sign-off status, written by the program's settings; a program without a status field keeps
// none.
void WriteDocumentStatus(DbConnection& Db, const TOrquinJob& Job, const AnsiString& State)
{
    const AnsiString field = ProgramSetting(Db, Job.Program, "SIGNOFF_STATUS_FIELD");
    if (field.empty())
        return;
    const AnsiString table = ProgramSetting(Db, Job.Program, "M11_TABLE");
    std::vector<AnsiString> keys;
    for (const AnsiString& item : SplitText(ProgramSetting(Db, Job.Program, "M11_KEY"), ",")) {
        const AnsiString name = Trim(item);
        const auto blank = name.find(' ');
        keys.push_back(blank == AnsiString::npos ? name : name.substr(0, blank));
    }
    const std::vector<AnsiString> values = SplitText(Job.Keys, "||");
    if (!IsIdentifier(field) || !IsIdentifier(table) || keys.size() != values.size())
        throw EDatabaseError("The sign-off settings of program " + Job.Program + " do not name its documents");
    AnsiString sql = "UPDATE $$" + table + " SET " + field +
                     " = ?, FLAG = CASE WHEN COALESCE(FLAG, 0) >= 999 THEN 0 ELSE COALESCE(FLAG, 0) + 1 END WHERE ";
    std::vector<DbValue> params = {State};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!IsIdentifier(keys[i]))
            throw EDatabaseError("The sign-off settings of program " + Job.Program + " do not name its documents");
        sql += (i ? " AND " : "") + keys[i] + " = ?";
        params.emplace_back(values[i]);
    }
    if (Db.Execute(sql, params) == 0)
        throw EDatabaseError("The document " + Job.Keys + " of program " + Job.Program + " is no longer there");
}

void UseCompanyOf(DbConnection& System, const AnsiString& Company)
{
    const AnsiString database =
        System.QueryValue("SELECT MB003 FROM VKTMB WHERE MB001 = ?", {Company}).AsText();
    if (database.empty())
        throw EDatabaseError("The company " + Company + " is not there");
    if (!System.IsAttached(database))
        AttachCompanyDatabase(System, database);
    System.SetCompanyDatabase(database);
}

} // namespace

Int64 RecordOrquinJob(DbConnection& Db, const TQueueRow& Row)
{
    // Row: OQ001..OQ018 of the queue.
    Db.Execute("INSERT INTO OQJOB (JB002, JB003, JB004, JB005, JB006, JB007, JB008, JB009, JB010, JB011, JB012, "
               "JB013, JB014, JB015, JB016, JB017, JB018, JB019, JB020, JB021) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'S', ?)",
               {Row.at(0), Row.at(1), Row.at(2), Row.at(3), Row.at(4), Row.at(5), Row.at(6), Row.at(7), Row.at(8),
                Row.at(9), Row.at(10), Row.at(11), Row.at(12), Row.at(13), Row.at(14), Row.at(15), Row.at(16),
                Row.at(17), Row.at(17)});
    const Int64 id = Db.LastInsertId();
    AddStep(Db, id, OrquinState::Sent, Row.at(3).AsText(), AnsiString());
    RecordSheet(Db, Row.at(1).AsText(), Row.at(2).AsText(), Row.at(4).AsText(), id);
    return id;
}

bool HasOpenOrquinJob(DbConnection& System, const AnsiString& Company, const AnsiString& Program,
                      const AnsiString& Keys)
{
    return System
               .QueryValue("SELECT COUNT(*) FROM OQJOB WHERE JB002 = ? AND JB003 = ? AND JB004 = ? AND JB020 IN ('S', '1')",
                           {Company, Program, Keys})
               .AsInt64() > 0;
}

std::vector<TOrquinJob> ListOrquinJobs(DbConnection& System, bool All)
{
    return Jobs(System, All ? "" : "WHERE JB020 IN ('S', '1')", {});
}

TOrquinJob ReadOrquinJob(DbConnection& System, Int64 Id)
{
    const std::vector<TOrquinJob> jobs = Jobs(System, "WHERE JB001 = ?", {Id});
    if (jobs.empty())
        throw EDatabaseError("There is no sign-off job " + IntToStr(Id));
    return jobs.front();
}

std::vector<TOrquinStep> OrquinHistory(DbConnection& System, Int64 Id)
{
    auto query = System.Prepare("SELECT LG002, LG003, LG004, LG005, LG006 FROM OQJOBLOG WHERE LG001 = ? ORDER BY LG002");
    query->BindAll({Id});
    std::vector<TOrquinStep> steps;
    while (query->Step())
        steps.push_back({Integer(query->AsInt64(0)), query->AsText(1), query->AsText(2), query->AsText(3),
                         query->AsText(4)});
    return steps;
}

std::vector<TOrquinJob> DocumentJobs(DbConnection& System, const AnsiString& Company, const AnsiString& FormID,
                                     const AnsiString& KeyCondition)
{
    return Jobs(System, "WHERE JB002 = ? AND JB006 = ? AND JB009 = ?", {Company, FormID, KeyCondition});
}

const char* OrquinStateOf(TOrquinAction Action)
{
    switch (Action) {
    case TOrquinAction::Take: return OrquinState::InProcess;
    case TOrquinAction::Approve: return OrquinState::Approved;
    case TOrquinAction::Reject:
    case TOrquinAction::SendBack: return OrquinState::SentBack;
    }
    return OrquinState::InProcess;
}

const char* OrquinStepOf(TOrquinAction Action)
{
    return Action == TOrquinAction::Reject ? OrquinStep::Rejected : OrquinStateOf(Action);
}

AnsiString OrquinStateText(const AnsiString& State)
{
    if (State == OrquinState::Sent)
        return "待签核";
    if (State == OrquinState::InProcess)
        return "签核中";
    if (State == OrquinState::Approved)
        return "核准";
    if (State == OrquinState::SentBack)
        return "退件";
    if (State == OrquinStep::Rejected)
        return "驳回";
    return State;
}

void ActOnOrquinJob(DbConnection& System, Int64 Id, TOrquinAction Action, const AnsiString& Approver,
                    const AnsiString& Note)
{
    const TOrquinJob job = ReadOrquinJob(System, Id);
    if (job.State != OrquinState::Sent && job.State != OrquinState::InProcess)
        throw EDatabaseError("The sign-off job " + IntToStr(Id) + " was decided already (" + OrquinStateText(job.State) + ")");
    if (Action == TOrquinAction::Take && job.State == OrquinState::InProcess)
        throw EDatabaseError("The sign-off job " + IntToStr(Id) + " is in process already");
    if (System.QueryValue("SELECT COUNT(*) FROM VKTMA WHERE MA001 = ?", {Approver}).AsInt64() == 0)
        throw EDatabaseError("There is no user " + Approver);
    UseCompanyOf(System, job.Company);
    const AnsiString state = OrquinStateOf(Action);
    DbTransaction transaction(System);
    System.Execute("UPDATE OQJOB SET JB020 = ?, JB021 = ? WHERE JB001 = ?", {state, Stamp(), Id});
    AddStep(System, Id, OrquinStepOf(Action), Approver, Note);
    System.Execute("DELETE FROM $$OQJOBQUE WHERE OQ001 = ? AND OQ002 = ? AND OQ003 = ?",
                   {job.Company, job.Program, job.Keys});
    WriteDocumentStatus(System, job, state);
    transaction.Commit();
}
