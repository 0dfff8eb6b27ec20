#include "FilesFixture.h"

#include <dlfcn.h>

using Environment = TempDataRoot;

TEST_F(Environment, DataRootComesFromTheOptionThenTheVariableThenTheUserDataFolder)
{
    EXPECT_EQ(DataRoot(), Root());
    SetDataRoot("");
    SetEnvironmentVariable("YR_DATA_ROOT", "/srv/yr");
    EXPECT_EQ(DataRoot(), "/srv/yr");
    SetEnvironmentVariable("YR_DATA_ROOT", std::nullopt);
    SetEnvironmentVariable("XDG_DATA_HOME", "/home/u/.data");
    EXPECT_EQ(DataRoot(), "/home/u/.data/yruk27c");
    SetEnvironmentVariable("XDG_DATA_HOME", std::nullopt);
    SetEnvironmentVariable("HOME", "/home/u");
    EXPECT_EQ(DataRoot(), "/home/u/.local/share/yruk27c");
}

TEST_F(Environment, ARelativeDataRootIsTakenFromTheCurrentFolder)
{
    SetDataRoot("data");
    EXPECT_EQ(DataRoot(), GetCurrentDir() + "/data");
    EXPECT_EQ(MapPath("C:\\x"), GetCurrentDir() + "/data/drives/c/x");
}

TEST_F(Environment, TemporaryFolderEndsWithADelimiter)
{
    SetEnvironmentVariable("TMPDIR", "/var/tmp");
    EXPECT_EQ(GetTempPath(), "/var/tmp/");
    SetEnvironmentVariable("TMPDIR", std::nullopt);
    EXPECT_EQ(GetTempPath(), "/tmp/");
    SetTempPath("/scratch/");
    EXPECT_EQ(GetTempPath(), "/scratch/");
}

TEST_F(Environment, VariablesOverlayTheProcessEnvironment)
{
    ASSERT_EQ(setenv("YR_FILES_TEST", "real", 1), 0);
    EXPECT_EQ(GetEnvironmentVariable("YR_FILES_TEST"), "real");
    SetEnvironmentVariable("YR_FILES_TEST", "批量");
    EXPECT_EQ(GetEnvironmentVariable("YR_FILES_TEST"), "批量");
    SetEnvironmentVariable("YR_FILES_TEST", std::nullopt);
    EXPECT_FALSE(EnvironmentVariableExists("YR_FILES_TEST"));
    EXPECT_EQ(GetEnvironmentVariable("YR_FILES_TEST"), "");
    ResetEnvironment();
    EXPECT_EQ(GetEnvironmentVariable("YR_FILES_TEST"), "real");
    EXPECT_STREQ(getenv("YR_FILES_TEST"), "real");
    unsetenv("YR_FILES_TEST");
}

TEST_F(Environment, ProgramAndModulePathsComeFromTheLoader)
{
    const AnsiString program = ProgramFileName();
    EXPECT_EQ(ExtractFileName(program), "test_platform_files");
    EXPECT_EQ(program.front(), '/');
    // An address inside the platform library names that library; one in this program names the program.
    const AnsiString library = GetModuleFileNameOf(reinterpret_cast<const void*>(&MapPath));
    EXPECT_EQ(ExtractFileName(library), "libplatform.so");
    EXPECT_EQ(library.front(), '/');
    static int local = 0;
    EXPECT_EQ(GetModuleFileNameOf(&local), program);
    EXPECT_EQ(GetModuleFileName(nullptr), program);
    void* handle = dlopen(FromSystemPath(library).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GetModuleFileName(handle), library);
    dlclose(handle);
}

TEST_F(Environment, HostedRunsAreRecognisedByAnInjectedProgramPath)
{
    SetProgramFileName("/opt/yr/bin/ParvikWorkCenter");
    EXPECT_NE(AnsiUpperCase(ProgramFileName()).find("PARVIK"), AnsiString::npos);
    SetModuleFileNameOverride("/opt/yr/lib/YRUK27C.so");
    static int marker = 0;
    EXPECT_EQ(GetModuleFileNameOf(&marker), "/opt/yr/lib/YRUK27C.so");
    ResetEnvironment();
    EXPECT_EQ(ExtractFileName(ProgramFileName()), "test_platform_files");
}

TEST_F(Environment, NamesCanBeInjected)
{
    EXPECT_FALSE(GetUserName().empty());
    EXPECT_FALSE(GetComputerName().empty());
    SetUserName("检验员");
    SetComputerName("QC-01");
    EXPECT_EQ(GetUserName(), "检验员");
    EXPECT_EQ(GetComputerName(), "QC-01");
}
