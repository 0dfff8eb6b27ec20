// A headless world for the module framework: a private data root, code page 936, a host program whose path
// contains "PARVIK", the module file YRUK27C.so, a fresh scripted user and the inspection-level program's
// main form class in place of the program's own.
#pragma once

#include "HostDouble.h"
#include "ScratchDataRoot.h"

#include "foundation/TarvenorINI.h"
#include "framework/forms/RadicalCF.h"
#include "framework/host/DLLFunc.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/Forms.h"
#include "platform/ui/User.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

template <class T>
using Owned = std::unique_ptr<T, TObjectFree>;

inline const char* const HostProgramPath = "/opt/vkt/PARVIK/ParvikWorkCenter";
inline const char* const ModulePath = "/opt/vkt/modules/YRUK27C.so";

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::make_unique<TScratchDataRoot>("yr_framework_");
        SetProgramFileName(HostProgramPath);
        SetModuleFileNameOverride(ModulePath);
        SetUser(nullptr);
        frmRadicalClass = TfrmRadical::StaticClass();
        Application->ProcessMessages();
    }

    void TearDown() override
    {
        Application->ProcessMessages();
        SetUser(nullptr);
        m_root.reset();
    }

    static TScriptedUser& Script() { return *ScriptedUser(); }

    // A client installation under C:\Erp\ with the given settings file.
    static void InstallClient(const std::string& iniText)
    {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(LauncherRegistryKey, true));
        registry.WriteString("ClientPath", "C:\\Erp\\");
        registry.WriteString("ProfileType", "0");
        ForceDirectories("C:\\Erp");
        SaveStringToFile("C:\\Erp\\TarvenorC.ini", iniText);
    }

private:
    std::unique_ptr<TScratchDataRoot> m_root;
};
