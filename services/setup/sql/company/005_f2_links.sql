-- The look-up links of the F2 key on user-defined fields: a screen customisation names a reference file
-- ("RefFileID", its two parts split at "-"), and the link gives the pick window's table and query code.
CREATE TABLE F2LINK (
    LK001 VARCHAR(10) NOT NULL,               -- kind: 1 the pick window
    LK002 VARCHAR(30) NOT NULL,               -- reference file, first part
    LK003 VARCHAR(30) NOT NULL DEFAULT '',    -- reference file, second part
    LK004 VARCHAR(30) NOT NULL,               -- pick window table
    LK005 VARCHAR(10) NOT NULL,               -- pick window query code
    LK006 VARCHAR(60),                        -- name
    PRIMARY KEY (LK001, LK002, LK003)
);
