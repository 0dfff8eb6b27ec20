#include "Widgets.h"

#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

namespace {

std::vector<AnsiString> Names(const std::vector<PPropInfo>& list)
{
    std::vector<AnsiString> names;
    for (PPropInfo info : list)
        names.push_back(info->Name());
    return names;
}

} // namespace

TEST(PublishedProperties, AreFoundByNameInAnyLetterCase)
{
    TWidget widget(nullptr);
    widget.SetCaption("检验水平");
    for (const char* name : {"Caption", "caption", "CAPTION", "cAPTION"}) {
        ASSERT_TRUE(IsPublishedProp(&widget, name)) << name;
        EXPECT_EQ(GetStrProp(&widget, name), "检验水平");
    }
    SetStrProp(&widget, "CAPTION", "new");
    EXPECT_EQ(widget.Caption(), "new");
    EXPECT_EQ(GetPropInfo(&widget, "caption")->Name(), "Caption");
    EXPECT_EQ(PropType(&widget, "caption"), tkLString);
}

TEST(PublishedProperties, DerivedClassesInheritAndMayRedeclare)
{
    TFancyWidget fancy(nullptr);
    SetOrdProp(&fancy, "width", 10);
    EXPECT_EQ(fancy.Width(), 10);
    EXPECT_TRUE(IsPublishedProp(TFancyWidget::StaticClass(), "Decoration"));
    EXPECT_FALSE(IsPublishedProp(TWidget::StaticClass(), "Decoration"));
    EXPECT_TRUE(GetPropInfo(TWidget::StaticClass(), "Width")->Default.has_value());
    EXPECT_FALSE(GetPropInfo(TFancyWidget::StaticClass(), "Width")->Default.has_value());

    const auto names = Names(GetPropList(TFancyWidget::StaticClass()));
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "Name") << "ancestors' properties come first";
    EXPECT_EQ(names[1], "Tag");
    EXPECT_EQ(std::count(names.begin(), names.end(), AnsiString("Width")), 1);
    EXPECT_EQ(names.back(), "Decoration");
}

TEST(PublishedProperties, NestedPathsReachPropertiesOfObjectProperties)
{
    TWidget widget(nullptr);
    SetOrdProp(&widget, "Font.Color", clRed);
    EXPECT_EQ(widget.Font()->Color(), clRed);
    SetPropValue(&widget, "font.charset", Variant(static_cast<int>(GB2312_CHARSET)));
    EXPECT_EQ(widget.Font()->Charset(), GB2312_CHARSET);
    SetPropValue(&widget, "Font.Name", "宋体");
    EXPECT_EQ(GetPropValue(&widget, "FONT.NAME").AsString(), "宋体");
    EXPECT_EQ(GetObjectProp(&widget, "Font"), widget.Font());
    EXPECT_TRUE(IsPublishedProp(&widget, "Font.Height"));
    EXPECT_FALSE(IsPublishedProp(&widget, "Font.Missing"));
    EXPECT_FALSE(IsPublishedProp(&widget, "Caption.Length"));
    EXPECT_THROW(SetPropValue(&widget, "Nothing.Color", 1), EPropertyError);
}

TEST(PublishedProperties, EnumerationsAndSetsAsText)
{
    TWidget widget(nullptr);
    SetEnumProp(&widget, "Align", "taclient");
    EXPECT_EQ(widget.Align, taClient);
    EXPECT_EQ(GetEnumProp(&widget, "Align"), "taClient");
    EXPECT_EQ(GetPropValue(&widget, "Align").AsString(), "taClient");
    EXPECT_EQ(GetPropValue(&widget, "Align", false).AsInteger(), 3);
    SetPropValue(&widget, "Align", 1);
    EXPECT_EQ(widget.Align, taTop);
    SetPropValue(&widget, "Align", " taBottom ");
    EXPECT_EQ(widget.Align, taBottom);
    try {
        SetEnumProp(&widget, "Align", "taNowhere");
        FAIL();
    } catch (const EPropertyConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid property element: taNowhere");
    }

    SetPropValue(&widget, "Font.Style", "[fsBold, fsUnderline]");
    EXPECT_EQ(widget.Font()->Style(), (TFontStyles{fsBold, fsUnderline}));
    EXPECT_EQ(GetSetProp(&widget, "Font.Style", true), "[fsBold,fsUnderline]");
    EXPECT_EQ(GetPropValue(&widget, "Font.Style").AsString(), "fsBold,fsUnderline");
    SetSetProp(&widget, "Font.Style", "[]");
    EXPECT_TRUE(widget.Font()->Style().Empty());
    EXPECT_THROW(SetSetProp(&widget, "Font.Style", "[fsBold,fsWide]"), EPropertyConvertError);

    SetPropValue(&widget, "Enabled", "false");
    EXPECT_FALSE(widget.Enabled);
    SetPropValue(&widget, "Enabled", true);
    EXPECT_TRUE(widget.Enabled);
    EXPECT_EQ(GetPropValue(&widget, "Enabled").AsString(), "True");
    EXPECT_EQ(VarType(GetPropValue(&widget, "Enabled", false)), varBoolean);
}

