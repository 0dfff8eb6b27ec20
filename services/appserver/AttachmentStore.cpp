#include "services/appserver/AttachmentStore.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "services/appserver/ServerSession.h"
#include "services/attach/AttachmentNames.h"
#include "services/setup/DataRootLayout.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxKeyText = 255;

const char* const kOwnRows = "Parent = ? AND CompanyID = ? AND KeyValues = ?";

AnsiString NewFileName()
{
    static const char digits[] = "0123456789abcdef";
    std::random_device random;
    AnsiString name;
    for (int i = 0; i < 32; ++i)
        name += digits[random() & 0xF];
    return name + ".dat";
}

void CheckKey(const AnsiString& keyText)
{
    if (keyText.empty() || keyText.size() > kMaxKeyText)
        throw EAppServerError("The record's key is empty or longer than " + IntToStr(Integer(kMaxKeyText)) +
                              " characters");
}

void WriteWhole(const std::string& path, const DbBlob& bytes)
{
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            throw EAppServerError("The attachment cannot be written on the server");
        }
    }
    std::error_code error;
    fs::rename(partial, path, error);
    if (error) {
        fs::remove(partial, error);
        throw EAppServerError("The attachment cannot be written on the server");
    }
}

} // namespace

TAttachmentStore::TAttachmentStore(DbConnection& company, AnsiString database, AnsiString companyID,
                                   AnsiString programID)
    : m_db(company), m_database(std::move(database)), m_company(std::move(companyID)), m_program(std::move(programID))
{
}

AnsiString TAttachmentStore::Folder() const
{
    return ServerFolder() + "Data\\Attach\\" + m_database + "\\";
}

std::vector<TAttachment> TAttachmentStore::List(const AnsiString& keyText)
{
    CheckKey(keyText);
    const auto statement = m_db.Prepare(std::string("SELECT DocName, FileSize, UserID, AddDate, AddTime FROM ATTACH WHERE ") +
                                        kOwnRows + " ORDER BY DocName");
    statement->BindAll({m_program, m_company, keyText});
    std::vector<TAttachment> rows;
    while (statement->Step()) {
        TAttachment row;
        row.DocName = statement->AsText(0);
        row.Size = statement->IsNull(1) ? 0 : statement->AsInt64(1);
        row.UserID = statement->AsText(2);
        row.AddDate = statement->AsText(3);
        row.AddTime = statement->AsText(4);
        rows.push_back(std::move(row));
    }
    return rows;
}

AnsiString TAttachmentStore::Add(const AnsiString& keyText, const AnsiString& keyFields, const AnsiString& userID,
                                 const AnsiString& fileName, const DbBlob& bytes, bool replace)
{
    CheckKey(keyText);
    const AnsiString docName = SafeAttachmentName(fileName);
    if (docName.empty())
        throw EAppServerError("\"" + fileName + "\" cannot be kept as the name of an attachment");
    if (bytes.size() > MaxAttachmentSize)
        throw EAppServerError("The file is larger than the server takes (" +
                              IntToStr(Integer(MaxAttachmentSize >> 20)) + " MB)");
    const AnsiString folder = Folder();
    if (!ForceDirectories(folder))
        throw EAppServerError("The attachment folder cannot be made on the server");
    const AnsiString stored = NewFileName();
    WriteWhole(MapPath(folder + stored), bytes);
    AnsiString replaced;
    try {
        DbTransaction transaction(m_db);
        const std::vector<DbValue> named = {m_program, m_company, keyText, docName};
        const bool exists =
            m_db.QueryValue(std::string("SELECT COUNT(*) FROM ATTACH WHERE ") + kOwnRows + " AND DocName = ?", named)
                .AsInt64() > 0;
        if (exists && !replace)
            throw EAppServerError("The record has an attachment named \"" + docName + "\" already");
        if (exists) {
            replaced = StoredFile(keyText, docName);
            m_db.Execute(std::string("DELETE FROM ATTACH WHERE ") + kOwnRows + " AND DocName = ?", named);
        }
        const TDateTime now = Now();
        const AnsiString docType = UpperCase(ExtractFileExt(docName)).substr(0, 30);
        m_db.Execute("INSERT INTO ATTACH (Parent, CompanyID, KeyValues, DocName, DocType, FileName, UserID, AddDate, "
                     "AddTime, FileSize, KeyFields) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {m_program, m_company, keyText, docName, docType, stored, userID,
                      FormatDateTime("yyyymmdd", now), FormatDateTime("hhnnss", now), Int64(bytes.size()),
                      keyFields});
        transaction.Commit();
    } catch (...) {
        DeleteFile(folder + stored);
        throw;
    }
    if (!replaced.empty())
        DeleteUnlessReferenced(replaced);
    return docName;
}

AnsiString TAttachmentStore::StoredFile(const AnsiString& keyText, const AnsiString& docName)
{
    CheckKey(keyText);
    return m_db
        .QueryValue(std::string("SELECT FileName FROM ATTACH WHERE ") + kOwnRows + " AND DocName = ?",
                    {m_program, m_company, keyText, docName})
        .AsText();
}

DbBlob TAttachmentStore::Read(const AnsiString& keyText, const AnsiString& docName)
{
    const AnsiString stored = StoredFile(keyText, docName);
    if (stored.empty() || SafeAttachmentName(stored) != stored)
        throw EAppServerError("The record has no attachment named \"" + docName + "\"");
    std::ifstream in(MapPath(Folder() + stored), std::ios::binary);
    if (!in)
        throw EAppServerError("The file of the attachment \"" + docName + "\" is missing on the server");
    return DbBlob(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TAttachmentStore::Remove(const AnsiString& keyText, const AnsiString& docName)
{
    const AnsiString stored = StoredFile(keyText, docName);
    DbTransaction transaction(m_db);
    const Int64 removed = m_db.Execute(std::string("DELETE FROM ATTACH WHERE ") + kOwnRows + " AND DocName = ?",
                                       {m_program, m_company, keyText, docName});
    transaction.Commit();
    if (!stored.empty())
        DeleteUnlessReferenced(stored);
    return removed > 0;
}

void TAttachmentStore::RemoveRowsOf(const AnsiString& keyText)
{
    const auto statement = m_db.Prepare(std::string("SELECT FileName FROM ATTACH WHERE ") + kOwnRows);
    statement->BindAll({m_program, m_company, keyText});
    while (statement->Step())
        if (!statement->IsNull(0))
            m_removed.push_back(statement->AsText(0));
    m_db.Execute(std::string("DELETE FROM ATTACH WHERE ") + kOwnRows, {m_program, m_company, keyText});
}

void TAttachmentStore::PurgeRemovedFiles()
{
    std::vector<AnsiString> removed;
    removed.swap(m_removed);
    for (const AnsiString& name : removed)
        DeleteUnlessReferenced(name);
}

// Only a file no row names any more goes: the transaction that removed its row may have been rolled back.
void TAttachmentStore::DeleteUnlessReferenced(const AnsiString& fileName)
{
    if (SafeAttachmentName(fileName) != fileName)
        return;
    if (!m_db.QueryValue("SELECT FileName FROM ATTACH WHERE FileName = ?", {fileName}).IsNull())
        return;
    DeleteFile(Folder() + fileName);
}
