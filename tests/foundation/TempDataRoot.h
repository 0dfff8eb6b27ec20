// A private installation for the settings tests: a temporary data root (drive C: and the registry live under it),
// code page 936, and everything put back and removed afterwards.
#pragma once

#include "ScratchDataRoot.h"

#include <gtest/gtest.h>

#include <memory>

class TempDataRootTest : public ::testing::Test {
protected:
    void SetUp() override { m_root = std::make_unique<TScratchDataRoot>("yr_foundation_"); }
    void TearDown() override { m_root.reset(); }

    const std::filesystem::path& Root() const { return m_root->Path(); }

private:
    std::unique_ptr<TScratchDataRoot> m_root;
};
