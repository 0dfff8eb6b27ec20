-- Attachments keep their files under the server's data folder: the file name the server gave the stored copy
-- (FileName, unique), who added it and when, its size, and the record's key field names.
ALTER TABLE ATTACH ADD COLUMN FileName VARCHAR(64);
ALTER TABLE ATTACH ADD COLUMN UserID VARCHAR(20);
ALTER TABLE ATTACH ADD COLUMN AddDate VARCHAR(8);
ALTER TABLE ATTACH ADD COLUMN AddTime VARCHAR(6);
ALTER TABLE ATTACH ADD COLUMN FileSize INTEGER;
ALTER TABLE ATTACH ADD COLUMN KeyFields VARCHAR(255);
CREATE UNIQUE INDEX ATTACH_FILE ON ATTACH (FileName);
