// Everything the module asks of the host application through automation: the members of the host object and
// of its three service objects (validator, pick window, counter), the counter's service names and the
// host version the controller accepts. The host (ParvikWorkCenter) answers each of them.
#pragma once

// The host version the controller accepts.
inline constexpr int HostDependencyVersion = 8000;

// The host object, as the host hands it to the controller, or as a stand-alone start creates it.
namespace HostMember {
inline constexpr const char* ManagerProgID = "ParvikWorkCenter.Manager";
inline constexpr const char* Connect = "Connect";                      // stand-alone start only
inline constexpr const char* DependencyVersion = "DependencyVersion";  // () -> integer
inline constexpr const char* ComValidator = "Com_Validator";           // property -> validator object
inline constexpr const char* ComTebrol = "Com_Tebrol";                 // property -> pick-window object
inline constexpr const char* ComCounter = "Com_Counter";               // property -> counter object
inline constexpr const char* GetMessage = "GetMessage";                // (kind, code) -> text with placeholders
inline constexpr const char* ExecWork = "ExecWork";                    // (who, params, options, mode, var result)
inline constexpr const char* CallHelp = "CallHelp";                    // ([module code, help id])
} // namespace HostMember

// The counter object: the gateway to named server services and the company's system parameters.
namespace CounterMember {
inline constexpr const char* GetCounter = "GETCOUNTER"; // (var service, var params, [company, database])
inline constexpr const char* GetSysInfo = "GetSysInfo"; // (var company) -> [0..1, 0..n-1] names and values
} // namespace CounterMember

// Services run through GETCOUNTER.
namespace CounterService {
inline constexpr const char* SimpleSQL = "SimpleSQL"; // [statement, column list, database, "N"] -> rows
inline constexpr const char* TransactionSQL = "TransactionSQL";
inline constexpr const char* GetUserDefine = "GetUserDefine";
inline constexpr const char* SetUserDefine = "SetUserDefine";
inline constexpr const char* QueryUDFData = "QueryUDFData";
inline constexpr const char* InsertOQJob = "INSERTOQJOB";
inline constexpr const char* GetOQApprove = "GetOQApprove";
inline constexpr const char* CallWebService = "CallWebService";
} // namespace CounterService

// The validator object: canned look-ups and existence checks by table and query code, and numbering.
namespace ValidatorMember {
inline constexpr const char* BaseLimited = "BaseLimited"; // property
inline constexpr const char* CheckValue = "CheckValue";   // (table, code, var database, var values, var result)
inline constexpr const char* QueryData = "QueryData";     // same arguments; result holds the rows
inline constexpr const char* QueryMaxSeq = "QueryMaxSeq"; // (table, keys, values, date, program, database, var no)
} // namespace ValidatorMember

// The pick-window object.
namespace PickWindowMember {
inline constexpr const char* F2GetData = "F2GetData";
inline constexpr const char* ShowInputDay = "ShowInputDay";
inline constexpr const char* GetPhrase2 = "GetPhrase2";
inline constexpr const char* ShowCharaters = "ShowCharaters";
inline constexpr const char* GetCalcValue = "GetCalcValue";
} // namespace PickWindowMember

// Where ExecWork sends a request: the program start of the who array, or print.
namespace ExecWorkKind {
inline constexpr int StartMode = 2;  // the mode argument of a program start
inline constexpr int PrintMode = 0;  // the mode argument of a print
inline constexpr int PrintOption = 6; // options[0] of a print: [6, 0, print parameters]
} // namespace ExecWorkKind

// The message program a document's link is handed to.
inline constexpr const char* MessageProgramID = "KEPI05";

// The pager, an outside component created by name.
namespace PagerMember {
inline constexpr const char* ProgID = "VKTPagerC.Class1";
inline constexpr const char* ShowSendParvik = "ShowSendParvik"; // (var user, [company, program], message, reserved)
} // namespace PagerMember
