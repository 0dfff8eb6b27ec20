// The rows the set-up ships: the demo company with its users, rights, program record, settings and system
// parameters, the message texts and common phrases, and in the company database the framework's look-up rows
// and the demo inspection levels.
#include "services/setup/DataRootSetup.h"

#include "platform/rtl/DateUtils.h"
#include "services/setup/MessageTexts.h"

#include <initializer_list>
#include <string>

namespace {

// Inserts one row unless its key exists; answers 1 when it was added.
Integer InsertMissing(DbConnection& db, const char* table, std::initializer_list<const char*> columns,
                      const std::vector<DbValue>& values)
{
    // The column list and the marks grow together: MC001 and MC002 give "MC001, MC002" and "?, ?".
    // The marks count the columns, not the values, so values must hold one entry per column in the
    // same order.
    std::string names;
    std::string marks;
    for (const char* column : columns) {
        names += (names.empty() ? "" : ", ") + std::string(column);
        marks += marks.empty() ? "?" : ", ?";
    }
    // A row that meets a unique key already there is skipped, not updated. The statement names no
    // key, so it relies on the table's own: without one, each run would add another copy. Table
    // and column names go into the text unescaped and must be constants; the values are bound.
    const std::string sql = "INSERT OR IGNORE INTO " + std::string(table) + " (" + names + ") VALUES (" + marks + ")";
    // The affected-row count is 1 for a new row and 0 for a skipped one. The sums of all the seed
    // functions and the test in SeedLevel rest on this.
    return static_cast<Integer>(db.Execute(sql, values));
}

// Items are counted from 0, the program code being item 0, while positions inside an item are
// counted from 1. The code is spelled out here, so it must be changed together with
// LevelProgramID.
const char* const kAllRights = "YRUK27,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY";
// Query and print only: item 3 position 6 is the print right; add, edit, delete, confirm and void stay off.
const char* const kQueryAndPrint = "YRUK27,N,N,NNNNNYNNNNNN,NNNNNNN,NNNNNNN";

struct TSetting {
    const char* Name;
    const char* Value;
};

// Each entry becomes a ZEBMS row under LevelProgramID. A key of several columns is one value
// joined by commas, as D11_KEY shows, and numbers such as MAX_RECORD are stored as text.
const TSetting kLevelProgramSettings[] = {
    {"M11_TABLE", "YRUMK"},  {"M11_KEY", "MK001"},  {"M11_SELECT", ""},
    {"D11_TABLE", "YRUML"},  {"D11_KEY", "ML001,ML002,ML003"}, {"D11_SELECT", ""},
    {"H11_KEY", ""},         {"H11_TABLE", ""},     {"F11_KEY", ""},
    {"F11_TABLE", ""},       {"MAX_RECORD", "40"},  {"BaseLimited", "N"},
};

struct TParameter {
    const char* Name;
    const char* Value;
    const char* Meaning;
};

// Meaning is stored too, in MF004. A value changed here reaches only databases that lack the row,
// because InsertMissing leaves existing parameters alone.
const TParameter kSystemParameters[] = {
    {"SYS001", "1", "日期格式: 1 年月日, 2 月日年, 3 日月年, 4 和 5 民国年"},
    {"SYS002", "/", "日期分隔符"},
    {"SYS003", "RMB", "本币"},
    {"SYS024", "0", "栏位停用方式"},
    {"SYS025", "1", "确认日期: 1 取当天"},
    {"SYS053", "1", "条码输入方式"},
    {"SYS054", "1", "客户编号输入方式"},
    {"SYS055", "1", "厂商编号输入方式"},
    {"SYS056", "1", "成本中心输入方式"},
    {"SYS060", "N", "使用签核系统"},
    {"SYS068", "3", "数量小数位数"},
    {"SYS150", "N", "使用附加查询栏位"},
    {"SYS151", "500", "查询笔数限制"},
    {"SYS174", "N", "使用网页签核"},
    {"VKT002", "演示公司", "窗口标题后缀"},
};

// The place in this list becomes the number in MJ003: the first phrase gets 1, the last 5. A
// phrase put in the middle shifts the numbers of those after it, away from what existing databases
// hold, so add new ones at the end.
const char* const kPhrases[] = {"合格", "不合格", "全数取样", "按药典规定抽样", "待复检"};

Integer SeedMessages(DbConnection& db)
{
    Integer added = 0;
    for (const TMessageText& m : MessageTexts())
        added += InsertMissing(db, "VKTMI", {"MI001", "MI002", "MI003"}, {m.Kind, m.Code, m.Text});
    return added;
}

// Groups come before the users that name them in MA003, and users before the VKTMD rows that tie
// them to the demo company. Empty tables give 2 + 2 + 2 = 6.
Integer SeedUsers(DbConnection& db)
{
    Integer added = 0;
    added += InsertMissing(db, "VKTMC", {"MC001", "MC002"}, {"G01", "系统管理组"});
    added += InsertMissing(db, "VKTMC", {"MC001", "MC002"}, {"G02", "品管组"});
    // The named list keeps its array alive for both calls below. Assigning another braced list to
    // it would leave it pointing at an array that is gone.
    const std::initializer_list<const char*> user = {"MA001", "MA002", "MA003", "MA004", "MA005"};
    added += InsertMissing(db, "VKTMA", user, {DemoUserID, "系统管理员", "G01", "Administrator", "Y"});
    added += InsertMissing(db, "VKTMA", user, {LimitedUserID, "品管员", "G02", "Quality inspector", "Y"});
    for (const char* id : {DemoUserID, LimitedUserID})
        added += InsertMissing(db, "VKTMD", {"MD001", "MD002"}, {id, DemoCompanyID});
    return added;
}

// Adds the program record, its 12 settings and one rights row for each shipped user, 15 rows on
// empty tables.
Integer SeedPrograms(DbConnection& db)
{
    Integer added = InsertMissing(db, "ZEBMB",
                                  {"MB001", "MB002", "MB003", "MB009", "MB010", "MB011", "MB012", "MB013"},
                                  {LevelProgramID, "检验水平维护", LevelProgramID, "Y", "W",
                                   "Inspection Levels", "YRU", "YRUK27C.so"});
    for (const TSetting& s : kLevelProgramSettings)
        added += InsertMissing(db, "ZEBMS", {"MS001", "MS002", "MS003"}, {LevelProgramID, s.Name, s.Value});
    const std::initializer_list<const char*> rights = {"ME001", "ME002", "ME003", "ME004", "ME005"};
    // The single quotes around G01 are part of the stored value, unlike the plain G01 in the
    // user's MA003.
    added += InsertMissing(db, "VKTME", rights, {DemoUserID, LevelProgramID, kAllRights, "", "'G01'"});
    added += InsertMissing(db, "VKTME", rights, {LimitedUserID, LevelProgramID, kQueryAndPrint, "", "'G02'"});
    return added;
}

Integer SeedCompany(DbConnection& db)
{
    Integer added = InsertMissing(db, "VKTMB", {"MB001", "MB002", "MB003", "MB004"},
                                  {DemoCompanyID, "演示公司", DemoDatabase, "Demo Company"});
    for (const TParameter& p : kSystemParameters)
        added += InsertMissing(db, "VKTMF", {"MF001", "MF002", "MF003", "MF004"},
                               {DemoCompanyID, p.Name, p.Value, p.Meaning});
    // Raised before use, so numbering starts at 1, and raised even when the row exists, so a
    // phrase keeps its number on a repeated run.
    Integer order = 0;
    for (const char* phrase : kPhrases)
        added += InsertMissing(db, "VKTMJ", {"MJ001", "MJ002", "MJ003", "MJ004"}, {"****", "", ++order, phrase});
    return added;
}

// Labels and precisions of the level tables' columns.
Integer SeedLookups(DbConnection& db)
{
    struct TLabel {
        const char* Table;
        const char* Column;
        const char* Label;
        const char* English;
    };
    const TLabel labels[] = {
        {"YRUMK", "MK001", "检验水平", "Level"},       {"YRUMK", "MK002", "备注", "Remark"},
        {"YRUML", "ML001", "检验水平", "Level"},       {"YRUML", "ML002", "起始批量", "Lot from"},
        {"YRUML", "ML003", "截止批量", "Lot to"},      {"YRUML", "ML004", "计算公式", "Formula"},
        {"YRUML", "ML005", "备注", "Remark"},
    };
    Integer added = 0;
    for (const TLabel& l : labels)
        added += InsertMissing(db, "ZEBMD", {"MD001", "MD002", "MD003", "MD004"},
                               {l.Table, l.Column, l.Label, l.English});
    for (const char* column : {"ML002", "ML003"})
        added += InsertMissing(db, "NUMFD", {"FD001", "FD002", "FD003", "FD004"}, {"YRUML", column, 18, 6});
    for (const char* table : {"YRUMK", "YRUML"}) {
        // Both ends are included: UDF51 to UDF62 are 12 columns for each table, 24 rows in all.
        for (int i = 51; i <= 62; ++i) {
            const std::string column = "UDF" + std::to_string(i);
            added += InsertMissing(db, "NUMFD", {"FD001", "FD002", "FD003", "FD004"}, {table, column, 18, 6});
        }
    }
    // This is the currency that system parameter SYS003 names as the home currency; change the two
    // together.
    added += InsertMissing(db, "HUVMF", {"MF001", "MF002", "MF003", "MF004", "MF005", "MF006"},
                           {"RMB", "人民币", 4, 2, 4, 2});
    return added;
}

struct TRange {
    // Both bounds belong to the range: a lot of 300 takes the second rule, one of 301 the third.
    double From;
    double To;
    // Stored in ML004 as written and not calculated here. For a lot of 100 the second rule means
    // 10 + 1 = 11, for 400 the third means 20 / 2 + 1 = 11.
    const char* Formula; // stored form of the formula language
    const char* Remark;
};

// The usual square-root sampling: every container up to 3, SQRT(N)+1 up to 300, SQRT(N)/2+1 above.
const TRange kSquareRootRule[] = {
    {1, 3, "[N]", "逐件取样"},
    {4, 300, "SQRT([N] ) + 1", "√N+1 件取样"},
    {301, 99999999, "SQRT([N] ) / 2 + 1", "√N/2+1 件取样"},
};

// A level's lines are added only with the level itself, so a level the user has changed keeps its lines.
Integer SeedLevel(DbConnection& db, const char* level, const char* remark, const AnsiString& today)
{
    // An answer of 0 means the level was there already, so lines a user has deleted from it do not
    // come back.
    if (InsertMissing(db, "YRUMK", {"MK001", "MK002", "COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "FLAG"},
                      {level, remark, DemoCompanyID, DemoUserID, "G01", today, 1}) == 0)
        return 0;
    // Starts at 1 for the level row itself; the three ranges bring a new level to 4.
    Integer added = 1;
    for (const TRange& r : kSquareRootRule)
        added += InsertMissing(db, "YRUML",
                               {"ML001", "ML002", "ML003", "ML004", "ML005", "COMPANY", "CREATOR", "USR_GROUP",
                                "CREATE_DATE", "FLAG"},
                               {level, r.From, r.To, r.Formula, r.Remark, DemoCompanyID, DemoUserID, "G01", today, 1});
    return added;
}

// One link to try with Ctrl+click: a level's code in the browse grid opens the level program on that level; and
// two print formats of the level program's print program (itself).
Integer SeedLinksAndFormats(DbConnection& db)
{
    Integer added = InsertMissing(
        db, "ZEBMR", {"MR001", "MR002", "MR003", "MR004", "MR005", "MR006", "MR007", "MR008", "MR009", "MR010", "MR011"},
        {LevelProgramID, "L1", "", "MK001", "MK001", LevelProgramID, "MK001", "MK001", "", "", 1});
    for (const char* format : {"标准格式", "简易格式"})
        added += InsertMissing(db, "WARRANT", {"NT001", "NT002"}, {LevelProgramID, format});
    return added;
}

} // namespace

// Begins and commits no transaction of its own. The company goes in first, then the users tied to
// it, then the rights that name those users.
Integer SeedSystemDatabase(DbConnection& db)
{
    Integer added = SeedCompany(db);
    added += SeedUsers(db);
    added += SeedPrograms(db);
    added += SeedMessages(db);
    return added;
}

// Empty tables give 34 look-up rows; with the demo levels 4 + 4 + 3 more, 45 in all. The link and
// the print formats come only with the levels.
Integer SeedCompanyDatabase(DbConnection& db, bool demoLevels)
{
    Integer added = SeedLookups(db);
    if (!demoLevels)
        return added;
    // Read once, so both levels carry the same date even when the run passes midnight.
    const AnsiString today = FormatDateTime("yyyymmdd", Now());
    added += SeedLevel(db, "Y1", "化学及一般药", today);
    added += SeedLevel(db, "Y2", "中药材", today);
    added += SeedLinksAndFormats(db);
    return added;
}
