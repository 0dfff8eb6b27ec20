// A temporary data root for each test, removed afterwards, with every environment override dropped.
#pragma once

#include "platform/rtl/Environment.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Windows.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

class DataRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/yr_dataroot_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        ResetEnvironment();
        SetACP(936);
        SetRegistryFolder("");
        SetDataRoot(m_root.string());
    }

    void TearDown() override
    {
        ResetEnvironment();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    static TDataRootOptions Options(bool demoLevels = true, bool force = false)
    {
        TDataRootOptions options;
        options.DemoLevels = demoLevels;
        options.Force = force;
        options.LibraryFolder = "/opt/yruk27c/lib";
        return options;
    }

    static std::string ReadAll(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path Mapped(const AnsiString& windowsName) const { return MapPath(windowsName); }

private:
    std::filesystem::path m_root;
};
