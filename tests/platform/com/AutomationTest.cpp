#include "TestServers.h"

#include "platform/com/ComServ.h"
#include "platform/rtl/Environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

class Automation : public ::testing::Test {
protected:
    Automation()
    {
        // No class-registry file: only the classes of this process exist.
        SetDataRoot((std::filesystem::temp_directory_path() / "yr-com-no-data-root").string());
        RegisterTestServers();
        server = CreateOleObject(TestServerProgID);
    }
    ~Automation() override { ResetEnvironment(); }
    Variant server;
};

// The exception a call raises: its class and message ("" when it raised none).
struct Raised {
    AnsiString Class;
    AnsiString Message;
    Integer Code = 0;
};

Raised RaisedBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EOleSysError& e) {
        return {e.ClassName(), e.Message(), e.ErrorCode};
    } catch (const Exception& e) {
        return {e.ClassName(), e.Message(), 0};
    }
    return {};
}

TEST_F(Automation, CallsMembersByNameWithoutRegardToCase)
{
    for (const char* name : {"Add", "ADD", "add", "aDd"})
        EXPECT_EQ(OleCall(server, name, {2, 3}).AsInteger(), 5) << name;
    EXPECT_EQ(OleCall(server, "echo", {"text"}).AsString(), "text");
}

TEST_F(Automation, ByReferenceArgumentsAreWrittenBackAndValuesAreNot)
{
    Variant result;
    Variant values = VarArrayOf({"X1", ""});
    EXPECT_TRUE(OleCall(server, "CheckValue", {"YRUMK", "01", "db", values, ByRef(result)}).AsBoolean());
    ASSERT_TRUE(result.IsArray());
    EXPECT_EQ(result[0].AsString(), "YRUMK");
    EXPECT_EQ(result[1].AsString(), "X1");
    EXPECT_EQ(result[2].Value().AsWideString(), u"\u68c0\u9a8c");

    Variant untouched = 7;
    EXPECT_FALSE(OleCall(server, "CheckValue", {"YRUMK", "02", "db", values, untouched}).AsBoolean());
    EXPECT_EQ(untouched.AsInteger(), 7);

    Variant a = 1, b = 2.5, c = 10;
    EXPECT_EQ(OleCall(server, "DoubleAll", {ByRef(a), ByRef(b), c}).AsInteger(), 3);
    EXPECT_EQ(a.AsInteger(), 2);
    EXPECT_EQ(b.AsDouble(), 5.0);
    EXPECT_EQ(c.AsInteger(), 10);
}

TEST_F(Automation, PropertiesReadAndWriteWithAndWithoutArguments)
{
    OlePut(server, "Counter", 41);
    EXPECT_EQ(OleCall(server, "Increment").AsInteger(), 42);
    EXPECT_EQ(OleGet(server, "counter").AsInteger(), 42);

    // The spreadsheet way: Cells(r, c).NumberFormatLocal := "@"; Cells(r, c).Font.Name := ...
    OlePut(OleGet(server, "Cells", {2, 3}), "NumberFormatLocal", "@");
    OlePut(OleCall(OleCall(server, "Cells", {2, 3}), "Font"), "Name", "SimSun");
    OlePut(OleGet(server, "Cells", {2, 3}), "Value", 3.25);
    const Variant cell = OleGet(server, "Cells", {2, 3});
    EXPECT_EQ(OleGet(cell, "NumberFormatLocal").AsString(), "@");
    EXPECT_EQ(OleGet(OleGet(cell, "Font"), "Name").AsString(), "SimSun");
    EXPECT_EQ(OleGet(cell, "Value").AsDouble(), 3.25);
    EXPECT_EQ(OleGet(OleGet(server, "Cells", {1, 1}), "NumberFormatLocal").AsString(), "G/General");
}

