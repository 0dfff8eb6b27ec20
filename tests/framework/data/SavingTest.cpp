// Saving through the data module on the real server, in process and over TCP: new and edited rows carry the
// audit stamp, and their pending versions are made positive before the delta goes out.
#include "DataModuleWorld.h"

namespace {

class Saving : public ServerWorld, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ServerWorld::SetUp();
        if (GetParam())
            UseDaemon();
        TfrmProbe& form = Form("VK");
        form.InitContext();
        m_dm = form.Dm();
        m_levels = TClientDataSet::Create(m_dm);
        m_levels->SetName("cdsMain");
        m_levels->SetRemoteServer(Connection(m_dm, "MIDAS"));
        m_levels->SetProviderName("pvdMain");
        m_levels->Open();
    }

    // Reads the level back from the server.
    TField* Saved(const char* level, const char* name)
    {
        m_levels->Close();
        m_levels->Open();
        EXPECT_TRUE(m_levels->Locate("MK001", Variant(level), {})) << level;
        return m_levels->FieldByName(name);
    }

    TdmProbe* m_dm = nullptr;
    TClientDataSet* m_levels = nullptr;
};

} // namespace

TEST_P(Saving, NewAndEditedRowsAreSavedWithTheirStampAndPositiveVersions)
{
    m_dm->RefreshToday();
    ASSERT_EQ(m_dm->Today.size(), 8u);
    m_levels->Append();
    m_dm->SetSystemFields(m_levels);
    m_levels->FieldByName("MK001")->SetAsString("X1");
    m_levels->FieldByName("MK002")->SetAsString("first");
    m_levels->Post();
    ASSERT_TRUE(m_dm->ApplyDataSet(m_levels));

    EXPECT_EQ(Saved("X1", "FLAG")->AsInteger(), 1);
    EXPECT_EQ(Saved("X1", "CREATOR")->AsString(), "VK");
    EXPECT_EQ(Saved("X1", "COMPANY")->AsString(), "KYUcbk98");
    EXPECT_EQ(Saved("X1", "CREATE_DATE")->AsString(), m_dm->Today);

    m_levels->Edit();
    m_dm->SetSystemFields(m_levels);
    m_levels->FieldByName("MK002")->SetAsString("second");
    ASSERT_TRUE(m_dm->ApplyDataSet(m_levels)); // posts the pending edit itself
    EXPECT_EQ(Saved("X1", "FLAG")->AsInteger(), 2);
    EXPECT_EQ(Saved("X1", "MODIFIER")->AsString(), "VK");
    EXPECT_EQ(Saved("X1", "MK002")->AsString(), "second");
}

INSTANTIATE_TEST_SUITE_P(Transports, Saving, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OverTcp") : std::string("InProcess");
                         });
