// A grid over a client dataset opened in packets, fetching the next packet as the cursor leaves the last row held
// (as the module's data module does on BeforeScroll): scrolled down by keys it meets every row once, in order.
#include "platform/data/PacketServer.h"
#include "platform/dbgrids/DBGridFixture.h"
#include "platform/dbgrids/wwDBGrid.h"

#include <gtest/gtest.h>

#include <vector>

using namespace packettest;

namespace {

constexpr Integer kHeaders = 30;

class TPaintedDBGrid : public TwwDBGrid {
    DECLARE_CLASS(TPaintedDBGrid, TwwDBGrid)
public:
    explicit TPaintedDBGrid(TComponent* owner) : TwwDBGrid(owner) {}
    void PaintNow() { Paint(); }
};

class DBGridPackets : public DBGridFixture<TPaintedDBGrid> {
protected:
    void FillDataSet() override
    {
        cds->SetProviderName("pvdHeaders");
        cds->SetAppServer(Variant(MakeAutoObject<TPacketServer>(HeadersWithLines(kHeaders))));
        cds->SetPacketRecords(4);
        cds->FetchOnDemand = false;
        cds->BeforeScroll = [](TDataSet* ds) {
            auto* headers = static_cast<TClientDataSet*>(ds);
            if (headers->Eof() && headers->State() == dsBrowse)
                headers->GetNextPacket();
        };
        cds->Open();
    }
    bool FocusGrid() const override { return true; }

    Integer Id() const { return cds->FieldByName("ID")->AsInteger(); }
    bool Drawn(const AnsiString& text) const
    {
        for (const TDrawOp& op : recording->Ops())
            if (op.Kind == dkText && op.Text() == text)
                return true;
        return false;
    }
};

} // namespace

TEST_F(DBGridPackets, ScrollingDownFetchesAsItGoesAndShowsEveryRowOnceInOrder)
{
    std::vector<Integer> seen = {Id()};
    for (int key = 0; key < 3 * kHeaders && seen.size() < size_t(kHeaders); ++key) {
        PressKey(VK_DOWN);
        if (Id() != seen.back())
            seen.push_back(Id());
        ASSERT_EQ(cds->RecNo(), Integer(seen.size()));
        recording->Clear();
        grid->PaintNow();
        ASSERT_TRUE(Drawn(IntToStr(Id()))) << "the current row is drawn";
    }
    std::vector<Integer> expected;
    for (Integer id = 1; id <= kHeaders; ++id)
        expected.push_back(id);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(cds->RecordCount(), kHeaders);
    PressKey(VK_UP);
    EXPECT_EQ(Id(), kHeaders - 1);
    EXPECT_EQ(cds->RecNo(), kHeaders - 1);
}
