// The document form's attachments, through the attachment dialog and the application server, and the import of
// documents from an XML document (open mode 11).
#include "DoubleFormWorld.h"

#include "platform/rtl/PathMap.h"
#include "platform/ui/ComCtrlsListView.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ShellAPI.h"
#include "platform/ui/StdCtrls.h"
#include "services/host/HostObject.h"

#include <fstream>

namespace {

// FindComponent plus the cast gives null for a missing name as well as for a component that is not
// a button. The assertion then leaves this helper before the click, though not the calling test.
void Press(TCustomForm& form, const char* button)
{
    auto* control = dynamic_cast<TButton*>(form.FindComponent(button));
    ASSERT_NE(control, nullptr) << button;
    control->Click();
}

// The captions are copied out, so the result stays valid after the dialog is gone. The null check
// sits in the loop condition, and a dialog without the list gives an empty result.
std::vector<AnsiString> ListedFiles(TCustomForm& form)
{
    auto* files = dynamic_cast<TListView*>(form.FindComponent("lvFiles"));
    std::vector<AnsiString> names;
    for (Integer i = 0; files && i < files->Items()->Count(); ++i)
        names.push_back(files->Items()->Item(i)->Caption());
    return names;
}

// A file of the client folder the person picks (Windows name).
AnsiString ClientFile(const char* name, const std::string& contents)
{
    const AnsiString file = ClientFolder() + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its name is handed to the dialog. Binary mode keeps the bytes exactly as given.
    std::ofstream(MapPath(file), std::ios::binary) << contents;
    return file;
}

// The rows are counted straight in the company database, independent of what the form has cached.
// The key is bound as a parameter, and the fixed parent limits the count to one document type.
Int64 AttachRows(const char* key)
{
    return OpenCompanyDatabase("KYUcbk98")
        ->QueryValue("SELECT COUNT(*) FROM ATTACH WHERE Parent = 'YRUK27' AND KeyValues = ?", {key})
        .AsInt64();
}

class DocumentAttachments : public DoubleForm {
protected:
    void SetUp() override
    {
        DoubleForm::SetUp();
        // The attachment keys are read through the host's own counter, on the company database.
        const DispatchPtr host = MakeAutoObject<THostObject>();
        Form().Brokers->HostObject = Variant(host);
        // The counter is emptied so that Connect fetches the one belonging to the host object just
        // set; both lines therefore have to precede it.
        Form().Brokers->Counter = Variant();
        ASSERT_TRUE(Form().Brokers->Connect());
        // As the document level's defaults leave it when the host starts the form.
        Form().AttachmentsEnabled = true;
        // The documents are opened last, when the connection stands and attachments are switched
        // on.
        OpenAll();
    }
};

} // namespace

TEST_F(DocumentAttachments, TheButtonsDialogAddsOpensAndRemovesTheDocumentsFilesAndTheClipShowsThem)
{
    Locate("Y2");
    ASSERT_TRUE(Form().btnAttach->Enabled());
    EXPECT_EQ(Form().btnAttach->ImageIndex(), 16);
    const AnsiString upload = ClientFile("drawing.txt", "lines and circles");
    std::vector<AnsiString> listed;
    // The steps are queued and run in this order only when the button is clicked below: press add,
    // answer the file question with the upload, then list, open and close. All of them must be
    // queued before that click, which returns only when the dialog has closed.
    Script().Act([](TCustomForm& dialog) { Press(dialog, "btnAdd"); });
    Script().Answer(upload);
    Script().Act([&](TCustomForm& dialog) {
        listed = ListedFiles(dialog);
        Press(dialog, "btnOpen");
        Press(dialog, "btnClose");
    });
    ClearShellRequests();
    Form().btnAttach->Click();
    EXPECT_EQ(listed, (std::vector<AnsiString>{"drawing.txt"})) << Script().LastText();
    EXPECT_EQ(AttachRows("Y2"), 1);
    // Image 17 marks a document with attachments and 16 one without, so the picture has to change
    // as soon as the dialog closes.
    EXPECT_EQ(Form().btnAttach->ImageIndex(), 17);
    ASSERT_EQ(ShellRequests().size(), 1u);
    EXPECT_FALSE(ShellRequests()[0].Refused) << ShellRequests()[0].Reason;
    std::ifstream copy(MapPath(ShellRequests()[0].Target));
    // The shell is given a copy, and its contents must equal the uploaded text. This covers the
    // whole way to the server and back.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "lines and circles");

    // Another document shows the plain clip.
    Locate("Y1");
    Form().RefreshToolbar();
    EXPECT_EQ(Form().btnAttach->ImageIndex(), 16);

    Locate("Y2");
    Script().Act([](TCustomForm& dialog) { Press(dialog, "btnRemove"); });
    // Removing a file asks first, and the answer is used up between the two dialog steps.
    Script().Answer("Yes");
    Script().Act([&](TCustomForm& dialog) {
        listed = ListedFiles(dialog);
        Press(dialog, "btnClose");
    });
    Form().btnAttach->Click();
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(AttachRows("Y2"), 0);
    EXPECT_EQ(Form().btnAttach->ImageIndex(), 16);
}

