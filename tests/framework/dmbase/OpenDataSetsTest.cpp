// Opening the main datasets from the application server's settings, in process on the demo company.
#include "../FrameworkFixture.h"

#include "framework/data/BaseCD.h"
#include "framework/host/Brokers.h"
#include "framework/host/ServerInterface.h"
#include "platform/data/wwClient.h"
#include "platform/data/wwDatSrc.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

namespace {

class OpenMain : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        TDataRootOptions options;
        options.LibraryFolder = std::string(YR_BINARY_DIR) + "/bin";
        // Has to run before anything connects: the settings and rows that the tests read come from
        // this data root.
        SetUpDataRoot(options); // with the demo levels Y1 and Y2
        m_brokers.reset(TBrokers::Create(nullptr));
        m_brokers->UserID = DemoUserID;
        m_brokers->CompanyID = DemoCompanyID;
        m_brokers->Database = DemoDatabase;
        // Selects the program whose settings the connection loads. The main table and key fields
        // checked below follow from it.
        m_brokers->ProgramID = LevelProgramID;
        m_dm.reset(TdmBase::Create(nullptr));
        m_dm->Brokers = m_brokers.get();
        // Just the main dataset gets a provider here. The colour dataset's provider is left to the
        // opening, which the first test checks.
        m_dm->cdsMain->SetProviderName(ServerProvider::Main);
    }

    void TearDown() override
    {
        // The module holds a plain pointer to the brokers, so it goes first.
        m_dm.reset();
        m_brokers.reset();
        FrameworkTest::TearDown();
    }

    TdmBase& Dm() { return *m_dm; }
    TBrokers& B() { return *m_brokers; }

private:
    Owned<TBrokers> m_brokers;
    Owned<TdmBase> m_dm;
};

} // namespace

TEST_F(OpenMain, ConnectingOpensTheMainAndColourDatasetsFromTheSettings)
{
    // Stops the test on failure, as the checks below read what a successful opening has filled in.
    ASSERT_TRUE(Dm().ConnectServer());

    EXPECT_TRUE(Dm().cdsMain->Active());
    EXPECT_TRUE(Dm().cdsMainColor->Active());
    EXPECT_EQ(Dm().cdsMainColor->ProviderName(), ServerProvider::Color);
    EXPECT_EQ(Dm().cdsMain->PacketRecords(), 40);
    EXPECT_EQ(Dm().MainTable, "YRUMK");
    EXPECT_EQ(Dm().KeyFields, "MK001");
    // The two demo levels, Y1 and Y2.
    EXPECT_EQ(Dm().TotalCount, 2);
    EXPECT_TRUE(Dm().FetchOnScroll);
    EXPECT_TRUE(Dm().MoneyThousand && Dm().MoneyAutoZero && Dm().QuantityThousand && Dm().QuantityAutoZero);
    EXPECT_EQ(Dm().dsMain->DataSet(), Dm().cdsMain);
}

TEST_F(OpenMain, AMissingOrBrokenMaxRecordStillFetchesRows)
{
    // Connecting first loads the server settings; the loop then overwrites one of them.
    ASSERT_TRUE(Dm().ConnectServer());
    for (const char* setting : {"", "many", "0"}) {
        // Both datasets are closed so that OpenDataSets really opens them again and applies the
        // changed packet size.
        Dm().cdsMain->Close();
        Dm().cdsMainColor->Close();
        B().ServerSettings()->SetValues("MAX_RECORD", setting);
        ASSERT_TRUE(Dm().OpenDataSets()) << setting;
        EXPECT_EQ(Dm().cdsMain->PacketRecords(), TdmBase::DefaultPacketRecords) << setting;
        // A packet size of 0 taken over from the setting would be a request for no rows, so the
        // row count is checked besides the size.
        EXPECT_EQ(Dm().cdsMain->RecordCount(), 2) << setting;
    }
    // The last round left the setting at "0". The brokers still report it as it is; the fallback
    // belongs to the data module.
    EXPECT_EQ(B().GetMaxRecord(), 0); // the host link's own rule is unchanged
}
