-- A user's password, kept only as its salted Argon2id hash (libsodium's crypto_pwhash_str text); NULL: the
-- user has none and cannot log in at a server over the network.
ALTER TABLE VKTMA ADD COLUMN MA006 VARCHAR(128);
