// The built module library as the host loads it: dlopen YRUK27C.so, ask GetController for a controller and
// run the host protocol through it.
#include "../HostDouble.h"
#include "ScratchDataRoot.h"

#include "framework/host/DLLBaseCtrller.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/Forms.h"
#include "platform/ui/User.h"
#include "services/setup/DataRootSetup.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The fixture loads the library anew by path for each test and reaches it only through the
// controller that GetController returns. SetUp stops at the first failed assertion, so a test body
// runs only with a resolved entry point.
class ModuleLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* binary = std::getenv("YR_BINARY_DIR");
        // getenv returns null for an unset variable, and building a std::string from null is
        // undefined, so this check comes first.
        ASSERT_NE(binary, nullptr) << "YR_BINARY_DIR is not set";
        m_libraryPath = std::string(binary) + "/bin/YRUK27C.so";
        m_root = std::make_unique<TScratchDataRoot>("yr_module_");
        SetProgramFileName("/opt/vkt/PARVIK/ParvikWorkCenter");
        SetUser(nullptr);
        // RTLD_NOW resolves the library's functions at once, so a missing one fails here with a
        // dlerror text and not in the middle of a test. RTLD_LOCAL keeps its symbols out of later
        // lookups by other libraries.
        m_library = dlopen(m_libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_getController = reinterpret_cast<TGetControllerProc>(dlsym(m_library, GetControllerName));
        ASSERT_NE(m_getController, nullptr) << dlerror();
    }

    void TearDown() override
    {
        // Messages still queued are handled while the scratch data root exists; it is removed
        // last.
        Application->ProcessMessages();
        SetUser(nullptr);
        m_root.reset();
    }

    TDLLBaseController* NewController(std::vector<Integer>& codes, const Variant& host)
    {
        TDLLBaseController* controller = m_getController();
        controller->HostApp = host;
        // The callback keeps a reference to codes, so the vector must outlive the controller. The
        // caller frees the controller.
        controller->OnNotify = [&codes](Integer code, TObject*) { codes.push_back(code); };
        return controller;
    }

private:
    std::string m_libraryPath;
    std::unique_ptr<TScratchDataRoot> m_root;
    void* m_library = nullptr;
    TGetControllerProc m_getController = nullptr;
};

} // namespace

TEST_F(ModuleLibrary, ExportsGetControllerByName)
{
    std::vector<Integer> codes;
    auto [host, hostDouble] = THostDouble::Make();
    TDLLBaseController* controller = NewController(codes, host);
    EXPECT_TRUE(controller->IsFormFreed());
    controller->Free();
    // A controller freed without ever having a form notifies nothing.
    EXPECT_TRUE(codes.empty());
}

TEST_F(ModuleLibrary, HostRunsAModalWindowThroughTheProtocol)
{
    // The program's window connects to the application server the data root names.
    TDataRootOptions options;
    options.LibraryFolder = std::string(std::getenv("YR_BINARY_DIR")) + "/bin";
    SetUpDataRoot(options);
    std::vector<Integer> codes;
    auto [host, hostDouble] = THostDouble::Make();
    // The first element is the caption that GetConnectionInfo returns below as its fourth value.
    hostDouble->Validator->Records["ZEBMB/06"] = VarArrayOf({"检验水准维护", "", "", "", "", "", "", "Y", ""});
    TDLLBaseController* controller = NewController(codes, host);

    ASSERT_EQ(controller->CreateForm(VarArrayOf({"alice", "C01", "DB01", 0, AnsiString()})), 0);
    EXPECT_EQ(controller->SetStartMode(3, 255, Variant()), 0);
    EXPECT_EQ(controller->SetStartKey(VarArrayOf({"", "MK001='X1'"})), 0);
    OleVariant info;
    ASSERT_EQ(controller->GetConnectionInfo(info), 0);
    // The program id comes from the library's own file name.
    EXPECT_TRUE(VarIdentical(info, VarArrayOf({"alice", "C01", "YRUK27", "检验水准维护"}))) << info;

    // The variant starts with a text so that an empty result proves ShowFormModal set it.
    OleVariant result = "untouched";
    controller->ShowFormModal(result);

    // The order counts, and the closed code comes twice, before and after the hidden one.
    EXPECT_EQ(codes, (std::vector<Integer>{cnFormCreated, cnFormShown, cnFormClosed, cnFormHidden, cnFormClosed,
                                           cnFormDestroyed}));
    EXPECT_TRUE(result.IsEmpty());
    // The form is already gone when the modal call returns, while the controller still has to be
    // freed.
    EXPECT_TRUE(controller->IsFormFreed());
    controller->Free();
}

TEST_F(ModuleLibrary, OldHostIsRefusedAndNothingIsLeftOpen)
{
    std::vector<Integer> codes;
    auto [host, hostDouble] = THostDouble::Make();
    // The version is lowered before CreateForm, the call that refuses the host.
    hostDouble->Version = 7999;
    TDLLBaseController* controller = NewController(codes, host);
    try {
        controller->CreateForm(VarArrayOf({"alice", "C01", "DB01", 0, AnsiString()}));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // The two literals join into one message that holds the sentence twice, ending first in an
        // exclamation mark and then in a full stop.
        EXPECT_EQ(e.Message(), "ParvikWorkCenter version too old,please update!"
                               "ParvikWorkCenter version too old,please update.");
    }
    EXPECT_TRUE(controller->IsFormFreed());
    // Besides the exception, the user was shown two messages.
    EXPECT_EQ(ScriptedUser()->Shown().size(), 2u);
    controller->Free();
    EXPECT_TRUE(codes.empty());
}
