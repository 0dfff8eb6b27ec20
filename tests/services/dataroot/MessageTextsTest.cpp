#include "services/setup/MessageTexts.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Every coded message the system shows, with the arguments its callers pass.
struct Use {
    const char* kind;
    const char* code;
    std::vector<AnsiString> args;
};

const std::vector<Use>& Uses()
{
    static const std::vector<Use> uses = {
        {"C", "000001", {""}},           {"C", "000002", {""}},        {"C", "000004", {""}},
        {"C", "000005", {}},             {"C", "200002", {}},          {"D", "000001", {}},
        {"D", "000002", {}},             {"E", "000001", {"供应商"}},  {"E", "000002", {"检验水平"}},
        {"E", "000003", {"计算公式"}},   {"E", "000004", {""}},        {"E", "000005", {""}},
        {"E", "000007", {""}},           {"E", "000008", {}},          {"E", "000009", {}},
        {"E", "000014", {""}},           {"E", "000015", {}},          {"E", "000016", {}},
        {"E", "000032", {"单身没有资料"}}, {"E", "000033", {}},        {"E", "000038", {""}},
        {"E", "100002", {""}},           {"E", "100006", {"起始批量"}}, {"E", "100083", {"截止批量", "起始批量"}},
        {"E", "100187", {""}},           {"E", "100280", {"截止批量", "999999999999"}},
        {"E", "100288", {"截止批量", "-999999999999"}},
        {"E", "200128", {}},             {"E", "200129", {}},          {"E", "200130", {}},
        {"E", "200132", {}},             {"E", "200300", {""}},        {"E", "200570", {""}},
        {"E", "200571", {"\r\n\r\nA01\r\nA02"}}, {"E", "200572", {""}}, {"E", "200573", {"\r\n\r\nB01"}},
        {"E", "200574", {""}},           {"E", "200575", {"\r\n\r\nC01"}}, {"E", "200820", {""}},
        {"I", "000006", {"单号", "20240305001"}}, {"I", "200007", {""}}, {"I", "200010", {"公式正确!!"}},
        {"W", "000001", {}},             {"W", "000004", {"供应商"}},  {"W", "000005", {"检验水平"}},
        {"W", "100079", {"是否要取消本机默认格式?"}}, {"W", "200399", {}},
    };
    return uses;
}

const TMessageText* Find(const char* kind, const char* code)
{
    for (const TMessageText& m : MessageTexts())
        if (std::string(m.Kind) == kind && std::string(m.Code) == code)
            return &m;
    return nullptr;
}

} // namespace

TEST(MessageTexts, EveryCodeTheSystemShowsHasATextItsArgumentsFill)
{
    for (const Use& use : Uses()) {
        const TMessageText* message = Find(use.kind, use.code);
        ASSERT_NE(message, nullptr) << use.kind << "/" << use.code;
        std::vector<FormatArg> args(use.args.begin(), use.args.end());
        AnsiString shown;
        EXPECT_NO_THROW(shown = Format(AnsiString(message->Text) + " ", args)) << use.kind << "/" << use.code;
        for (const AnsiString& arg : use.args)
            EXPECT_NE(shown.find(arg), AnsiString::npos) << use.kind << "/" << use.code << " lost an argument";
        EXPECT_FALSE(Trim(shown).empty()) << use.kind << "/" << use.code;
    }
}

TEST(MessageTexts, EveryTextHasAUseAndAKindAndCodeOnce)
{
    std::set<std::string> seen;
    for (const TMessageText& m : MessageTexts()) {
        const std::string key = std::string(m.Kind) + "/" + m.Code;
        EXPECT_TRUE(seen.insert(key).second) << key << " twice";
        EXPECT_EQ(std::string(m.Code).size(), 6u) << key;
        EXPECT_NE(std::string("CDEIQW").find(m.Kind), std::string::npos) << key;
        bool used = false;
        for (const Use& use : Uses())
            used = used || (std::string(use.kind) == m.Kind && std::string(use.code) == m.Code);
        EXPECT_TRUE(used) << key << " has no listed caller";
    }
}
