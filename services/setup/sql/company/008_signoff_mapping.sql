-- Sign-off field mapping and web sign-off sheets.

-- The fields a document type sends to the sign-off system, with the sign-off form they fill.
CREATE TABLE ZEBMU (
    MU001 VARCHAR(20) NOT NULL,               -- program
    MU002 VARCHAR(20) NOT NULL,               -- document type or ****
    MU003 INTEGER NOT NULL,                   -- line, in sending order
    MU004 VARCHAR(60),                        -- sign-off form identifier
    MU005 VARCHAR(30),                        -- field name
    MU006 VARCHAR(30),                        -- table of the field (the program's header or detail table)
    MU007 VARCHAR(30),                        -- the sign-off system's code of the field
    PRIMARY KEY (MU001, MU002, MU003)
);

-- The web sign-off sheet of a document: the approval system's answer when it took the job (an XML text naming
-- the form and the sheet).
CREATE TABLE OQSME (
    ME001 VARCHAR(20) NOT NULL,               -- program
    ME002 VARCHAR(255) NOT NULL,              -- first key value
    ME003 VARCHAR(255) NOT NULL DEFAULT '',   -- second to fourth key values
    ME004 VARCHAR(255) NOT NULL DEFAULT '',
    ME005 VARCHAR(255) NOT NULL DEFAULT '',
    ME006 VARCHAR(255) NOT NULL DEFAULT '',   -- fifth key value, further ones after "||"
    ME007 VARCHAR(2000),                      -- the sheet as XML
    PRIMARY KEY (ME001, ME002, ME003, ME004, ME005, ME006)
);
