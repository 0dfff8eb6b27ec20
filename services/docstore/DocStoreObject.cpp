#include "services/docstore/DocStoreObject.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Variants.h"
#include "platform/rtl/Windows.h"
#include "services/setup/DataRootLayout.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

const char* const DocStoreProgID = "RuvC.RUVClass1";
const char* const DocStoreClassID = "{3A8D5C17-6E2B-4F90-9B14-C7E2A06D58F1}";

namespace fs = std::filesystem;

namespace {

// A key without its trailing blanks, as fixed-width columns hand it over.
AnsiString KeyText(const Variant& value)
{
    if (VarIsEmpty(value) || VarIsNull(value))
        return {};
    return TrimRight(VarToStr(value));
}

Integer Refuse(Variant& output, Integer code, const AnsiString& reason)
{
    output = VarArrayOf({AnsiString(), reason});
    return code;
}

// The document of an item folder: the first regular file by name. Links are not followed, so a link placed in
// the store cannot hand out a file from elsewhere.
bool FindDocument(const std::string& folder, std::string& document)
{
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error)))
        return false;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::error_code statusError;
        if (entry.symlink_status(statusError).type() != fs::file_type::regular)
            continue;
        // A name the system's code page cannot spell could not be handed over as a Windows name.
        const std::string name = entry.path().filename().string();
        if (AnsiToUtf8(FromSystemPath(name)) == name)
            names.push_back(name);
    }
    if (names.empty())
        return false;
    document = *std::min_element(names.begin(), names.end());
    return true;
}

} // namespace

const TDispatchTable& TDocStoreObject::DispatchTable() const
{
    static const TDispatchTable table = TDispatchTableOf<TDocStoreObject>(&TAutoObject::DispatchTable())
                                            .Method("CheckOut", &TDocStoreObject::CheckOut);
    return table;
}

bool TDocStoreObject::IsSafeKey(const AnsiString& key)
{
    if (key.empty() || key == "." || key == ".." || key.size() > 120)
        return false;
    if (key.front() == ' ' || key.back() == '.')
        return false;
    // Checked byte by byte: a GB trail byte equal to "\" is refused too, since the path service would split
    // the name there.
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        switch (c) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            return false;
        default:
            break;
        }
    }
    return true;
}

AnsiString TDocStoreObject::StoreFolder()
{
    return ServerFolder() + "DocStore\\";
}

AnsiString TDocStoreObject::ItemFolder(const AnsiString& itemCode)
{
    return StoreFolder() + itemCode + "\\";
}

AnsiString TDocStoreObject::CheckOutFolder(const AnsiString& userID, const AnsiString& itemCode)
{
    return ClientFolder() + "DocStore\\" + userID + "\\" + itemCode + "\\";
}

Integer TDocStoreObject::CheckOut(const Variant& UserID, const Variant& Mode, const Variant& ItemCode,
                                  const Variant&, const Variant&, Variant& Output)
{
    const AnsiString user = KeyText(UserID);
    const AnsiString code = KeyText(ItemCode);
    if (!IsSafeKey(user))
        return Refuse(Output, coUnsafeKey, "The user id cannot name a folder of the store");
    if (!IsSafeKey(code))
        return Refuse(Output, coUnsafeKey, "The item code cannot name a folder of the store");
    if (!SameText(Trim(VarToStr(Mode)), "R"))
        return Refuse(Output, coUnknownMode, "The store hands out copies to read (mode R) only");

    std::string document;
    if (!FindDocument(MapPath(ItemFolder(code)), document))
        return Refuse(Output, coNoDocument, "The item " + code + " has no document in the store");

    const AnsiString storeFile = ItemFolder(code) + FromSystemPath(document);
    const AnsiString copyFolder = CheckOutFolder(user, code);
    const AnsiString copyFile = copyFolder + FromSystemPath(document);
    std::error_code error;
    if (!ForceDirectories(copyFolder) ||
        !fs::copy_file(MapPath(storeFile), MapPath(copyFile), fs::copy_options::overwrite_existing, error))
        return Refuse(Output, coCopyFailed, "The document cannot be copied to " + copyFolder);
    Output = VarArrayOf({copyFile, storeFile});
    return 0;
}
