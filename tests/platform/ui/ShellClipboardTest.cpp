// The shell service and the clipboard.
#include "UiFixture.h"

#include "platform/rtl/Windows.h"
#include "platform/ui/Clipbrd.h"

#include <filesystem>
#include <fstream>

namespace {

class ShellTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_folder = std::filesystem::temp_directory_path() / ("yr_ui_shell_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        SetShellLauncher([this](const std::string& target) {
            Launched.push_back(target);
            return true;
        });
    }
    void TearDown() override
    {
        SetShellLauncher(nullptr);
        std::filesystem::remove_all(m_folder);
        UiTest::TearDown();
    }

    AnsiString MakeFile(const std::string& name, const std::string& content, bool executable = false)
    {
        const auto path = m_folder / name;
        std::ofstream(path) << content;
        if (executable)
            std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
        return AnsiString(path.string());
    }

    std::vector<std::string> Launched;

private:
    std::filesystem::path m_folder;
};

class ClipboardTest : public UiTest {
protected:
    void TearDown() override
    {
        SetClipboardOpenFailsForTesting(false);
        SetClipboardStore(nullptr);
        UiTest::TearDown();
    }
};

} // namespace

TEST_F(ShellTest, OpeningAProgramIsRefused)
{
    struct Case {
        std::string Name;
        std::string Content;
        bool Executable;
    };
    const Case programs[] = {
        {"setup.exe", "MZ", false},
        {"tool.bat", "echo", false},
        {"run", "#!/bin/sh\n", true},
        {"data.txt", "plain words", true}, // executable on disk is a program whatever its name
    };
    for (const Case& c : programs) {
        const AnsiString file = MakeFile(c.Name, c.Content, c.Executable);
        EXPECT_EQ(ShellExecute(0, "open", file, "", "", SW_SHOWNORMAL), SE_ERR_ACCESSDENIED) << c.Name;
        ASSERT_FALSE(ShellRequests().empty());
        EXPECT_TRUE(ShellRequests().back().Refused) << c.Name;
    }
    EXPECT_TRUE(Launched.empty());
}

TEST_F(ShellTest, OpeningADocumentHandsItToTheDesktop)
{
    const AnsiString file = MakeFile("export.xls", "cells");
    EXPECT_GT(ShellExecute(0, "OPEN", file, "", "", SW_SHOWNORMAL), 32u);
    ASSERT_EQ(Launched.size(), 1u);
    EXPECT_EQ(Launched[0], std::string(file));
    EXPECT_EQ(ShellRequests().back().Action, TShellAction::OpenDocument);
    EXPECT_FALSE(ShellRequests().back().Refused);
    EXPECT_EQ(ShellExecute(0, "open", file + ".missing", "", "", SW_SHOWNORMAL), SE_ERR_FNF);
}

TEST_F(ShellTest, OnlyWebAddressesOpen)
{
    EXPECT_GT(ShellExecute(0, "open", "https://example.org/a?b=1", "", "", SW_SHOWNORMAL), 32u);
    EXPECT_GT(ShellExecute(0, "open", "IExplore.EXE", "http://example.org/sign", "", SW_SHOWNORMAL), 32u);
    EXPECT_EQ(ShellExecute(0, "open", "file:///etc/passwd", "", "", SW_SHOWNORMAL), SE_ERR_ACCESSDENIED);
    EXPECT_EQ(ShellExecute(0, "open", "javascript:alert(1)", "", "", SW_SHOWNORMAL), SE_ERR_ACCESSDENIED);
    EXPECT_EQ(ShellExecute(0, "open", "IExplore.EXE", "file:///etc/passwd", "", SW_SHOWNORMAL), SE_ERR_FNF);
    EXPECT_EQ(Launched, (std::vector<std::string>{"https://example.org/a?b=1", "http://example.org/sign"}));
}

TEST_F(ShellTest, PropertiesAreShownThroughTheUser)
{
    const AnsiString file = MakeFile("YRUK27C.so", "library");
    SHELLEXECUTEINFO info;
    info.fMask = SEE_MASK_INVOKEIDLIST;
    info.lpVerb = "properties";
    info.lpFile = file;
    EXPECT_TRUE(ShellExecuteEx(&info));
    ASSERT_FALSE(Script().Shown().empty());
    EXPECT_EQ(Script().Shown().back().Kind, TShownKind::FileProperties);
    EXPECT_EQ(Script().Shown().back().Text, file);
    EXPECT_TRUE(Launched.empty());
}

TEST_F(ClipboardTest, TextRoundTripsWithItsTerminatingZero)
{
    Clipboard()->SetAsText("批量\t10\r\n");
    EXPECT_EQ(Clipboard()->AsText(), "批量\t10\r\n");
    ASSERT_TRUE(OpenClipboard(0));
    AnsiString data;
    ASSERT_TRUE(GetClipboardData(CF_TEXT, data));
    CloseClipboard();
    EXPECT_EQ(data, AnsiString("批量\t10\r\n") + '\0');
}

TEST_F(ClipboardTest, BytesStoredByTheSystemCallsAreReadBackWhole)
{
    // As the grid tool unit does: a block of the data and one zero byte.
    const AnsiString block = AnsiString(32769, 'x') + '\0';
    ASSERT_TRUE(OpenClipboard(0));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(SetClipboardData(CF_TEXT, block));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(SetClipboardData(CF_TEXT, block)); // closed again
    ASSERT_TRUE(OpenClipboard(0));
    AnsiString read;
    EXPECT_TRUE(GetClipboardData(CF_TEXT, read));
    CloseClipboard();
    EXPECT_EQ(read, block);
}

TEST_F(ClipboardTest, WideTextStandsInForNarrowText)
{
    Clipboard()->SetAsText("检验");
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    ASSERT_TRUE(OpenClipboard(0));
    AnsiString bytes;
    ASSERT_TRUE(GetClipboardData(CF_UNICODETEXT, bytes));
    CloseClipboard();
    EXPECT_EQ(bytes.size(), 6u); // two characters and a zero, two bytes each
    EXPECT_EQ(RegisterClipboardFormat("Yr Cells"), RegisterClipboardFormat("YR CELLS"));
}

TEST_F(ClipboardTest, AClipboardThatCannotBeOpenedFailsLoudlyAndKeepsItsData)
{
    Clipboard()->SetAsText("kept");
    SetClipboardOpenFailsForTesting(true);
    EXPECT_FALSE(OpenClipboard(0));
    EXPECT_THROW(Clipboard()->SetAsText("lost"), EClipboardException);
    SetClipboardOpenFailsForTesting(false);
    EXPECT_EQ(Clipboard()->AsText(), "kept");
}
