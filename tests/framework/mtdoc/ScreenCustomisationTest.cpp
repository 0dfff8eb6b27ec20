// The screen-customisation document on a small form: components moved, hidden, relabelled and required, grid
// fields hidden, relabelled and reordered, and a document without settings that changes nothing.
#include "framework/host/MT_Doc.h"

#include "platform/data/DBClient.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A data grid as far as the document needs one: a named control showing a dataset through its DataSource.
class TTestGrid : public TCustomControl {
    DECLARE_CLASS(TTestGrid, TCustomControl)
public:
    explicit TTestGrid(TComponent* owner) : TCustomControl(owner) {}
    TDataSource* DataSource = nullptr;
};

// Head panel, tail panel and a page control of three pages, with edits, a label and a body grid.
class TfrmCustomised : public TForm {
    DECLARE_CLASS(TfrmCustomised, TForm)
public:
    // Panels and the page control come first because the edits and the label take a panel as
    // parent. The names given here are the IDs that the documents in the tests refer to, the
    // form's own name among them.
    explicit TfrmCustomised(TComponent* owner) : TForm(owner)
    {
        SetName("frmCustomised");
        pnlHead = Make<TPanel>("pnlHead", this);
        pnlFoot = Make<TPanel>("pnlFoot", this);
        pgHead = Make<TPageControl>("pgHead", this);
        for (const char* caption : {"基本资料", "其他", "备注"}) {
            TTabSheet* sheet = TTabSheet::Create(this);
            // The number is taken from the page count before the sheet joins the page control: the
            // first sheet sees 0 and becomes tbs1, the third sees 2 and becomes tbs3. Attaching
            // the sheet before naming it would shift every name by one.
            sheet->SetName(AnsiString("tbs") + std::to_string(pgHead->PageCount() + 1));
            sheet->SetCaption(caption);
            sheet->SetPageControl(pgHead);
        }
        edMK001 = Make<TEdit>("edMK001", pnlHead);
        edMK002 = Make<TEdit>("edMK002", pnlHead);
        edMK002->SetLeft(80);
        lblMK002 = Make<TLabel>("lblMK002", pnlHead);
        lblMK002->SetCaption("备注");

        cdsBody1 = new TClientDataSet(this);
        cdsBody1->SetName("cdsBody1");
        // Twelve fields, F00 to F11, are enough for a two-digit place such as 10, where numeric
        // and text order differ. They must all be added before CreateDataSet.
        for (Integer i = 0; i < 12; ++i)
            AddField(i < 10 ? "F0" + std::to_string(i) : "F" + std::to_string(i));
        cdsBody1->CreateDataSet();
        dsBody1 = new TDataSource(this);
        dsBody1->SetDataSet(cdsBody1);
        gdBody1 = Make<TTestGrid>("gdBody1", this);
        gdBody1->DataSource = dsBody1;
    }

    // The form is the owner whatever the parent is. Ownership decides who frees the control and
    // lets the form find it by name, while the parent only says where it sits, so moving a control
    // to another panel does not change its lifetime.
    template <class T>
    T* Make(const char* name, TWinControl* parent)
    {
        T* control = T::Create(this);
        control->SetName(name);
        control->SetParent(parent);
        return control;
    }

    // Works on cdsBody1 directly, so that dataset must have been created and must not yet be open.
    void AddField(const AnsiString& name)
    {
        auto* field = new TStringField(this);
        field->SetFieldName(name);
        field->SetSize(10);
        field->SetDataSet(cdsBody1);
    }

    TPanel* pnlHead = nullptr;
    TPanel* pnlFoot = nullptr;
    TPageControl* pgHead = nullptr;
    TEdit* edMK001 = nullptr;
    TEdit* edMK002 = nullptr;
    TLabel* lblMK002 = nullptr;
    TClientDataSet* cdsBody1 = nullptr;
    TDataSource* dsBody1 = nullptr;
    TTestGrid* gdBody1 = nullptr;
};

} // namespace

