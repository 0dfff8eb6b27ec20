// The import of records from an XML document on a single-table form: documents it cannot take are refused whole
// with a clear message, before anything is added.
#include "SingleFormWorld.h"

#include <string>

namespace {

// Counts the rows in the database itself, so a record added behind the form's dataset would be
// noticed too.
Int64 Levels()
{
    return OpenCompanyDatabase("KYUcbk98")->QueryValue("SELECT COUNT(*) FROM YRUMK").AsInt64();
}

} // namespace

TEST_F(SingleForm, AnImportOfHeadRowsAddsEachRecordAndMarksTheImportDone)
{
    OpenAll();
    // The field names are separated by a bar and each r element is one record. The first has no
    // body and the second an empty one; both are accepted, since neither holds detail rows.
    Form().ImportXML(R"(<dataimport headfields="MK001|MK002" bodyfields="">
        <r><head><row MK001="X1" MK002="one"/></head></r>
        <r><head><row MK001="X2" MK002="two"/></head><body/></r></dataimport>)");
    EXPECT_TRUE(Form().ImportDone) << Script().LastText();
    EXPECT_EQ(ServerText("X1"), "one");
    EXPECT_EQ(ServerText("X2"), "two");
}

TEST_F(SingleForm, AnImportDocumentTheFormCannotTakeIsRefusedWithNothingAdded)
{
    // 17 << 20 is 17,825,792 blanks inside an otherwise well-formed document, so its size is what
    // this case tests.
    const std::string huge = "<dataimport headfields=\"MK002\">" + std::string(17u << 20, ' ') + "</dataimport>";
    struct TCase {
        const char* Why;
        std::string Document;
    } const cases[] = {
        {"detail rows without a detail dataset",
         R"(<dataimport headfields="MK001" bodyfields="ML002"><r><head><row MK001="X1"/></head>
            <body><line ML002="1"/></body></r></dataimport>)"},
        {"malformed", R"(<dataimport headfields="MK001"><r><head><row MK001="X1"/></head></r>)"},
        {"another root", R"(<rows><r><head><row MK001="X1"/></head></r></rows>)"},
        {"entities", R"(<!DOCTYPE dataimport [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">]>
            <dataimport headfields="MK001|MK002"><r><head><row MK001="X1" MK002="&b;"/></head></r></dataimport>)"},
        {"external entity", R"(<!DOCTYPE dataimport [<!ENTITY x SYSTEM "file:///etc/passwd">]>
            <dataimport headfields="MK001|MK002"><r><head><row MK001="X1" MK002="&x;"/></head></r></dataimport>)"},
        {"too large", huge},
        {"bad encoding", "<dataimport headfields=\"MK001|MK002\"><r><head><row MK001=\"X1\" MK002=\"\xff\xfe\x81\"/>"
                         "</head></r></dataimport>"},
        {"a field the form lacks", R"(<dataimport headfields="MK001|NOSUCH"><r><head><row MK001="X1" NOSUCH="1"/></head></r></dataimport>)"},
        {"a value too long", R"(<dataimport headfields="MK001"><r><head><row MK001="X123"/></head></r></dataimport>)"},
    };
    OpenAll();
    // Taken once before the loop. Every document is measured against the same count, so a record
    // slipped in by one case would fail that case and the later ones.
    const Int64 before = Levels();
    for (const TCase& c : cases) {
        // Forgets the previous case's message, so the one read below belongs to this document.
        Script().Clear();
        Form().ImportXML(c.Document);
        EXPECT_FALSE(Form().ImportDone) << c.Why;
        // Ends the test if nothing was shown, before the last message is read. All cases share one
        // message number; the text printed on a failure tells them apart.
        ASSERT_FALSE(Script().Shown().empty()) << c.Why;
        EXPECT_TRUE(LastShownIs("E", "000032")) << c.Why << ": " << LastShown().Text;
        EXPECT_EQ(Levels(), before) << c.Why;
        EXPECT_EQ(Form().State, esBrowse) << c.Why;
    }
}

TEST_F(SingleForm, AnEmptyImportTextDoesNothing)
{
    // Set beforehand, so that false afterwards shows the flag is reset even when there is no text
    // to import.
    Form().ImportDone = true;
    Form().ImportXML("");
    EXPECT_FALSE(Form().ImportDone);
    EXPECT_TRUE(Script().Shown().empty());
}
