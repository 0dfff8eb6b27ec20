// "RuvC.RUVClass1": the document store, the outside component a module asks for the document of an item.
// Documents lie in the store folder under the server folder, one folder per item code:
//   <server folder>DocStore\<item code>\<document file>
// (the first regular file by name when there are several). CheckOut copies an item's document into the client
// folder, <client folder>DocStore\<user>\<item code>\<document file>, and answers where the copy lies.
// Item codes and user ids become single folder names: a key that could name anything outside the store (a
// separator, "." or "..", a drive, a wildcard, a control character) is refused, never mapped.
#pragma once

#include "platform/com/AutoObject.h"

extern const char* const DocStoreProgID;  // "RuvC.RUVClass1"
extern const char* const DocStoreClassID;

// Answers of CheckOut below 0: why the store refused.
enum TCheckOutRefusal : Integer {
    coNoDocument = -1,     // the item has no document in the store
    coUnknownMode = -2,    // only "R" (a copy to read) is handed out
    coUnsafeKey = -3,      // the user id or item code cannot be a folder name
    coCopyFailed = -4,     // the copy into the client folder could not be written
};

class TDocStoreObject : public TAutoObject {
public:
    // Checks the document of ItemCode out for UserID. Answers 0 with Output = [client file (Windows name),
    // store file], or a refusal with Output = ["", reason]. ItemName and Reserved are not needed to find the
    // document; trailing blanks of the keys (fixed-width columns) are ignored.
    Integer CheckOut(const Variant& UserID, const Variant& Mode, const Variant& ItemCode, const Variant& ItemName,
                     const Variant& Reserved, Variant& Output);

    // Windows names of the store folder and of one item's folder (the key must be safe).
    static AnsiString StoreFolder();
    static AnsiString ItemFolder(const AnsiString& itemCode);
    static AnsiString CheckOutFolder(const AnsiString& userID, const AnsiString& itemCode);
    // Whether a key can be used as one folder name inside the store.
    static bool IsSafeKey(const AnsiString& key);

protected:
    const TDispatchTable& DispatchTable() const override;
};
