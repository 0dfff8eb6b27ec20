// The document save: lines and header in one delta, the header keys copied into the lines, lines edited,
// deleted and refused as duplicates, and a save the server refuses.
#include "DoubleFormWorld.h"

#include "platform/ui/Menus.h"

PUBLISHED(TdmLevelsDouble, TdmDouble)
{
}

PUBLISHED(TfrmLevelsDouble, TfrmDouble)
{
}

TEST_F(DoubleForm, ANewHeaderWithThreeLinesIsSavedInOneDeltaWithTheKeysCopiedIntoEveryLine)
{
    OpenAll();
    ASSERT_TRUE(Form().Add(true));
    Main()->FieldByName("MK001")->SetAsString("X5");
    AppendLines({{1, 10}, {11, 20}, {21, 30}});
    EXPECT_EQ(Body()->FieldByName("ML001")->AsString(), "~~") << "placeholders until the save";
    ASSERT_TRUE(Form().Save()) << Script().LastText();
    // One apply that carries three lines shows that header and lines travelled together, not in a
    // call each.
    EXPECT_EQ(Dm()->Applies, 1);
    EXPECT_EQ(Dm()->AppliedLines, 3);
    EXPECT_EQ(Form().State, esBrowse);
    EXPECT_FALSE(Form().SaveFailed);
    const auto lines = ServerLines("X5");
    // Stops the test here if the number is wrong, since lines[2] is read below.
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines)
        EXPECT_EQ(line.Level, "X5") << line.From;
    EXPECT_EQ(lines[2].To, 30);
    // Saving takes back the grid's right to insert lines, which Edit and Add give for the time of
    // editing.
    EXPECT_FALSE(Form().gdBody1->KeyOptions().Contains(dgAllowInsert));
}

TEST_F(DoubleForm, ALineIsEditedAndAnotherDeleted)
{
    OpenAll();
    AddLevel("X6", {{1, 10}, {11, 20}, {21, 30}});
    Locate("X6");
    ASSERT_TRUE(Form().Edit());
    EXPECT_TRUE(Form().gdBody1->KeyOptions().Contains(dgAllowInsert));
    Body()->First();
    Body()->Edit();
    Body()->FieldByName("ML005")->SetAsString("edited");
    Body()->Post();
    Body()->Next();
    Body()->Delete();
    ASSERT_TRUE(Form().Save()) << Script().LastText();
    const auto lines = ServerLines("X6");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Remark, "edited");
    EXPECT_EQ(lines[1].From, 21);
}

TEST_F(DoubleForm, ADuplicateLineIsRefusedAndTheOthersStay)
{
    OpenAll();
    ASSERT_TRUE(Form().Add(true));
    Main()->FieldByName("MK001")->SetAsString("X7");
    AppendLines({{1, 10}, {11, 20}});
    // Repeats the 11 and 20 of the second line. The duplicate is refused when the line is posted,
    // with a message and EAbort, before any save.
    Body()->Append();
    Body()->FieldByName("ML002")->SetAsFloat(11);
    Body()->FieldByName("ML003")->SetAsFloat(20);
    EXPECT_THROW(Body()->Post(), EAbort);
    EXPECT_TRUE(Showed("E/000014"));
    // The refused line is still pending after the exception; cancelling it leaves the two good
    // lines and lets the save go on.
    Body()->Cancel();
    EXPECT_EQ(Body()->RecordCount(), 2);
    ASSERT_TRUE(Form().Save());
    EXPECT_EQ(ServerLines("X7").size(), 2u);
}

TEST_F(DoubleForm, AnApplyTheServerRefusesLeavesTheDocumentInInsertWithItsLinesAndOKEnabled)
{
    OpenAll();
    ASSERT_TRUE(Form().Add(true));
    Main()->FieldByName("MK001")->SetAsString("Y1"); // on the server already
    AppendLines({{500, 600}, {601, 700}});
    EXPECT_FALSE(Form().Save());
    EXPECT_TRUE(Showed("E/000008")) << Script().LastText();
    EXPECT_TRUE(Form().SaveFailed);
    // A refused save leaves the form as it was before: still inserting, with both lines and OK
    // available, so the user can correct the key and try again.
    EXPECT_EQ(Form().State, esInsert);
    EXPECT_TRUE(Main()->State() == dsEdit || Main()->State() == dsInsert);
    EXPECT_EQ(Body()->RecordCount(), 2);
    EXPECT_TRUE(Form().btnOK->Enabled());
    EXPECT_TRUE(Form().miOK->Enabled());

    // Nothing is thrown away unless the user says so.
    Script().Answer(mrCancel);
    // With true the form asks before it discards. The scripted Cancel makes it return false and
    // keep header and lines.
    EXPECT_FALSE(Form().Cancel(true));
    EXPECT_EQ(Body()->RecordCount(), 2);
    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "Y1");

    // Corrected, the same document goes through.
    Main()->Edit();
    Main()->FieldByName("MK001")->SetAsString("X8");
    ASSERT_TRUE(Form().Save()) << Script().LastText();
    const auto lines = ServerLines("X8");
    ASSERT_EQ(lines.size(), 2u);
    // The second save copies the corrected key into the lines, so nothing of the refused Y1 stays
    // in them.
    EXPECT_EQ(lines[0].Level, "X8");
    // The document that already had this number still has its own three lines; neither attempt
    // added to them.
    EXPECT_EQ(ServerLines("Y1").size(), 3u);
}

