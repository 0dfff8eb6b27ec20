// Coded message boxes of a BIG5 user interface: the host's GB texts reach the screen through the table file.
#include "CodePageWorld.h"

#include "framework/HostDouble.h"
#include "framework/forms/RadicalCF.h"
#include "framework/host/Brokers.h"

#include <gtest/gtest.h>

namespace {

class Big5Messages : public CodePageWorld {
protected:
    void SetUp() override
    {
        CodePageWorld::SetUp();
        InstallBig5Client();
        SetModuleFileNameOverride("/opt/vkt/modules/YRUK27C.so");
        auto [host, double_] = THostDouble::Make();
        m_host = double_;
        m_hostObject = host;
        m_form.reset(TfrmRadical::Create(nullptr));
        m_form->SetModuleFileName("/opt/vkt/modules/YRUK27C.so");
        m_form->Brokers->HostObject = m_hostObject;
    }

    void TearDown() override
    {
        m_form.reset();
        m_hostObject.Clear();
        CodePageWorld::TearDown();
    }

    // The text of the box that shows this message.
    AnsiString Shown(const char* kind, const char* code, const AnsiString& text)
    {
        m_host->Messages[AnsiString(kind == AnsiString("T") ? "E" : kind) + "/" + code] = text;
        SetUser(nullptr);
        m_form->Brokers->ShowMsg(kind, code, {});
        return ScriptedUser()->Shown().back().Text;
    }

private:
    THostDouble* m_host = nullptr;
    Variant m_hostObject;
    Owned<TfrmRadical> m_form;
};

} // namespace

TEST_F(Big5Messages, TheHostsTextIsConvertedByTheTable)
{
    // Four blanks for a BIG5 interface, one after formatting, and six for a converting dialog at the very end.
    const AnsiString level = Big5(u"級別已存在") + "    " + " ";
    EXPECT_EQ(Shown("E", "000001", "级别已存在"), level + "      ");
    EXPECT_EQ(Shown("T", "000002", "级别已存在"), level + "\r\n" + Big5(u"是否繼續?") + "      ");
    // The client folder's own table wins over the one beside the program.
    ReleaseLanguageTable();
    WriteFile("C:\\Erp\\Language", "GBA1A1=$A1A3\r\n");
    EXPECT_EQ(Shown("E", "000003", "\xA1\xA1OK"), "\xA1\xA3OK" + AnsiString(11, ' '));
}
