/*
 * Turns an automation call into one line appended to a log file of the current day. A caller's
 * method name is looked up in the dispatch table, which leads to ShowSendParvik; that builds the
 * line, makes the folder and writes the file. The object has no fields of its own, and the file is
 * opened and closed within the call.
 */
#include "services/pager/PagerObject.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Windows.h"
#include "services/host/VariantText.h"
#include "services/setup/DataRootLayout.h"

#include <cstdio>

const char* const PagerProgID = "VKTPagerC.Class1";

namespace {

AnsiString LogFolder()
{
    return ClientFolder() + "Log\\";
}

} // namespace

const TDispatchTable& TPagerObject::DispatchTable() const
{
    // Built once, at the first call, and chained to the base class's table.
    static const TDispatchTable table = TDispatchTableOf<TPagerObject>(&TAutoObject::DispatchTable())
                                            .Method("ShowSendParvik", &TPagerObject::ShowSendParvik);
    return table;
}

AnsiString TPagerObject::LogFileName()
{
    // The date is taken at the call, so the first message after midnight goes to a new file.
    return LogFolder() + "Pager_" + FormatDateTime("yyyymmdd", Now()) + ".log";
}

bool TPagerObject::ShowSendParvik(Variant& User, const Variant& Target, const Variant& Message, const Variant&)
{
    // DescribeVariant quotes line breaks, so a message cannot forge a line of its own.
    const AnsiString text = "ShowSendParvik user=" + DescribeVariant(User) + " to=" + DescribeVariant(Target) +
                            " message=" + DescribeVariant(Message);
    const std::string line = "[" + FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()) + "] " + AnsiToUtf8(text, 936) + "\n";
    ForceDirectories(LogFolder());
    std::FILE* out = std::fopen(MapPath(LogFileName()).c_str(), "ab");
    if (!out)
        throw EOleError("The pager cannot write its log " + LogFileName());
    const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes the
    // buffer, so its failure means the line may not have reached the file and the answer is false.
    // A file that cannot be opened raises instead.
    return std::fclose(out) == 0 && written;
}
