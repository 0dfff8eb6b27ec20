#include "Widgets.h"

#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

namespace {

class TDerivedForm : public TTestForm {
    DECLARE_CLASS(TDerivedForm, TTestForm)
public:
    using TTestForm::TTestForm;
    void WidgetKeyDown(TObject*, Word& key, TShiftState) override { key = 99; }
};

} // namespace

TEST(Events, AreCalledOnlyWhenAssigned)
{
    TWidget widget(nullptr);
    EXPECT_FALSE(widget.OnClick);
    EXPECT_TRUE(widget.OnClick == nullptr);
    widget.Click();  // nothing assigned, nothing happens

    TEvent<bool(int)> predicate;
    EXPECT_FALSE(predicate(3)) << "an empty event answers the default value";
    predicate = [](int x) { return x > 2; };
    EXPECT_TRUE(predicate(3));
}

TEST(Events, MethodValuesCompareByObjectAndMember)
{
    TTestForm form1(nullptr);
    TTestForm form2(nullptr);
    const TNotifyEvent a = Method(&form1, &TTestForm::ButtonClick);
    const TNotifyEvent b = Method(&form1, &TTestForm::ButtonClick);
    const TNotifyEvent other = Method(&form2, &TTestForm::ButtonClick);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == other);
    EXPECT_FALSE(a == nullptr);
    EXPECT_EQ(a.Object(), &form1);

    const TNotifyEvent lambda = [](TObject*) {};
    const TNotifyEvent copy = lambda;
    const TNotifyEvent lookalike = [](TObject*) {};
    EXPECT_TRUE(lambda == copy);
    EXPECT_FALSE(lambda == lookalike);
    EXPECT_FALSE(lambda == a);
}

TEST(Events, PassArgumentsByReferenceAndDispatchVirtually)
{
    TDerivedForm form(nullptr);
    TWidget widget(nullptr);
    widget.OnKeyDown = Method(&form, &TTestForm::WidgetKeyDown);
    Word key = 13;
    widget.OnKeyDown(&widget, key, TShiftState{ssCtrl});
    EXPECT_EQ(key, 99) << "a virtual handler reaches the override";
}

TEST(Events, AreSavedClearedAndRestoredByName)
{
    TTestForm form(nullptr);
    TWidget* widget = new TWidget(&form);
    widget->OnClick = Method(&form, &TTestForm::ButtonClick);

    const TMethod saved = GetMethodProp(widget, "onclick");
    ASSERT_TRUE(saved.Assigned());
    EXPECT_EQ(saved.Data, &form);
    SetMethodProp(widget, "OnClick", TMethod{});
    EXPECT_FALSE(widget->OnClick);
    widget->Click();
    EXPECT_TRUE(form.Clicks.empty());

    SetMethodProp(widget, "OnClick", saved);
    EXPECT_TRUE(widget->OnClick == Method(&form, &TTestForm::ButtonClick));
    widget->Click();
    EXPECT_EQ(form.Clicks, std::vector<TObject*>{widget});
}

TEST(Events, HandlersAreFoundAndNamedThroughThePublishedMethods)
{
    TDerivedForm form(nullptr);
    TWidget widget(nullptr);
    SetMethodProp(&widget, "OnClick", FindPublishedMethod(&form, "BUTTONCLICK"));
    widget.Click();
    EXPECT_EQ(form.Clicks.size(), 1u);

    EXPECT_EQ(form.MethodName(GetMethodProp(&widget, "OnClick").Code), "ButtonClick");
    EXPECT_FALSE(form.MethodAddress("NoSuchHandler").Assigned());
    EXPECT_FALSE(FindPublishedMethod(&form, "NoSuchHandler").Assigned());
    EXPECT_EQ(form.MethodName(TNotifyEvent([](TObject*) {}).ToMethod().Code), "");
}

TEST(Events, AHandlerOfAnotherSignatureIsRefused)
{
    TTestForm form(nullptr);
    TWidget widget(nullptr);
    EXPECT_EQ(GetPropInfo(&widget, "OnKeyDown")->PropType()->Name, "TKeyEvent");
    EXPECT_EQ(GetPropInfo(&widget, "OnClick")->PropType()->Name, "TNotifyEvent");
    EXPECT_THROW(SetMethodProp(&widget, "OnKeyDown", FindPublishedMethod(&form, "ButtonClick")), EInvalidCast);
    SetMethodProp(&widget, "OnKeyDown", FindPublishedMethod(&form, "WidgetKeyDown"));
    Word key = 1;
    widget.OnKeyDown(&widget, key, TShiftState{ssCtrl, ssShift});
    EXPECT_EQ(key, 0);
}
