#include "DataRootFixture.h"

#include "services/db/SqliteDatabase.h"
#include "services/setup/SchemaSteps.h"

namespace {

std::unique_ptr<DbConnection> OpenScratch(const std::filesystem::path& file)
{
    DbOpenOptions options;
    options.Create = true;
    return OpenSqliteDatabase(file.string(), options);
}

std::vector<TSchemaStep> Steps(std::initializer_list<const char*> scripts)
{
    std::vector<TSchemaStep> steps;
    for (const char* script : scripts)
        steps.push_back({static_cast<Integer>(steps.size()) + 1, "step", script});
    return steps;
}

} // namespace

TEST(ShippedSchema, StepsAreNumberedFromOneWithoutGaps)
{
    for (const TSchemaScope scope : {TSchemaScope::System, TSchemaScope::Company}) {
        const auto steps = SchemaSteps(scope);
        ASSERT_FALSE(steps.empty());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].Number, static_cast<Integer>(i) + 1);
            EXPECT_FALSE(steps[i].Name.empty());
            EXPECT_FALSE(steps[i].Script.empty());
        }
    }
}

TEST_F(DataRootTest, AStepThatAltersATableKeepsItsRows)
{
    auto db = OpenScratch(Root() / "t.db");
    const auto steps = Steps({"CREATE TABLE T (A VARCHAR(10) NOT NULL PRIMARY KEY, B FLOAT);",
                              "ALTER TABLE T ADD COLUMN C VARCHAR(5) NOT NULL DEFAULT 'N';",
                              "CREATE TABLE U (X INTEGER); INSERT INTO U SELECT COUNT(*) FROM T;"});
    EXPECT_EQ(ApplySchemaSteps(*db, steps, 1), 1);
    EXPECT_EQ(SchemaVersion(*db), 1);
    db->Execute("INSERT INTO T (A, B) VALUES ('k1', 1.5), ('k2', 2)");

    EXPECT_EQ(ApplySchemaSteps(*db, steps), 2);
    EXPECT_EQ(SchemaVersion(*db), 3);
    auto rows = db->Prepare("SELECT A, B, C FROM T ORDER BY A");
    std::vector<std::string> seen;
    while (rows->Step())
        seen.push_back(rows->Value(0).AsText() + "|" + rows->Value(1).AsText() + "|" + rows->Value(2).AsText());
    EXPECT_EQ(seen, (std::vector<std::string>{"k1|1.5|N", "k2|2|N"}));
    EXPECT_EQ(db->QueryValue("SELECT X FROM U").AsInt64(), 2);
    EXPECT_EQ(ApplySchemaSteps(*db, steps), 0);
}

TEST_F(DataRootTest, AFailingStepLeavesTheDatabaseAsTheStepBeforeLeftIt)
{
    auto db = OpenScratch(Root() / "t.db");
    const auto steps = Steps({"CREATE TABLE T (A INTEGER);",
                              "CREATE TABLE V (A INTEGER); INSERT INTO T VALUES (1); INSERT INTO Missing VALUES (1);",
                              "CREATE TABLE W (A INTEGER);"});
    try {
        ApplySchemaSteps(*db, steps);
        ADD_FAILURE() << "no exception";
    } catch (const EDataRootError& e) {
        EXPECT_NE(e.Message().find("Schema step 2"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(SchemaVersion(*db), 1);
    EXPECT_FALSE(db->TableExists("V"));
    EXPECT_FALSE(db->TableExists("W"));
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM T").AsInt64(), 0);
    EXPECT_EQ(db->TransactionDepth(), 0);
}

TEST_F(DataRootTest, ADatabaseWithoutStepsHasVersionZero)
{
    auto db = OpenScratch(Root() / "t.db");
    EXPECT_EQ(SchemaVersion(*db), 0);
    EXPECT_EQ(ApplySchemaSteps(*db, {}), 0);
}