PUBLISHED(TTestGrid, TCustomControl)
{
    // ApplyFieldSettings receives only the control and a section name; this published property is
    // its way from the grid to the fields.
    property("DataSource", &TTestGrid::DataSource);
}

PUBLISHED(TfrmCustomised, TForm)
{
}

namespace {

// Grid sections become siblings of Components under the root, not children of it. Both arguments
// are pasted in as raw XML without escaping, so callers must pass well-formed elements or nothing.
AnsiString Document(const AnsiString& components, const AnsiString& sections = "")
{
    return "<MT_User CompanyID=\"KYUcbk98\" ProgID=\"YRUK27\"><Components>" + components + "</Components>" +
           sections + "</MT_User>";
}

// The settings are child elements of the component, one per property. The ID goes into a quoted
// attribute unescaped, so it must not contain a double quote, an ampersand or a less-than sign.
AnsiString Component(const AnsiString& id, const AnsiString& settings)
{
    return "<Component ID=\"" + id + "\">" + settings + "</Component>";
}

// Returns copies of the names in the present field order, so a list taken before a call stays as
// it was when the fields are moved afterwards.
std::vector<AnsiString> FieldOrder(TDataSet* dataSet)
{
    std::vector<AnsiString> names;
    for (TField* field : dataSet->Fields()->List())
        names.push_back(field->FieldName());
    return names;
}

class ScreenCustomisation : public ::testing::Test {
protected:
    std::unique_ptr<TfrmCustomised, TObjectFree> form{TfrmCustomised::Create(nullptr)};

