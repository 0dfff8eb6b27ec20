// yrapprove: the approver's side of the approval system's stand-in. Lists the sign-off jobs documents were sent
// with, shows one with its history, and takes, approves, rejects or sends back one.
//
//   yrapprove [--data-root DIR] list [--all]
//   yrapprove [--data-root DIR] show JOB
//   yrapprove [--data-root DIR] take|approve|reject|return JOB --user USER [--note TEXT]
#include "platform/rtl/Environment.h"
#include "platform/rtl/Windows.h"
#include "services/orquin/OrquinJobs.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/ProgramVersion.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: yrapprove [--data-root DIR] list [--all]\n"
    "       yrapprove [--data-root DIR] show JOB\n"
    "       yrapprove [--data-root DIR] take|approve|reject|return JOB --user USER [--note TEXT]\n"
    "       yrapprove --version\n"
    "\n"
    "The approver's side of the sign-off system: the jobs documents were sent with, and what is done with them.\n"
    "\n"
    "  list      the jobs waiting (S) or in process (1); --all: every job\n"
    "  show      one job: what the document sent and its history\n"
    "  take      the job is in process (1): the document stays locked\n"
    "  approve   approved (3): the document may be confirmed\n"
    "  reject    rejected (2): the document may be changed and sent again\n"
    "  return    sent back (2): the document may be changed and sent again\n"
    "\n"
    "  --data-root DIR   the data root; default: $YR_DATA_ROOT, else $XDG_DATA_HOME/yruk27c, else\n"
    "                    ~/.local/share/yruk27c\n"
    "  --user USER       the approver, a user of the system\n"
    "  --note TEXT       the approver's note, kept in the history\n"
    "  --version         print the version and exit\n";

// What ParseOptions gathers for Run. The data root has no field here, because SetDataRoot applies
// it as soon as the option is read.
struct TOptions {
    std::string Command;
    std::string Job;
    std::string User;
    std::string Note;
    bool All = false;
};

// An empty problem means help was asked for: the text goes to standard output and the exit code is
// 0. Otherwise the problem and the text go to standard error with code 2. Run uses it too, so a
// bad job number also ends with 2, while an exception caught in main ends with 1.
int Usage(const std::string& problem)
{
    if (!problem.empty())
        std::fprintf(stderr, "yrapprove: %s\n\n", problem.c_str());
    std::fputs(kUsage, problem.empty() ? stdout : stderr);
    return problem.empty() ? 0 : 2;
}

// Ties the command words to the actions. ParseOptions accepts a word because it stands here, and
// Run takes the action from the same row. The words in kUsage and in the "a command is needed"
// message are kept by hand and must follow a change here.
const std::vector<std::pair<std::string, TOrquinAction>> kActions = {{"take", TOrquinAction::Take},
                                                                       {"approve", TOrquinAction::Approve},
                                                                       {"reject", TOrquinAction::Reject},
                                                                       {"return", TOrquinAction::SendBack}};

// The names are compared exactly, so "Take" finds nothing.
std::optional<TOrquinAction> ActionOf(const std::string& command)
{
    for (const auto& [name, action] : kActions)
        if (name == command)
            return action;
    return std::nullopt;
}

// Returns the exit code when the program must stop, or nothing when Run may go on. Arguments are
// handled from left to right and the first one that ends the parse wins: "--bogus --help" reports
// the unknown option.
std::optional<int> ParseOptions(int argc, char** argv, TOptions& options)
{
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return Usage("");
        if (arg == "--version")
            return PrintProgramVersion("yrapprove");
        if (arg == "--all") {
            options.All = true;
            continue;
        }
        // rfind from position 0 can match at the start of the argument alone, so this is a prefix
        // test. A word with one dash, such as "-5", is kept as a plain word; as a job number Run
        // then refuses it.
        if (arg.rfind("--", 0) == 0) {
            if (arg != "--data-root" && arg != "--user" && arg != "--note")
                return Usage("unknown option " + arg);
            // The bound is tested before argv[i + 1] is read. An empty value is refused except for
            // the note, which may be empty. The next argument is taken as the value even when it
            // looks like an option: "--note --all" stores the note "--all".
            if (i + 1 >= argc || (argv[i + 1][0] == '\0' && arg != "--note"))
                return Usage(arg + " needs a value");
            // Steps over the value, so the loop does not read it again as a command or job.
            const std::string value = argv[++i];
            if (arg == "--data-root")
                SetDataRoot(value);
            else if (arg == "--user")
                options.User = value;
            else
                options.Note = value;
            continue;
        }
        words.push_back(arg);
    }
    if (words.empty())
        return Usage("a command is needed: list, show, take, approve, reject or return");
    options.Command = words[0];
    const bool list = options.Command == "list";
    if (!list && options.Command != "show" && !ActionOf(options.Command))
        return Usage("unknown command " + options.Command);
    // The command itself counts as a word: "list" makes one, "show 12" two, and "show 12 13" makes
    // three and is refused.
    if (words.size() != (list ? 1u : 2u))
        return Usage(list ? "list takes no job" : options.Command + " takes one job number");
    if (!list)
        options.Job = words[1];
    // Only the commands that change a job need a user; list and show accept --user and do not use
    // it.
    if (ActionOf(options.Command) && options.User.empty())
        return Usage(options.Command + " needs --user");
    return std::nullopt;
}