TEST(PublishedProperties, IntegerTypesWithIdentifierMaps)
{
    struct Case {
        const char* path;
        const char* ident;
        Integer value;
    };
    const Case cases[] = {
        {"Color", "clRed", 0x0000FF},
        {"Color", "clBtnFace", static_cast<Integer>(0x8000000F)},
        {"Color", "CLWINDOWTEXT", static_cast<Integer>(0x80000008)},
        {"Font.Charset", "GB2312_CHARSET", 134},
        {"Cursor", "crHourGlass", -11},
    };
    TWidget widget(nullptr);
    for (const auto& c : cases) {
        PPropInfo info = GetPropInfo(&widget, c.path);
        ASSERT_NE(info, nullptr) << c.path;
        EXPECT_EQ(info->Kind(), tkInteger);
        TIdentToInt identToInt = FindIdentToInt(info->PropType());
        ASSERT_NE(identToInt, nullptr) << info->PropType()->Name;
        Integer value = 0;
        ASSERT_TRUE(identToInt(c.ident, value)) << c.ident;
        EXPECT_EQ(value, c.value) << c.ident;
        AnsiString back;
        ASSERT_TRUE(FindIntToIdent(info->PropType())(value, back));
        EXPECT_TRUE(SameText(back, c.ident));
    }
    EXPECT_EQ(GetPropInfo(&widget, "Color")->PropType()->Name, "TColor");
    EXPECT_EQ(FindIdentToInt(TypeInfo<Integer>()), nullptr);
}

TEST(PublishedProperties, OtherKindsReadAndWriteThroughTheirAccessors)
{
    TWidget widget(nullptr);
    SetFloatProp(&widget, "Ratio", 2.5);
    EXPECT_DOUBLE_EQ(widget.Ratio, 2.5);
    SetPropValue(&widget, "Ratio", "1.25");
    EXPECT_DOUBLE_EQ(GetFloatProp(&widget, "Ratio"), 1.25);

    SetVariantProp(&widget, "Data", Variant(42));
    EXPECT_EQ(GetVariantProp(&widget, "Data").AsInteger(), 42);
    SetPropValue(&widget, "Data", Variant::Null());
    EXPECT_TRUE(VarIsNull(widget.Data));

    SetStrProp(&widget, "WideCaption", "批量");
    EXPECT_EQ(widget.WideCaption, u"批量");
    EXPECT_EQ(GetStrProp(&widget, "WideCaption"), "批量");

    TComponent buddy(nullptr);
    SetObjectProp(&widget, "Buddy", &buddy);
    EXPECT_EQ(widget.Buddy(), &buddy);
    EXPECT_EQ(GetOrdProp(&widget, "Buddy"), reinterpret_cast<std::intptr_t>(&buddy));
    TStringList notAComponent;
    EXPECT_THROW(SetObjectProp(&widget, "Buddy", &notAComponent), EPropertyConvertError);

    SetPropValue(&widget, "Width", "120");
    EXPECT_EQ(widget.Width(), 120);
}

TEST(PublishedProperties, MistakesRaiseClearErrors)
{
    TWidget widget(nullptr);
    try {
        GetStrProp(&widget, "Nope");
        FAIL();
    } catch (const EPropertyError& e) {
        EXPECT_STREQ(e.what(), "Property Nope does not exist");
    }
    EXPECT_THROW(GetStrProp(&widget, "Width"), EPropertyConvertError);
    EXPECT_THROW(SetStrProp(&widget, "Summary", "x"), EPropertyError);
    EXPECT_EQ(GetStrProp(&widget, "Summary"), "/64");
    EXPECT_EQ(GetPropInfo(&widget, ""), nullptr);
    EXPECT_EQ(GetPropInfo(static_cast<TObject*>(nullptr), "Caption"), nullptr);
}

TEST(PublishedProperties, NameAndTagComeFromTheComponentClass)
{
    TComponent owner(nullptr);
    TWidget* widget = new TWidget(&owner);
    SetStrProp(widget, "Name", "cboMK001");
    EXPECT_EQ(owner.FindComponent("CBOMK001"), widget);
    SetOrdProp(widget, "tag", 5);
    EXPECT_EQ(widget->Tag, 5);
    EXPECT_FALSE(GetPropInfo(widget, "Name")->IsStored(widget));
}
