-- The approval system's own store: one job per document sent to it, with everything the document's form sent,
-- and the history of each job. Job states: S sent (waiting), 1 in process, 3 approved, 2 sent back or rejected.

CREATE TABLE OQJOB (
    JB001 INTEGER PRIMARY KEY AUTOINCREMENT,  -- job number
    JB002 VARCHAR(10) NOT NULL,               -- company
    JB003 VARCHAR(20) NOT NULL,               -- program
    JB004 VARCHAR(255) NOT NULL,              -- the document's key values joined by "||"
    JB005 VARCHAR(20),                        -- user who sent it
    JB006 VARCHAR(60),                        -- sign-off form identifier
    JB007 VARCHAR(1),                         -- operation: 0 confirm, 1 unconfirm, 2 void, 3 un-void
    JB008 VARCHAR(10),                        -- sign-off kind: SP7 or SP8
    JB009 VARCHAR(2000),                      -- key condition
    JB010 VARCHAR(4000),                      -- mapped field values: "code,N|C,value;" per field
    JB011 VARCHAR(20),                        -- print program
    JB012 VARCHAR(10),                        -- urgency: 1 normal, 2 urgent
    JB013 VARCHAR(20),                        -- contact person
    JB014 VARCHAR(60),                        -- print format
    JB015 VARCHAR(255),                       -- tables and keys
    JB016 VARCHAR(4000),                      -- field mapping
    JB017 BLOB,                               -- page images of the printed form, one after the other
    JB018 VARCHAR(255),                       -- their sizes in bytes, joined by ";"
    JB019 VARCHAR(14) NOT NULL,               -- sent at, YYYYMMDDHHMMSS
    JB020 VARCHAR(1) NOT NULL DEFAULT 'S',    -- state: S, 1, 3 or 2
    JB021 VARCHAR(14)                         -- state changed at
);
CREATE INDEX OQJOB_DOCUMENT ON OQJOB (JB002, JB003, JB004);

CREATE TABLE OQJOBLOG (
    LG001 INTEGER NOT NULL REFERENCES OQJOB (JB001), -- job number
    LG002 INTEGER NOT NULL,                   -- step, from 1
    LG003 VARCHAR(14) NOT NULL,               -- at, YYYYMMDDHHMMSS
    LG004 VARCHAR(1) NOT NULL,                -- what the step did: S sent, 1 taken, 3 approved, 2 sent back, R rejected
    LG005 VARCHAR(20),                        -- who: the sender, else the approver
    LG006 VARCHAR(255),                       -- the approver's note
    PRIMARY KEY (LG001, LG002)
);
