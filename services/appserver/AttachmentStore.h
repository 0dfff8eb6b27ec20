// The attachments of a program's records in one company: rows of ATTACH (Parent the program, CompanyID the
// company, KeyValues the record's key values joined by "||", DocName the user's file name) and one file per
// row under the server's data folder:
//   <server folder>Data\Attach\<company database>\<FileName>
// FileName is made by the server (random, unique), so no name from a user or a key ever becomes a path.
//
// A record's attachments go with the record: RemoveRowsOf deletes its rows inside the caller's transaction and
// remembers their files; PurgeRemovedFiles, called once that transaction has ended, deletes the files whose row
// is gone, so a delete that rolled back keeps both rows and files.
#pragma once

#include "services/attach/AttachmentNames.h"
#include "services/db/Database.h"

#include <vector>

struct TAttachment {
    AnsiString DocName;
    Int64 Size = 0;
    AnsiString UserID;
    AnsiString AddDate; // YYYYMMDD
    AnsiString AddTime; // HHNNSS
};

class TAttachmentStore {
public:
    // The connection (the company database) must outlive the store.
    TAttachmentStore(DbConnection& company, AnsiString database, AnsiString companyID, AnsiString programID);

    std::vector<TAttachment> List(const AnsiString& keyText);
    // Keeps the file under the plain name of fileName (AttachmentNames.h); answers that name. EAppServerError
    // for a name that cannot be kept, a file too large, or a name the record has already unless replace.
    AnsiString Add(const AnsiString& keyText, const AnsiString& keyFields, const AnsiString& userID,
                   const AnsiString& fileName, const DbBlob& bytes, bool replace);
    // EAppServerError when the record has no such attachment or its file cannot be read.
    DbBlob Read(const AnsiString& keyText, const AnsiString& docName);
    // False when the record has no such attachment.
    bool Remove(const AnsiString& keyText, const AnsiString& docName);

    // Inside the caller's transaction.
    void RemoveRowsOf(const AnsiString& keyText);
    void PurgeRemovedFiles();

    // The folder of the company's files (Windows name, ending in "\").
    AnsiString Folder() const;

private:
    AnsiString StoredFile(const AnsiString& keyText, const AnsiString& docName);
    void DeleteUnlessReferenced(const AnsiString& fileName);

    DbConnection& m_db;
    AnsiString m_database;
    AnsiString m_company;
    AnsiString m_program;
    std::vector<AnsiString> m_removed;
};
