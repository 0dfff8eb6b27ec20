// The attachments the application server keeps: rows of ATTACH with one file each under the server's data folder,
// added, listed, read and removed through the server's calls, and removed with their record in the record's own
// transaction.
#include "AppServerFixture.h"
#include "LevelClient.h"

#include "platform/rtl/PathMap.h"

#include <filesystem>
#include <string>

namespace {

Variant Wide(const char* text) { return Variant(MultiByteToWide(936, text)); }

Variant Bytes(const std::string& text) { return Variant::FromBytes(text.data(), text.size()); }

std::string Text(const Variant& bytes)
{
    const auto data = bytes.Bytes();
    return std::string(data.begin(), data.end());
}

class Attachments : public ServerWorld {
protected:
    void SetUp() override
    {
        ServerWorld::SetUp();
        m_server = Connected("VK");
    }

    static Variant Connected(const char* user)
    {
        Variant server = LocalServer();
        if (OleCall(server, "Connect", {ConnectParams(user)}).AsInteger() != 0)
            throw std::runtime_error("Connect refused");
        return server;
    }

    AnsiString Add(const char* key, const char* name, const std::string& contents, bool replace = false)
    {
        return VarToStr(OleCall(m_server, "AttachAdd",
                                {Wide(key), Wide("MK001"), Wide(name), Bytes(contents), Variant(replace)}));
    }

    std::vector<AnsiString> Names(const char* key)
    {
        const Variant rows = OleCall(m_server, "AttachList", {Wide(key)});
        std::vector<AnsiString> names;
        for (Integer i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i)
            names.push_back(VarToStr(rows.Get({i}).Get({0})));
        return names;
    }

    static Int64 Rows(const char* key)
    {
        return OpenCompanyDatabase("KYUcbk98")
            ->QueryValue("SELECT COUNT(*) FROM ATTACH WHERE Parent = 'YRUK27' AND CompanyID = 'KYUcbk98' AND "
                         "KeyValues = ?",
                         {key})
            .AsInt64();
    }

    // The files kept under the server's data folder.
    static std::size_t Files()
    {
        const std::filesystem::path folder = MapPath(ServerFolder() + "Data\\Attach\\KYUcbk98\\");
        std::error_code error;
        std::size_t count = 0;
        for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator();
             it.increment(error))
            ++count;
        return count;
    }

    Variant m_server;
};

} // namespace

TEST_F(Attachments, AreAddedListedReadReplacedAndRemoved)
{
    EXPECT_TRUE(Names("Y1").empty());
    EXPECT_EQ(Add("Y1", "spec.txt", "first"), "spec.txt");
    EXPECT_EQ(Add("Y1", "图纸.pdf", "drawing"), "图纸.pdf");
    EXPECT_EQ(Names("Y1"), (std::vector<AnsiString>{"spec.txt", "图纸.pdf"}));
    EXPECT_TRUE(Names("Y2").empty());
    const Variant row = OleCall(m_server, "AttachList", {Wide("Y1")}).Get({0});
    EXPECT_EQ(row.Get({1}).AsInteger(), 5);
    EXPECT_EQ(VarToStr(row.Get({2})), "VK");
    EXPECT_EQ(Text(OleCall(m_server, "AttachRead", {Wide("Y1"), Wide("spec.txt")})), "first");

    // The same name again is refused unless it replaces the file, which then takes the old one's place.
    EXPECT_THROW(Add("Y1", "spec.txt", "second"), Exception);
    EXPECT_EQ(Add("Y1", "spec.txt", "second", true), "spec.txt");
    EXPECT_EQ(Text(OleCall(m_server, "AttachRead", {Wide("Y1"), Wide("spec.txt")})), "second");
    EXPECT_EQ(Files(), 2u);

    EXPECT_TRUE(OleCall(m_server, "AttachRemove", {Wide("Y1"), Wide("spec.txt")}).AsBoolean());
    EXPECT_FALSE(OleCall(m_server, "AttachRemove", {Wide("Y1"), Wide("spec.txt")}).AsBoolean());
    EXPECT_THROW(OleCall(m_server, "AttachRead", {Wide("Y1"), Wide("spec.txt")}), Exception);
    EXPECT_EQ(Names("Y1"), (std::vector<AnsiString>{"图纸.pdf"}));
    EXPECT_EQ(Files(), 1u);
}

