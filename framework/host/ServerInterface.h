// Everything the module asks of the application server and the look-up server: their class names, the
// members the data modules and forms call late-bound, and the providers the client datasets open.
#pragma once

namespace ServerClass {
inline constexpr const char* AppServer = "WiqIS01S.Class1";
inline constexpr const char* LookupServer = "TebrolS.Class1";
inline constexpr const char* LoopbackAddress = "127.0.0.1"; // the server is created in the process
inline constexpr int DefaultPort = 211;
} // namespace ServerClass

namespace ServerMember {
inline constexpr const char* Connect = "Connect";                       // six wide texts -> 0 when connected
inline constexpr const char* SvrData = "SvrData";                       // () -> name=value lines
inline constexpr const char* WhatIs = "WhatIs";                         // "TODAY", "SQLTYPE" or "SEQNO"
inline constexpr const char* SetIsSeq = "SetIsSeq";                     // (numbered automatically)
inline constexpr const char* GetRecCount = "GetRecCount";               // () -> records of the last open
inline constexpr const char* GetBaseLimitedRecs = "GetBaseLimitedRecs"; // (level, condition, count)
inline constexpr const char* GetFormat = "GetFormat";                   // (company, program) -> XML text
inline constexpr const char* SetTopRow = "SetTopRow";                   // (row limit)
inline constexpr const char* LoadTable = "LoadTable";                   // ([user, program id])
inline constexpr const char* InsertConTable = "InsertConTable";
inline constexpr const char* DeleteConTable = "DeleteConTable";
inline constexpr const char* ChangeConName = "ChangeConName";
} // namespace ServerMember

// The arguments of WhatIs.
namespace ServerQuestion {
inline constexpr const char* Today = "TODAY";
inline constexpr const char* SQLType = "SQLTYPE";
inline constexpr const char* SeqNo = "SEQNO";
} // namespace ServerQuestion

namespace ServerProvider {
inline constexpr const char* Main = "pvdMain";       // header rows with their detail rows in "qryBody"
inline constexpr const char* Color = "pvdColor";     // colour rows with "qryBodyColor"
inline constexpr const char* ConSave = "pvdConSave"; // saved query schemes
} // namespace ServerProvider
