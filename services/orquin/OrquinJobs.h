// The outside approval system's stand-in: the jobs documents are sent to it with (INSERTOQJOB), kept in the
// system database (OQJOB, OQJOBLOG), and what an approver does with them.
//
// A job's state: "S" sent and waiting in the company's queue (OQJOBQUE), "1" taken (in process), "3" approved,
// "2" sent back or rejected (the document may be changed and sent again; the history tells which). Taking,
// approving, rejecting or sending back a job takes it out of the queue and writes the state into the document's
// sign-off status field: the program's server setting SIGNOFF_STATUS_FIELD of its header table M11_TABLE, the
// document found by M11_KEY and the job's key values; the row's version FLAG steps as for any update.
#pragma once

#include "services/db/Database.h"

#include <vector>

namespace OrquinState {
inline constexpr const char* Sent = "S";
inline constexpr const char* InProcess = "1";
inline constexpr const char* Approved = "3";
inline constexpr const char* SentBack = "2";
} // namespace OrquinState

// What a step of a job's history did: the state it left, or "R" for a rejection (which leaves "2").
namespace OrquinStep {
inline constexpr const char* Rejected = "R";
} // namespace OrquinStep

// One column value per field of the queue row INSERTOQJOB writes (OQ001..OQ018).
using TQueueRow = std::vector<DbValue>;

struct TOrquinJob {
    Int64 Id = 0;
    AnsiString Company;
    AnsiString Program;
    AnsiString Keys;         // key values joined by "||"
    AnsiString Sender;
    AnsiString FormID;
    AnsiString Operation;    // 0 confirm, 1 unconfirm, 2 void, 3 un-void
    AnsiString KeyCondition;
    AnsiString Values;       // mapped field values
    AnsiString Urgency;
    AnsiString Contact;
    AnsiString SentAt;
    AnsiString State;
    Integer Pages = 0;       // page images sent
};

struct TOrquinStep {
    Integer Step = 0;
    AnsiString At;
    AnsiString State; // the step's code (OrquinStep)
    AnsiString Who;
    AnsiString Note;
};

// Records the job of a queue row, on a connection with the company database attached as "$$", inside the
// caller's transaction; answers its number. Also writes the document's web sign-off sheet (OQSME).
Int64 RecordOrquinJob(DbConnection& Db, const TQueueRow& Row);

// Whether the document has a job waiting or in process.
bool HasOpenOrquinJob(DbConnection& System, const AnsiString& Company, const AnsiString& Program,
                      const AnsiString& Keys);

// Jobs in number order: waiting and in process only, or all.
std::vector<TOrquinJob> ListOrquinJobs(DbConnection& System, bool All);
// Raises EDatabaseError for a job that is not there.
TOrquinJob ReadOrquinJob(DbConnection& System, Int64 Id);
std::vector<TOrquinStep> OrquinHistory(DbConnection& System, Int64 Id);
// The jobs of one document (company, form identifier and key condition as sent), oldest first.
std::vector<TOrquinJob> DocumentJobs(DbConnection& System, const AnsiString& Company, const AnsiString& FormID,
                                     const AnsiString& KeyCondition);

enum class TOrquinAction { Take, Approve, Reject, SendBack };
// Acts on a waiting or taken job as Approver (a user of the system database), in one transaction: the job's
// state and history, the queue row removed, the document's status written. Raises EDatabaseError, changing
// nothing, for a job that is not there or already decided, an unknown approver, or a document that is gone.
// Opens the job's company database itself (attached to System).
void ActOnOrquinJob(DbConnection& System, Int64 Id, TOrquinAction Action, const AnsiString& Approver,
                    const AnsiString& Note);
const char* OrquinStateOf(TOrquinAction Action);
const char* OrquinStepOf(TOrquinAction Action);
// The words of a state or step as the history shows them.
AnsiString OrquinStateText(const AnsiString& State);
