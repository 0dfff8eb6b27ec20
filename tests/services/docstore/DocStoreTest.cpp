// "RuvC.RUVClass1" created by name from the class registry and asked for documents as the base form asks:
// copies land in the client folder, refusals answer below 0, and no key reaches outside the store.
#include "platform/com/ComServ.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Windows.h"
#include "services/docstore/DocStoreObject.h"
#include "services/setup/DataRootSetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <unistd.h>

namespace {

// Gives each test an empty data root of its own and the store object made through the class
// registry, so the calls take the same way as a client's.
class DocStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
        char pattern[] = "/tmp/yr_docstore_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        SetACP(936);
        // Drive paths such as C:\VKT are mapped below this folder, so it must be set before
        // anything is stored or checked out.
        SetDataRoot(m_root.string());
        RegisterClassLibrary(DocStoreProgID, DocStoreClassID, std::string(YR_BINARY_DIR) + "/bin/libruvc.so");
        store = CreateOleObject("RuvC.RUVClass1");
    }
    void TearDown() override
    {
        // The object's code lives in the registered library, so the reference is dropped before
        // the registration and the folder go.
        store = Variant();
        UnregisterClassLibrary(DocStoreProgID);
        SetDataRoot("");
        std::error_code ignored;
        // The overload with an error code does not throw, so a cleanup that fails leaves the
        // test's result alone.
        std::filesystem::remove_all(m_root, ignored);
    }

    // Writes a document straight into the item's folder, past the object under test. Storing the
    // same name again replaces its contents, which the refresh test relies on.
    static void PutDocument(const AnsiString& code, const AnsiString& name, const std::string& bytes)
    {
        ForceDirectories(TDocStoreObject::ItemFolder(code));
        SaveStringToFile(TDocStoreObject::ItemFolder(code) + name, bytes);
    }

    // The call as the base form makes it: [user, "R", code, name, ""] and the output by reference.
    Integer CheckOut(const Variant& user, const Variant& mode, const Variant& code, Variant& output)
    {
        // The answer is the status: 0 for success, a negative code for a refusal. On success
        // output[0] is the path of the client's copy and output[1] the path in the store; on a
        // refusal output[0] is empty and output[1] holds some text.
        return OleCall(store, "CheckOut", {user, mode, code, AnsiString("名称"), AnsiString(), ByRef(output)})
            .AsInteger();
    }

    Variant store;
    std::filesystem::path m_root;
};

TEST_F(DocStore, ChecksTheItemsDocumentOutIntoTheClientFolder)
{
    PutDocument("A-100", "drawing.pdf", "%PDF-1.4 drawing");
    Variant output;
    ASSERT_EQ(CheckOut("VK", "R", "A-100", output), 0);
    const AnsiString copy = VarToStr(std::as_const(output)[0]);
    EXPECT_EQ(copy, "C:\\VKT\\Client\\DocStore\\VK\\A-100\\drawing.pdf");
    EXPECT_EQ(LoadFileToString(copy), "%PDF-1.4 drawing");
    EXPECT_EQ(VarToStr(std::as_const(output)[1]), "C:\\VKT\\Server\\DocStore\\A-100\\drawing.pdf");
    // The store keeps its document.
    EXPECT_TRUE(FileExists(TDocStoreObject::ItemFolder("A-100") + "drawing.pdf"));
}

TEST_F(DocStore, KeysWithTrailingBlanksFindTheirItemAndANewCheckOutRefreshesTheCopy)
{
    PutDocument("物料01", "b.txt", "old");
    Variant output;
    // The blanks after user and code must be dropped before the folders are looked up, and a small
    // "r" counts as the mode "R".
    ASSERT_EQ(CheckOut("VK  ", "r", "物料01   ", output), 0);
    PutDocument("物料01", "b.txt", "new");
    ASSERT_EQ(CheckOut("VK", "R", "物料01", output), 0);
    // The second check-out goes to the same client file, so "new" proves that an existing copy is
    // overwritten and not kept.
    EXPECT_EQ(LoadFileToString(VarToStr(std::as_const(output)[0])), "new");
}

TEST_F(DocStore, TheFirstFileByNameIsTheDocument)
{
    // b.doc is stored first on purpose: an answer by order of creation would be b.doc.
    PutDocument("X", "b.doc", "b");
    PutDocument("X", "a.doc", "a");
    Variant output;
    ASSERT_EQ(CheckOut("VK", "R", "X", output), 0);
    EXPECT_EQ(ExtractFileName(VarToStr(std::as_const(output)[0])), "a.doc");
}

