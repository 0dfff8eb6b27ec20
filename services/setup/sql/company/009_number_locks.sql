-- One row per table whose documents the server numbers: a save that numbers new documents updates the table's
-- row first and so holds it until its transaction ends, so that servers sharing the database number one save
-- at a time and each sees the numbers the one before it gave.
CREATE TABLE YR_NUMBER_LOCK (
    TABLE_NAME VARCHAR(30) NOT NULL PRIMARY KEY,
    TAKEN INTEGER NOT NULL DEFAULT 0           -- saves that numbered documents of the table
);
