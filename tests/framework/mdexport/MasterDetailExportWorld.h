// The document form's exports of headers with their lines over the in-process application server: the demo
// levels Y1 and Y2 with three ranges each, more levels written straight into the company database, the clock
// fixed so that the file name is known, and the files read back from the user's c_data folder.
#pragma once

#include "../frmdouble/DoubleFormWorld.h"
#include "framework/ExportProgressWatch.h"
#include "services/excel/XlsReadBack.h"

#include "framework/forms/ShowStatusCF.h"
#include "framework/query/OleExcel.h"
#include "platform/com/ComObj.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/Gauges.h"
#include "services/db/Database.h"

#include <algorithm>
#include <filesystem>

class MasterDetailExport : public DoubleForm {
protected:
    void SetUp() override
    {
        DoubleForm::SetUp();
        SetClockForTesting(EncodeDate(2026, 12, 17) + EncodeTime(9, 30, 15, 0));
        Form().ClientPath = "C:\\Erp\\"; // as the launcher's settings give it
    }

    void TearDown() override
    {
        Dm()->OLEExcel1->Connect(false);
        ResetClockForTesting();
        DoubleForm::TearDown();
    }

    // A level written straight into the company database with Lines ranges (2i-1, 2i), each with Udf in UDF01.
    static void SeedLevel(const char* level, Integer lines, const char* udf = "")
    {
        auto db = OpenCompanyDatabase(DemoDatabase);
        DbTransaction transaction(*db);
        db->Execute("INSERT INTO YRUMK (MK001, MK002, COMPANY, CREATOR, FLAG) VALUES (?, ?, ?, ?, 1)",
                    {level, "seeded", DemoCompanyID, DemoUserID});
        auto insert = db->Prepare("INSERT INTO YRUML (ML001, ML002, ML003, ML004, UDF01, COMPANY, CREATOR, FLAG) "
                                  "VALUES (?, ?, ?, '[N]', ?, ?, ?, 1)");
        for (Integer i = 1; i <= lines; ++i) {
            insert->BindAll({level, double(2 * i - 1), double(2 * i), udf, DemoCompanyID, DemoUserID});
            insert->Execute();
        }
        transaction.Commit();
    }

    bool ExportToExcel() { return Dm()->ExportMasterDetailToExcel(Main(), Body(), true, Form().Owner()); }
    bool ExportToXLS() { return Dm()->ExportMasterDetailToXLS(Main(), Body(), false, Form().Owner()); }

    // The file the exports write at the fixed time (Windows name, and where it lies here).
    AnsiString ExpectedFileName() { return Dm()->ExportFileName(Dm()->ExportFolder(), Now()); }
    std::filesystem::path ExpectedFile() { return MapPath(ExpectedFileName()); }

    std::vector<std::filesystem::path> ExportedFiles()
    {
        std::vector<std::filesystem::path> files;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(MapPath(Dm()->ExportFolder()), ignored))
            files.push_back(entry.path());
        return files;
    }

    // The output columns: the header key MK001, then the visible line fields in field order.
    std::vector<AnsiString> Columns()
    {
        std::vector<AnsiString> names{"MK001"};
        for (Integer i = 0; i < Body()->Fields()->Count(); ++i) {
            if (Body()->Fields()->Fields(i)->Visible())
                names.push_back(Body()->Fields()->Fields(i)->FieldName());
        }
        return names;
    }
    // The column of a field, counted from 0; a field the export leaves out fails the test.
    unsigned short Column(const char* name)
    {
        const std::vector<AnsiString> names = Columns();
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end())
            ADD_FAILURE() << name << " is no exported column";
        return static_cast<unsigned short>(found - names.begin());
    }
    std::vector<AnsiString> Labels()
    {
        std::vector<AnsiString> labels;
        for (const AnsiString& name : Columns())
            labels.push_back((name == "MK001" ? Main() : Body())->FieldByName(name)->DisplayLabel());
        return labels;
    }

    // Only the line fields named stay visible (smaller files for the long exports).
    void ShowOnlyLineFields(std::initializer_list<const char*> names)
    {
        for (Integer i = 0; i < Body()->Fields()->Count(); ++i) {
            TField* field = Body()->Fields()->Fields(i);
            field->SetVisible(std::any_of(names.begin(), names.end(),
                                          [field](const char* name) { return field->FieldName() == name; }));
        }
    }

    // Records the progress window each time a line's remark ML005 is written; FailAt > 0 makes that line's
    // remark unreadable.
    void WatchRemarks(Integer FailAt = 0)
    {
        WatchProgressAtField(Body()->FieldByName("ML005"), Form(), Seen, FailAt);
    }

    // No progress window is left, open or hidden, once an export is over.
    void ExpectNoProgressWindow()
    {
        ::ExpectNoProgressWindow(Form());
    }

    Variant ExcelValue(Integer row, Integer col) { return OleGet(Dm()->OLEExcel1->Cell(row, col), "Value"); }
    static std::string Utf8(const AnsiString& text) { return AnsiToUtf8(text); }

    std::vector<TProgressSeen> Seen;
};