    // The document is freed on return, so whatever a test checks later has been stored in the form
    // or its fields. Field settings are applied even when the text has no gdBody1 section, which
    // must then be harmless. Exceptions pass through to the test.
    void Apply(const AnsiString& text)
    {
        std::unique_ptr<TMT_Doc, TObjectFree> doc(TMT_Doc::CreateFromXML(text));
        doc->ApplyToForm(form.get());
        doc->ApplyFieldSettings(form->gdBody1, "gdBody1");
    }
};

TEST_F(ScreenCustomisation, ParentMovesAControlIntoTheTailPanelTheHeadPanelOrAPage)
{
    // Three ways to name a place: the word Tail for the tail panel, a page's caption (其他 is the
    // second page, index 1) and a page's component name (tbs3 is the third page, index 2).
    Apply(Document(Component("edMK001", "<Parent>Tail</Parent>") + Component("edMK002", "<Parent>其他</Parent>") +
                   Component("lblMK002", "<Parent>tbs3</Parent>")));
    EXPECT_EQ(form->edMK001->Parent(), form->pnlFoot);
    EXPECT_EQ(form->edMK002->Parent(), form->pgHead->Pages(1));
    EXPECT_EQ(form->lblMK002->Parent(), form->pgHead->Pages(2));

    // The Chinese words for head and tail work like the English one. The controls start from where
    // the first document left them, so edMK001 has to come back from the tail panel.
    Apply(Document(Component("edMK001", "<Parent>单头</Parent>") + Component("edMK002", "<Parent>单尾</Parent>")));
    EXPECT_EQ(form->edMK001->Parent(), form->pnlHead);
    EXPECT_EQ(form->edMK002->Parent(), form->pnlFoot);
}

TEST_F(ScreenCustomisation, ParentNamingNoPlaceLeavesTheControlWhereItIs)
{
    Apply(Document(Component("edMK001", "<Parent>Nowhere</Parent>")));
    EXPECT_EQ(form->edMK001->Parent(), form->pnlHead);
}

TEST_F(ScreenCustomisation, DCVisibleHidesOnlyForFalseNAndZero)
{
    struct Case {
        const char* value;
        bool visible;
    };
    const Case cases[] = {{"false", false}, {"FALSE", false}, {"N", false}, {"n", false}, {"0", false},
                          {"Y", true},      {"1", true},      {"", true},   {"True", true}};
    for (const Case& c : cases) {
        // Each case starts from the opposite state, so a value that is simply ignored fails. With
        // the empty value the edit starts hidden and must end visible: an element that is present
        // but empty shows the control, while a missing element leaves it alone.
        form->edMK001->SetVisible(!c.visible);
        // A page is shown or hidden through its tab, so the same setting has to reach TabVisible
        // here and Visible on the edit.
        form->pgHead->Pages(2)->SetTabVisible(!c.visible);
        Apply(Document(Component("edMK001", AnsiString("<DCVisible>") + c.value + "</DCVisible>") +
                       Component("tbs3", AnsiString("<DCVisible>") + c.value + "</DCVisible>")));
        EXPECT_EQ(form->edMK001->Visible(), c.visible) << c.value;
        EXPECT_EQ(form->pgHead->Pages(2)->TabVisible(), c.visible) << c.value;
    }
}

TEST_F(ScreenCustomisation, SettingsReachPublishedPropertiesAndDisplayLabelRelabels)
{
    // DisplayLabel is no property of a label and has to land in Caption. The other settings are
    // matched by property name and converted to its type: "150" becomes the integer 150 and "N"
    // becomes False. Using the form's own name as ID reaches the form itself.
    Apply(Document(Component("lblMK002", "<DisplayLabel>说明</DisplayLabel>") +
                   Component("edMK002", "<Width>150</Width><Enabled>N</Enabled><Hint>备注</Hint>") +
                   Component("frmCustomised", "<Caption>检验水准</Caption>")));
    EXPECT_EQ(form->lblMK002->Caption(), "说明");
    EXPECT_EQ(form->edMK002->Width(), 150);
    EXPECT_FALSE(form->edMK002->Enabled());
    EXPECT_EQ(form->edMK002->Hint(), "备注");
    EXPECT_EQ(form->Caption(), "检验水准");
}

TEST_F(ScreenCustomisation, AnIntegerPropertyGivenTextRaises)
{
    // The document is built outside the expectation to show that loading accepts the text. Only
    // applying it, when "wide" must become an integer, raises.
    std::unique_ptr<TMT_Doc, TObjectFree> doc(
        TMT_Doc::CreateFromXML(Document(Component("edMK002", "<Width>wide</Width>"))));
    EXPECT_THROW(doc->ApplyToForm(form.get()), EConvertError);
}

TEST_F(ScreenCustomisation, GridFieldsAreHiddenRelabelledAndRequired)
{
    // The value -1 stands for true in Required. F03 has no entry and keeps its visibility, so
    // settings touch only the fields that are listed.
    Apply(Document("", "<gdBody1><Field ID=\"F01\"><Visible>N</Visible></Field>"
                       "<Field ID=\"F02\"><DisplayLabel>起始批量</DisplayLabel><Required>-1</Required></Field>"
                       "</gdBody1>"));
    EXPECT_FALSE(form->cdsBody1->FieldByName("F01")->Visible());
    EXPECT_EQ(form->cdsBody1->FieldByName("F02")->DisplayLabel(), "起始批量");
    EXPECT_TRUE(form->cdsBody1->FieldByName("F02")->Required());
    EXPECT_TRUE(form->cdsBody1->FieldByName("F03")->Visible());
}

TEST_F(ScreenCustomisation, IndexValuesAreAppliedInNumericOrder)
{
    // As text the order would be 1, 10, 2, and the move to 2 would push F01 off place 10.
    Apply(Document("", "<gdBody1><Field ID=\"F01\"><Index>10</Index></Field>"
                       "<Field ID=\"F10\"><Index>2</Index></Field>"
                       "<Field ID=\"F11\"><Index>1</Index></Field></gdBody1>"));
    // Traced from F00 to F11 in order: F11 moves to 1, then F10 to 2, which leaves F01 at 3.
    // Moving F01 to 10 last pulls F02 to F09 one place forward, and F09 ends behind it at 11.
    // Ascending order keeps later moves from disturbing places already given.
    TDataSet* body = form->cdsBody1;
    EXPECT_EQ(body->FieldByName("F11")->Index(), 1);
    EXPECT_EQ(body->FieldByName("F10")->Index(), 2);
    EXPECT_EQ(body->FieldByName("F01")->Index(), 10);
    EXPECT_EQ(FieldOrder(body), (std::vector<AnsiString>{"F00", "F11", "F10", "F02", "F03", "F04", "F05", "F06",
                                                         "F07", "F08", "F01", "F09"}));
}

TEST_F(ScreenCustomisation, AnIndexThatIsNoNumberRaisesBeforeAnyFieldMoves)
{
    // The valid entry for F01 stands before the bad one for F02. If values were converted while
    // moving, F01 would already be at 5 when the error came; the unchanged order shows that all
    // values are converted first.
    std::unique_ptr<TMT_Doc, TObjectFree> doc(TMT_Doc::CreateFromXML(
        Document("", "<gdBody1><Field ID=\"F01\"><Index>5</Index></Field>"
                     "<Field ID=\"F02\"><Index>x</Index></Field></gdBody1>")));
    const auto before = FieldOrder(form->cdsBody1);
    EXPECT_THROW(doc->ApplyFieldSettings(form->gdBody1, "gdBody1"), EConvertError);
    EXPECT_EQ(FieldOrder(form->cdsBody1), before);
}

TEST_F(ScreenCustomisation, TheDefaultDocumentChangesNothing)
{
    // Hidden beforehand, so that a document resetting components to a visible default would be
    // noticed.
    form->edMK002->SetVisible(false);
    const auto order = FieldOrder(form->cdsBody1);
    std::unique_ptr<TMT_Doc, TObjectFree> doc(TMT_Doc::Create());
    doc->ApplyToForm(form.get());
    doc->ApplyFieldSettings(form->gdBody1, "gdBody1");
    // No record is being added in the body dataset at this point. With no defaults to write, both
    // calls have to return without needing one.
    doc->ApplyGridDefaultTexts(form->gdBody1);
    doc->ApplyDefaultTexts(form.get());
    EXPECT_EQ(form->edMK001->Parent(), form->pnlHead);
    EXPECT_TRUE(form->edMK001->Visible());
    EXPECT_FALSE(form->edMK002->Visible());
    EXPECT_EQ(form->lblMK002->Caption(), "备注");
    EXPECT_EQ(FieldOrder(form->cdsBody1), order);
    AnsiString required;
    // The output string is empty before the call and stays empty when the path matches nothing; no
    // stray comma is added.
    doc->ListComponentIDs("Components/*[Required='-1']", required);
    EXPECT_EQ(required, "");
}

TEST(ScreenCustomisationDocument, RequiredListsComeFromXPath)
{
    // The predicate compares the text of the Required child with -1, so the entries holding 0 drop
    // out. Component IDs lose their control prefix in the list (edMK001 gives MK001), while field
    // IDs such as ML003 are taken whole.
    std::unique_ptr<TMT_Doc, TObjectFree> doc(TMT_Doc::CreateFromXML(
        Document(Component("edMK001", "<Required>-1</Required>") + Component("edMK002", "<Required>-1</Required>") +
                     Component("edMK003", "<Required>0</Required>"),
                 "<gdBody1><Field ID=\"ML003\"><Required>-1</Required></Field>"
                 "<Field ID=\"ML004\"><Required>0</Required></Field></gdBody1>")));
    AnsiString heads;
    doc->ListComponentIDs("Components/*[Required='-1']", heads);
    EXPECT_EQ(heads, "MK001,MK002");
    // The list is extended, not replaced: the name already in it stays in front and a comma joins
    // the next one. A caller wanting a fresh list must pass an empty string.
    AnsiString bodies = "ML002";
    doc->ListComponentIDs("gdBody1/*[Required='-1']", bodies);
    EXPECT_EQ(bodies, "ML002,ML003");
}

TEST(ScreenCustomisationDocument, ValuesAreFoundByComponentAndField)
{
    std::unique_ptr<TMT_Doc, TObjectFree> doc(TMT_Doc::CreateFromXML(
        Document(Component("edMK002", "<Parent>Tail</Parent>"),
                 "<gdBody1><Field ID=\"ML003\"><DisplayLabel>截止批量</DisplayLabel></Field></gdBody1>")));
    // A missing setting, a missing component and a missing section all answer with an empty
    // string, so callers cannot tell "not set" from "set to nothing" by the value alone.
    EXPECT_EQ(doc->GetComponentValue("edMK002", "Parent"), "Tail");
    EXPECT_EQ(doc->GetComponentValue("edMK002", "DCVisible"), "");
    EXPECT_EQ(doc->GetComponentValue("edMK009", "Parent"), "");
    EXPECT_EQ(doc->GetFieldValue("gdBody1", "ML003", "DisplayLabel"), "截止批量");
    EXPECT_EQ(doc->GetFieldValue("gdHead", "ML003", "DisplayLabel"), "");
    // An apostrophe would end a single-quoted XPath literal. An ID containing one must simply not
    // be found, without raising an error.
    EXPECT_EQ(doc->GetFieldValue("gdBody1", "O'Neil", "DisplayLabel"), "");
}

TEST(ScreenCustomisationDocument, LoadingAddsAMissingComponentsElement)
{
    // The root is valid but empty. Counting below the document element shows that the added
    // Components node is attached to the tree, and that there is just one.
    std::unique_ptr<TMT_Doc, TObjectFree> doc(TMT_Doc::CreateFromXML("<MT_User CompanyID=\"\" ProgID=\"\"/>"));
    ASSERT_TRUE(doc->ComponentsNode().Assigned());
    EXPECT_EQ(doc->DocumentElement().selectNodes("Components").length(), 1);
}

TEST(ScreenCustomisationDocument, TextThatDoesNotParseRaisesAndKeepsTheDocument)
{
    std::unique_ptr<TMT_Doc, TObjectFree> doc(
        TMT_Doc::CreateFromXML(Document(Component("edMK001", "<Required>-1</Required>"))));
    // The unclosed elements make the parse fail. The value read at the end comes from the first
    // text, so a failed load must not clear or half replace what the document held.
    EXPECT_THROW(doc->LoadXML("<MT_User><Components>"), EOleError);
    EXPECT_THROW(TMT_Doc::CreateFromXML("not xml"), EOleError);
    EXPECT_EQ(doc->GetComponentValue("edMK001", "Required"), "-1");
}

TEST(ScreenCustomisationDocument, FindNodeCreatesElementsWhenAsked)
{
    std::unique_ptr<TMT_Doc, TObjectFree> doc(TMT_Doc::Create());
    // With the create flag set, a missing element is added below the given parent. The new section
    // then serves as parent for the field, whose ID attribute is filled from the last argument.
    IXMLDOMNode section = doc->FindNode(doc->DocumentElement(), "gdHead", true);
    IXMLDOMNode field = doc->FindNodeByID(section, "Field", true, "MK002");
    EXPECT_EQ(field.getAttribute("ID"), "MK002");
    // Searching again without the create flag must return the very node made before, and an
    // unknown ID gives an unassigned node, so callers have to test Assigned before using the
    // result.
    EXPECT_EQ(doc->FindNodeByID(section, "Field", false, "MK002"), field);
    EXPECT_FALSE(doc->FindNodeByID(section, "Field", false, "MK003").Assigned());
}

} // namespace
