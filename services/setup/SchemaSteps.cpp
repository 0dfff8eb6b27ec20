#include "services/setup/SchemaSteps.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Windows.h"
#include "services/setup/SchemaFiles.h"

#include <cctype>
#include <string_view>

namespace {

const char* const kCreateSchemaTable = "CREATE TABLE IF NOT EXISTS YR_SCHEMA ("
                                       "STEP INTEGER NOT NULL PRIMARY KEY, "
                                       "NAME VARCHAR(60) NOT NULL, "
                                       "APPLIED_DATE VARCHAR(17))";

const char* ScopeName(TSchemaScope scope) { return scope == TSchemaScope::System ? "system" : "company"; }

// "001_base" -> 1 and "base"; false when the name does not start with digits and "_".
bool SplitStepName(std::string_view file, Integer& number, AnsiString& name)
{
    std::size_t digits = 0;
    while (digits < file.size() && std::isdigit(static_cast<unsigned char>(file[digits])))
        ++digits;
    if (digits == 0 || digits > 6 || digits >= file.size() || file[digits] != '_')
        return false;
    number = static_cast<Integer>(std::stoi(std::string(file.substr(0, digits))));
    name = AnsiString(file.substr(digits + 1));
    return true;
}

} // namespace

std::vector<TSchemaStep> SchemaSteps(TSchemaScope scope)
{
    std::vector<TSchemaStep> steps;
    for (const TEmbeddedSchemaFile& file : EmbeddedSchemaFiles()) {
        if (std::string_view(file.Scope) != ScopeName(scope))
            continue;
        TSchemaStep step;
        if (!SplitStepName(file.Name, step.Number, step.Name))
            throw EDataRootError(Format("The schema file \"%s/%s.sql\" is not named <number>_<name>",
                                        {file.Scope, file.Name}));
        if (step.Number != static_cast<Integer>(steps.size()) + 1)
            throw EDataRootError(Format("The schema file \"%s/%s.sql\" should be step %d",
                                        {file.Scope, file.Name, static_cast<Integer>(steps.size()) + 1}));
        step.Script = Utf8ToAnsi(std::string_view(reinterpret_cast<const char*>(file.Data), file.Size), 936);
        steps.push_back(std::move(step));
    }
    return steps;
}

Integer SchemaVersion(DbConnection& db)
{
    if (!db.TableExists("YR_SCHEMA"))
        return 0;
    return static_cast<Integer>(db.QueryValue("SELECT IFNULL(MAX(STEP), 0) FROM YR_SCHEMA").AsInt64());
}

namespace {

void CheckVersionKnown(Integer version, Integer known, const AnsiString& what)
{
    if (version > known)
        throw EDataRootError(Format("%s has schema step %d, but this program knows steps up to %d only: "
                                    "use a newer program",
                                    {what, version, known}));
}

} // namespace

void CheckSchemaKnown(DbConnection& db, TSchemaScope scope, const AnsiString& what)
{
    CheckVersionKnown(SchemaVersion(db), static_cast<Integer>(SchemaSteps(scope).size()), what);
}

Integer ApplySchemaSteps(DbConnection& db, const std::vector<TSchemaStep>& steps, Integer upTo)
{
    const Integer known = static_cast<Integer>(steps.size());
    const Integer version = SchemaVersion(db);
    CheckVersionKnown(version, known, "The database");
    Integer applied = 0;
    for (const TSchemaStep& step : steps) {
        if (step.Number <= version || step.Number > upTo)
            continue;
        DbTransaction transaction(db);
        try {
            db.ExecScript(kCreateSchemaTable);
            db.ExecScript(step.Script);
            db.Execute("INSERT INTO YR_SCHEMA (STEP, NAME, APPLIED_DATE) VALUES (?, ?, ?)",
                       {step.Number, step.Name, FormatDateTime("yyyymmddhhnnsszzz", Now())});
        } catch (const Exception& e) {
            throw EDataRootError(Format("Schema step %d (%s) failed: %s", {step.Number, step.Name, e.Message()}));
        }
        transaction.Commit();
        ++applied;
    }
    return applied;
}

Integer UpgradeDatabase(DbConnection& db, TSchemaScope scope, Integer upTo)
{
    return ApplySchemaSteps(db, SchemaSteps(scope), upTo);
}
