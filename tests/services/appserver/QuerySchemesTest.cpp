#include "AppServerFixture.h"

#include "services/appserver/QuerySchemes.h"

namespace {

Variant Wide(const char* text) { return Variant(MultiByteToWide(936, text)); }

Variant Scheme(const char* name, const char* user, const char* text, int page = 0, bool replace = false)
{
    return VarArrayOf({Wide(name), Wide(user), Wide("20240101"), Wide("YRUK27"), Wide(text), Variant(page),
                       Variant(replace)});
}

Variant Key(const char* name, const char* user) { return VarArrayOf({Wide(name), Wide(user), Wide("YRUK27")}); }

struct Row {
    std::string Creator;
    std::string Text;
    Int64 Page;
};

std::vector<std::pair<std::string, Row>> Schemes()
{
    std::vector<std::pair<std::string, Row>> rows;
    auto system = OpenSystemDatabase();
    auto s = system->Prepare("SELECT NCONDITION, CREATOR, VCONDITION, ActivePage FROM DOCUS ORDER BY NCONDITION, CREATOR");
    while (s->Step())
        rows.push_back({s->AsText(0), {s->AsText(1), s->AsText(2), s->AsInt64(3)}});
    return rows;
}

} // namespace

TEST_P(ServerCalls, SchemesAreSavedReplacedRenamedAndDeletedForTheConnectionsUser)
{
    Variant server = ConnectedServer("VK");
    EXPECT_EQ(OleCall(server, "InsertConTable", {Scheme("常用", "VK", "10\x07" "a", 1)}).AsString(), "");
    EXPECT_EQ(OleCall(server, "InsertConTable", {Scheme("常用", "VK", "20")}).AsString(), SchemeExists);
    EXPECT_EQ(OleCall(server, "InsertConTable", {Scheme("常用", "VK", "20", 2, true)}).AsString(), "");
    auto rows = Schemes();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, "常用");
    EXPECT_EQ(rows[0].second.Text, "20");
    EXPECT_EQ(rows[0].second.Page, 2);

    EXPECT_EQ(OleCall(server, "ChangeConName", {Key("常用", "VK"), Key("每日", "VK")}).AsString(), "");
    EXPECT_EQ(Schemes()[0].first, "每日");
    EXPECT_EQ(OleCall(server, "DeleteConTable", {Key("每日", "VK")}).AsString(), "");
    EXPECT_TRUE(Schemes().empty());
    EXPECT_EQ(OleCall(server, "DeleteConTable", {Key("每日", "VK")}).AsString(), SchemeMissing);
}

TEST_P(ServerCalls, SchemesBelongToTheConnectionsUserWhateverTheArraysSay)
{
    Variant vk = ConnectedServer("VK");
    ASSERT_EQ(OleCall(vk, "InsertConTable", {Scheme("Mine", "VK", "vk's")}).AsString(), "");
    Variant qc = ConnectedServer("QC01");
    // QC01 names VK in every array: the server still works on QC01's own schemes.
    EXPECT_EQ(OleCall(qc, "InsertConTable", {Scheme("Mine", "VK", "qc's", 0, true)}).AsString(), "");
    EXPECT_EQ(OleCall(qc, "DeleteConTable", {Key("Other", "VK")}).AsString(), SchemeMissing);
    EXPECT_EQ(OleCall(qc, "ChangeConName", {Key("Mine", "VK"), Key("Taken", "VK")}).AsString(), "");
    const auto rows = Schemes();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, "Mine");
    EXPECT_EQ(rows[0].second.Creator, "VK");
    EXPECT_EQ(rows[0].second.Text, "vk's");
    EXPECT_EQ(rows[1].first, "Taken");
    EXPECT_EQ(rows[1].second.Creator, "QC01");
}

TEST_P(ServerCalls, BadSchemesAreRefusedWithATextAndStoreNothing)
{
    Variant server = ConnectedServer("VK");
    ASSERT_EQ(OleCall(server, "InsertConTable", {Scheme("A", "VK", "a")}).AsString(), "");
    ASSERT_EQ(OleCall(server, "InsertConTable", {Scheme("B", "VK", "b")}).AsString(), "");
    const std::string tooLong(61, 'x');
    struct Case {
        const char* Member;
        std::vector<Variant> Args;
        const char* Answer;
    };
    const Case cases[] = {
        {"InsertConTable", {Scheme("   ", "VK", "t")}, SchemeNameBlank},
        {"InsertConTable", {Scheme(tooLong.c_str(), "VK", "t")}, SchemeNameTooLong},
        {"InsertConTable", {Scheme("C", "VK", "t", 7)}, SchemeIncomplete},
        {"InsertConTable", {VarArrayOf({Wide("C")})}, SchemeIncomplete},
        {"InsertConTable", {Variant("C")}, SchemeIncomplete},
        {"ChangeConName", {Key("A", "VK"), Key("B", "VK")}, SchemeExists},
        {"ChangeConName", {Key("A", "VK"), Key("", "VK")}, SchemeNameBlank},
        {"ChangeConName", {Key("Z", "VK"), Key("Y", "VK")}, SchemeMissing},
        {"DeleteConTable", {Key("", "VK")}, SchemeNameBlank},
    };
    for (const Case& c : cases) {
        Variant answer;
        if (c.Args.size() == 1)
            answer = OleCall(server, c.Member, {c.Args[0]});
        else
            answer = OleCall(server, c.Member, {c.Args[0], c.Args[1]});
        EXPECT_EQ(answer.AsString(), c.Answer) << c.Member;
    }
    const auto rows = Schemes();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, "A");
    EXPECT_EQ(rows[1].first, "B");
}
