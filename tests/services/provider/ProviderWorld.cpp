/*
 * Drives the level provider from both ends: it creates servers over a company database, gives
 * clients datasets for editing headers with their range lines, and reads or writes stored rows
 * directly. A client reaches its server through a Variant or a dispatch connection, and records
 * reconcile errors the same way in both cases. Edits leave negative version flags in the datasets,
 * so NormalizeFlags belongs after the last edit and before the updates are applied. SetUp creates
 * the schema that Seed relies on.
 */
#include "ProviderWorld.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

Variant NewLevelServer(const std::string& file)
{
    return Variant(MakeAutoObject<TLevelServer>(file));
}

namespace {

const char* KindName(TUpdateKind kind)
{
    return kind == ukInsert ? "insert" : kind == ukDelete ? "delete" : "modify";
}

} // namespace

TLevelClient::TLevelClient(const Variant& server)
{
    RecordRefusals();
    cdsMain->SetAppServer(server);
}

TLevelClient::TLevelClient(TDispatchConnection* connection)
{
    RecordRefusals();
    cdsMain->SetRemoteServer(connection);
}

void TLevelClient::RecordRefusals()
{
    const auto record = [this](const char* name) {
        // The handlers hold this, so the client must stay at its address while they can fire.
        // Answer is read when an error arrives, so a test can change it between applies.
        return [this, name](TCustomClientDataSet*, EReconcileError* e, TUpdateKind kind, TReconcileAction& action) {
            Refusals.push_back(std::string(name) + " " + KindName(kind) + " " + std::to_string(e->ErrorCode) + ": " +
                               e->Message() + " | " + e->Context);
            PreviousErrors.push_back(e->PreviousError);
            action = Answer;
        };
    };
    cdsMain->OnReconcileError = record("cdsMain");
    cdsBody1->OnReconcileError = record("cdsBody1");
}

Lines TLevelClient::Ranges()
{
    Lines lines;
    // Moves cdsBody1 to its end and does not put the cursor back.
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
        char range[64];
        std::snprintf(range, sizeof range, "%g-%g", ML002->AsFloat(), ML003->AsFloat());
        lines.push_back(range + (ML004->AsString().empty() ? "" : " " + ML004->AsString()));
    }
    return lines;
}

Lines TLevelClient::Describe()
{
    Lines lines;
    const TBookmark mark = cdsMain->GetBookmark();
    for (cdsMain->First(); !cdsMain->Eof(); cdsMain->Next()) {
        std::string line = MK001->AsString() + " " + MK002->AsString() + " [";
        const Lines ranges = Ranges();
        for (size_t i = 0; i < ranges.size(); ++i)
            line += (i ? ", " : "") + ranges[i];
        lines.push_back(line + "]");
    }
    if (mark && cdsMain->BookmarkValid(mark))
        cdsMain->GotoBookmark(mark);
    return lines;
}

void TLevelClient::AddLevel(const char* code, const char* remark,
                            std::initializer_list<std::pair<double, double>> ranges)
{
    // The header stays in insert state while its lines are added and is posted last.
    cdsMain->Append();
    MK001->SetAsString(code);
    MK002->SetAsString(remark);
    MainFlag->SetAsFloat(-1);
    for (const auto& [from, to] : ranges) {
        cdsBody1->Append();
        ML001->SetAsString(code);
        ML002->SetAsFloat(from);
        ML003->SetAsFloat(to);
        ML004->SetAsString("SQRT([N] )+1");
        BodyFlag->SetAsFloat(-1);
        cdsBody1->Post();
    }
    cdsMain->Post();
}

void TLevelClient::StampHeader()
{
    // A negative flag is already stamped, so several edits before NormalizeFlags raise the version
    // only once.
    if (MainFlag->AsFloat() < 0)
        return;
    // Version 1 becomes -2, which NormalizeFlags turns into 2; 999 wraps to zero.
    MainFlag->SetAsFloat(-std::fmod(MainFlag->AsFloat() + 1, 1000));
}

void TLevelClient::EditRemark(const char* remark)
{
    cdsMain->Edit();
    MK002->SetAsString(remark);
    StampHeader();
    cdsMain->Post();
}

void TLevelClient::NormalizeFlags()
{
    const auto positive = [](TDataSet* ds, TField* flag) {
        if (flag->AsFloat() >= 0)
            return;
        ds->Edit();
        flag->SetAsFloat(-flag->AsFloat());
        ds->Post();
    };
    for (cdsMain->First(); !cdsMain->Eof(); cdsMain->Next()) {
        // Runs from the last line back to the first and leaves after handling record 1. The
        // IsEmpty test keeps a header without lines from being edited here.
        for (cdsBody1->Last(); !cdsBody1->Bof() && !cdsBody1->IsEmpty(); cdsBody1->Prior()) {
            positive(cdsBody1, BodyFlag);
            if (cdsBody1->RecNo() == 1)
                break;
        }
        positive(cdsMain, MainFlag);
    }
}

void ProviderWorld::SetUp()
{
    YR_SKIP_WITHOUT_POSTGRESQL();
    File = Databases.File("KYUcbk98.db");
    DbOpenOptions options;
    options.Create = true;
    const auto db = OpenTestDatabase(File, options);
    // The company schema as the set-up ships it.
    std::ifstream script(std::string(YR_SOURCE_DIR) + "/services/setup/sql/company/001_inspection_levels.sql");
    std::stringstream text;
    text << script.rdbuf();
    // A script that cannot be opened also leaves the text empty, so set-up stops here before
    // executing anything.
    ASSERT_FALSE(text.str().empty());
    // The script is read as UTF-8 and handed over in code page 936.
    db->ExecScript(Utf8ToAnsi(text.str(), 936));
}

std::string ProviderWorld::RawJoined(const std::string& sql)
{
    std::string text;
    for (const std::string& row : RawRows(File, sql))
        text += (text.empty() ? "" : " ") + row;
    return text;
}

void ProviderWorld::Seed(int levels, int linesEach)
{
    const auto db = OpenTestDatabase(File);
    DbTransaction transaction(*db);
    auto head = db->Prepare("INSERT INTO YRUMK (MK001, MK002, FLAG, COMPANY) VALUES (?, ?, 1, 'KYUcbk98')");
    auto line = db->Prepare("INSERT INTO YRUML (ML001, ML002, ML003, ML004, FLAG) VALUES (?, ?, ?, '[N]', 1)");
    for (int h = 1; h <= levels; ++h) {
        // Only codes below 10 carry the prefix: X9 is followed by 10.
        const AnsiString code = h < 10 ? "X" + IntToStr(h) : IntToStr(h);
        head->BindAll({code, "水平 " + IntToStr(h)});
        head->Execute();
        for (int l = 0; l < linesEach; ++l) {
            line->BindAll({code, 10 * l + 1, 10 * l + 10});
            line->Execute();
        }
    }
    // Headers and lines share one transaction, committed once after the last row.
    transaction.Commit();
}
