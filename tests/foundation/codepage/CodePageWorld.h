// A private installation for the code-page tests: a temporary data root with the launcher key, a client folder
// "C:\Erp\" whose settings file names the code pages, the table file and the conversion library found beside
// the test program (the build's bin folder) unless a test moves the program elsewhere.
#pragma once

#include "foundation/BIG5Patch.h"
#include "foundation/TarvenorINI.h"
#include "foundation/TempDataRoot.h"
#include "foundation/TranslatorU.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/User.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

template <class T>
using Owned = std::unique_ptr<T, TObjectFree>;

class CodePageWorld : public TempDataRootTest {
protected:
    void SetUp() override
    {
        TempDataRootTest::SetUp();
        SetUser(nullptr);
        ReleaseLanguageTable();
        InstallClient("[CodePage]\r\nUICodePage=936\r\n");
    }

    void TearDown() override
    {
        RemoveBIG5Patch();
        ReleaseLanguageTable();
        SetUser(nullptr);
        TempDataRootTest::TearDown();
    }

    static void SetLauncherValue(const char* name, const AnsiString& value)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(LauncherRegistryKey, true));
        reg.WriteString(name, value);
    }

    // The client installation with these settings (the [CodePage] section chooses the user interface).
    static void InstallClient(const std::string& iniText)
    {
        SetLauncherValue("ClientPath", "C:\\Erp\\");
        SetLauncherValue("ProfileType", "0");
        WriteFile("C:\\Erp\\TarvenorC.ini", iniText);
    }

    // A user interface in BIG5 on this GB system: conversion kind 2.
    static void InstallBig5Client() { InstallClient("[CodePage]\r\nUICodePage=950\r\n"); }

    static void WriteFile(const AnsiString& windowsName, const std::string& bytes)
    {
        const std::filesystem::path path = MapPath(windowsName);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // The program runs from a folder without the library and the table file.
    void MoveProgramElsewhere() const
    {
        std::filesystem::create_directories(Root() / "elsewhere");
        SetProgramFileName(FromSystemPath((Root() / "elsewhere" / "prog").string()));
    }

    static std::string BinaryFolder() { return std::string(YR_BINARY_DIR) + "/bin"; }

    static AnsiString Big5(std::u16string_view text) { return PlainWideToMultiByte(950, text); }
    static AnsiString Gb(std::u16string_view text) { return PlainWideToMultiByte(936, text); }

    static std::vector<AnsiString> ShownTexts()
    {
        std::vector<AnsiString> texts;
        for (const TShown& shown : ScriptedUser()->Shown())
            texts.push_back(shown.Text);
        return texts;
    }
};