// The job texts are in code page 936, while the program prints UTF-8.
std::string Text(const AnsiString& text) { return AnsiToUtf8(text, 936); }

void PrintJob(const TOrquinJob& job)
{
    // The converted strings are temporaries that live until the whole printf call ends, so their
    // c_str pointers stay valid while it prints.
    std::printf("%lld\t%s\t%s\t%s\t%s %s\t%s\t%s\t%d page(s)\t%s\n", static_cast<long long>(job.Id),
                Text(job.State).c_str(), Text(job.Company).c_str(), Text(job.Program).c_str(), Text(job.Keys).c_str(),
                Text(OrquinStateText(job.State)).c_str(), Text(job.Sender).c_str(), Text(job.SentAt).c_str(), job.Pages,
                Text(job.Values).c_str());
}

// Returns the exit code. Exceptions from the job functions are not caught here but pass to main.
int Run(DbConnection& system, const TOptions& options)
{
    if (options.Command == "list") {
        std::printf("job\tstate\tcompany\tprogram\tkeys\tsender\tsent at\tpages\tvalues\n");
        for (const TOrquinJob& job : ListOrquinJobs(system, options.All))
            PrintJob(job);
        return 0;
    }
    char* end = nullptr;
    // strtoll stops at the first character it cannot use, so "12a" leaves end at "a" and is
    // refused. An empty job leaves end at the terminator but yields 0, which the second test
    // refuses.
    const long long id = std::strtoll(options.Job.c_str(), &end, 10);
    if (*end != '\0' || id <= 0)
        return Usage("the job is a number, as list shows it");
    if (options.Command == "show") {
        const TOrquinJob job = ReadOrquinJob(system, id);
        PrintJob(job);
        std::printf("operation %s, urgency %s, contact %s\nkey condition %s\n", Text(job.Operation).c_str(),
                    Text(job.Urgency).c_str(), Text(job.Contact).c_str(), Text(job.KeyCondition).c_str());
        for (const TOrquinStep& step : OrquinHistory(system, id))
            std::printf("%d\t%s\t%s %s\t%s\t%s\n", step.Step, Text(step.At).c_str(), Text(step.State).c_str(),
                        Text(OrquinStateText(step.State)).c_str(), Text(step.Who).c_str(), Text(step.Note).c_str());
        return 0;
    }
    // The optional holds a value here: ParseOptions lets through list, show and the words of
    // kActions, and the first two have already returned.
    const TOrquinAction action = *ActionOf(options.Command);
    ActOnOrquinJob(system, id, action, Utf8ToAnsi(options.User, 936), Utf8ToAnsi(options.Note, 936));
    // The state shown is derived from the action, not read back from the job.
    std::printf("job %lld: %s\n", id, Text(OrquinStateText(OrquinStepOf(action))).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    // Parsing comes before any database work, so --help and --version answer without a data root,
    // and --data-root is in force before the checks below look for one.
    if (const std::optional<int> exitCode = ParseOptions(argc, argv, options))
        return *exitCode;
    try {
        // This comes first so that a missing database gives the message that names yrsetup, rather
        // than an open error from the schema check, which connects by itself.
        RequireSystemDatabase();
        CheckDataRootSchemas();
        const std::unique_ptr<DbConnection> system = OpenSystemDatabase();
        return Run(*system, options);
    } catch (const Exception& e) {
        // The message is in code page 936 like the job texts and needs the same conversion.
        std::fprintf(stderr, "yrapprove: %s\n", Text(e.Message()).c_str());
        return 1;
    }
}
