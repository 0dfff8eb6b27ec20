// Records the application server refused: the message shown and two lines in the program's alert log.
#include "SingleWorld.h"

#include "platform/rtl/FileUtils.h"

// An error object is passed straight to the reconcile handler, and the test checks the action, the
// message shown and the log lines written.
TEST_F(SingleModuleTest, ARefusedRecordIsShownAndLoggedWithTwoLines)
{
    EReconcileError error("违反 PRIMARY KEY 约束", "YRUMK: MK001=A1", 2627, 547);
    TReconcileAction action = raSkip;
    // The answer is queued beforehand because the message appears during the handler call.
    Script().Answer("OK");
    dm->cdsMainReconcileError(dm->cdsMain, &error, ukInsert, action);

    EXPECT_EQ(action, raSkip) << "the action stays as the dataset set it";
    ASSERT_FALSE(Script().Shown().empty());
    EXPECT_EQ(Script().Shown().back().Text, "违反 PRIMARY KEY 约束");
    EXPECT_EQ(Script().Shown().back().Icon, TShownIcon::Error);

    const AnsiString log =
        LoadFileToString("C:\\Erp\\Log\\Alert_YRUK27_" + FormatDateTime("yyyymmdd", Now()) + ".log");
    // The context text and the last constructor argument, 547, each get a line of their own.
    EXPECT_NE(log.find("Single保存失败Context :YRUMK: MK001=A1"), AnsiString::npos) << log;
    EXPECT_NE(log.find("Single保存失败PreviousError :547"), AnsiString::npos) << log;
}
