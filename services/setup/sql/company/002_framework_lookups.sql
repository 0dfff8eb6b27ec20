-- Tables the framework reads beside a program's own: column precisions, field labels, currencies and the
-- item tables of the item checks.

-- Precision and scale of numeric columns (validator look-up 01 of NUMFD by table).
CREATE TABLE NUMFD (
    FD001 VARCHAR(30) NOT NULL,               -- table
    FD002 VARCHAR(30) NOT NULL,               -- column
    FD003 INTEGER NOT NULL,                   -- precision
    FD004 INTEGER NOT NULL,                   -- scale
    PRIMARY KEY (FD001, FD002)
);

-- Display labels of columns, also of the user-defined fields (look-ups of ZEBMD by table and column).
CREATE TABLE ZEBMD (
    MD001 VARCHAR(30) NOT NULL,               -- table
    MD002 VARCHAR(30) NOT NULL,               -- column
    MD003 VARCHAR(60) NOT NULL,               -- label
    MD004 VARCHAR(60),                        -- English label
    PRIMARY KEY (MD001, MD002)
);

-- Currencies and their decimals by digit type.
CREATE TABLE HUVMF (
    MF001 VARCHAR(10) NOT NULL PRIMARY KEY,   -- currency code
    MF002 VARCHAR(60),                        -- name
    MF003 INTEGER NOT NULL DEFAULT 0,         -- price decimals
    MF004 INTEGER NOT NULL DEFAULT 0,         -- money decimals
    MF005 INTEGER NOT NULL DEFAULT 0,         -- unit-cost decimals
    MF006 INTEGER NOT NULL DEFAULT 0          -- costs-amount decimals
);

-- Items (checked by look-up 12 of KUDMB).
CREATE TABLE KUDMB (
    MB001 VARCHAR(30) NOT NULL PRIMARY KEY,   -- item code
    MB002 VARCHAR(120),                       -- name
    MB003 VARCHAR(120),                       -- model and size
    MB004 VARCHAR(10)                         -- unit
);

-- Item codes of documents without an item master (checked by look-up 07 of HUVMV).
CREATE TABLE HUVMV (
    MV001 VARCHAR(30) NOT NULL PRIMARY KEY,   -- code
    MV002 VARCHAR(120)                        -- name
);
