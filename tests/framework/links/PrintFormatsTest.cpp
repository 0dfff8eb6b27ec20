// The print-format menus: the print program's formats from WARRANT, the disabled "<无格式>" item without any,
// and the user's default format per level kept in the user file, asked before it changes.
#include "LinksWorld.h"

#include "foundation/UserDefINI.h"

namespace {

std::vector<AnsiString> Captions(const TMenuItem* Menu)
{
    std::vector<AnsiString> captions;
    for (Integer i = 0; i < Menu->Count(); ++i)
        captions.push_back(Menu->Items(i)->Caption());
    return captions;
}

std::vector<AnsiString> Ticked(const TMenuItem* Menu)
{
    std::vector<AnsiString> ticked;
    for (Integer i = 0; i < Menu->Count(); ++i)
        if (Menu->Items(i)->Checked())
            ticked.push_back(Menu->Items(i)->Caption());
    return ticked;
}

} // namespace

class PrintFormats : public LinksForm {
protected:
    void SetUp() override
    {
        LinksForm::SetUp();
        AddFormat("YRUR27", "B 标准格式");
        AddFormat("yrur27;YRUR28", "A 简易格式");
        AddFormat("YRUR99", "别的程序");
        MakeForm();
        Form().PrintProgramID = "YRUR27";
        ASSERT_TRUE(Form().OpenMain(Main(), "", "MK001"));
    }

    TMenuItem* Menu() { return Form().miVoucherFormats; }
    void OpenMenu() { Form().MenuItem1->OnClick(Form().MenuItem1); }
    // The user clicks a format and answers the question.
    void Choose(Integer Index, Integer Answer)
    {
        Script().Answer(Answer);
        Menu()->Items(Index)->Click();
    }
};

TEST_F(PrintFormats, TheMenuListsThePrintProgramsFormatsByNameUntickedAsRadioItems)
{
    OpenMenu();
    EXPECT_EQ(Captions(Menu()), (std::vector<AnsiString>{"A 简易格式", "B 标准格式"}));
    for (Integer i = 0; i < Menu()->Count(); ++i) {
        EXPECT_TRUE(Menu()->Items(i)->RadioItem());
        EXPECT_TRUE(Menu()->Items(i)->Enabled());
    }
    EXPECT_TRUE(Ticked(Menu()).empty());
    // The print pop-up's item is filled the same way.
    Form().popPrint->OnPopup(Form().popPrint);
    EXPECT_EQ(Captions(Form().miVoucherFormatsPrint), Captions(Menu()));
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(PrintFormats, APrintProgramWithoutFormatsShowsOneDisabledItem)
{
    Form().PrintProgramID = "YRUR50";
    OpenMenu();
    ASSERT_EQ(Captions(Menu()), (std::vector<AnsiString>{"<无格式>"}));
    EXPECT_FALSE(Menu()->Items(0)->Enabled());
}

TEST_F(PrintFormats, AChosenFormatStaysTheLevelsDefaultUntilChosenAgainAndCleared)
{
    ASSERT_TRUE(Main()->Locate("MK001", Variant(AnsiString("Y1")), {}));
    OpenMenu();
    Choose(1, mrOk);
    EXPECT_NE(Script().LastText().find("将格式[B 标准格式]设为本机默认格式?"), AnsiString::npos) << Script().LastText();
    EXPECT_EQ(Ticked(Menu()), (std::vector<AnsiString>{"B 标准格式"}));
    Owned<TUserDefIni> file(TUserDefIni::Create());
    EXPECT_EQ(file->GetFormat("YRUR27", "Y1"), "B 标准格式");
    EXPECT_EQ(Form().DefaultPrintFormat(), "B 标准格式");

    // Another level has its own default; back on Y1 the menu ticks Y1's again.
    ASSERT_TRUE(Main()->Locate("MK001", Variant(AnsiString("Y2")), {}));
    OpenMenu();
    EXPECT_TRUE(Ticked(Menu()).empty());
    EXPECT_EQ(Form().DefaultPrintFormat(), "");
    ASSERT_TRUE(Main()->Locate("MK001", Variant(AnsiString("Y1")), {}));
    OpenMenu();
    EXPECT_EQ(Ticked(Menu()), (std::vector<AnsiString>{"B 标准格式"}));

    // Refused, nothing changes; confirmed, the default is gone.
    Choose(1, mrCancel);
    EXPECT_EQ(Ticked(Menu()), (std::vector<AnsiString>{"B 标准格式"}));
    Choose(1, mrOk);
    EXPECT_NE(Script().LastText().find("是否要取消本机默认格式?"), AnsiString::npos) << Script().LastText();
    EXPECT_TRUE(Ticked(Menu()).empty());
    OpenMenu();
    EXPECT_TRUE(Ticked(Menu()).empty());
    file->Load();
    EXPECT_EQ(file->GetFormat("YRUR27", "Y1"), "<New>");
}

TEST_F(PrintFormats, AFormatThatCannotBeWrittenIsTakenBackWithAnError)
{
    ASSERT_TRUE(Main()->Locate("MK001", Variant(AnsiString("Y1")), {}));
    OpenMenu();
    Choose(0, mrOk);
    // The user file turns into a folder: nothing can be written to it any more.
    Owned<TUserDefIni> file(TUserDefIni::Create());
    ASSERT_TRUE(DeleteFile(file->FileName()));
    ASSERT_TRUE(CreateDir(file->FileName()));
    Choose(1, mrOk);
    EXPECT_NE(Script().LastText().find("更新失败!"), AnsiString::npos) << Script().LastText();
    EXPECT_TRUE(Ticked(Menu()).empty()) << "the file holds no default any more";
}
