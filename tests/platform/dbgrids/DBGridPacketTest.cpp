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

TEST_F(DBGridPackets, TheScrollBarAndTheWheelMoveTheRecordAndFetchAsTheKeysDo)
{
    // The bar always shows; its thumb stands at the record among those fetched.
    ASSERT_TRUE(grid->ScrollBarShown(true));
    EXPECT_EQ(grid->ClientWidth(), 400 - ScrollBarSize());
    const auto bar = [&] { return grid->WindowScrollBar(true); };
    EXPECT_EQ(bar().Min, 1);
    EXPECT_EQ(bar().Max, cds->RecordCount());
    EXPECT_EQ(bar().Position, 1);
    const auto along = [&](double fraction) {
        const TRect r = bar().Bounds;
        return TPoint{(r.Left + r.Right) / 2, r.Top + static_cast<Integer>(fraction * (r.Bottom - r.Top - 1))};
    };
    const auto click = [&](TPoint client) {
        PostMouseInput(WM_LBUTTONDOWN, grid->ClientToScreen(client));
        PostMouseInput(WM_LBUTTONUP, grid->ClientToScreen(client));
        Application->ProcessMessages();
    };
    const auto wheel = [&](Integer notches) {
        grid->Perform(WM_MOUSEWHEEL, MakeWParam(0, static_cast<Word>(-120 * notches)), 0);
    };

    wheel(1);
    EXPECT_EQ(cds->RecNo(), 2);
    click(along(0.99)); // the down arrow
    EXPECT_EQ(cds->RecNo(), 3);
    EXPECT_EQ(bar().Position, 3);
    wheel(-1);
    EXPECT_EQ(cds->RecNo(), 2);

    // The thumb dragged to the end goes to the last record fetched, fetching no more.
    const Integer fetched = cds->RecordCount();
    ASSERT_LT(fetched, kHeaders);
    grid->Perform(WM_VSCROLL, MakeWParam(SB_THUMBPOSITION, static_cast<Word>(fetched)), 0);
    EXPECT_EQ(cds->RecNo(), fetched);
    EXPECT_EQ(cds->RecordCount(), fetched);
    // Past it the wheel fetches the next packet as Down does: the first notch meets the end of what is held, the
    // next fetches and moves on.
    wheel(1);
    EXPECT_EQ(cds->RecNo(), fetched);
    wheel(1);
    EXPECT_EQ(cds->RecNo(), fetched + 1);
    EXPECT_GT(cds->RecordCount(), fetched);
    EXPECT_EQ(Id(), fetched + 1);
    // A page click moves a page of records; nothing is appended at the end.
    const Integer before = cds->RecNo();
    click(along(0.9));
    EXPECT_GT(cds->RecNo(), before + 1);
    for (int i = 0; i < 3 * kHeaders; ++i)
        wheel(1);
    EXPECT_EQ(cds->RecordCount(), kHeaders);
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->RecNo(), kHeaders);
    EXPECT_EQ(bar().Position, bar().Max);
}
