// The export commands of the menu: without formats to a native file under the client folder.
#include "SingleFormWorld.h"

#include "platform/rtl/PathMap.h"

#include <filesystem>

TEST_F(SingleForm, ExportWithoutFormatsWritesANativeFileUnderTheClientFolder)
{
    OpenAll();
    static_cast<TfrmRadical&>(Form()).ClientPath = "C:\\Erp\\"; // as the launcher's settings give it
    const std::filesystem::path folder = MapPath("C:\\Erp\\c_data\\VK");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    Script().Answer("No"); // do not open the written file

    Form().miTable2Excel2Click(nullptr);

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".xls");
    EXPECT_GT(std::filesystem::file_size(files[0]), 0u);
}