TEST_F(Attachments, KeepOnlyThePlainFileNameOfWhatTheyAreGiven)
{
    struct TCase {
        const char* Given;
        const char* Kept; // "" refused
    } const cases[] = {
        {"..\\..\\..\\etc\\passwd", "passwd"},
        {"../../outside.txt", "outside.txt"},
        {"C:\\VKT\\Server\\Data\\Parvik.db", "Parvik.db"},
        {"a:b*c?.txt", "a_b_c_.txt"},
        {"line\nbreak.txt", "line_break.txt"},
        {" .hidden. ", "hidden"},
        {"\x81\\..\x81\\..\x81\\up.txt", "_.._.._up.txt"}, // "\" trail bytes split no path
        {"half\x81", "half_"},
        {"..", ""},
        {"dir/", ""},
        {"", ""},
    };
    for (const TCase& c : cases) {
        if (*c.Kept)
            EXPECT_EQ(Add("Y1", c.Given, "x"), c.Kept) << c.Given;
        else
            EXPECT_THROW(Add("Y1", c.Given, "x"), Exception) << c.Given;
    }
    // Every file lies in the company's folder, under a name the server made.
    EXPECT_EQ(Files(), 8u);
    EXPECT_FALSE(std::filesystem::exists(Root() / "outside.txt"));
}

TEST_F(Attachments, NeedTheEditRightToBeAddedOrRemoved)
{
    Add("Y1", "spec.txt", "x");
    const Variant viewer = Connected("QC01");
    EXPECT_THROW(OleCall(viewer, "AttachAdd", {Wide("Y1"), Wide("MK001"), Wide("b.txt"), Bytes("y"), Variant(false)}),
                 Exception);
    EXPECT_THROW(OleCall(viewer, "AttachRemove", {Wide("Y1"), Wide("spec.txt")}), Exception);
    EXPECT_EQ(OleCall(viewer, "AttachList", {Wide("Y1")}).Get({0}).Get({0}).AsString(), "spec.txt");
    EXPECT_EQ(Rows("Y1"), 1);
}

TEST_F(Attachments, GoWithTheirRecordWhenItIsDeleted)
{
    Add("Y1", "kept.txt", "1");
    Add("Y2", "a.txt", "2");
    Add("Y2", "b.txt", "3");
    TLevelClient client(m_server);
    client.Open();
    ASSERT_TRUE(client.Find("Y2"));
    client.cdsMain->Delete();
    ASSERT_EQ(client.Save(), 0);
    EXPECT_EQ(Rows("Y2"), 0);
    EXPECT_EQ(Rows("Y1"), 1);
    EXPECT_EQ(Files(), 1u);
}

// A delete the server refuses, alone or with the rest of its save, keeps the record's attachments and files.
TEST_F(Attachments, StayWhenTheirRecordsDeleteFails)
{
    Add("Y2", "a.txt", "2");
    {
        // Another user changed the level since it was read: the delete is refused.
        TLevelClient stale(m_server);
        stale.Open();
        TLevelClient other(m_server);
        other.Open();
        ASSERT_TRUE(other.Find("Y2"));
        other.EditRemark("changed");
        ASSERT_EQ(other.Save(), 0);
        ASSERT_TRUE(stale.Find("Y2"));
        stale.cdsMain->Delete();
        EXPECT_EQ(stale.Save(), 1);
    }
    EXPECT_EQ(Rows("Y2"), 1);
    EXPECT_EQ(Files(), 1u);
    {
        // The delete is applied, then a later change of the same save is refused: all of it is rolled back.
        TLevelClient client(m_server);
        client.Open();
        ASSERT_TRUE(client.Find("Y2"));
        client.cdsMain->Delete();
        client.AddLevel("Y1", "a level that is there already", {{1, 2}});
        EXPECT_GE(client.Save(0), 1);
    }
    EXPECT_EQ(Rows("Y2"), 1);
    EXPECT_EQ(Files(), 1u);
    EXPECT_EQ(Text(OleCall(m_server, "AttachRead", {Wide("Y2"), Wide("a.txt")})), "2");
}