TEST_F(DocStore, RefusesItemsWithoutADocumentAndOtherModes)
{
    ForceDirectories(TDocStoreObject::ItemFolder("EMPTY"));
    PutDocument("A-100", "drawing.pdf", "x");
    struct Case {
        const char* mode;
        const char* code;
        Integer answer;
    };
    // A missing folder and an empty one give the same answer. The two mode cases name an item that
    // does have a document, so the mode alone can cause the refusal.
    const Case cases[] = {
        {"R", "NOTHING", coNoDocument},
        {"R", "EMPTY", coNoDocument},
        {"W", "A-100", coUnknownMode},
        {"", "A-100", coUnknownMode},
    };
    for (const Case& c : cases) {
        Variant output;
        EXPECT_EQ(CheckOut("VK", c.mode, c.code, output), c.answer) << c.mode << " " << c.code;
        EXPECT_EQ(VarToStr(std::as_const(output)[0]), "") << c.code;
        EXPECT_FALSE(VarToStr(std::as_const(output)[1]).empty()) << c.code;
    }
}

TEST_F(DocStore, NoKeyNamesAPathOutsideTheStore)
{
    // Without the check, ".." would hand out this file beside the store.
    ForceDirectories("C:\\VKT\\Server");
    SaveStringToFile("C:\\VKT\\Server\\secret.txt", "secret");
    PutDocument("A-100", "drawing.pdf", "x");
    // Parent steps, absolute paths, separators, drive colons, wildcards, a tab and blank keys are
    // all refused as keys, not reported as items without a document. "A-100\" is refused although
    // A-100 exists: a separator is not trimmed the way trailing blanks are.
    const char* codes[] = {"..",          ".",          "..\\..",       "../Data",   "A-100\\..\\..", "/etc",
                           "C:\\Windows", "A-100/..",   "",             "   ",       "a:b",           "*",
                           "a?",          "x\ty",       "\\tmp",        "A-100\\"};
    for (const char* code : codes) {
        Variant output;
        EXPECT_EQ(CheckOut("VK", "R", code, output), coUnsafeKey) << code;
        EXPECT_EQ(VarToStr(std::as_const(output)[0]), "") << code;
    }
    // The user becomes a folder name on the client side, so it is held to the same rule as the
    // code, even for a valid item.
    for (const char* user : {"..", "../x", "a\\b", "", "C:"}) {
        Variant output;
        EXPECT_EQ(CheckOut(user, "R", "A-100", output), coUnsafeKey) << user;
    }
    EXPECT_FALSE(DirectoryExists("C:\\VKT\\Client\\DocStore\\.."));
}

TEST_F(DocStore, LinksPlacedInTheStoreAreNotHandedOut)
{
    ForceDirectories("C:\\");
    SaveStringToFile("C:\\outside.txt", "outside");
    ForceDirectories(TDocStoreObject::ItemFolder("L"));
    // The link is the folder's sole entry and its target exists, so following it would succeed.
    // The answer has to be the one for an empty folder.
    std::filesystem::create_symlink(MapPath("C:\\outside.txt"), MapPath(TDocStoreObject::ItemFolder("L") + "a.txt"));
    Variant output;
    EXPECT_EQ(CheckOut("VK", "R", "L", output), coNoDocument);
}

TEST_F(DocStore, TheDataRootSetUpRegistersTheStoresLibrary)
{
    // Undoes the fixture's own registration; otherwise the lookup below would succeed without the
    // set-up having done anything.
    store = Variant();
    UnregisterClassLibrary(DocStoreProgID);
    TDataRootOptions options;
    options.DemoLevels = false;
    options.LibraryFolder = std::string(YR_BINARY_DIR) + "/bin";
    SetUpDataRoot(options);
    TAutoClassInfo info;
    // Asked for in small letters, so the lookup must not depend on case.
    ASSERT_TRUE(FindAutoClass("ruvc.ruvclass1", info));
    EXPECT_EQ(std::filesystem::path(info.Library).filename(), "libruvc.so");
    store = CreateOleObject("RuvC.RUVClass1");
    PutDocument("A-100", "drawing.pdf", "x");
    Variant output;
    EXPECT_EQ(CheckOut("VK", "R", "A-100", output), 0);
}

TEST_F(DocStore, AnUnknownMemberIsAnAutomationError)
{
    // A member the object does not have raises an exception, unlike a refused check-out, which
    // comes back as a number.
    EXPECT_THROW(OleCall(store, "CheckIn", {AnsiString("VK")}), EOleError);
}

} // namespace