TEST_F(DocumentAttachments, DeletingADocumentRemovesItsAttachmentsWithIt)
{
    Locate("Y2");
    Script().Act([](TCustomForm& dialog) { Press(dialog, "btnAdd"); });
    Script().Answer(ClientFile("a.txt", "a"));
    Script().Act([](TCustomForm& dialog) { Press(dialog, "btnClose"); });
    Form().btnAttach->Click();
    ASSERT_EQ(AttachRows("Y2"), 1);
    Integer index = 0;
    // The key is looked up in the form's own list before the delete, so the later failed look-up
    // proves that the delete removed it and not that it was never there.
    ASSERT_TRUE(Form().AttachmentKeys()->Find("Y2", index));

    Locate("Y2");
    ASSERT_TRUE(Form().Delete(false)) << Script().LastText();
    EXPECT_EQ(AttachRows("Y2"), 0);
    // Besides the rows in the database, the cached key has to go too, or the button would still
    // show attachments for a document that no longer exists.
    EXPECT_FALSE(Form().AttachmentKeys()->Find("Y2", index));
    EXPECT_EQ(Form().btnAttach->ImageIndex(), 16);
}

// ---- XML import ----

namespace {

// The two attributes list the columns to read, separated by bars. The first document carries
// COMPANY, CREATOR and FLAG values that differ from those of a new record, so any that slipped
// through would show in the result.
const char* const kTwoDocuments = R"(<?xml version="1.0"?>
<dataimport headfields="MK001|MK002|COMPANY|CREATOR|FLAG" bodyfields="ML002|ML003|ML004|CREATOR">
  <doc><head><row MK001="X1" MK002="first" COMPANY="OTHER" CREATOR="SOMEONE" FLAG="7"/></head>
       <body><line ML002="1" ML003="10" ML004="[N]" CREATOR="SOMEONE"/><line ML002="11" ML003="20" ML004="[N]"/></body></doc>
  <doc><head><row MK001="X2" MK002="second"/></head>
       <body><line ML002="1" ML003="5" ML004="[N]/2"/></body></doc>
</dataimport>)";

// The second document repeats a range, which the form refuses; the third is never reached.
const char* const kSecondIsBad = R"(<dataimport headfields="MK001|MK002" bodyfields="ML002|ML003|ML004">
  <doc><head><row MK001="X1" MK002="first"/></head><body><line ML002="1" ML003="10" ML004="[N]"/></body></doc>
  <doc><head><row MK001="X2" MK002="second"/></head>
       <body><line ML002="1" ML003="5" ML004="[N]"/><line ML002="1" ML003="5" ML004="[N]"/></body></doc>
  <doc><head><row MK001="X3" MK002="third"/></head><body/></doc>
</dataimport>)";

} // namespace

TEST_F(DoubleForm, AnImportAddsEachDocumentWithItsLinesStampedAsNewAndClosesTheForm)
{
    // Mode and XML text have to be set before Show, because showing the form is what runs the
    // import.
    Form().OpenMode = 11;
    Form().StartKey = kTwoDocuments;
    Form().Show();
    EXPECT_TRUE(Form().ImportDone) << Script().LastText();
    EXPECT_EQ(Form().CloseResult, 2); // closed as a start in mode 11 closes
    const auto company = OpenCompanyDatabase("KYUcbk98");
    // The inner query sorts the lines before they are joined, and the casts remove any decimal
    // places, so X1 reads 1-10,11-20 however the numbers are stored.
    EXPECT_EQ(company->QueryValue("SELECT GROUP_CONCAT(CAST(ML002 AS INTEGER) || '-' || CAST(ML003 AS INTEGER), ',') FROM "
                                  "(SELECT ML002, ML003 FROM YRUML WHERE ML001 = 'X1' ORDER BY ML002)")
                  .AsText(),
              "1-10,11-20");
    EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUML WHERE ML001 = 'X2'").AsInt64(), 1);
    // The document's system columns are not taken: the records are stamped as any new record.
    EXPECT_EQ(company->QueryValue("SELECT COMPANY || '/' || CREATOR || '/' || CAST(FLAG AS INTEGER) FROM YRUMK WHERE MK001 = 'X1'")
                  .AsText(),
              "KYUcbk98/" + AnsiString(DemoUserID) + "/1");
    EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUML WHERE CREATOR = 'SOMEONE'").AsInt64(), 0);
}

// Documents are saved one by one. X1 stays stored although the import fails later, while X2 leaves
// neither its head nor its valid first line behind, and X3 is not tried.
TEST_F(DoubleForm, AnImportStopsAtADocumentThatCannotBeSavedWithNothingOfItSaved)
{
    Form().OpenMode = 11;
    Form().StartKey = kSecondIsBad;
    Form().Show();
    EXPECT_FALSE(Form().ImportDone);
    // The form is left open and in browse after a failed import, so the person can read the
    // messages and nothing half entered remains on screen.
    EXPECT_EQ(Form().CloseResult, 0);
    EXPECT_TRUE(Form().Visible());
    // The form's own refusal of the line, then why the import stopped.
    EXPECT_TRUE(Showed("E/000014"));
    EXPECT_TRUE(Showed("E/000032"));
    EXPECT_EQ(Form().State, esBrowse);
    const auto company = OpenCompanyDatabase("KYUcbk98");
    EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUML WHERE ML001 = 'X1'").AsInt64(), 1);
    EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUMK WHERE MK001 IN ('X2', 'X3')").AsInt64(), 0);
    EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUML WHERE ML001 IN ('X2', 'X3')").AsInt64(), 0);
    // The form is still visible at this point, unlike after a successful import, and is hidden
    // before the fixture is taken down.
    Form().Hide();
}
