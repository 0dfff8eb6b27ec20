-- The system database: companies, users and their rights, program records and settings, system parameters,
-- per-user settings, screen formats, message texts, common phrases and saved query schemes.
-- Yes/no columns hold "Y" or "N".

-- Companies and the database of each (the file <database>.db beside this database).
CREATE TABLE VKTMB (
    MB001 VARCHAR(10) NOT NULL PRIMARY KEY,   -- company id
    MB002 VARCHAR(60) NOT NULL,               -- company name
    MB003 VARCHAR(30) NOT NULL,               -- company database name
    MB004 VARCHAR(60),                        -- English name
    MB008 VARCHAR(255),                       -- web sign-off service address, first part
    MB009 VARCHAR(255),                       -- second part
    MB010 VARCHAR(255),                       -- third part
    MB011 VARCHAR(255)                        -- fourth part
);

-- User groups.
CREATE TABLE VKTMC (
    MC001 VARCHAR(10) NOT NULL PRIMARY KEY,   -- group id (USR_GROUP of the rows a member writes)
    MC002 VARCHAR(60) NOT NULL                -- group name
);

-- Users. No password is kept here.
CREATE TABLE VKTMA (
    MA001 VARCHAR(10) NOT NULL PRIMARY KEY,   -- user id
    MA002 VARCHAR(60) NOT NULL,               -- user name
    MA003 VARCHAR(10) NOT NULL REFERENCES VKTMC (MC001), -- the user's group
    MA004 VARCHAR(60),                        -- English name
    MA005 VARCHAR(1) NOT NULL DEFAULT 'Y'     -- active
);

-- The companies a user may work in.
CREATE TABLE VKTMD (
    MD001 VARCHAR(10) NOT NULL REFERENCES VKTMA (MA001),
    MD002 VARCHAR(10) NOT NULL REFERENCES VKTMB (MB001),
    PRIMARY KEY (MD001, MD002)
);

-- Program records: what the validator's look-up 06 of ZEBMB answers, element by element:
-- [0] MB002, [1] MB003, [2] MB004, [3] MB005, [4] MB006, [5] MB007, [6] MB008, [7] MB009, [8] MB010, [9] MB011.
CREATE TABLE ZEBMB (
    MB001 VARCHAR(20) NOT NULL PRIMARY KEY,   -- program id
    MB002 VARCHAR(60) NOT NULL,               -- caption
    MB003 VARCHAR(20),                        -- print program id
    MB004 VARCHAR(60),                        -- transaction program
    MB005 VARCHAR(60),                        -- transaction component id
    MB006 VARCHAR(60),                        -- sign-off setting 4
    MB007 VARCHAR(60),                        -- sign-off setting 5
    MB008 VARCHAR(60),                        -- sign-off setting 6
    MB009 VARCHAR(1) NOT NULL DEFAULT 'Y',    -- program enabled
    MB010 VARCHAR(1),                         -- empty-body policy: W, E, Z or empty
    MB011 VARCHAR(60),                        -- English caption
    MB012 VARCHAR(10),                        -- module system code
    MB013 VARCHAR(60)                         -- library file name
);

-- Each program's server settings (M11_TABLE, M11_KEY, M11_SELECT, D11_TABLE, D11_KEY, D11_SELECT, H11_KEY,
-- H11_TABLE, F11_KEY, F11_TABLE, MAX_RECORD, BaseLimited), answered by "SvrData" as name=value lines.
CREATE TABLE ZEBMS (
    MS001 VARCHAR(20) NOT NULL REFERENCES ZEBMB (MB001), -- program id
    MS002 VARCHAR(30) NOT NULL,               -- setting name
    MS003 VARCHAR(2000),                      -- value
    PRIMARY KEY (MS001, MS002)
);

-- Rights per user and program.
CREATE TABLE VKTME (
    ME001 VARCHAR(10) NOT NULL REFERENCES VKTMA (MA001), -- user id
    ME002 VARCHAR(20) NOT NULL REFERENCES ZEBMB (MB001), -- program id
    ME003 VARCHAR(255),                       -- POWER_DATA
    ME004 VARCHAR(2000),                      -- EX_POWER
    ME005 VARCHAR(2000),                      -- GROUP_LIST
    PRIMARY KEY (ME001, ME002)
);

-- System parameters per company ("GetSysInfo"); names are kept upper case.
CREATE TABLE VKTMF (
    MF001 VARCHAR(10) NOT NULL REFERENCES VKTMB (MB001), -- company id
    MF002 VARCHAR(20) NOT NULL,               -- parameter name
    MF003 VARCHAR(255),                       -- value
    MF004 VARCHAR(255),                       -- what it means
    PRIMARY KEY (MF001, MF002)
);

-- Per-user settings ("GetUserDefine", "SetUserDefine"); the program key of twenty asterisks is for all programs.
CREATE TABLE VKTMG (
    MG001 VARCHAR(10) NOT NULL,               -- company id
    MG002 VARCHAR(10) NOT NULL,               -- user id
    MG003 VARCHAR(20) NOT NULL,               -- program key
    MG004 VARCHAR(255) NOT NULL,              -- path, such as InputSettings003/IsColorManage
    MG005 VARCHAR(2000),                      -- value
    PRIMARY KEY (MG001, MG002, MG003, MG004)
);

-- Screen formats ("GetFormat"): the "MT_User" XML text per company and program.
CREATE TABLE VKTMH (
    MH001 VARCHAR(10) NOT NULL,               -- company id
    MH002 VARCHAR(20) NOT NULL,               -- program id
    MH003 TEXT,                               -- the document
    PRIMARY KEY (MH001, MH002)
);

-- Message texts by kind and code ("GetMessage"): format strings filled with the caller's arguments.
CREATE TABLE VKTMI (
    MI001 VARCHAR(1) NOT NULL,                -- kind: C, D, E, I, Q, W
    MI002 VARCHAR(6) NOT NULL,                -- code
    MI003 VARCHAR(1000) NOT NULL,             -- text
    PRIMARY KEY (MI001, MI002)
);

-- Common phrases ("GetPhrase2"), per company and user; "****" stands for every company, an empty user for
-- every user.
CREATE TABLE VKTMJ (
    MJ001 VARCHAR(10) NOT NULL,               -- company id or ****
    MJ002 VARCHAR(10) NOT NULL DEFAULT '',    -- user id or empty
    MJ003 INTEGER NOT NULL,                   -- order
    MJ004 VARCHAR(255) NOT NULL,              -- phrase
    PRIMARY KEY (MJ001, MJ002, MJ003)
);

-- Saved query schemes, per user and program.
CREATE TABLE DOCUS (
    NCONDITION VARCHAR(60) NOT NULL,          -- scheme name
    CREATOR VARCHAR(10) NOT NULL,             -- user id
    PROGRAMME VARCHAR(20) NOT NULL,           -- program id
    CREATE_DATE VARCHAR(8),                   -- YYYYMMDD
    VCONDITION TEXT,                          -- scheme text
    ActivePage INTEGER NOT NULL DEFAULT 0,    -- 0 general, 1 advanced, 2 detail
    PRIMARY KEY (NCONDITION, CREATOR, PROGRAMME)
);
