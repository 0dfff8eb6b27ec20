#include "services/orquin/OrquinAnswers.h"

#include "services/orquin/OrquinJobs.h"

#include <cstdio>

namespace {

// "YYYYMMDDHHMMSS" as "YYYY/MM/DD HH:MM:SS".
AnsiString ShownTime(const AnsiString& Stamp)
{
    if (Stamp.size() != 14)
        return Stamp;
    return Stamp.substr(0, 4) + "/" + Stamp.substr(4, 2) + "/" + Stamp.substr(6, 2) + " " + Stamp.substr(8, 2) + ":" +
           Stamp.substr(10, 2) + ":" + Stamp.substr(12, 2);
}

AnsiString Element(const char* Tag, const AnsiString& Text)
{
    return AnsiString("<") + Tag + ">" + XmlEscaped(Text) + "</" + Tag + ">";
}

AnsiString UserName(DbConnection& System, const AnsiString& User)
{
    if (User.empty())
        return AnsiString();
    return System.QueryValue("SELECT MA002 FROM VKTMA WHERE MA001 = ?", {User}).AsText();
}

AnsiString OperationText(const AnsiString& Operation)
{
    if (Operation == "0")
        return "审核";
    if (Operation == "1")
        return "取消审核";
    if (Operation == "2")
        return "作废";
    if (Operation == "3")
        return "取消作废";
    return Operation;
}

AnsiString Recipient(DbConnection& System, const AnsiString& Received, const TOrquinStep* Step)
{
    const AnsiString who = Step ? Step->Who : AnsiString();
    const AnsiString name = UserName(System, who);
    return "<RecInfo>" + Element("RecTime", ShownTime(Received)) +
           Element("ApproveTime", Step ? ShownTime(Step->At) : AnsiString()) +
           Element("ApproveRet", OrquinStateText(Step ? Step->State : AnsiString(OrquinState::Sent))) +
           Element("RecPersonId", who) + Element("RecPersonName", name) + Element("ApprovePersonId", who) +
           Element("ApprovePersonName", name) + "</RecInfo>";
}

AnsiString Pass(DbConnection& System, Integer Number, const TOrquinJob& Job)
{
    const std::vector<TOrquinStep> steps = OrquinHistory(System, Job.Id);
    AnsiString recipients;
    AnsiString received = Job.SentAt;
    for (const TOrquinStep& step : steps) {
        if (step.State == OrquinState::Sent)
            continue;
        recipients += Recipient(System, received, &step);
        received = step.At;
    }
    if (recipients.empty())
        recipients = Recipient(System, received, nullptr);
    return "<PassNoInfo>" + Element("PassNo", IntToStr(Number)) + "<BranchInfoList><BranchInfo>" +
           Element("BranchNo", "1") + Element("FlowRole", OperationText(Job.Operation)) + recipients +
           "</BranchInfo></BranchInfoList></PassNoInfo>";
}

AnsiString PercentEncoded(const AnsiString& Text)
{
    AnsiString encoded;
    for (const char c : Text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '_' || byte == '.' || byte == '~') {
            encoded += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            encoded += hex;
        }
    }
    return encoded;
}

} // namespace

AnsiString XmlEscaped(const AnsiString& Text)
{
    AnsiString escaped;
    for (const char c : Text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

AnsiString XmlElementText(const AnsiString& Xml, const AnsiString& Tag)
{
    const AnsiString open = "<" + Tag + ">";
    const auto start = Xml.find(open);
    if (start == AnsiString::npos)
        return AnsiString();
    const auto end = Xml.find("</" + Tag, start + open.size());
    if (end == AnsiString::npos)
        return AnsiString();
    AnsiString text = Xml.substr(start + open.size(), end - start - open.size());
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities)
        text = StringReplace(text, entity, character, {rfReplaceAll});
    return text;
}

AnsiString ApproveHistoryAnswer(DbConnection& System, const AnsiString& Company, const AnsiString& FormID,
                                const AnsiString& KeyCondition)
{
    const std::vector<TOrquinJob> jobs = DocumentJobs(System, Company, FormID, KeyCondition);
    if (jobs.empty())
        return "<RetVal><RetInfo><ErrNum>1</ErrNum>" + Element("ErrDis", "此单据没有签核作业") +
               "</RetInfo></RetVal>";
    AnsiString passes;
    Integer number = 0;
    for (const TOrquinJob& job : jobs)
        passes += Pass(System, ++number, job);
    return "<RetVal><RetInfo><ErrNum>0</ErrNum><ErrDis></ErrDis></RetInfo><ApproveInfo><PassNoInfoList>" + passes +
           "</PassNoInfoList></ApproveInfo></RetVal>";
}

AnsiString WebServiceAnswer(const AnsiString& Address1, const AnsiString& Address2, const AnsiString& Request)
{
    const AnsiString form = XmlElementText(Request, "TargetFormID");
    const AnsiString sheet = XmlElementText(Request, "TargetSheetNo");
    AnsiString url;
    if (XmlElementText(Request, "RequestMethod") == "GetApproveOpinion" && !form.empty() && !sheet.empty() &&
        !Trim(Address1).empty())
        url = Trim(Address1) + Trim(Address2) + "?FormID=" + PercentEncoded(form) + "&SheetNo=" + PercentEncoded(sheet);
    return "<Response><ResponseContent><ContentText>" + Element("URL", url) +
           "</ContentText></ResponseContent></Response>";
}
