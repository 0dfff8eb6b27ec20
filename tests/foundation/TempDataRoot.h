// A private installation for the settings tests: a temporary data root (drive C: and the registry live under it),
// code page 936, and everything put back and removed afterwards.
#pragma once

#include "platform/rtl/Environment.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <unistd.h>

class TempDataRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/yr_foundation_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        ResetEnvironment();
        SetACP(936);
        SetDataRoot(m_root.string());
        SetRegistryFolder("");
    }

    void TearDown() override
    {
        ResetEnvironment();
        SetACP(936);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    const std::filesystem::path& Root() const { return m_root; }

private:
    std::filesystem::path m_root;
};
