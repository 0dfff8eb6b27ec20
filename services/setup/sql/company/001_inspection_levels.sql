-- Inspection levels: one header per level (YRUMK) and its lot-size ranges (YRUML), each range with the
-- formula of its sample size in the stored form of the formula language. Every row carries the audit columns
-- and the row version FLAG, and the user-defined fields UDF01 to UDF12 (text) and UDF51 to UDF62 (numbers).
-- Columns in the order of the program's fields.

CREATE TABLE YRUMK (
    MK001 VARCHAR(2) NOT NULL PRIMARY KEY,    -- level: Y1, Y2, X1 to X9
    MK002 VARCHAR(255),                       -- remark
    FLAG FLOAT,                               -- row version
    MODI_DATE VARCHAR(17),
    MODIFIER VARCHAR(10),
    CREATE_DATE VARCHAR(17),
    USR_GROUP VARCHAR(10),
    CREATOR VARCHAR(10),
    COMPANY VARCHAR(10),
    UDF01 VARCHAR(255),
    UDF02 VARCHAR(255),
    UDF03 VARCHAR(255),
    UDF04 VARCHAR(255),
    UDF05 VARCHAR(255),
    UDF06 VARCHAR(255),
    UDF51 FLOAT,
    UDF52 FLOAT,
    UDF53 FLOAT,
    UDF54 FLOAT,
    UDF55 FLOAT,
    UDF56 FLOAT,
    UDF07 VARCHAR(255),
    UDF08 VARCHAR(255),
    UDF09 VARCHAR(255),
    UDF10 VARCHAR(255),
    UDF11 VARCHAR(255),
    UDF12 VARCHAR(255),
    UDF57 FLOAT,
    UDF58 FLOAT,
    UDF59 FLOAT,
    UDF60 FLOAT,
    UDF61 FLOAT,
    UDF62 FLOAT
);

CREATE TABLE YRUML (
    ML002 FLOAT NOT NULL,                     -- range start
    ML003 FLOAT NOT NULL,                     -- range end
    ML004 VARCHAR(255),                       -- formula of the sample size over the lot size [N]
    ML005 VARCHAR(255),                       -- remark
    ML001 VARCHAR(2) NOT NULL,                -- level (YRUMK.MK001)
    COMPANY VARCHAR(10),
    CREATOR VARCHAR(10),
    USR_GROUP VARCHAR(10),
    CREATE_DATE VARCHAR(17),
    MODIFIER VARCHAR(10),
    MODI_DATE VARCHAR(17),
    FLAG FLOAT,                               -- row version
    UDF01 VARCHAR(255),
    UDF02 VARCHAR(255),
    UDF03 VARCHAR(255),
    UDF04 VARCHAR(255),
    UDF05 VARCHAR(255),
    UDF06 VARCHAR(255),
    UDF51 FLOAT,
    UDF52 FLOAT,
    UDF53 FLOAT,
    UDF54 FLOAT,
    UDF55 FLOAT,
    UDF56 FLOAT,
    UDF07 VARCHAR(255),
    UDF08 VARCHAR(255),
    UDF09 VARCHAR(255),
    UDF10 VARCHAR(255),
    UDF11 VARCHAR(255),
    UDF12 VARCHAR(255),
    UDF57 FLOAT,
    UDF58 FLOAT,
    UDF59 FLOAT,
    UDF60 FLOAT,
    UDF61 FLOAT,
    UDF62 FLOAT,
    PRIMARY KEY (ML001, ML002, ML003)
);
