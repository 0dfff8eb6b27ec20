-- Sign-off jobs waiting for the sign-off system: one row per document sent, until the sign-off system takes it.

CREATE TABLE OQJOBQUE (
    OQ001 VARCHAR(10) NOT NULL,               -- company
    OQ002 VARCHAR(20) NOT NULL,               -- program
    OQ003 VARCHAR(255) NOT NULL,              -- the document's key values joined by "||"
    OQ004 VARCHAR(20),                        -- user who sent it
    OQ005 VARCHAR(60),                        -- sign-off form identifier
    OQ006 VARCHAR(1),                         -- operation: 0 confirm, 1 unconfirm, 2 void, 3 un-void
    OQ007 VARCHAR(10),                        -- sign-off kind: SP7, or SP8 for programs marked so
    OQ008 VARCHAR(2000),                      -- key condition
    OQ009 VARCHAR(4000),                      -- mapped field values
    OQ010 VARCHAR(20),                        -- print program
    OQ011 VARCHAR(10),                        -- urgency: 1 normal, 2 urgent
    OQ012 VARCHAR(20),                        -- contact person
    OQ013 VARCHAR(60),                        -- print format
    OQ014 VARCHAR(255),                       -- tables and keys
    OQ015 VARCHAR(4000),                      -- field mapping
    OQ016 BLOB,                               -- images of the printed form
    OQ017 VARCHAR(255),                       -- their sizes in bytes, joined by ";"
    OQ018 VARCHAR(14),                        -- sent at, YYYYMMDDHHMMSS
    PRIMARY KEY (OQ001, OQ002, OQ003)
);