TEST_F(Automation, MisuseGivesReadableAutomationErrors)
{
    struct Case {
        std::function<void()> action;
        const char* className;
        const char* message;
        Integer code;
    };
    const Case cases[] = {
        {[&] { OleCall(server, "NoSuchMember"); }, "EOleSysError",
         "The automation object has no member named \"NoSuchMember\"", DISP_E_UNKNOWNNAME},
        {[&] { OleCall(server, "Add", {1}); }, "EOleSysError",
         "Invalid number of parameters for \"Add\": 1 given, 2 expected", DISP_E_BADPARAMCOUNT},
        {[&] { OlePut(server, "Increment", 1); }, "EOleSysError", "\"Increment\" cannot be assigned",
         DISP_E_MEMBERNOTFOUND},
        {[&] { OlePut(server, "Cells", {1, 1}, 5); }, "EOleSysError", "\"Cells\" cannot be assigned",
         DISP_E_MEMBERNOTFOUND},
        {[&] { OleCall(server, "Fail", {"row was changed by another user"}); }, "EOleException",
         "row was changed by another user", DISP_E_EXCEPTION},
        {[&] { OleGet(server, "Cells", {9, 9}); }, "EOleException", "No cell at 9, 9", DISP_E_EXCEPTION},
        {[&] { OleCall(Variant(), "Add", {1, 2}); }, "EOleError", "The Variant holds no automation object", 0},
        {[&] { OleCall(Variant(5), "Add", {1, 2}); }, "EOleError", "The Variant holds no automation object", 0},
    };
    for (const Case& c : cases) {
        const Raised raised = RaisedBy(c.action);
        EXPECT_EQ(raised.Class, c.className) << c.message;
        EXPECT_EQ(raised.Message, c.message);
        EXPECT_EQ(raised.Code, c.code) << c.message;
    }
}

TEST_F(Automation, CalleeFailuresNameTheirClassAsSource)
{
    try {
        OleCall(server, "Fail", {"x"});
        FAIL() << "no exception";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Source, "EDatabaseError");
    }
}

TEST_F(Automation, OmittedOptionalArgumentsAreRecognised)
{
    const OleArg args[] = {OleArg(1), OleArg(EmptyParam())};
    const TDispParams params(args);
    EXPECT_FALSE(params.IsMissing(0));
    EXPECT_TRUE(params.IsMissing(1));
    EXPECT_TRUE(params.IsMissing(2));
    EXPECT_THROW(params[2], EOleSysError);
}

TEST_F(Automation, ObjectsAreFreedWithTheirLastReference)
{
    const int before = TTestServer::Live;
    {
        Variant other = CreateOleObject(TestServerProgID);
        const Variant self = OleCall(other, "Self");
        other.Clear();
        EXPECT_EQ(TTestServer::Live, before + 1) << "the returned sub-object keeps it";
        EXPECT_EQ(OleCall(self, "Add", {1, 1}).AsInteger(), 2);
    }
    EXPECT_EQ(TTestServer::Live, before);
}

TEST_F(Automation, ClassesAreFoundByProgIDWithoutRegardToCaseAndByClassID)
{
    for (const char* name : {"ComTest.Server", "COMTEST.SERVER", "comtest.server", TestServerClassID})
        EXPECT_EQ(OleCall(CreateOleObject(name), "Add", {1, 2}).AsInteger(), 3) << name;
    EXPECT_EQ(ProgIDToClassID("comtest.lookup"), TestLookupClassID);
    EXPECT_EQ(ClassIDToProgID(TestLookupClassID), TestLookupProgID);
    EXPECT_EQ(OleGet(CreateOleObject("ComTest.Lookup"), "Kind").AsString(), "lookup");
}

TEST_F(Automation, UnknownClassesRaiseInvalidClassString)
{
    const Raised raised = RaisedBy([] { CreateOleObject("No.SuchClass"); });
    EXPECT_EQ(raised.Class, "EOleSysError");
    EXPECT_EQ(raised.Message, "Invalid class string \"No.SuchClass\"");
    EXPECT_EQ(raised.Code, CO_E_CLASSSTRING);
}

TEST_F(Automation, AFactoryObjectRegistersForItsLifetime)
{
    {
        const TAutoObjectFactory factory("ComTest.Scoped", "", [] { return MakeAutoObject<TTestLookup>(); });
        EXPECT_EQ(OleGet(CreateOleObject("comtest.scoped"), "Kind").AsString(), "lookup");
    }
    EXPECT_THROW(CreateOleObject("ComTest.Scoped"), EOleSysError);
}

} // namespace
