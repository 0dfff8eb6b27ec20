-- The outcome of each save a client sent with a request id, written in the save's own transaction, so that a
-- client that lost the answer and sends the save again gets the first answer instead of saving twice.
CREATE TABLE YR_SAVE_REQUEST (
    REQUEST_ID VARCHAR(64) NOT NULL,          -- the client's id of the save
    USER_ID VARCHAR(20) NOT NULL,             -- who saved
    SAVED_AT VARCHAR(17) NOT NULL,            -- yyyymmddhhnnsszzz
    ERROR_COUNT INTEGER NOT NULL,
    SEQ_NO VARCHAR(60),                       -- the number a new document got
    ANSWER BLOB NOT NULL,                     -- the answer as it travelled
    PRIMARY KEY (REQUEST_ID, USER_ID)
);
