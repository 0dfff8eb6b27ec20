// A temporary data root for each test, removed afterwards, with every environment override dropped.
#pragma once

#include "ScratchDataRoot.h"

#include "platform/rtl/PathMap.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

class DataRootTest : public ::testing::Test {
protected:
    void SetUp() override { m_root = std::make_unique<TScratchDataRoot>("yr_dataroot_"); }
    void TearDown() override { m_root.reset(); }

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

    const std::filesystem::path& Root() const { return m_root->Path(); }
    std::filesystem::path Mapped(const AnsiString& windowsName) const { return MapPath(windowsName); }

private:
    std::unique_ptr<TScratchDataRoot> m_root;
};