TEST_F(DoubleForm, AnEmptyBodyFollowsThePolicy)
{
    struct Case {
        Byte Policy;
        Integer Answer;
        bool Saved;
        const char* Shown;
    };
    // Policy 0 saves a document without lines, 2 refuses it with an error, and 1 asks and saves
    // only on OK. An Answer of 0 means that no answer is scripted, and an empty Shown that no
    // message is checked.
    const Case cases[] = {{0, 0, true, ""}, {2, 0, false, "E/000032"}, {1, mrCancel, false, "W/100079"},
                          {1, mrOk, true, "W/100079"}};
    // Each case has its own key, because the documents that are saved stay on the server for the
    // rest of the loop.
    const char* levels[] = {"X1", "X2", "X3", "X4"};
    OpenAll();
    for (Integer i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        Script().Clear();
        Form().EmptyBodyPolicy = c.Policy;
        if (c.Answer)
            Script().Answer(c.Answer);
        ASSERT_TRUE(Form().Add(true));
        Main()->FieldByName("MK001")->SetAsString(levels[i]);
        EXPECT_EQ(Form().Save(), c.Saved) << int(c.Policy);
        if (*c.Shown) {
            EXPECT_TRUE(Showed(c.Shown)) << int(c.Policy);
        }
        // After a refusal the header is still in edit and OK still enabled; the document has to be
        // cancelled before the next case can add one.
        if (!c.Saved) {
            EXPECT_TRUE(Form().btnOK->Enabled());
            EXPECT_EQ(Main()->State(), dsEdit);
            Form().Cancel(false);
        }
    }
}

TEST_F(DoubleForm, AutomaticConfirmAndSignOffAfterASaveNeedTheRightsAndMaskOfTheirCommands)
{
    struct Case {
        bool SignOff;     // the sign-off rules ask a sign-off
        bool Right;       // ConfirmRight, or SignOffRight for a sign-off
        bool MaskBit5;
        bool Acted;
    };
    // The command runs only if its right and its mask bit are both there. Each half of the table
    // has one case with both, one without the right and one without the bit.
    const Case cases[] = {{false, true, true, true},  {false, false, true, false}, {false, true, false, false},
                          {true, true, true, true},   {true, false, true, false},  {true, true, false, false}};
    const char* levels[] = {"X1", "X2", "X3", "X4", "X5", "X6"};
    constexpr Integer kConfirmRightBit = 40;
    constexpr Integer kSignOffRightBit = 43;
    OpenAll();
    const std::uint64_t allRights = Form().UserRights | (1uLL << kConfirmRightBit) | (1uLL << kSignOffRightBit);
    for (Integer i = 0; i < 6; ++i) {
        const Case& c = cases[i];
        // Both lists are emptied for each case, so the sizes checked below count this save only.
        Form().ConfirmOps.clear();
        Form().SignOffSends.clear();
        Form().ConfirmAfterSaveMode = 1;
        Form().SignOffMode = "Y";
        // The modes above are the same in every case; this alone decides whether the save leads to
        // a sign-off or to a confirm.
        Form().SignOffAsked = c.SignOff;
        // 511 has bits 0 to 8 set; without bit 5, which is 32, it becomes 479.
        Form().OperationMask = c.MaskBit5 ? 511 : 511 & ~(1 << 5);
        // Only the right of the command under test is taken away, bit 43 for a sign-off and bit 40
        // for a confirm. The other one stays, which shows that it cannot stand in for the missing
        // one.
        Form().UserRights = c.Right ? allRights : allRights & ~(1uLL << (c.SignOff ? kSignOffRightBit : kConfirmRightBit));
        ASSERT_TRUE(Form().Add(true));
        Main()->FieldByName("MK001")->SetAsString(levels[i]);
        AppendLines({{1, 2}});
        ASSERT_TRUE(Form().Save()) << i;
        EXPECT_EQ((c.SignOff ? Form().SignOffSends : Form().ConfirmOps).size(), c.Acted ? 1u : 0u) << i;
        // The other command must not run in any case: a sign-off that is withheld does not fall
        // back to a confirm.
        EXPECT_TRUE((c.SignOff ? Form().ConfirmOps : Form().SignOffSends).empty()) << i;
        // The document is saved whether or not the command after it may run.
        EXPECT_EQ(ServerLines(levels[i]).size(), 1u) << i;
    }
}

TEST_F(DoubleForm, ANumberTheServerChangedIsShownAndTheHeaderReopenedOnIt)
{
    OpenAll();
    ASSERT_TRUE(Form().Add(true));
    Dm()->SetAutoNumber(true); // a new record starts without: the program numbers it
    ASSERT_EQ(Dm()->AutoNumberField, "MK001");
    // The same taken key is refused when automatic numbering is off. Here Y1 and Y2 exist, so the
    // server gives Y3.
    Main()->FieldByName("MK001")->SetAsString("Y1"); // taken meanwhile: the server gives the next free one
    AppendLines({{1, 5}});
    ASSERT_TRUE(Form().Save()) << Script().LastText();
    EXPECT_EQ(Form().PendingNumber(), "Y3");
    EXPECT_TRUE(Showed("I/000006"));
    EXPECT_EQ(Main()->RecordCount(), 1);
    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "Y3");
    // The header is read again by the exact new number, not by a range, hence the single record.
    EXPECT_EQ(Form().LastWhere, "YRUMK.MK001='Y3' ");
    const auto lines = ServerLines("Y3");
    ASSERT_EQ(lines.size(), 1u);
    // The line carries the server's number too, not the Y1 it was typed under.
    EXPECT_EQ(lines[0].Level, "Y3");
}
