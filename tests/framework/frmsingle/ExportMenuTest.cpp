// The export commands of the menu: without formats to a native file under the client folder, with the
// form's progress window shown over the records, stepped once per record and gone afterwards in every case.
#include "SingleFormWorld.h"
#include "framework/ExportProgressWatch.h"

#include "framework/forms/ShowStatusCF.h"
#include "platform/rtl/PathMap.h"
#include "platform/ui/Gauges.h"

#include <filesystem>

namespace {

class ExportMenu : public SingleForm {
protected:
    void SetUp() override
    {
        SingleForm::SetUp();
        OpenAll();
        Form().ClientPath = "C:\\Erp\\"; // as the launcher's settings give it
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
        Script().Answer("No"); // do not open the written file
    }

    static std::filesystem::path Folder() { return MapPath("C:\\Erp\\c_data\\VK"); }

    // Records the progress window at each record's remark; FailAt > 0 makes that record's text fail.
    void WatchRemarks(Integer FailAt = 0)
    {
        WatchProgressAtField(Main()->FieldByName("MK002"), Form(), Seen, FailAt);
    }

    // No progress window is left, open or hidden, once an export is over.
    void ExpectNoProgressWindow()
    {
        ::ExpectNoProgressWindow(Form());
    }

    std::vector<TProgressSeen> Seen;
};

} // namespace

TEST_F(ExportMenu, ExportWithoutFormatsWritesANativeFileUnderTheClientFolder)
{
    Form().miTable2Excel2Click(nullptr);

    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), ignored))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".xls");
    EXPECT_GT(std::filesystem::file_size(files[0]), 0u);
}

TEST_F(ExportMenu, TheProgressWindowStepsOncePerRecordAndIsGoneAfterTheExport)
{
    WatchRemarks();

    Form().miTable2Excel2Click(nullptr);

    const Integer records = Main()->RecordCount();
    ASSERT_GE(records, 2);
    ASSERT_EQ(Integer(Seen.size()), records);
    for (Integer i = 0; i < records; ++i)
        EXPECT_EQ(Seen[size_t(i)], (TProgressSeen{true, i + 1, records})) << "record " << i + 1;
    ExpectNoProgressWindow();
}

TEST_F(ExportMenu, AnExportThatRaisesStillClosesTheProgressWindow)
{
    WatchRemarks(2);

    EXPECT_THROW(Form().miTable2Excel2Click(nullptr), Exception);

    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_TRUE(Seen[1].Visible);
    ExpectNoProgressWindow();
    // A later export opens a fresh window and runs to the end.
    Seen.clear();
    WatchRemarks();
    Form().miTable2Excel2Click(nullptr);
    EXPECT_EQ(Integer(Seen.size()), Main()->RecordCount());
    ExpectNoProgressWindow();
}
