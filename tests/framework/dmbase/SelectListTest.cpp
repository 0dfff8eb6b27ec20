// The main and detail select lists of the server settings: the extra columns and the detail join.
#include "BaseWorld.h"

// The first column, the key, is dropped and the rest is put in upper case with AS removed: "MK002
// as Remark" gives "MK002 REMARK". A list with just the key leaves nothing, and so does an empty
// select.
TEST_F(BaseModuleTest, MasterSelectKeepsTheFurtherColumnsWithoutAs)
{
    const struct {
        const char* Select;
        const char* Columns;
    } cases[] = {
        {"select MK001, MK002 as Remark, a.MA002 AS Name from YRUMK left join X a on 1=1",
         "MK002 REMARK, A.MA002 NAME"},
        {"SELECT MK001 FROM YRUMK", ""},
        {"SELECT MK001,MK002 FROM YRUMK WHERE MK001='Y1'", "MK002"},
        {"", ""},
    };
    // One module serves all cases, so an empty expectation also proves that the columns of the
    // case before are gone.
    for (const auto& c : cases) {
        Dm().SetMasterSelect(c.Select);
        EXPECT_EQ(Dm().MasterColumns, c.Columns) << c.Select;
    }
}

// The FROM inside the bracketed subquery does not end the column list; the one outside does.
// Columns lose the first entry, AS and lower case but keep the blank after the comma, unlike the
// master list. The join runs from its first keyword, whether LEFT, RIGHT or INNER, up to WHERE or
// the end, with case and blanks untouched.
TEST_F(BaseModuleTest, DetailSelectCutsAtTheOuterFromAndKeepsTheJoinAsWritten)
{
    const struct {
        const char* Select;
        const char* Columns;
        const char* Join;
    } cases[] = {
        {"SELECT ML001, ML002, (select max(x) from T where T.a = ML001) as MX, b.MB002 as Name FROM YRUML "
         "Left Join YRUMB b ON b.MB001 = ML001 WHERE ML001 = 'Y1'",
         " ML002, (SELECT MAX(X) FROM T WHERE T.A = ML001) MX, B.MB002 NAME",
         " Left Join YRUMB b ON b.MB001 = ML001 "},
        {"SELECT ML001, ML002 FROM YRUML WHERE ML001 = 'Y1'", " ML002", ""},
        {"SELECT ML001, ML002 FROM YRUML a inner join B on B.x = a.ML001", " ML002",
         " inner join B on B.x = a.ML001"},
        {"SELECT ML001, ML002 FROM YRUML RIGHT JOIN R ON 1=1 LEFT JOIN L ON 2=2 WHERE 3=3", " ML002",
         " RIGHT JOIN R ON 1=1 LEFT JOIN L ON 2=2 "},
    };
    for (const auto& c : cases) {
        Dm().SetDetailSelect(c.Select);
        EXPECT_EQ(Dm().DetailColumns, c.Columns) << c.Select;
        EXPECT_EQ(Dm().DetailJoin, c.Join) << c.Select;
    }
}

// Absent, unreadable, empty and zero settings fall back to 20. Other values pass, 15 as 15 and -1
// as -1, but 100 is cut to 40.
TEST(MainPacketSize, MaxRecordOrTheModulesOwnPacketSize)
{
    const struct {
        const char* Setting; // nullptr: absent
        Integer Packet;
    } cases[] = {
        {nullptr, 20}, {"abc", 20}, {"", 20}, {"0", 20}, {"15", 15}, {"100", 40}, {"-1", -1},
    };
    for (const auto& c : cases) {
        // New brokers for each case, so that the absent setting is not one left over from an
        // earlier round.
        Owned<TBrokers> brokers(TBrokers::Create(nullptr));
        if (c.Setting)
            brokers->ServerSettings()->SetValues("MAX_RECORD", c.Setting);
        EXPECT_EQ(MainPacketSize(brokers.get()), c.Packet) << (c.Setting ? c.Setting : "(absent)");
    }
    // Without brokers there is no setting to read, and the module's own size applies.
    EXPECT_EQ(MainPacketSize(nullptr), 20);
}
