// The base-data permission check of a dataset's records against the application server's answer.
#include "BaseWorld.h"

#include "platform/com/AutoObject.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"

namespace {

// The application server as the check sees it: "GetBaseLimitedRecs" answers what the test sets, or fails.
class TLimitServer : public TAutoObject {
public:
    Variant Answer;
    bool Fail = false;
    // Filled before the failure branch, so a call that ends in an exception is recorded too.
    std::vector<Variant> Asked; // [level, condition, count] per call

    Variant GetBaseLimitedRecs(const Variant& level, const Variant& condition, const Variant& count)
    {
        // The arguments go in as one array per call, which lets a test read them back by position:
        // 0 is the level, 2 the record count.
        Asked.push_back(VarArrayOf({level, condition, count}));
        if (Fail)
            throw Exception("server gone");
        return Answer;
    }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        // Built once on the first call and shared by later ones. The parent's table is passed in,
        // so names it knows stay reachable.
        static const TDispatchTable table = TDispatchTableOf<TLimitServer>(&TAutoObject::DispatchTable())
                                                .Method("GetBaseLimitedRecs", &TLimitServer::GetBaseLimitedRecs);
        return table;
    }
};

class BaseLimited : public BaseModuleTest {
protected:
    void SetUp() override
    {
        BaseModuleTest::SetUp();
        InstallClient("[Server Information]\r\n");
        // AppServer holds the reference to this object. Server is a plain pointer for setting
        // answers and reading calls, valid as long as that reference stands.
        Server = new TLimitServer;
        Dm().AppServer = Variant(DispatchPtr(Server));
        // Check passes "H11", and this setting is stored under that prefix. The part after the
        // dot, MH002, is the key column created below.
        B().ServerSettings()->SetValues("H11_KEY", "YRUMH.MH002");
        cdsSub = TClientDataSet::Create(&Dm());
        cdsSub->SetName("cdsSub");
        // Four characters wide while the keys have two, so the check has to cope with padding: K1
        // is reported as "K1  ".
        MH002 = AddField<TStringField>(cdsSub, &Dm(), "MH002", 4);
        cdsSub->CreateDataSet();
        for (int i = 1; i <= 8; ++i) {
            cdsSub->Append();
            MH002->SetAsString("K" + IntToStr(i));
            cdsSub->Post();
        }
        // The cursor is moved off the first record on purpose. A check that walked the rows and
        // forgot to restore the position would not end on K2.
        cdsSub->First();
        cdsSub->Next(); // on K2
    }

    bool Check(AnsiString& denied) { return Dm().CheckBaseLimited(cdsSub, "H11", denied); }

    TLimitServer* Server = nullptr;
    TClientDataSet* cdsSub = nullptr;
    TStringField* MH002 = nullptr;
};

// Keys padded to the field's size, as the check compares them.
Variant Keys(std::initializer_list<const char*> keys)
{
    std::vector<Variant> items;
    for (const char* key : keys) {
        AnsiString text = key;
        // "K7" becomes "K7  ". A key longer than four characters would be cut here.
        text.resize(4, ' ');
        items.emplace_back(text);
    }
    return VarArrayOf(items);
}

} // namespace

TEST_F(BaseLimited, AnswersForAllNoneAndSomeRecords)
{
    // An answer is [count, permitted keys]. A count of -1 means no limit, 8 equals the number of
    // records, and 0 denies them all as "ALL". In between, the list decides: with k2 and K7
    // permitted, K1, K3, K4, K5, K6 and K8 are denied, and the text names four of them before
    // "...". The lower-case k2 still matches K2.
    const struct {
        const char* Case;
        Variant Answer;
        bool Permitted;
        const char* Denied;
        const char* CurrentKey; // the record the cursor is left on
    } cases[] = {
        {"unlimited", VarArrayOf({Variant(-1), Variant("")}), true, "", "K2"},
        {"all eight", VarArrayOf({Variant(8), Variant("")}), true, "", "K2"},
        {"none", VarArrayOf({Variant(0), Variant("")}), false, "ALL", "K2"},
        {"six denied", VarArrayOf({Variant(2), Keys({"k2", "K7"})}), false, "K1  ;K3  ;K4  ;K5  ;...", "K1"},
        {"one denied", VarArrayOf({Variant(7), Keys({"K1", "K2", "K3", "K4", "K5", "K7", "K8"})}), false, "K6  ",
         "K6"},
    };
    for (const auto& c : cases) {
        Server->Answer = c.Answer;
        // A partial denial moves the cursor to the first denied record, so each case has to start
        // from K2 again.
        cdsSub->Locate("MH002", Variant("K2"));
        // Old text in the variable shows that a permitted check empties it instead of leaving it
        // as it was.
        AnsiString denied = "stale";
        EXPECT_EQ(Check(denied), c.Permitted) << c.Case;
        EXPECT_EQ(denied, c.Denied) << c.Case;
        EXPECT_EQ(Trim(MH002->AsString()), c.CurrentKey) << c.Case;
    }
    ASSERT_FALSE(Server->Asked.empty());
    const Variant asked = Server->Asked.back();
    // The level reaches the server with an underscore added to the "H11" that was passed in.
    EXPECT_EQ(VarToStr(asked.Get({0})), "H11_");
    EXPECT_EQ(asked.Get({2}).AsInteger(), 8);
}

TEST_F(BaseLimited, AFailedOrSilentServerDeniesEverything)
{
    AnsiString denied;
    Server->Fail = true;
    EXPECT_FALSE(Check(denied));
    EXPECT_EQ(denied, "ALL");
    // The log's name carries the program ID set by BaseModuleTest and the current day.
    const AnsiString log =
        LoadFileToString("C:\\Erp\\Log\\Alert_YRUK27_" + FormatDateTime("yyyymmdd", Now()) + ".log");
    EXPECT_NE(log.find("BaseCD-876"), AnsiString::npos) << log;
    EXPECT_NE(log.find("server gone"), AnsiString::npos) << log;

    Server->Fail = false;
    // Three forms of no answer: an unassigned value, a null, and an array without elements.
    for (const Variant& silent : {Variant(), Variant::Null(), VarArrayOf(std::vector<Variant>{})}) {
        Server->Answer = silent;
        // Emptied each round, so the "ALL" below comes from this call and not from the one before.
        denied.clear();
        EXPECT_FALSE(Check(denied));
        EXPECT_EQ(denied, "ALL");
    }

    // An answer that cannot be read denies as well.
    Server->Answer = VarArrayOf({Variant("many"), Variant("")});
    EXPECT_FALSE(Check(denied));
    EXPECT_EQ(denied, "ALL");

    // Without a server at all.
    Dm().AppServer.Clear();
    EXPECT_FALSE(Check(denied));
    EXPECT_EQ(denied, "ALL");
}

TEST_F(BaseLimited, AnEmptyDatasetNeedsNoServer)
{
    AnsiString denied = "stale";
    cdsSub->EmptyDataSet();
    EXPECT_TRUE(Check(denied));
    EXPECT_TRUE(denied.empty());
    // A null dataset counts as one without records. The other level, for which no key is set here,
    // makes no difference.
    EXPECT_TRUE(Dm().CheckBaseLimited(nullptr, "D11", denied));
    // Covers both calls above: each was answered before the server was reached.
    EXPECT_TRUE(Server->Asked.empty());
}
