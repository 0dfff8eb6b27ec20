-- Tables of the framework's links between programs, sign-off settings, colour rules, user-defined-field
-- formulas, attachments and print formats.

-- Links from a program's columns into other programs.
CREATE TABLE ZEBMR (
    MR001 VARCHAR(20) NOT NULL,               -- program showing the link
    MR002 VARCHAR(20) NOT NULL,               -- link kind
    MR003 VARCHAR(30),                        -- selector column
    MR004 VARCHAR(30),                        -- first source column
    MR005 VARCHAR(30),                        -- second source column
    MR006 VARCHAR(20),                        -- target program
    MR007 VARCHAR(30),                        -- first target column
    MR008 VARCHAR(30),                        -- second target column
    MR009 VARCHAR(5),                         -- separator of two values in one column
    MR010 VARCHAR(60),                        -- selector value
    MR011 INTEGER NOT NULL DEFAULT 0,         -- order
    PRIMARY KEY (MR001, MR002, MR011)
);

-- Sign-off settings per program and document type (classic mode).
CREATE TABLE ZEBMQ (
    MQ001 VARCHAR(20) NOT NULL,               -- program
    MQ002 VARCHAR(20) NOT NULL,               -- document type or ****
    MQ003 VARCHAR(60),
    MQ004 VARCHAR(60),
    MQ005 VARCHAR(60),
    MQ006 VARCHAR(60),
    MQ007 VARCHAR(60),
    MQ008 VARCHAR(60),
    PRIMARY KEY (MQ001, MQ002)
);

-- Sign-off settings per program and document type (web mode).
CREATE TABLE OQSMC (
    MC001 VARCHAR(20) NOT NULL,               -- program
    MC002 VARCHAR(20) NOT NULL,               -- document type or ****
    MC006 VARCHAR(60),
    MC007 VARCHAR(60),
    MC008 VARCHAR(60),
    MC009 VARCHAR(60),
    PRIMARY KEY (MC001, MC002)
);

-- Colour rules: one XML document per program (upper-case program id).
CREATE TABLE ZEBNH (
    NH001 VARCHAR(20) NOT NULL PRIMARY KEY,
    NH003 TEXT
);

-- User-defined-field formula sets, their lines and their parameters.
CREATE TABLE ZEBTK (
    TK001 VARCHAR(20) NOT NULL PRIMARY KEY,   -- set id
    TK002 VARCHAR(60),                        -- name
    TK003 VARCHAR(1) NOT NULL DEFAULT 'N'     -- active
);

CREATE TABLE ZEBTL (
    TL001 VARCHAR(20) NOT NULL,               -- set id (ZEBTK.TK001)
    TL002 INTEGER NOT NULL,                   -- line number
    TL003 VARCHAR(20),                        -- program
    TL005 VARCHAR(20),                        -- formula set
    TL006 VARCHAR(30),                        -- target column
    TL010 VARCHAR(1) NOT NULL DEFAULT 'N',    -- active
    TL011 INTEGER NOT NULL DEFAULT 0,         -- order
    TL012 VARCHAR(255),                       -- source names separated by ";"
    TL013 VARCHAR(2000),                      -- formula
    PRIMARY KEY (TL001, TL002)
);

CREATE TABLE ZEBTJ (
    TJ001 VARCHAR(20) NOT NULL,               -- program
    TJ002 VARCHAR(20) NOT NULL,               -- formula set
    TJ003 VARCHAR(30) NOT NULL,
    TJ004 INTEGER NOT NULL DEFAULT 0,         -- order
    TJ005 VARCHAR(30),
    PRIMARY KEY (TJ001, TJ002, TJ003)
);

-- Attachments of records.
CREATE TABLE ATTACH (
    Parent VARCHAR(20) NOT NULL,              -- program
    CompanyID VARCHAR(10) NOT NULL,
    KeyValues VARCHAR(255) NOT NULL,          -- the record's key values joined by "||"
    DocName VARCHAR(255) NOT NULL,
    DocType VARCHAR(30),
    Description VARCHAR(255),
    Status VARCHAR(10),
    PRIMARY KEY (Parent, CompanyID, KeyValues, DocName)
);

-- Print formats of print programs.
CREATE TABLE WARRANT (
    NT001 VARCHAR(60) NOT NULL,               -- text holding the print program id
    NT002 VARCHAR(60) NOT NULL,               -- format name
    PRIMARY KEY (NT001, NT002)
);
