// A temporary data root per test, removed afterwards, with every environment override dropped.
#pragma once

#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Windows.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

class TempDataRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "yr-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        ResetEnvironment();
        SetACP(936);
        SetDataRoot(m_root);
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(m_root);
    }

    void TearDown() override
    {
        ResetEnvironment();
        SetACP(936);
        std::error_code ignored;
        std::filesystem::current_path(m_previousDir, ignored);
        std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, ignored);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root, ignored))
            if (entry.is_directory(ignored))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_root, ignored);
    }

    const std::string& Root() const { return m_root; }
    std::string Drive(char letter) const { return m_root + "/drives/" + letter; }

    // Creates a file (and its folders) below the data root with the given bytes.
    void MakeFile(const std::string& relative, const std::string& bytes = "x") const
    {
        const std::filesystem::path path = std::filesystem::path(m_root) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    void MakeDir(const std::string& relative) const
    {
        std::filesystem::create_directories(std::filesystem::path(m_root) / relative);
    }

    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // Runs check as an unprivileged user when the tests run as root (root ignores folder permissions),
    // and answers its exit code.
    static int RunUnprivileged(const std::function<int()>& check)
    {
        if (geteuid() != 0)
            return check();
        const pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(100);
            _exit(check());
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
    }

private:
    std::string m_root;
    std::filesystem::path m_previousDir;
};
